/*
 * Pairs each local cache with two coroutines, one that reads its size and one that empties it, so
 * the console can treat all three alike. The work is left to the repositories' shared instances,
 * which are fetched when an operation runs and not when the set is built.
 */
#include "views/Home/settings/console_caches.h"

#include "views/Home/bpartner/bpartner_repository.h"
#include "views/Home/bpartner/bpartner_sync_controller.h"
#include "views/Home/order/history/order_history_repository.h"
#include "views/Home/product/product_repository.h"
#include "views/Home/product/product_sync_controller.h"

ConsoleCacheOps ConsoleCaches::productCache()
{
    return {[]() -> QCoro::Task<std::optional<qint64>> {
                co_return co_await ProductRepository::instance().cacheSizeBytes();
            },
            []() -> QCoro::Task<> {
                // Awaited before the clearing, so that a synchronisation still under way cannot
                // put rows back into the emptied cache; keep this order.
                co_await ProductSyncController::instance().stopAndWait();
                co_await ProductRepository::instance().clearCache();
            }};
}

ConsoleCacheOps ConsoleCaches::orderCache()
{
    return {[]() -> QCoro::Task<std::optional<qint64>> {
                std::optional<qint64> size = co_await OrderHistoryRepository::instance().cacheSizeBytes();
                co_return size;
            },
            []() -> QCoro::Task<> { co_await OrderHistoryRepository::instance().clearCache(); }};
}

ConsoleCacheOps ConsoleCaches::customerCache()
{
    return {[]() -> QCoro::Task<std::optional<qint64>> {
                co_return co_await BPartnerRepository::instance().cacheSizeBytes();
            },
            []() -> QCoro::Task<> {
                co_await BPartnerSyncController::instance().stopAndWait();
                co_await BPartnerRepository::instance().clearCache();
            }};
}

ConsoleCaches &ConsoleCaches::current()
{
    // Built on the first call and returned by reference, so an entry replaced by one caller is
    // what later callers get.
    static ConsoleCaches caches{productCache(), orderCache(), customerCache()};
    return caches;
}
