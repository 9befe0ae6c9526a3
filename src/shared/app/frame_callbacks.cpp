#include "shared/app/frame_callbacks.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <vector>

namespace frames {

namespace {

// Lives on the window; Expose and UpdateRequest are the events in which Qt
// paints the widgets of a window.
class FrameWatcher : public QObject
{
public:
    FrameWatcher(QWindow *window, QWidget *top)
        : QObject(window)
    {
        window->installEventFilter(this);
        top->installEventFilter(this);
    }
    std::vector<std::function<void()>> pending;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Repaints arrive as UpdateRequest on the window or on its top-level
        // widget, depending on the platform.
        const bool frame = event->type() == QEvent::UpdateRequest
            || (event->type() == QEvent::Expose && watched->isWindowType()
                && static_cast<QWindow *>(watched)->isExposed());
        if (frame && !pending.empty()) {
            auto callbacks = std::move(pending);
            pending.clear();
            // Queued: the painting of this event finishes first.
            QTimer::singleShot(0, this, [callbacks = std::move(callbacks)] {
                for (const auto &callback : callbacks)
                    callback();
            });
        }
        return false;
    }
};

// Holds a callback for a widget whose window does not exist yet (a screen
// built before it is put into the application): asking for a window handle
// there would make the widget a native window of its own, which stays native
// once reparented and turns its new ancestors and their children native too;
// a native layer then swallows the clicks meant for the widgets under it.
// The window exists by the widget's first show.
class ShowWatcher : public QObject
{
public:
    ShowWatcher(QWidget *widget, std::function<void()> callback)
        : QObject(widget)
        , m_callback(std::move(callback))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *widget = static_cast<QWidget *>(watched);
            widget->removeEventFilter(this);
            afterNextFrame(widget, std::move(m_callback));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_callback;
};

} // namespace

void afterNextFrame(QWidget *widget, std::function<void()> callback)
{
    QWidget *top = widget->window();
    QWindow *window = top->windowHandle();
    if (!window) {
        // Not shown yet: the first frame comes after the first show.
        new ShowWatcher(widget, std::move(callback));
        return;
    }
    auto *watcher = window->findChild<FrameWatcher *>(QString(), Qt::FindDirectChildrenOnly);
    if (!watcher)
        watcher = new FrameWatcher(window, top);
    watcher->pending.push_back(std::move(callback));
    if (top->isVisible())
        top->update();
}

} // namespace frames
