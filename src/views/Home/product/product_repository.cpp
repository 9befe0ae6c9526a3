/*
 * Serves product pages from memory, then from the local box, then from the server, and refills the
 * first two from server answers. A page read opens the box, settles the price list version and
 * builds a key from scope, version, warehouse and query. A stored page is answered at once while a
 * server read runs behind it. Page reads with the same key are joined in m_inFlight; _runRefresh
 * then updates memory, stores the page and emits changed. Scope, warehouse and generation are
 * captured before a server read and checked after it, so an answer for another context is
 * discarded.
 */
#include "views/Home/product/product_repository.h"

#include "API/end_points.h"
#include "API/pos.h"
#include "API/token.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "shared/cache/cache_timeout_error.h"
#include "shared/cache/catalog_keys.h"
#include "shared/cache/in_flight.h"
#include "shared/cache/initialize_once.h"
#include "shared/cache/local_cache_storage.h"
#include "shared/cache/stored_value_json.h"
#include "views/Auth/pos_loader.h"

#include <QFileInfo>
#include <algorithm>

using namespace std::chrono_literals;
using record_store::Box;
using record_store::Key;
using record_store::SharedResult;

namespace {

using record_store::StoredMap;
using record_store::StoredValue;

// Compared on the decoded values: a page of records is checked without
// turning each stored record back into JSON.
bool sameStoredValue(const std::optional<StoredValue> &old, const StoredValue &fresh)
{
    // A missing entry or one that is not a map counts as different, so it is written over.
    if (!old || old->kind() != StoredValue::Kind::Map)
        return false;
    try {
        return old->deepEquals(fresh);
    } catch (...) {
        return false; // nested too deep to compare: written again
    }
}

// The first-written time of an entry, kept across rewrites.
void putStamp(Json &entry, const std::optional<StoredValue> &old, const char *renewedKey, const std::string &now)
{
    const StoredMap *map = old && old->kind() == StoredValue::Kind::Map ? &old->toMap() : nullptr;
    if (map) {
        // The old time is copied, not advanced. Otherwise a page entry with the same ids would
        // differ by its time alone and be written again at each refresh.
        if (const StoredValue *renewed = map->find(QString::fromLatin1(renewedKey))) {
            entry[renewedKey] = cache::toJson(*renewed);
            return;
        }
        if (const StoredValue *cachedAt = map->find(QStringLiteral("cachedAt"))) {
            entry["cachedAt"] = cache::toJson(*cachedAt);
            return;
        }
    }
    entry["cachedAt"] = now;
}

std::optional<StoredValue> storedValue(const std::shared_ptr<Box> &box, const QString &key)
{
    // Without an open box the answer is the same as for a key that is not stored.
    return box ? box->get(Key(key)) : std::nullopt;
}

ProductPage emptyPage(qint64 pageIndex)
{
    ProductPage page;
    page.pageIndex = pageIndex;
    return page;
}

} // namespace

ProductRepository &ProductRepository::instance()
{
    // Made on first use and not deleted, so it does not depend on the order in which statics are
    // destroyed at exit.
    static ProductRepository *repository = new ProductRepository();
    return *repository;
}

ProductRepository::ProductRepository(BoxOpener opener, QObject *parent)
    : QObject(parent)
    , m_opener(std::move(opener))
{
    // A caller can pass its own opener to work on another box; without one the shared storage
    // opens the named box.
    if (!m_opener)
        m_opener = [] { return LocalCacheStorage::instance().openBox(QString::fromLatin1(kBoxName)); };
}

QString ProductRepository::catalogScope()
{
    // Product, page and version keys are built on this text, which keeps the data of different
    // servers and clients apart. A missing address counts as empty and a missing client as 0.
    return EndPoints::baseURL.value_or(QString()) + QLatin1Char('|') + QString::number(Token::clientId.value_or(0));
}

QString ProductRepository::catalogCacheNamespace() const { return catalog::base64Url(catalogScope()); }

QCoro::Task<> ProductRepository::initialize()
{
    const cache::StartUpStep step = [this] { return _initialize(); };
    const QString taskName = QStringLiteral("ProductRepository.initialize");
    const cache::AfterTimeOut afterTimeOut = cache::AfterTimeOut::TryAgain;
    co_await cache::initializeOnce(m_initialization, step, LocalCacheStorage::openLimit(), taskName, afterTimeOut);
}

