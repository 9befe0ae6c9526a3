#pragma once
// A box's broadcast channel of changes. Events reach listeners after the
// operation that raised them has returned (queued on the event loop).
#include "record_store/binary/frame.h"

#include <QObject>
#include <functional>
#include <map>
#include <optional>

namespace record_store {

struct BoxEvent
{
    Key key;
    StoredValue value;
    bool deleted = false;
    // The deleted flag takes no part in equality.
    bool operator==(const BoxEvent &o) const { return key == o.key && value == o.value; }
};

size_t qHash(const BoxEvent &event, size_t seed = 0);

class ChangeNotifier : public QObject
{
public:
    using Listener = std::function<void(const BoxEvent &)>;

    void notify(const Frame &frame, std::optional<StoredValue> deletedValue = std::nullopt);
    int watch(Listener listener);
    void unwatch(int id);
    void close();
    bool isClosed() const { return m_closed; }

private:
    std::map<int, Listener> m_listeners;
    int m_nextId = 1;
    bool m_closed = false;
};

} // namespace record_store
