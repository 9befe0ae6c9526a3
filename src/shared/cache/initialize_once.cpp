#include "shared/cache/initialize_once.h"

#include "platform/async.h"
#include "shared/cache/cache_timeout_error.h"

using namespace std::chrono_literals;
using record_store::SharedResult;

namespace cache {

QCoro::Task<> initializeOnce(std::optional<SharedResult<>> &slot, std::function<QCoro::Task<>()> init,
                             const QString &taskName)
{
    if (!slot) {
        SharedResult<> result;
        slot = result;
        async::spawn([](std::function<QCoro::Task<>()> init, SharedResult<> result) -> QCoro::Task<> {
            try {
                QCoro::Task<bool> bounded = async::boundedWait(init(), 30s);
                if (!co_await std::move(bounded))
                    throw CacheTimeoutError(QStringLiteral("TimeoutException after 0:00:30.000000: Future not completed"));
                result.complete();
            } catch (...) {
                result.fail(std::current_exception());
            }
        }(std::move(init), result), taskName);
    }
    SharedResult<> result = *slot;
    co_await result;
}

} // namespace cache