QCoro::Task<> ProductRepository::_initialize()
{
    // The two steps below use m_box without checking it, so it has to be set first.
    m_box = co_await m_opener();
    co_await _migrateCachedStock();
    co_await _cleanupExpired();
}

QCoro::Task<> ProductRepository::_migrateCachedStock()
{
    auto done = m_box->get(Key(QString::fromLatin1(kStockMigrationKey)));
    // With the marker present the stored products keep their stock and nothing is rewritten.
    if (done && done->kind() == record_store::StoredValue::Kind::Boolean && done->toBool())
        co_return;
    Box::Entries entries;
    for (const Key &key : m_box->keys()) {
        if (!key.isText() || !key.text().startsWith(QLatin1String("product:")))
            continue;
        auto value = m_box->get(key);
        if (!value || value->kind() != record_store::StoredValue::Kind::Map)
            continue;
        Json copy = cache::toJson(*value);
        // Just the stock goes; name, price and the rest stay usable until the next read brings a
        // quantity.
        copy.erase("QtyAvailable");
        copy.erase("stockByWarehouse");
        copy.erase("stockValidatedAt");
        copy["stockLoading"] = true;
        entries.emplace_back(key, cache::toStoredValue(copy));
    }
    // The changes are collected first and written in one batch, so the box is not altered while
    // its keys are being walked.
    if (!entries.empty())
        co_await m_box->putAll(std::move(entries));
    // The marker is written after the products. A run that breaks off earlier is repeated at the
    // next start, which does no harm because erasing an absent key changes nothing.
    const Key migrationKey(QString::fromLatin1(kStockMigrationKey));
    const auto migrated = record_store::StoredValue::boolean(true);
    co_await m_box->put(migrationKey, migrated);
}

QCoro::Task<> ProductRepository::_cleanupExpired()
{
    // Entries are kept for seven days by their stamp: on 10 March at noon, one stamped 3 March at
    // 11:00 goes and one stamped at 13:00 stays.
    const QDateTime limit = Clock::now().addDays(-7);
    std::vector<Key> expired;
    for (const Key &key : m_box->keys()) {
        auto value = m_box->get(key);
        // This also passes over the migration marker, which is a boolean and so does not expire.
        if (!value || value->kind() != record_store::StoredValue::Kind::Map)
            continue;
        const Json entry = cache::toJson(*value);
        Json stamp;
        // The first stamp present in this order decides, and the later names are not looked at.
        for (const char *name : {"cachedAt", "lastAccessedAt", "updatedAt"})
            if (entry.contains(name) && !entry[name].is_null()) {
                stamp = entry[name];
                break;
            }
        const auto when = catalog::parseStamp(stamp);
        // An entry whose stamp is missing or cannot be read is kept.
        if (when && *when < limit)
            expired.push_back(key);
    }
    if (!expired.empty())
        co_await m_box->deleteAll(std::move(expired));
}

std::optional<qint64> ProductRepository::cachedEffectiveVersion(std::optional<qint64> priceListID) const
{
    // In POS mode the requested list is ignored. There, and for no list or the terminal's own, the
    // version already loaded applies.
    if (POS::isPOSMode || !priceListID || priceListID == POS::priceListID)
        return POS::priceListVersionID;
    const QString key = catalogScope() + QStringLiteral("|pl:") + QString::number(*priceListID);
    if (m_versionCache.contains(key))
        return m_versionCache.value(key);
    // Nothing is asked from the server here, so no value can simply mean that the version has not
    // been looked up yet.
    return std::nullopt;
}

QCoro::Task<std::optional<qint64>> ProductRepository::effectivePriceListVersion(std::optional<qint64> priceListID)
{
    if (POS::isPOSMode || !priceListID || priceListID == POS::priceListID)
        co_return POS::priceListVersionID;
    const QString key = catalogScope() + QStringLiteral("|pl:") + QString::number(*priceListID);
    if (m_versionCache.contains(key))
        co_return m_versionCache.value(key);
    const std::optional<qint64> version = co_await getMPriceListVersion(*priceListID, true);
    // A lookup that found no version is not remembered, so the next call asks again.
    if (version)
        m_versionCache.insert(key, *version);
    co_return version;
}

