#include "views/Home/product/product_sync_controller.h"

#include "views/Home/product/product_repository.h"

ProductSyncController &ProductSyncController::instance()
{
    static ProductSyncController *controller = new ProductSyncController();
    return *controller;
}

QCoro::Task<> ProductSyncController::start()
{
    if (running)
        co_return;
    try {
        const QString context = co_await ProductRepository::instance().syncContextKey();
        const bool same = contextKey == context;
        contextKey = context;
        const ReadPage readPage = [](qint64 page) -> QCoro::Task<std::pair<qint64, qint64>> {
            ProductPageRequest request;
            request.pageIndex = page;
            request.waitForStock = true;
            const ProductPage result = co_await ProductRepository::instance().refreshPage(request);
            const std::pair<qint64, qint64> counts{result.rowCount, result.pageIndex};
            co_return counts;
        };
        co_await runPages(same, readPage);
    } catch (...) {
        running = false;
        stopRequested = false;
        notify();
        throw;
    }
}

void ProductSyncController::cancelForSessionChange()
{
    cancelled = true;
    stopRequested = running;
    ProductRepository::instance().clearMemory();
    notify();
}
