#pragma once
// What confirming the server dialog must not clear: the records of writes
// that may be booked on the server (a sale, a payment batch or a history
// action whose answer was lost) and what deciding them needs. Clearing them
// would let the same write go out again. The parts that keep such records
// register here (the composition root does it); the login screen asks
// before it clears the preferences.
#include "platform/json.h"

#include <QString>
#include <functional>

class ServerChangeKeep
{
public:
    ServerChangeKeep() = delete;

    // From every stored preference (a JSON object, key to value), the
    // records that wait for their answer, narrowed where only part of a
    // value waits (key to value; an empty object when none waits).
    using WaitingRecords = std::function<Json(const Json &stored)>;
    // Whether the value under a key is needed to decide a waiting record.
    using DecidingKey = std::function<bool(const QString &key)>;

    // Each registration lasts for the rest of the run.
    static void addWaitingRecords(WaitingRecords pick);
    static void addDecidingKey(DecidingKey test);

    // What survives the clear: every waiting record and, when there is one,
    // the values that deciding it needs; an empty object when nothing waits.
    static Json keptOf(const Json &stored);
    // Whether `kept` (as keptOf gives it) holds anything.
    static bool keepsAny(const Json &kept) { return kept.is_object() && !kept.empty(); }
};
