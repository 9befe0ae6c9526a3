#pragma once
// Toasts: a short message at the bottom centre of the window that closes by
// itself after 8 seconds (paused while the pointer rests on it). A notice
// given while the user is asked something stands at the top centre instead,
// and the pointer passes through it.
#include <QColor>
#include <QElapsedTimer>
#include <QFrame>
#include <QPointer>
#include <QTimer>

enum class ToastType { success, failure, warning, help };

struct ToastStyle
{
    QColor color; // text, icon and progress
    QColor frame; // frame; the background is a pale tint of it
};
ToastStyle toastStyle(ToastType type);
// The bar's colour and its text colour in the current theme; the text reads
// on the bar at a contrast of at least 4.5:1.
QColor toastBackground(ToastType type);
QColor toastTextColor(ToastType type);

class ToastMessage
{
public:
    ToastMessage() = delete;
    // Shows `message` over the window of `context`; returns at once. One
    // message at a time: the same toast already on screen starts its time
    // again instead of standing over itself.
    static void show(QWidget *context, const QString &message, ToastType type);
    // As show(), but the toast goes as soon as `screen` is hidden (another
    // screen opened over it) or deleted: what a screen says about itself
    // must not stand over the next one.
    static void showOnScreen(QWidget *screen, const QString &message, ToastType type);
    // As show(), but at the top centre of the window, and every click passes
    // through it to what lies beneath: for a notice given while a card, a
    // menu or a dialog waits for the user, whose buttons it must leave free
    // to see and to press (its time runs on whatever the pointer does).
    static void showClearOfButtons(QWidget *context, const QString &message, ToastType type);
    // How long a toast stays (before the time scale).
    static constexpr int lifetimeMs = 8000;
};

// One toast; public for tests and the screenshot tool.
class ToastWidget : public QFrame
{
    Q_OBJECT
public:
    ToastWidget(const QString &message, ToastType type, QWidget *parent = nullptr);
    ToastType type() const { return m_type; }
    QString message() const;
    // Milliseconds left before it closes (on the scaled clock).
    qint64 remainingMs() const;
    bool isPaused() const { return m_paused; }
    bool isDismissed() const { return m_dismissed; }
    // The same message again: its full time starts over (paused while the
    // pointer rests on it).
    void restart();
    void dismiss();
    // Every click goes to what lies beneath, so the toast offers none: no
    // close button, no pause or drag under the pointer.
    void letClicksThrough();

signals:
    void dismissed();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void pause();
    void resume();
    void applyTheme();

    ToastType m_type;
    ToastStyle m_style;
    class QLabel *m_icon;
    class QLabel *m_label;
    class QToolButton *m_close = nullptr;
    QTimer m_closeTimer;
    QTimer m_progressTimer;
    QElapsedTimer m_running;
    qint64 m_total = 0;
    qint64 m_remainingAtStart = 0;
    bool m_paused = false;
    bool m_dismissed = false;
    bool m_dragging = false;
    int m_dragStartX = 0;
};

// The column of toasts at the bottom centre of one window, or at its top
// centre, where the clicks pass through.
class ToastHost : public QWidget
{
    Q_OBJECT
public:
    enum class Edge { bottom, top };
    static ToastHost *forWindow(QWidget *window, Edge edge = Edge::bottom);
    void add(ToastWidget *toast);
    QList<ToastWidget *> toasts() const;
    // The toast on screen with this message and kind, if any.
    ToastWidget *showing(const QString &message, ToastType type) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ToastHost(QWidget *window, Edge edge);
    void place();
    void moveToEdge();

    Edge m_edge;
    class QVBoxLayout *m_column;
};
