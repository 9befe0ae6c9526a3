/*
 * Ties a repeating timer to one screen's visibility. The event filter starts it on Show and stops
 * it on Hide, and a tick calls the caller's retry just when the caller's test agrees, so the first
 * retry comes one full interval after the screen appears.
 */
#include "shared/widgets/read_retry.h"

#include "platform/async.h"

#include <QEvent>
#include <QWidget>

ReadRetry::ReadRetry(QWidget *screen, std::function<bool()> wantsRetry, std::function<void()> retry)
    : QObject(screen)
    , m_screen(screen)
    , m_wantsRetry(std::move(wantsRetry))
    , m_retry(std::move(retry))
{
    m_timer.setInterval(async::scaledLimit(kInterval));
    connect(&m_timer, &QTimer::timeout, this, &ReadRetry::tick);
    screen->installEventFilter(this);
    // A screen that is already visible sends no Show event for the filter to start on.
    if (screen->isVisible())
        m_timer.start();
}

void ReadRetry::setInterval(std::chrono::milliseconds interval) { m_timer.setInterval(interval); }

bool ReadRetry::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_screen) {
        if (event->type() == QEvent::Show)
            m_timer.start();
        else if (event->type() == QEvent::Hide)
            m_timer.stop();
    }
    return QObject::eventFilter(watched, event);
}

void ReadRetry::tick()
{
    if (!m_screen || !m_screen->isVisible()) {
        m_timer.stop();
        return;
    }
    if (m_wantsRetry())
        m_retry();
}
