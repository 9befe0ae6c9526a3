#pragma once
// A start-up step that runs once and that every caller waits for.
#include "record_store/util/shared_result.h"

#include <QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace cache {

// The first call starts `init` (given 30 s, after which it fails with
// CacheTimeoutError) and keeps its outcome in `slot`; every call, the first
// included, waits for that one run and gets its result or its error.
// `taskName` names the background run in failure reports.
QCoro::Task<> initializeOnce(std::optional<record_store::SharedResult<>> &slot, std::function<QCoro::Task<>()> init,
                             const QString &taskName);

} // namespace cache
