#pragma once
// A start-up step that runs once and that every caller waits for: the
// repositories' and the cache front's store start-up.
#include "record_store/util/shared_result.h"

#include <QString>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace cache {

using StartUpStep = std::function<QCoro::Task<>()>;

// The first call starts `step` in the background, given `limit` (after which
// it fails with CacheTimeoutError), and keeps its outcome in `slot`; every
// call, the first included, waits for that one run and gets its result or
// its error. `taskName` names the background run in failure reports.
//
// With `AfterTimeOut::TryAgain` a run that ended in CacheTimeoutError (its
// own limit, or a box's opening that timed out) is forgotten: the next call
// starts the step again (a box still opening is joined, one opened late is
// taken), instead of every later call failing for the rest of the process.
//
// Callers pass named values only ("Coroutine rules" in ARCHITECTURE.md).
enum class AfterTimeOut
{
    Keep,
    TryAgain,
};
QCoro::Task<> initializeOnce(std::optional<record_store::SharedResult<>> &slot, StartUpStep step,
                             std::chrono::milliseconds limit, QString taskName,
                             AfterTimeOut afterTimeOut = AfterTimeOut::Keep);

} // namespace cache
