#pragma once
// The in-memory index of a box: each live key with its latest frame, in key
// order, plus the pending write batches that can still be undone.
#include "record_store/box/change_notifier.h"
#include "record_store/box/indexable_skip_list.h"

#include <QHash>
#include <deque>
#include <memory>

namespace record_store {

namespace detail {
class ValueArena;
}

struct KeyTransaction
{
    std::vector<Key> added;
    QHash<Key, FramePtr> replaced;
};

class Keystore
{
public:
    explicit Keystore(std::shared_ptr<ChangeNotifier> notifier);
    ~Keystore();
    Keystore(const Keystore &) = delete;
    Keystore &operator=(const Keystore &) = delete;

    FramePtr insert(FramePtr frame, bool notify = true);
    bool beginTransaction(const std::vector<FramePtr> &frames);
    void commitTransaction();
    void cancelTransaction();
    int clear();
    void resetDeletedEntries() { m_deletedEntries = 0; }

    qsizetype length() const { return m_entries.length(); }
    int deletedEntries() const { return m_deletedEntries; }
    std::vector<FramePtr> frames() const { return m_entries.values(); }
    std::vector<Key> getKeys() const { return m_entries.keys(); }
    bool containsKey(const Key &key) const { return m_entries.get(key) != nullptr; }
    FramePtr get(const Key &key) const { return m_entries.get(key); }
    // The frames a compaction must keep: the live ones, and those that pending
    // batches displaced (an undone batch brings them back).
    std::vector<FramePtr> framesToKeep() const;
    size_t pendingTransactions() const { return m_transactions.size(); }

    // The values read from the box file live in an arena, which stays whole
    // while any of them lives. The keystore watches it (one reference) from
    // the loading on; settleArenas, called after each change, moves the
    // values it holds to a new arena sized for them once most of the
    // arena's bytes are gone, and lets an arena go once nothing lives in it.
    void watchArena(detail::ValueArena *arena);
    void settleArenas();
    // Bytes of the regions of the arenas watched.
    qint64 arenaBytes() const;

    ChangeNotifier &notifier() { return *m_notifier; }
    void close() { m_notifier->close(); }

private:
    std::shared_ptr<ChangeNotifier> m_notifier;
    IndexableSkipList m_entries;
    std::deque<KeyTransaction> m_transactions;
    int m_deletedEntries = 0;
    struct WatchedArena
    {
        detail::ValueArena *arena;
        bool evacuated; // what lives in it is no longer the keystore's
    };
    std::vector<WatchedArena> m_arenas;
};

} // namespace record_store
