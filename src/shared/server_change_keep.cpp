/*
 * Picks the stored values that outlive a clear: the registered pickers run first, then the key
 * tests look at the remaining keys.
 */
#include "shared/server_change_keep.h"

#include <QList>

namespace {

QList<ServerChangeKeep::WaitingRecords> &waitingPicks()
{
    static QList<ServerChangeKeep::WaitingRecords> picks;
    return picks;
}

QList<ServerChangeKeep::DecidingKey> &decidingTests()
{
    static QList<ServerChangeKeep::DecidingKey> tests;
    return tests;
}

} // namespace

void ServerChangeKeep::addWaitingRecords(WaitingRecords pick) { waitingPicks().append(std::move(pick)); }

void ServerChangeKeep::addDecidingKey(DecidingKey test) { decidingTests().append(std::move(test)); }

Json ServerChangeKeep::keptOf(const Json &stored)
{
    Json kept = Json::object();
    if (!stored.is_object())
        return kept;
    for (const WaitingRecords &pick : waitingPicks()) {
        const Json records = pick(stored);
        // When two pickers return the same key, the later registration's value stays.
        if (records.is_object())
            kept.update(records);
    }
    // With no waiting record there is nothing to decide, so the key tests are not asked.
    if (kept.empty())
        return kept;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        // A picker may have narrowed this value; copying the stored one would undo that.
        if (kept.contains(it.key()))
            continue;
        const QString key = QString::fromStdString(it.key());
        for (const DecidingKey &test : decidingTests())
            if (test(key))
                kept[it.key()] = it.value();
    }
    return kept;
}