QString ProductRepository::_queryKey(const ProductPageRequest &request, qint64 version) const
{
    QList<qint64> categories = request.categoryID;
    // Sorted so that the order of selection does not matter: categories 7,3 and 3,7 share one
    // page.
    std::sort(categories.begin(), categories.end());
    QStringList ids;
    for (qint64 id : categories)
        ids << QString::number(id);
    // Version 12, warehouse 5, search " Tea", categories 7 and 3 and page 0 give the scope
    // followed by |plv:12|wh:5|q:tea|c:3,7|p:0.
    return catalogScope() + QStringLiteral("|plv:") + QString::number(version) + QStringLiteral("|wh:")
        + QString::number(product::currentWarehouse()) + QStringLiteral("|q:") + request.searchTerm.trimmed().toLower()
        + QStringLiteral("|c:") + ids.join(QLatin1Char(',')) + QStringLiteral("|p:")
        + QString::number(request.pageIndex);
}

QString ProductRepository::_productStorageKey(const QString &scope, qint64 version, qint64 warehouse,
                                              qint64 productId) const
{
    // The scope is encoded because an address contains colons, which separate the parts here.
    // invalidateProduct relies on the scope coming first and the product id last.
    return QStringLiteral("product:") + catalog::base64Url(scope) + QLatin1Char(':') + QString::number(version)
        + QLatin1Char(':') + QString::number(warehouse) + QLatin1Char(':') + QString::number(productId);
}

QString ProductRepository::_pageStorageKey(const QString &queryKey)
{
    return QStringLiteral("page:") + catalog::base64Url(queryKey);
}

ProductRepository::Context ProductRepository::_captureContext() const
{
    // Take this before waiting on the server; _ensureContext compares it with the state after the
    // wait.
    return Context{catalogScope(), product::currentWarehouse(), m_generation};
}

void ProductRepository::_ensureContext(const Context &captured) const
{
    // Called after a server read and before its result reaches memory or the box. The generation
    // catches a clearCache in between, which changes neither scope nor warehouse.
    if (catalogScope() != captured.scope || product::currentWarehouse() != captured.warehouse
        || m_generation != captured.generation)
        throw CatalogContextChanged("Product context changed while loading");
}

QCoro::Task<ProductPage> ProductRepository::getPage(ProductPageRequest request)
{
    co_await initialize();
    const auto version = co_await effectivePriceListVersion(request.priceListID);
    // Without a price list version there is nothing to query by, so the caller gets an empty page
    // with its own page index.
    if (!version) {
        ProductPage result = emptyPage(request.pageIndex);
        co_return result;
    }
    const QString key = _queryKey(request, *version);
    if (request.preferCache) {
        // A page in memory is returned as it is and starts no refresh. Callers that need fresh
        // data use refreshPage or turn preferCache off.
        auto memory = m_memoryPages.constFind(key);
        if (memory != m_memoryPages.constEnd())
            co_return *memory;
        if (auto cached = _readCachedPage(request, *version)) {
            // Being in memory now, the stored page answers the next read with this key directly,
            // so that read does not start another refresh.
            m_memoryPages.insert(key, *cached);
            ProductPageRequest background = request;
            // The caller already has its answer, so nobody waits for the stock; it follows as a
            // separate background read.
            background.waitForStock = false;
            QCoro::Task<ProductPage> refresh = refreshPage(background);
            _runInBackground(std::move(refresh));
            co_return *cached;
        }
    }
    ProductPage result = co_await refreshPage(request);
    co_return result;
}

QCoro::Task<ProductPage> ProductRepository::refreshPage(ProductPageRequest request)
{
    QCoro::Task<ProductPage> refresh = _refresh(std::move(request), false);
    ProductPage page = co_await std::move(refresh);
    co_return page;
}

// Returns before this page is stored, having waited for the previous page's write. After the last
// page, call settleWrites to learn whether that one was stored.
QCoro::Task<ProductPage> ProductRepository::syncPage(ProductPageRequest request)
{
    QCoro::Task<ProductPage> refresh = _refresh(std::move(request), true);
    ProductPage page = co_await std::move(refresh);
    co_return page;
}

