#pragma once
// One running read per key: a caller that asks while the same read is under
// way waits for it, and every caller gets the same result or the same error.
// The catalogue repositories and the history store share their page reads so.
#include "record_store/util/shared_result.h"

#include <QHash>
#include <QString>
#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

namespace cache {

template<typename T>
using InFlightReads = QHash<QString, record_store::SharedResult<T>>;

// Runs `read` for `key` unless a run for that key is already in `inFlight`,
// in which case it joins that run. Callers pass a named `read`
// ("Coroutine rules" in ARCHITECTURE.md).
template<typename T>
QCoro::Task<T> joinInFlight(InFlightReads<T> &inFlight, QString key, std::function<QCoro::Task<T>()> read)
{
    auto pending = inFlight.constFind(key);
    if (pending != inFlight.constEnd()) {
        record_store::SharedResult<T> shared = *pending;
        T result = co_await shared;
        co_return result;
    }
    record_store::SharedResult<T> result;
    inFlight.insert(key, result);
    std::exception_ptr error;
    std::optional<T> outcome;
    try {
        QCoro::Task<T> running = read();
        T value = co_await std::move(running);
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
