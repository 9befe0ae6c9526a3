#pragma once
// A named, ordered key-value collection. Reads are answered from memory;
// writes change memory at once and are appended to the box file after.
#include "record_store/binary/key.h"
#include "record_store/binary/stored_value.h"
#include "record_store/box/change_notifier.h"

#include <QCoro/QCoroTask>
#include <optional>
#include <vector>

namespace record_store {

class Box
{
public:
    using Entries = std::vector<std::pair<Key, StoredValue>>;

    virtual ~Box() = default;

    virtual QString name() const = 0;
    virtual bool isOpen() const = 0;
    virtual bool lazy() const = 0;
    // The box file's full path.
    virtual std::optional<QString> path() const = 0;

    // Reads (throw DorvekError "Box has already been closed." after close).
    virtual void checkOpen() const = 0;
    virtual bool containsKey(const Key &key) const = 0;
    virtual qsizetype length() const = 0;
    virtual bool isNotEmpty() const = 0;
    virtual std::vector<Key> keys() const = 0;
    // The value stored under the key, or nullopt when the key is absent.
    virtual std::optional<StoredValue> get(const Key &key) const = 0;

    // Writes: failures arrive through the task's result.
    virtual QCoro::Task<> put(Key key, StoredValue value) = 0;
    virtual QCoro::Task<> putAll(Entries entries) = 0;
    virtual QCoro::Task<> deleteAll(std::vector<Key> keys) = 0;
    // Removes every record; gives how many there were.
    virtual QCoro::Task<int> clear() = 0;
    virtual QCoro::Task<> compact() = 0;
    // Makes every append before it durable.
    virtual QCoro::Task<> flush() = 0;
    virtual QCoro::Task<> close() = 0;

    // Change events, delivered after the operation that raised them returned.
    virtual int watch(ChangeNotifier::Listener listener) = 0;
    virtual void unwatch(int id) = 0;
};

} // namespace record_store