QCoro::Task<ProductPage> ProductRepository::_refresh(ProductPageRequest request, bool writeBehind)
{
    co_await initialize();
    const auto version = co_await effectivePriceListVersion(request.priceListID);
    if (!version) {
        ProductPage result = emptyPage(request.pageIndex);
        co_return result;
    }
    const Context context = _captureContext();
    const QString key = _queryKey(request, *version);
    // With the generation in the key, a read begun after clearCache does not join one begun before
    // it, whose result will be rejected.
    QString inFlightKey = key + QStringLiteral("|generation:") + QString::number(context.generation);
    // Kept apart from normal reads, which finish once their page is stored; a read with
    // write-behind finishes earlier.
    if (writeBehind)
        inFlightKey += QStringLiteral("|behind");
    const qint64 priceListVersion = *version;
    // Captures copies, so the read does not depend on the locals of the call that started it.
    const std::function<QCoro::Task<ProductPage>()> read
        = [this, key, request, priceListVersion, context, writeBehind] {
              return _runRefresh(key, request, priceListVersion, context, writeBehind);
          };
    QCoro::Task<ProductPage> shared = cache::joinInFlight(m_inFlight, inFlightKey, read);
    ProductPage result = co_await std::move(shared);
    co_return result;
}

void ProductRepository::_runInBackground(QCoro::Task<ProductPage> refresh)
{
    // Raised before the task starts and lowered after success or failure, so isIdle sees the
    // refresh for its whole life.
    ++m_backgroundRefreshes;
    // The lambda captures nothing and takes its data as parameters. Parameters are kept in the
    // coroutine's frame, whereas captures would be gone with the temporary lambda once the task
    // suspends.
    async::spawn([](ProductRepository *self, QCoro::Task<ProductPage> running) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (...) {
            // What was answered stays (a stored page, a page without stock);
            // the next read asks again.
        }
        --self->m_backgroundRefreshes;
    }(this, std::move(refresh)));
}

bool ProductRepository::isIdle() const
{
    // A start-up that was not begun counts as idle, and so does a finished write whose outcome has
    // not been collected yet.
    return m_backgroundRefreshes == 0 && m_inFlight.isEmpty() && (!m_initialization || m_initialization->isDone())
        && (!m_pendingWrite || m_pendingWrite->done.isDone());
}

QCoro::Task<> ProductRepository::settleWrites()
{
    if (!m_pendingWrite)
        co_return;
    // A copy, because m_pendingWrite can be reset or replaced while this waits, for example by
    // clearMemory.
    const PendingWrite pending = *m_pendingWrite;
    std::optional<std::string> failure;
    try {
        co_await pending.done;
    } catch (const std::exception &e) {
        // The message is kept so that the pending write can be dropped before throwing; a failure
        // is then not reported again by the next call.
        failure = e.what();
    } catch (...) {
        failure = "the page could not be stored";
    }
    // The serial tells whether the slot still holds the write awaited here. If write 4 was awaited
    // and write 5 has taken its place, 5 must stay.
    if (m_pendingWrite && m_pendingWrite->serial == pending.serial)
        m_pendingWrite.reset();
    // Names the page whose write failed, which is an earlier one than the page being read when
    // _writeBehind calls this.
    if (failure)
        throw PageWriteFailed(pending.pageIndex, *failure);
}

QCoro::Task<> ProductRepository::_writeBehind(Box::Entries entries, qint64 pageIndex)
{
    // One page in flight: its write runs while the next page is read, and a
    // failure stops the synchronisation before any later page is stored.
    co_await settleWrites();
    // Checked after settling, so a page with nothing to store still reports the failure of the
    // page before it.
    if (entries.empty() || !m_box)
        co_return;
    PendingWrite pending{record_store::SharedResult<>(), pageIndex, ++m_writeSerial};
    m_pendingWrite = pending;
    // The shared pointer keeps the box alive until the write ends. The outcome goes into done
    // rather than out of the task, and settleWrites picks it up there.
    async::spawn([](std::shared_ptr<Box> box, Box::Entries batch, record_store::SharedResult<> done) -> QCoro::Task<> {
        try {
            QCoro::Task<> write = box->putAll(std::move(batch));
            co_await std::move(write);
            done.complete();
        } catch (...) {
            done.fail(std::current_exception());
        }
    }(m_box, std::move(entries), pending.done));
}

