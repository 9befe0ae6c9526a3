/*
 * Connects the product list to the catalogue without the list having to know the repository or the
 * sync controller. Page and category requests go through the two functions of the source, change
 * signals come back through the connect functions, and the sync state is handed out as a snapshot
 * to be read again after each change.
 */
#include "views/Home/product/product_catalog_link.h"

#include "platform/async.h"
#include "views/Home/product/product_list_state.h"

#include "views/Home/product/product_repository.h"
#include "views/Home/product/product_service.h"
#include "views/Home/product/product_sync_controller.h"

ProductListSource ProductListSource::repository()
{
    ProductListSource source;
    // The lambda captures nothing and takes the request by value, so the coroutine holds all it
    // needs while suspended, even if the source is gone.
    source.fetchPage = [](ProductListRequest request) -> QCoro::Task<ProductListPageData> {
        ProductPageOptions options;
        options.categoryID = request.categoryIds;
        options.pageIndex = request.pageIndex;
        options.preferCache = request.preferCache;
        options.searchTerm = request.searchTerm;
        const ProductPage page = co_await fetchProductPage(options);
        ProductListPageData data;
        data.records.assign(page.records.begin(), page.records.end());
        data.rowCount = page.rowCount;
        data.pageIndex = int(page.pageIndex);
        co_return data;
    };
    source.fetchCategories = []() -> QCoro::Task<std::vector<Json>> {
        const QList<Json> list = co_await fetchProductCategory();
        std::vector<Json> result(list.begin(), list.end());
        co_return result;
    };
    return source;
}

QMetaObject::Connection connectProductRepository(QObject *context, std::function<void()> onChange)
{
    // The context object bounds the connection: once it is destroyed, onChange is no longer
    // called.
    return QObject::connect(&ProductRepository::instance(), &ProductRepository::changed, context, std::move(onChange));
}

QMetaObject::Connection connectProductSync(QObject *context, std::function<void()> onChange)
{
    return QObject::connect(&ProductSyncController::instance(), &SyncState::changed, context, std::move(onChange));
}

ProductSyncView productSyncView()
{
    const ProductSyncController &c = ProductSyncController::instance();
    // Filled by position, so the order here must match the fields of ProductSyncView.
    return {c.running, c.stopRequested, c.synced, c.total, c.progress(), c.lastError.has_value()};
}

void startProductSync()
{
    async::spawn(ProductSyncController::instance().start(), QStringLiteral("ProductSyncController"));
}

void stopProductSync() { ProductSyncController::instance().stop(); }
