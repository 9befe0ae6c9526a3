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
// Callers pass named values only ("Coroutine rules" in ARCHITECTURE.md).
QCoro::Task<> initializeOnce(std::optional<record_store::SharedResult<>> &slot, StartUpStep step,
                             std::chrono::milliseconds limit, QString taskName);

} // namespace cache