QCoro::Task<ProductPage> ProductRepository::_runRefresh(QString queryKey, ProductPageRequest request, qint64 version,
                                                        Context context, bool writeBehind)
{
    // Uses the captured warehouse, so the query matches the keys under which the result is stored.
    const ProductQuery query{request.categoryID, request.pageIndex, request.searchTerm, version, context.warehouse, {}};
    const RemoteProductPage remote = co_await product::fetchPreferredRemotePage(m_capability, context.scope, query);
    _ensureContext(context);
    ProductPage page;
    if (remote.fromView) {
        page = remote.page;
    } else {
        // This read carries no stock, so the last stored quantities are filled in; a page from the
        // view already has its own.
        page = _mergeLastKnownStock(remote.page, version, context);
    }
    // Memory is filled before the box is written, so the page can be served even when storing it
    // fails.
    m_memoryPages.insert(queryKey, page);
    // Search results get no page entry in the box, but their product records are stored all the
    // same.
    const bool withPageEntry = request.searchTerm.trimmed().isEmpty();
    co_await _writePage(queryKey, version, page, context, withPageEntry, writeBehind);
    emit changed();
    if (!remote.fromView && POS::isPOSMode) {
        // A caller that waits gets the page with stock. Otherwise the page goes out now, and a
        // second changed signal follows once the stock is in.
        if (request.waitForStock) {
            ProductPage result = co_await _refreshPageStock(queryKey, request, version, context, writeBehind);
            co_return result;
        }
        // Write-behind is off here, so this later write does not take the slot that the
        // synchronisation settles page by page.
        QCoro::Task<ProductPage> stock = _refreshPageStock(queryKey, request, version, context, false);
        _runInBackground(std::move(stock));
    }
    co_return page;
}

QCoro::Task<ProductPage> ProductRepository::_refreshPageStock(QString queryKey, ProductPageRequest request,
                                                              qint64 version, Context context, bool writeBehind)
{
    const ProductQuery query{request.categoryID, request.pageIndex, request.searchTerm, version, context.warehouse, {}};
    ProductPage page = co_await product::fetchLegacyRemotePage(query, true);
    // The context is checked again, since it may have changed during this second wait.
    _ensureContext(context);
    m_memoryPages.insert(queryKey, page);
    const bool unfiltered = request.searchTerm.trimmed().isEmpty();
    co_await _writePage(queryKey, version, page, context, unfiltered, writeBehind);
    emit changed();
    co_return page;
}

ProductPage ProductRepository::_mergeLastKnownStock(const ProductPage &page, qint64 version,
                                                    const Context &context) const
{
    // Outside POS mode the table read gives no quantity, so there is nothing to fill in.
    if (!POS::isPOSMode)
        return page;
    QList<ProductRecord> records;
    records.reserve(page.records.size());
    for (const ProductRecord &record : page.records) {
        const Json id = record.value("id", Json());
        if (id.is_number_integer()) {
            const auto stored = catalog::storedJson(
                m_box, _productStorageKey(context.scope, version, context.warehouse, id.get<qint64>()));
            if (stored && stored->is_object() && stored->contains("QtyAvailable")
                && !(*stored)["QtyAvailable"].is_null()) {
                // If 8 was stored, the page shows 8 with its older stock time and is marked as
                // loading. The merged page is also what _writePage stores, so the known quantity
                // is not replaced by null.
                ProductRecord copy = record;
                copy["QtyAvailable"] = (*stored)["QtyAvailable"];
                copy["stockValidatedAt"] = stored->value("stockValidatedAt", Json());
                copy["stockLoading"] = true;
                records.append(std::move(copy));
                continue;
            }
        }
        records.append(record);
    }
    return page.copyWith(std::move(records));
}

std::optional<ProductPage> ProductRepository::_readCachedPage(const ProductPageRequest &request, qint64 version) const
{
    const auto entry = catalog::storedJson(m_box, _pageStorageKey(_queryKey(request, version)));
    // An entry of another schema is treated as not stored, and the page is read from the server.
    if (!entry || !entry->is_object() || json::referenceId(entry->value("schema", Json())) != 1)
        return std::nullopt;
    const QString scope = catalogScope();
    const qint64 warehouse = product::currentWarehouse();
    ProductPage page;
    const Json ids = entry->value("ids", Json::array());
    if (ids.is_array())
        for (const Json &rawId : ids) {
            const auto id = json::referenceId(rawId.is_object() ? Json(rawId.dump()) : rawId);
            if (!id)
                continue;
            // A page entry holds just ids, so a product rewritten under its own key shows up in
            // each stored page that lists it.
            auto stored = catalog::storedJson(m_box, _productStorageKey(scope, version, warehouse, *id));
            if (!stored || !stored->is_object())
                continue;
            (*stored)["fromCache"] = true;
            (*stored)["stockLoading"] = POS::isPOSMode;
            page.records.append(std::move(*stored));
        }
    // With no product left to show, the page counts as not stored and the caller goes to the
    // server.
    if (page.records.isEmpty())
        return std::nullopt;
    // The stored total is preferred, because products missing from the box make this page shorter
    // than the server's count.
    page.rowCount = json::referenceId(entry->value("rowCount", Json())).value_or(page.records.size());
    page.pageIndex = json::referenceId(entry->value("pageIndex", Json())).value_or(0);
    page.fromCache = true;
    return page;
}

