#pragma once
// The one way the application reads products: pages held in memory for the
// run, pages and records kept in the box "product_cache_v1", and the server.
// Every server result is checked against the catalogue context it was asked
// for before anything of it is kept.
#include "record_store/box/box.h"
#include "shared/cache/catalog_keys.h"
#include "record_store/util/shared_result.h"
#include "views/Home/product/product_page_request.h"
#include "views/Home/product/product_service.h"

#include <QHash>
#include <QObject>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// A page that syncPage wrote in the background could not be stored.
class PageWriteFailed : public std::runtime_error
{
public:
    PageWriteFailed(qint64 pageIndex, const std::string &reason)
        : std::runtime_error(reason)
        , pageIndex(pageIndex)
    {}
    qint64 pageIndex;
};

class ProductRepository : public QObject
{
    Q_OBJECT
public:
    using BoxOpener = std::function<QCoro::Task<std::shared_ptr<record_store::Box>>()>;
    static constexpr const char *kBoxName = "product_cache_v1";
    static constexpr const char *kStockMigrationKey = "meta:rv_pos_product_search_stock_v1";

    static ProductRepository &instance();
    // `opener` gives the box (the application's cache front by default).
    explicit ProductRepository(BoxOpener opener = {}, QObject *parent = nullptr);

    // Opens, migrates and cleans the box once; every call shares that outcome.
    QCoro::Task<> initialize();

    std::optional<qint64> cachedEffectiveVersion(std::optional<qint64> priceListID) const;
    QCoro::Task<std::optional<qint64>> effectivePriceListVersion(std::optional<qint64> priceListID);

    QCoro::Task<ProductPage> getPage(ProductPageRequest request = {});
    QCoro::Task<ProductPage> refreshPage(ProductPageRequest request);
    // The synchronisation's page read: like refreshPage, but the page is
    // written while the caller reads the next one. A failed write of an
    // earlier page fails the next syncPage or settleWrites with
    // PageWriteFailed, which names the page to read again.
    QCoro::Task<ProductPage> syncPage(ProductPageRequest request);
    // Waits for the page syncPage is writing.
    QCoro::Task<> settleWrites();
    QCoro::Task<std::optional<ProductRecord>> refreshProduct(std::optional<qint64> priceListID, qint64 productID);
    QCoro::Task<> invalidateProduct(qint64 productID);
    void clearMemory();
    QCoro::Task<> clearCache();
    QCoro::Task<std::optional<qint64>> cacheSizeBytes();
    QCoro::Task<QString> syncContextKey();

    // Base64url of the catalogue scope; namespaces the picker's favourites.
    QString catalogCacheNamespace() const;
    // Server base URL + "|" + client id.
    static QString catalogScope();

    // No read, refresh (those nobody waits for included) or page write is
    // running, and the box is not being opened: a holder that ends the
    // repository before the process does (a test's fixture) waits for this,
    // since their answers resume into the repository.
    bool isIdle() const;

    // For diagnostics and tests.
    int memoryPageCount() const { return int(m_memoryPages.size()); }
    int generation() const { return m_generation; }
    std::shared_ptr<record_store::Box> box() const { return m_box; }

signals:
    void changed();

private:
    struct Context
    {
        QString scope;
        qint64 warehouse = 0;
        int generation = 0;
    };

    QCoro::Task<> _initialize();
    QCoro::Task<> _migrateCachedStock();
    QCoro::Task<> _cleanupExpired();
    QString _queryKey(const ProductPageRequest &request, qint64 version) const;
    Context _captureContext() const;
    void _ensureContext(const Context &captured) const;
    ProductPage _mergeLastKnownStock(const ProductPage &page, qint64 version, const Context &context) const;
    std::optional<ProductPage> _readCachedPage(const ProductPageRequest &request, qint64 version) const;
    QCoro::Task<ProductPage> _refresh(ProductPageRequest request, bool writeBehind);
    QCoro::Task<> _writePage(QString queryKey, qint64 version, ProductPage page, Context context, bool withPageEntry,
                             bool writeBehind);
    QCoro::Task<> _writeBehind(record_store::Box::Entries entries, qint64 pageIndex);
    QCoro::Task<> _writeProduct(ProductRecord record, qint64 version, Context context);
    // The entry to store for a product, or none when the stored one is the same.
    std::optional<std::pair<record_store::Key, record_store::StoredValue>>
    _productEntry(const ProductRecord &record, qint64 version, const Context &context, const std::string &now) const;
    QCoro::Task<ProductPage> _runRefresh(QString queryKey, ProductPageRequest request, qint64 version, Context context,
                                         bool writeBehind);
    // A refresh nobody waits for; its failure leaves what was answered.
    void _runInBackground(QCoro::Task<ProductPage> refresh);
    QCoro::Task<ProductPage> _refreshPageStock(QString queryKey, ProductPageRequest request, qint64 version,
                                               Context context, bool writeBehind);
    void _replaceProductInMemory(const ProductRecord &record);
    QString _productStorageKey(const QString &scope, qint64 version, qint64 warehouse, qint64 productId) const;
    static QString _pageStorageKey(const QString &queryKey);

    BoxOpener m_opener;
    std::shared_ptr<record_store::Box> m_box;
    std::optional<record_store::SharedResult<>> m_initialization;
    QHash<QString, ProductPage> m_memoryPages;
    QHash<QString, record_store::SharedResult<ProductPage>> m_inFlight;
    QHash<QString, qint64> m_versionCache;
    ProductViewCapability m_capability;
    int m_generation = 0;
    // The page syncPage is writing: at most one at a time.
    struct PendingWrite
    {
        record_store::SharedResult<> done;
        qint64 pageIndex = 0;
        int serial = 0;
    };
    std::optional<PendingWrite> m_pendingWrite;
    int m_writeSerial = 0;
    int m_backgroundRefreshes = 0;
};

// The sale screen's page read: the options go unchanged to
// ProductRepository::instance().getPage; its failures reach the caller.
QCoro::Task<ProductPage> fetchProductPage(ProductPageOptions options = {});
