/*
 * Restores the window's saved geometry or, failing that, centres it on the primary screen at a
 * size that fits, then keeps the stored value current. fitAndRememberWindow reads the preference
 * and installs a GeometryKeeper, which watches the window's events and writes back under the same
 * key.
 */
#include "shared/app/window_geometry.h"

#include "platform/preferences.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

const QString geometryKey = QStringLiteral("windowGeometry");

// Writes the geometry a moment after the last move or resize, and at close.
class GeometryKeeper : public QObject
{
public:
    explicit GeometryKeeper(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        m_delay.setSingleShot(true);
        m_delay.setInterval(500);
        connect(&m_delay, &QTimer::timeout, this, &GeometryKeeper::save);
    }

    void save()
    {
        if (m_window->isVisible() && !m_window->isMinimized())
            Preferences::instance().setString(geometryKey, QString::fromLatin1(m_window->saveGeometry().toBase64()));
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Move:
        // Each event restarts the single-shot timer, so a drag with events at 0, 200 and 400 ms is
        // saved once, at 900 ms.
        case QEvent::Resize: m_delay.start(); break;
        case QEvent::Close: save(); break;
        default: break;
        }
        return false;
    }

private:
    QWidget *m_window;
    QTimer m_delay;
};

} // namespace

void fitAndRememberWindow(QWidget *window)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect free = screen ? screen->availableGeometry() : QRect(0, 0, 1366, 768);
    bool restored = false;
    if (const auto saved = Preferences::instance().getString(geometryKey))
        restored = window->restoreGeometry(QByteArray::fromBase64(saved->toLatin1()));
    // A restored place whose centre lies on no screen, as after a monitor is unplugged, is
    // discarded along with its size.
    if (!restored || !QGuiApplication::screenAt(window->geometry().center())) {
        // At most 1280 x 800, and never more than the free area leaves
        // (the frame and the panels included).
        const QSize size(qMin(1280, free.width() - 40), qMin(800, free.height() - 60));
        // A free area of 1366 x 768 gives 1280 x 708. One of 500 x 400 gives 460 x 340, is raised
        // to 640 x 480 and then cut back to 500 x 400.
        window->resize(size.expandedTo(QSize(640, 480)).boundedTo(free.size()));
        window->move(free.center() - window->rect().center());
    }
    window->installEventFilter(new GeometryKeeper(window));
}
