/*
 * Delivers box changes to the listeners through the event loop instead of calling them inside
 * notify.
 */
#include "record_store/box/change_notifier.h"

#include <QMetaObject>

namespace record_store {

// Leaves out the deleted flag, as equality does: equal events must hash alike.
size_t qHash(const BoxEvent &event, size_t seed)
{
    return seed ^ ::qHash(QStringLiteral("BoxEvent")) ^ qHash(event.key) ^ event.value.hash();
}

void ChangeNotifier::notify(const Frame &frame, std::optional<StoredValue> deletedValue)
{
    if (m_closed || m_listeners.empty())
        return;
    BoxEvent event{frame.key, frame.deleted ? deletedValue.value_or(StoredValue()) : frame.value, frame.deleted};
    // Fixes who may hear this event: a listener added later misses it, and one removed before
    // delivery is skipped by the lookup.
    std::vector<int> ids;
    for (const auto &[id, _] : m_listeners)
        ids.push_back(id);
    QMetaObject::invokeMethod(
        this,
        [this, event, ids] {
            for (int id : ids) {
                auto it = m_listeners.find(id);
                if (it != m_listeners.end())
                    it->second(event);
            }
        },
        Qt::QueuedConnection);
}

int ChangeNotifier::watch(Listener listener)
{
    const int id = m_nextId++;
    // After close an id is still handed out, but the listener is not kept.
    if (!m_closed)
        m_listeners.emplace(id, std::move(listener));
    return id;
}

void ChangeNotifier::unwatch(int id) { m_listeners.erase(id); }

void ChangeNotifier::close()
{
    m_closed = true;
    m_listeners.clear();
}

} // namespace record_store
