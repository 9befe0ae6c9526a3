/*
 * Drives a run that reads the product catalogue page by page through the repository. start()
 * compares the current sync context with the last one and hands runPages a reader, which loads one
 * page and reports the row count and page index. Pages are written behind the reads, so a failed
 * write surfaces later, and the reader then sets nextPage back to the page that was not stored.
 */
#include "views/Home/product/product_sync_controller.h"

#include "views/Home/product/product_repository.h"

ProductSyncController &ProductSyncController::instance()
{
    // Allocated once and never deleted, so it is not destroyed during static teardown.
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
        const ReadPage readPage = [this](qint64 page) -> QCoro::Task<std::pair<qint64, qint64>> {
            ProductRepository &repository = ProductRepository::instance();
            ProductPageRequest request;
            request.pageIndex = page;
            request.waitForStock = true;
            try {
                // Each page is stored while the next one is read; the last
                // one is waited for before the run counts as complete.
                QCoro::Task<ProductPage> read = repository.syncPage(request);
                const ProductPage result = co_await std::move(read);
                // With 250 rows, index 1 gives 200 and is not the last page; index 2 gives 300 and
                // is.
                if ((result.pageIndex + 1) * 100 >= result.rowCount)
                    co_await repository.settleWrites();
                const std::pair<qint64, qint64> counts{result.rowCount, result.pageIndex};
                co_return counts;
            } catch (const PageWriteFailed &failed) {
                // The page that was not stored is the one read again.
                nextPage = failed.pageIndex;
                throw;
            }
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
    // Raised only while a run is under way; otherwise any earlier request is cleared.
    stopRequested = running;
    ProductRepository::instance().clearMemory();
    notify();
}
