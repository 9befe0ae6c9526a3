#include "shared/app/navigator.h"

#include "shared/app/overlay_slots.h"

#include <QCoro/QCoroSignal>
#include <QStackedLayout>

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

RouteCompletion *Navigator::add(QWidget *screen)
{
    auto *completion = new RouteCompletion;
    m_completions[screen] = completion;
    m_screens.append(screen);
    m_stack->addWidget(screen);
    // A screen deleted by its owner leaves the stack like a pop.
    connect(screen, &QObject::destroyed, this, [this, screen] {
        if (m_completions.count(screen))
            remove(screen, QVariant());
    });
    return completion;
}

void Navigator::remove(QWidget *screen, const QVariant &result)
{
    for (qsizetype i = 0; i < m_screens.size(); ++i) {
        if (m_screens[i].data() == screen || m_screens[i].isNull()) {
            m_screens.removeAt(i);
            break;
        }
    }
    auto it = m_completions.find(screen);
    if (it != m_completions.end()) {
        RouteCompletion *completion = it->second;
        m_completions.erase(it);
        emit completion->finished(result);
        if (!completion->awaited)
            completion->deleteLater();
    }
}

void Navigator::showTop()
{
    if (QWidget *top = current())
        m_stack->setCurrentWidget(top);
    m_overlays->raise();
    emit screensChanged();
}

QCoro::Task<QVariant> Navigator::push(QWidget *screen)
{
    RouteCompletion *completion = add(screen);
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
    QWidget *top = current();
    m_stack->removeWidget(top);
    remove(top, result);
    top->deleteLater();
    showTop();
    return true;
}

void Navigator::replace(QWidget *screen)
{
    QWidget *old = current();
    add(screen);
    if (old) {
        m_stack->removeWidget(old);
        remove(old, QVariant());
        old->deleteLater();
    }
    showTop();
}

void Navigator::replaceAll(QWidget *screen)
{
    pushAndRemoveUntil(screen, [](QWidget *) { return false; });
}

void Navigator::pushAndRemoveUntil(QWidget *screen, const std::function<bool(QWidget *)> &keep)
{
    const QList<QWidget *> beneath = screens();
    add(screen);
    for (auto it = beneath.rbegin(); it != beneath.rend(); ++it) {
        if (keep(*it))
            break;
        m_stack->removeWidget(*it);
        remove(*it, QVariant());
        (*it)->deleteLater();
    }
    showTop();
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_overlays->setGeometry(rect());
}

NavigatorKey &navigatorKey()
{
    static NavigatorKey key;
    return key;
}