QCoro::Task<> ProductRepository::_writePage(QString queryKey, qint64 version, ProductPage page, Context context,
                                            bool withPageEntry, bool writeBehind)
{
    // The page's records and its entry go to the store in one batch, with
    // one time for all of them.
    const std::string now = product::isoNow().toStdString();
    Box::Entries entries;
    entries.reserve(size_t(page.records.size()) + 1);
    for (const ProductRecord &record : page.records)
        if (auto entry = _productEntry(record, version, context, now))
            entries.push_back(std::move(*entry));
    const QString key = _pageStorageKey(queryKey);
    // A key the store cannot hold (a very long server address or many
    // categories): the page is served from memory and the server only.
    if (withPageEntry && m_box && catalog::isStorableKey(key)) {
        const auto old = storedValue(m_box, key);
        Json entry = Json::object();
        entry["schema"] = 1;
        Json ids = Json::array();
        for (const ProductRecord &record : page.records)
            if (record.value("id", Json()).is_number_integer())
                ids.push_back(record["id"]);
        // The ids keep the order of the page, and _readCachedPage rebuilds the page in that order.
        entry["ids"] = std::move(ids);
        entry["rowCount"] = page.rowCount;
        entry["pageIndex"] = page.pageIndex;
        entry["catalogScope"] = context.scope.toStdString();
        putStamp(entry, old, "updatedAt", now);
        StoredValue value = cache::toStoredValue(entry);
        // An unchanged entry is left out of the batch, which saves the write.
        if (!sameStoredValue(old, value))
            entries.emplace_back(Key(key), std::move(value));
    }
    // Taken even with an empty batch, because the previous page's write still has to be settled.
    if (writeBehind) {
        QCoro::Task<> behind = _writeBehind(std::move(entries), page.pageIndex);
        co_await std::move(behind);
        co_return;
    }
    // Both places that fill the batch check m_box first, so it is set whenever there is something
    // to write.
    if (!entries.empty()) {
        QCoro::Task<> write = m_box->putAll(std::move(entries));
        co_await std::move(write);
    }
}

std::optional<std::pair<Key, StoredValue>> ProductRepository::_productEntry(const ProductRecord &record, qint64 version,
                                                                            const Context &context,
                                                                            const std::string &now) const
{
    const Json id = record.value("id", Json());
    if (!m_box || !id.is_number_integer())
        return std::nullopt;
    const QString key = _productStorageKey(context.scope, version, context.warehouse, id.get<qint64>());
    if (!catalog::isStorableKey(key))
        return std::nullopt;
    const auto old = storedValue(m_box, key);
    Json stored = record;
    // These two flags describe one answer, not the product. They are stored with fixed values, and
    // _readCachedPage sets them again.
    stored["fromCache"] = false;
    stored["stockLoading"] = false;
    putStamp(stored, old, "lastAccessedAt", now);
    stored["schema"] = 1;
    StoredValue value = cache::toStoredValue(stored);
    // No entry can mean unchanged as well as not storable; for the callers both mean there is
    // nothing to write.
    if (sameStoredValue(old, value))
        return std::nullopt;
    return std::pair<Key, StoredValue>{Key(key), std::move(value)};
}

QCoro::Task<> ProductRepository::_writeProduct(ProductRecord record, qint64 version, Context context)
{
    const std::string now = product::isoNow().toStdString();
    auto entry = _productEntry(record, version, context, now);
    if (!entry)
        co_return;
    QCoro::Task<> write = m_box->put(std::move(entry->first), std::move(entry->second));
    co_await std::move(write);
}

