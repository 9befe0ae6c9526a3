#pragma once
// A short message along the bottom of the window, white on a given colour,
// that goes away by itself. Showing it waits for nothing; a newer message
// replaces the one on show.
#include <QColor>
#include <QFrame>
#include <QString>

class QLabel;

void showBottomMessageBar(QWidget *context, const QString &text, const QColor &background, int durationMs);

// The bar itself; public for tests and the screenshot tool.
class BottomMessageBar : public QFrame
{
    Q_OBJECT
public:
    BottomMessageBar(const QString &text, const QColor &background, QWidget *window);
    QString text() const;
    QColor background() const { return m_background; }
    // The bar on show over `window`, or nullptr.
    static BottomMessageBar *current(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    QLabel *m_label;
    QColor m_background;
};
