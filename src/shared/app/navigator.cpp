/*
 * Keeps the screens in two records: an ordered list whose last entry is on top, and a map from
 * each screen to the completion its caller may await. release() takes a screen out of the layout,
 * answers its caller and then deletes it, or hides it while ScreenWork still runs. Operations that
 * swap screens add the new one first, release the old ones and end in showTop(), which makes the
 * change visible. ScreenWork and the navigator share their state through dynamic properties on the
 * screen widget.
 */
#include "shared/app/navigator.h"

#include "shared/app/overlay_slots.h"

#include <QCoro/QCoroSignal>
#include <QStackedLayout>

namespace {

const char *kNeverClosesOntoBeneath = "neverClosesOntoBeneath";
const char *kRunningWork = "runningScreenWork";
const char *kReleasedAfterWork = "releasedAfterWork";

} // namespace

Navigator::Navigator(QWidget *parent)
    : QWidget(parent)
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_overlays = new AppOverlaySlots(this);
    m_overlays->raise();
}

Navigator::~Navigator()
{
    // Anyone still awaiting a screen gets an empty result.
    auto completions = std::move(m_completions);
    // A moved-from map has no guaranteed content; clear() makes it empty before any answer goes
    // out.
    m_completions.clear();
    for (auto &[screen, completion] : completions) {
        emit completion->finished(QVariant());
        if (!completion->awaited)
            completion->deleteLater();
    }
}

QList<QWidget *> Navigator::screens() const
{
    QList<QWidget *> out;
    for (const auto &s : m_screens)
        if (s)
            out << s.data();
    return out;
}

// Makes `screen` the value of current() at once, but leaves showing it to showTop(), which callers
// must run afterwards.
RouteCompletion *Navigator::add(QWidget *screen)
{
    auto *completion = new RouteCompletion;
    m_completions[screen] = completion;
    m_screens.append(screen);
    m_stack->addWidget(screen);
    // A screen deleted by its owner leaves the stack like a pop.
    connect(screen, &QObject::destroyed, this, [this, screen] {
        // release() has already erased the entry of a screen the navigator deletes itself, so only
        // a deletion from outside gets past this test. `screen` is being destroyed here and serves
        // as an address only.
        if (m_completions.count(screen)) {
            remove(screen, QVariant());
            emit screenLetGo(screen);
        }
    });
    return completion;
}

void Navigator::remove(QWidget *screen, const QVariant &result)
{
    for (qsizetype i = 0; i < m_screens.size(); ++i) {
        // When destroyed() fires, the QPointer is already null, so a deleted screen is found by
        // its empty entry and not by its address.
        if (m_screens[i].data() == screen || m_screens[i].isNull()) {
            m_screens.removeAt(i);
            break;
        }
    }
    auto it = m_completions.find(screen);
    if (it != m_completions.end()) {
        RouteCompletion *completion = it->second;
        // Erased before the answer is sent, so a second removal of the same screen finds nothing
        // and the caller is answered once.
        m_completions.erase(it);
        emit completion->finished(result);
        if (!completion->awaited)
            completion->deleteLater();
    }
}

void Navigator::release(QWidget *screen, const QVariant &result)
{
    m_stack->removeWidget(screen);
    remove(screen, result);
    // Running work may still use the widget, so deletion is handed to the last ScreenWork by the
    // mark. The caller has had its answer by now either way.
    if (ScreenWork::runsOn(screen)) {
        screen->hide();
        screen->setProperty(kReleasedAfterWork, true);
    } else {
        screen->deleteLater();
    }
    emit screenLetGo(screen);
}

void Navigator::showTop()
{
    QWidget *top = current();
    if (top) {
        m_stack->setCurrentWidget(top);
        // What lies beneath can never come back: released, from the top down.
        if (neverClosesOntoBeneath(top)) {
            // screens() returns a copy, so release() can shrink the real list during the walk.
            // With A, B and C stacked and C declared, B goes first, then A, and canPop() is false
            // afterwards.
            const QList<QWidget *> beneath = screens();
            for (auto it = beneath.rbegin(); it != beneath.rend(); ++it)
                if (*it != top)
                    release(*it, QVariant());
        }
    }
    // A newly added screen lies above its older siblings, the cards included, so they are raised
    // again after each change.
    m_overlays->raise();
    emit screensChanged();
}

