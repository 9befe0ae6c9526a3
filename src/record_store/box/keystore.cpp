/*
 * Applies every write to the index at once and remembers, per batch, what it displaced, so a batch
 * can still be undone until it is committed. beginTransaction queues batches oldest first, and
 * commitTransaction and cancelTransaction both act on the front of that queue, so they must be
 * called in the order the batches began. Listeners hear of changes through the notifier after the
 * index has changed. Arenas are tracked on the side: settleArenas looks at both live and displaced
 * frames, since either may hold values in one.
 */
#include "record_store/box/keystore.h"

#include "record_store/binary/value_arena.h"

#include <algorithm>
#include <unordered_set>

namespace record_store {

Keystore::Keystore(std::shared_ptr<ChangeNotifier> notifier)
    : m_notifier(std::move(notifier))
{}

Keystore::~Keystore()
{
    // Gives back the reference that watchArena took on each arena.
    for (const WatchedArena &w : m_arenas)
        w.arena->drop();
}

FramePtr Keystore::insert(FramePtr frame, bool notify)
{
    // A deleted frame is never stored; it only takes its key out. A returned previous frame is now
    // obsolete, which is what m_deletedEntries counts, for overwrites and deletions alike.
    FramePtr previous = frame->deleted ? m_entries.remove(frame->key) : m_entries.insert(frame->key, frame);
    if (previous)
        ++m_deletedEntries;
    if (notify) {
        // Deleting an absent key changes nothing, so it is not announced.
        if (!frame->deleted)
            m_notifier->notify(*frame);
        else if (previous)
            m_notifier->notify(*frame, previous->value);
    }
    return previous;
}

bool Keystore::beginTransaction(const std::vector<FramePtr> &frames)
{
    KeyTransaction transaction;
    for (const FramePtr &frame : frames) {
        // Without the flag, settleArenas would pass this frame by and its value would hold on to
        // the old arena.
        frame->fromArena = frame->fromArena || frame->value.inArena(); // put as it was read
        if (!frame->deleted)
            transaction.added.push_back(frame->key);
        FramePtr previous = insert(frame, true);
        if (previous)
            transaction.replaced.insert(frame->key, std::move(previous));
    }
    // A batch that only deleted absent keys has nothing to undo and is not queued, so the caller
    // must not commit or cancel for it.
    if (transaction.added.empty() && transaction.replaced.isEmpty())
        return false;
    m_transactions.push_back(std::move(transaction));
    return true;
}

void Keystore::commitTransaction()
{
    if (!m_transactions.empty())
        m_transactions.pop_front();
}

void Keystore::cancelTransaction()
{
    if (m_transactions.empty())
        return;
    KeyTransaction canceled = std::move(m_transactions.front());
    m_transactions.pop_front();

    auto touches = [](const KeyTransaction &t, const Key &key) {
        return t.replaced.contains(key) || std::find(t.added.begin(), t.added.end(), key) != t.added.end();
    };

    // A displaced frame goes to the first later batch that touches its key, or back into the index
    // if there is none. Say a holds 1, batch A writes 2 and batch B writes 3: canceling A leaves 3
    // live and makes B remember 1, so canceling B then restores 1.
    for (auto it = canceled.replaced.cbegin(); it != canceled.replaced.cend(); ++it) {
        const Key &key = it.key();
        const FramePtr &displaced = it.value();
        bool handedOver = false;
        for (KeyTransaction &later : m_transactions) {
            if (touches(later, key)) {
                later.replaced.insert(key, displaced);
                handedOver = true;
                break;
            }
        }
        if (!handedOver) {
            m_entries.insert(key, displaced);
            m_notifier->notify(Frame(key, displaced->value));
        }
    }

    for (const Key &key : canceled.added) {
        const bool overrode = canceled.replaced.contains(key);
        KeyTransaction *owner = nullptr;
        for (KeyTransaction &later : m_transactions)
            if (touches(later, key)) {
                owner = &later;
                break;
            }
        if (owner) {
            // What the later batch displaced was the canceled frame. Forgetting it makes an undo
            // of that batch remove the key instead of reviving the canceled value.
            if (!overrode && owner->replaced.contains(key))
                owner->replaced.remove(key);
        } else if (!overrode) {
            if (FramePtr removed = m_entries.remove(key))
                m_notifier->notify(Frame(key, StoredValue(), true), removed->value);
        }
    }
}

int Keystore::clear()
{
    // Copied first, because the notifications need the old values after the index is empty.
    const std::vector<FramePtr> removed = m_entries.values();
    m_entries.clear();
    for (const FramePtr &frame : removed)
        m_notifier->notify(Frame(frame->key, StoredValue(), true), frame->value);
    m_deletedEntries = 0;
    return int(removed.size());
}

std::vector<FramePtr> Keystore::framesToKeep() const
{
    std::vector<FramePtr> out = m_entries.values();
    if (m_transactions.empty())
        return out;
    std::unordered_set<const Frame *> present;
    for (const auto &f : out)
        present.insert(f.get());
    // The set compares frame pointers, so each frame is listed once while two frames of the same
    // key are both kept.
    for (const KeyTransaction &t : m_transactions)
        for (const FramePtr &f : t.replaced)
            if (present.insert(f.get()).second)
                out.push_back(f);
    return out;
}

void Keystore::watchArena(detail::ValueArena *arena)
{
    arena->retain();
    m_arenas.push_back({arena, false});
}

void Keystore::settleArenas()
{
    // Only an arena made by a loading or an earlier move can hold the
    // keystore's values: one at most is not evacuated.
    for (WatchedArena &w : m_arenas) {
        if (w.evacuated || !w.arena->mostlyGone())
            continue;
        // Its few survivors would keep all of it.
        auto *to = new detail::ValueArena(w.arena->liveBytes());
        {
            // Only values read from the file (or moved before) are in an
            // arena, and frames that an undone batch would bring back count
            // too. A new value holding parts of one read keeps its arena
            // until it goes.
            detail::ArenaEvacuation evacuation(w.arena, to);
            auto moveOut = [&evacuation](const FramePtr &frame) {
                if (frame->fromArena)
                    frame->value = evacuation.moveOut(frame->value);
            };
            m_entries.forEach([&moveOut](const Key &, const FramePtr &frame) { moveOut(frame); });
            for (const KeyTransaction &t : m_transactions)
                for (const FramePtr &frame : t.replaced)
                    moveOut(frame);
        }
        w.evacuated = true;
        watchArena(to); // invalidates w
        to->finish();
        // watchArena grew the vector being iterated, so the loop cannot go on.
        break;
    }
    // What still lives in one (a value a caller holds) keeps it until it goes.
    std::erase_if(m_arenas, [](const WatchedArena &w) {
        if (w.arena->liveBytes() != 0)
            return false;
        w.arena->drop();
        return true;
    });
}

qint64 Keystore::arenaBytes() const
{
    qint64 bytes = 0;
    for (const WatchedArena &w : m_arenas)
        bytes += w.arena->heldBytes();
    return bytes;
}

} // namespace record_store
