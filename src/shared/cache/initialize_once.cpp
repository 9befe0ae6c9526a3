/*
 * Runs a start-up step once in the background and lets every caller wait on the same outcome.
 * initializeOnce puts a SharedResult in the caller's slot and spawns runBounded, which completes
 * or fails that result; the slot therefore has to live as long as calls are made with it.
 */
#include "shared/cache/initialize_once.h"

#include "platform/async.h"
#include "shared/cache/cache_timeout_error.h"

using record_store::SharedResult;

namespace cache {

namespace {

QCoro::Task<> runBounded(StartUpStep step, std::chrono::milliseconds limit, SharedResult<> result)
{
    try {
        // Called inside the try, so a step that throws before its first wait also fails the shared
        // result instead of leaving the callers waiting.
        QCoro::Task<> started = step();
        QCoro::Task<bool> bounded = async::boundedWait(std::move(started), limit);
        const bool done = co_await std::move(bounded);
        if (!done)
            throw CacheTimeoutError(QStringLiteral("TimeoutException after 0:00:30.000000: Future not completed"));
        result.complete();
    } catch (...) {
        result.fail(std::current_exception());
    }
}

} // namespace

namespace {

bool runEndedInTimeOut(const SharedResult<> &run)
{
    // A run still under way has not failed, so it is joined, not restarted.
    if (!run.failed())
        return false;
    try {
        std::rethrow_exception(run.error());
    } catch (const CacheTimeoutError &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

QCoro::Task<> initializeOnce(std::optional<SharedResult<>> &slot, StartUpStep step, std::chrono::milliseconds limit,
                             QString taskName, AfterTimeOut afterTimeOut)
{
    if (slot && afterTimeOut == AfterTimeOut::TryAgain && runEndedInTimeOut(*slot))
        slot.reset();
    if (!slot) {
        SharedResult<> result;
        // Filled before the run is spawned, so a call made while the step runs finds the slot
        // taken and joins it.
        slot = result;
        QCoro::Task<> run = runBounded(std::move(step), limit, result);
        async::spawn(std::move(run), taskName);
    }
    // A copy of its own keeps this caller's outcome valid even if a later call resets the slot.
    SharedResult<> result = *slot;
    co_await result;
}

} // namespace cache
