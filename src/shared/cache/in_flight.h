#pragma once
// One running read per key: a caller that asks while the same read is under
// way waits for it, and every caller gets the same result or the same error.
#include "record_store/util/shared_result.h"

#include <QHash>
#include <QString>
#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace cache {

// Runs `start()` (returning QCoro::Task<T>) for `key` unless a run for that key
// is already in `inFlight`, in which case it joins that run.
template<typename T, typename Start>
QCoro::Task<T> joinInFlight(QHash<QString, record_store::SharedResult<T>> &inFlight, QString key, Start start)
{
    auto pending = inFlight.constFind(key);
    if (pending != inFlight.constEnd()) {
        record_store::SharedResult<T> shared = *pending;
        co_return co_await shared;
    }
    record_store::SharedResult<T> result;
    inFlight.insert(key, result);
    std::exception_ptr error;
    std::optional<T> outcome;
    try {
        T value = co_await start();
        outcome = std::move(value);
    } catch (...) {
        error = std::current_exception();
    }
    inFlight.remove(key);
    if (outcome) {
        result.complete(*outcome);
        co_return *outcome;
    }
    result.fail(error);
    std::rethrow_exception(error);
}

} // namespace cache