void Navigator::declareNeverClosesOntoBeneath(QWidget *screen) { screen->setProperty(kNeverClosesOntoBeneath, true); }

bool Navigator::neverClosesOntoBeneath(const QWidget *screen)
{
    return screen && screen->property(kNeverClosesOntoBeneath).toBool();
}

QCoro::Task<QVariant> Navigator::push(QWidget *screen)
{
    RouteCompletion *completion = add(screen);
    // Set before showTop(), because remove() disposes of a completion that is not awaited.
    completion->awaited = true;
    showTop();
    const QVariant result = co_await qCoro(completion, &RouteCompletion::finished);
    completion->deleteLater();
    co_return result;
}

bool Navigator::pop(const QVariant &result)
{
    if (!canPop())
        return false;
    release(current(), result);
    showTop();
    return true;
}

void Navigator::replace(QWidget *screen)
{
    // Read before add(), which makes the new screen the current one. On an empty stack it is null
    // and nothing is released.
    QWidget *old = current();
    add(screen);
    if (old)
        release(old, QVariant());
    showTop();
}

void Navigator::replaceAll(QWidget *screen)
{
    pushAndRemoveUntil(screen, [](QWidget *) { return false; });
}

void Navigator::pushAndRemoveUntil(QWidget *screen, const std::function<bool(QWidget *)> &keep)
{
    // Taken before add(), so the new screen is not among the candidates. With A, B and C stacked
    // and `keep` accepting A, adding D releases C, then B, and leaves A and D.
    const QList<QWidget *> beneath = screens();
    add(screen);
    for (auto it = beneath.rbegin(); it != beneath.rend(); ++it) {
        if (keep(*it))
            break;
        release(*it, QVariant());
    }
    showTop();
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_overlays->setGeometry(rect());
}

namespace {

// The screen of the navigator that `widget` lies on; the widget itself
// outside any navigator.
QWidget *screenHolding(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (qobject_cast<Navigator *>(w->parentWidget()))
            return w;
    return widget;
}

} // namespace

ScreenWork::ScreenWork(QWidget *onScreen)
    : m_screen(screenHolding(onScreen))
{
    if (m_screen)
        m_screen->setProperty(kRunningWork, m_screen->property(kRunningWork).toInt() + 1);
}

ScreenWork::~ScreenWork()
{
    if (!m_screen)
        return;
    // With two works running the count goes 2, 1, 0. Only the last one to end deletes the screen,
    // and only if release() marked it; a screen still on the stack stays.
    const int left = m_screen->property(kRunningWork).toInt() - 1;
    m_screen->setProperty(kRunningWork, left);
    if (left <= 0 && m_screen->property(kReleasedAfterWork).toBool())
        m_screen->deleteLater();
}

bool ScreenWork::runsOn(const QWidget *screen) { return screen && screen->property(kRunningWork).toInt() > 0; }

void closeWithScreen(QWidget *opener, QWidget *cover, std::function<void()> close)
{
    QWidget *screen = opener ? screenHolding(opener) : nullptr;
    auto *nav = screen ? qobject_cast<Navigator *>(screen->parentWidget()) : nullptr;
    if (!nav || !cover || !close)
        return;
    QObject::connect(nav, &Navigator::screenLetGo, cover, [screen, cover, close = std::move(close)](QWidget *gone) {
        // Only the addresses are compared, since `gone` may be a widget already in destruction.
        if (gone != screen)
            return;
        cover->hide();
        // screenLetGo is sent from inside release(), before showTop() has run. The queued call
        // waits for the event loop, and is dropped if `cover` is deleted first.
        QMetaObject::invokeMethod(cover, close, Qt::QueuedConnection);
    });
}

NavigatorKey &navigatorKey()
{
    static NavigatorKey key;
    return key;
}
