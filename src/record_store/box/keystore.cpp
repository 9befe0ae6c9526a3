#include "record_store/box/keystore.h"

#include <algorithm>
#include <unordered_set>

namespace record_store {

Keystore::Keystore(std::shared_ptr<ChangeNotifier> notifier)
    : m_notifier(std::move(notifier))
{}

FramePtr Keystore::insert(FramePtr frame, bool notify)
{
    FramePtr previous = frame->deleted ? m_entries.remove(frame->key) : m_entries.insert(frame->key, frame);
    if (previous)
        ++m_deletedEntries;
    if (notify) {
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
        if (!frame->deleted)
            transaction.added.push_back(frame->key);
        FramePtr previous = insert(frame, true);
        if (previous)
            transaction.replaced.insert(frame->key, std::move(previous));
    }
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
            m_notifier->notify(Frame{key, displaced->value, false, {}, -1});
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
            if (!overrode && owner->replaced.contains(key))
                owner->replaced.remove(key);
        } else if (!overrode) {
            if (FramePtr removed = m_entries.remove(key))
                m_notifier->notify(Frame{key, StoredValue(), true, {}, -1}, removed->value);
        }
    }
}

int Keystore::clear()
{
    const std::vector<FramePtr> removed = m_entries.values();
    m_entries.clear();
    for (const FramePtr &frame : removed)
        m_notifier->notify(Frame{frame->key, StoredValue(), true, {}, -1}, frame->value);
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
    for (const KeyTransaction &t : m_transactions)
        for (const FramePtr &f : t.replaced)
            if (present.insert(f.get()).second)
                out.push_back(f);
    return out;
}

} // namespace record_store