QCoro::Task<std::optional<ProductRecord>> ProductRepository::refreshProduct(std::optional<qint64> priceListID,
                                                                            qint64 productID)
{
    const auto version = co_await effectivePriceListVersion(priceListID);
    if (!version)
        co_return std::nullopt;
    const Context context = _captureContext();
    // Asks for a single product by id, with no category or search filter.
    const ProductQuery query{{}, 0, {}, *version, context.warehouse, productID};
    const RemoteProductPage remote = co_await product::fetchPreferredRemotePage(m_capability, context.scope, query);
    ProductPage page = remote.page;
    // A table read brings no stock at first, so in POS mode it is repeated with stock and waited
    // for, and the first answer is dropped.
    if (!remote.fromView && POS::isPOSMode)
        page = co_await product::fetchLegacyRemotePage(query, true);
    _ensureContext(context);
    // No record means that the server gave no usable row; memory and box are left as they were.
    if (page.records.isEmpty())
        co_return std::nullopt;
    const ProductRecord record = page.records.first();
    co_await _writeProduct(record, *version, context);
    _replaceProductInMemory(record);
    emit changed();
    co_return record;
}

void ProductRepository::_replaceProductInMemory(const ProductRecord &record)
{
    const Json id = record.value("id", Json());
    for (auto it = m_memoryPages.begin(); it != m_memoryPages.end(); ++it) {
        // The product can sit in several pages, such as its category and a search, so each page is
        // gone through. The list is changed as a copy and put back whole.
        QList<ProductRecord> records = it->records;
        for (ProductRecord &r : records)
            if (r.value("id", Json()) == id)
                r = record;
        *it = it->copyWith(std::move(records), false);
    }
}

QCoro::Task<> ProductRepository::invalidateProduct(qint64 productID)
{
    co_await initialize();
    const QString scope = catalogScope();
    const QString prefix = QStringLiteral("product:") + catalog::base64Url(scope) + QLatin1Char(':');
    // The colon belongs to the match: ":42" does not hit product 142. Version and warehouse lie
    // between prefix and suffix, so the product goes for each of them.
    const QString suffix = QLatin1Char(':') + QString::number(productID);
    std::vector<Key> doomed;
    for (const Key &key : m_box->keys()) {
        if (!key.isText())
            continue;
        const QString &text = key.text();
        if (text.startsWith(prefix) && text.endsWith(suffix)) {
            doomed.push_back(key);
        } else if (text.startsWith(QLatin1String("page:"))) {
            // The page key is encoded and cannot be matched by scope, so the scope is read from
            // the entry. Pages of this scope go whether or not they list the product.
            auto value = m_box->get(key);
            if (value && value->kind() == record_store::StoredValue::Kind::Map) {
                const Json entry = cache::toJson(*value);
                if (entry.value("catalogScope", Json()) == Json(scope.toStdString()))
                    doomed.push_back(key);
            }
        }
    }
    if (!doomed.empty())
        co_await m_box->deleteAll(std::move(doomed));
    m_memoryPages.clear();
    emit changed();
}

void ProductRepository::clearMemory()
{
    // The box is left alone; the version and capability found earlier are forgotten and looked up
    // again when needed.
    m_memoryPages.clear();
    m_inFlight.clear();
    m_versionCache.clear();
    m_capability.reset();
    m_pendingWrite.reset(); // its outcome belongs to the session that ended
    emit changed();
}

QCoro::Task<> ProductRepository::clearCache()
{
    co_await initialize();
    // Raised before anything is cleared, so a read still under way fails in _ensureContext instead
    // of putting old products back.
    ++m_generation;
    m_memoryPages.clear();
    m_inFlight.clear();
    try {
        co_await settleWrites(); // cleared after, so the page written does not outlive the clearing
    } catch (...) {
        // What failed to be stored is being cleared anyway.
    }
    co_await m_box->clear();
    co_await m_box->compact();
    co_await m_box->flush();
}

QCoro::Task<std::optional<qint64>> ProductRepository::cacheSizeBytes()
{
    co_await initialize();
    // Flushed first, so that the file size takes in what was written just before.
    co_await m_box->flush();
    co_return cacheFileSize(m_box->path());
}

QCoro::Task<QString> ProductRepository::syncContextKey()
{
    const auto version = co_await effectivePriceListVersion(std::nullopt);
    // The text changes with server, client, version or warehouse, so two equal keys mean the same
    // catalogue context. A missing version is written as 0.
    const QString result = catalogScope() + QStringLiteral("|plv:") + QString::number(version.value_or(0))
        + QStringLiteral("|wh:") + QString::number(product::currentWarehouse());
    co_return result;
}

QCoro::Task<ProductPage> fetchProductPage(ProductPageOptions options)
{
    ProductPage result = co_await ProductRepository::instance().getPage(std::move(options));
    co_return result;
}
