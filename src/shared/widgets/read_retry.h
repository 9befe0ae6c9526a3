#pragma once
// Reads again what failed while a screen is shown, so the screen comes back
// with the server by itself (a press on its refresh or retry still works).
// Every interval, on the application's time scale, while the screen is
// visible and `wantsRetry()` holds (a read failed and none runs), `retry()`
// runs. A hidden or left screen asks nothing: its reads would queue ahead of
// the screen in use.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>

class QWidget;

class ReadRetry : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kInterval{10000};

    // Lives as long as `screen` (its child).
    ReadRetry(QWidget *screen, std::function<bool()> wantsRetry, std::function<void()> retry);

    void setInterval(std::chrono::milliseconds interval);
    bool isWaiting() const { return m_timer.isActive(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tick();

    QPointer<QWidget> m_screen;
    std::function<bool()> m_wantsRetry;
    std::function<void()> m_retry;
    QTimer m_timer;
};
