/*
 * Tests the repository that answers product pages from memory, from a stored box or from the
 * server, in that order. The box outlives a repository, so replacing the repository over the same
 * box stands for a restart of the program, and the number of view requests tells which layer
 * answered. Further tests change the client, the clock or the stored entries while the repository
 * is in use, or make opening and writing fail. Answers and writes may still be on their way after
 * a call has returned, so the tests wait for them before they count, compare or tear down.
 */
#include "catalog_fixture.h"
#include "record_store/record_store_test_util.h"
#include "shared/cache/cache_timeout_error.h"
#include "shared/cache/stored_value_json.h"
#include "views/Home/product/product_repository.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <map>

using record_store::Key;

// Every test starts with a new repository over the fixture's box, and nothing has been read or
// opened by it yet.
class TestProductRepository : public QObject
{
    Q_OBJECT
    CatalogFixture fx;
    // Declared after the fixture, so it is also destroyed before it.
    std::unique_ptr<ProductRepository> repo;

    // A new run of the repository over the same box, once nothing of the
    // last one is on its way: its answers resume into the repository.
    void fresh()
    {
        QTRY_VERIFY(!repo || repo->isIdle());
        repo = std::make_unique<ProductRepository>(fx.opener<ProductRepository>(ProductRepository::kBoxName));
    }
    // The tests compare running totals, so a count that stays the same proves that no request was
    // sent in between.
    int viewReads() { return fx.countTo("RV_POS_Product_Search"); }
    // Half a second of running event loop. Needed to show that something does not happen:
    // QTRY_COMPARE stops as soon as the number fits and would miss a surplus request that comes
    // later.
    void settle()
    {
        // Lets background refreshes end.
        for (int i = 0; i < 50; ++i)
            QTest::qWait(10);
    }

private slots:
    void init()
    {
        fx.setUp();
        fresh();
    }
    // The order matters: wait until nothing is pending, then drop the repository, then the server
    // and store it works with.
    void cleanup()
    {
        QTRY_VERIFY(!repo || repo->isIdle());
        repo.reset();
        fx.tearDown();
    }

    // Walks through the three layers: the server on the first read, memory on the second, the
    // stored box after a restart.
    void layersAnswerWithoutRequests()
    {
        QSignalSpy changed(repo.get(), &ProductRepository::changed);
        ProductPage first = async::waitFor(repo->getPage({}));
        QCOMPARE(first.records.size(), 100);
        QVERIFY(!first.fromCache);
        QCOMPARE(viewReads(), 1);
        QCOMPARE(changed.size(), 1);
        // Memory: nothing asked.
        ProductPage again = async::waitFor(repo->getPage({}));
        QCOMPARE(again.records.size(), 100);
        QCOMPARE(viewReads(), 1);

        // A new run: the stored page answers at once and one refresh follows.
        fresh();
        ProductPage stored = async::waitFor(repo->getPage({}));
        QVERIFY(stored.fromCache);
        QCOMPARE(stored.rowCount, 250);
        QCOMPARE(stored.records.size(), 100);
        // The mark is set on each record as well as on the page.
        QCOMPARE(stored.records.first()["fromCache"], Json(true));
        QCOMPARE(stored.records.first()["stockLoading"], Json(false));
        // The stored page has been returned before its refresh is done, hence the wait for the
        // second request.
        QTRY_COMPARE(viewReads(), 2);
        settle();
        // Still 2 once things have settled: a stored page causes one refresh, and that refresh
        // does not cause another.
        QCOMPARE(viewReads(), 2);
    }

    void identicalReadsShareOneRequest()
    {
        // With the box already open, the two reads below differ in nothing but the moment they
        // start.
        async::waitFor(repo->initialize());
        auto a = repo->getPage({});
        // Started before the first is awaited, so it finds that read still running and joins it
        // instead of sending its own request.
        auto b = repo->getPage({});
        ProductPage pa = async::waitFor(std::move(a));
        ProductPage pb = async::waitFor(std::move(b));
        QCOMPARE(viewReads(), 1);
        QCOMPARE(pa.records.first()["id"], pb.records.first()["id"]);
    }

    void clearCacheDuringReadDropsTheResult()
    {
        async::waitFor(repo->initialize());
        // The answer is held back for 150 ms. The cache is cleared about 30 ms into that time,
        // when the read is already waiting for it.
        fx.fake->server().route("GET", "/api/v1/models/RV_POS_Product_Search", [](const FakeRequest &) {
            return FakeResponse::json(
                       json::parse("{\"row-count\":1,\"records\":[{\"M_Product_ID\":1,\"C_TaxCategory_ID\":1}]}"))
                .after(150);
        });
        auto pending = repo->getPage({});
        QTest::qWait(30);
        async::waitFor(repo->clearCache());
        try {
            async::waitFor(std::move(pending));
            QFAIL("expected the context error");
        } catch (const CatalogContextChanged &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QString("Product context changed while loading"));
        }
        // The late answer must not fill either layer again. The box is really empty: clearing
        // removes the migration flag too, which initialize() had written.
        QCOMPARE(repo->memoryPageCount(), 0);
        QCOMPARE(repo->box()->length(), 0);
    }

    void changeOfClientDropsTheResult()
    {
        async::waitFor(repo->initialize());
        fx.fake->server().route("GET", "/api/v1/models/RV_POS_Product_Search", [](const FakeRequest &) {
            return FakeResponse::json(json::parse("{\"records\":[]}")).after(100);
        });
        // Nothing is cleared in this test. The read itself has to notice that the client is no
        // longer the one it started with, or one client's products would end up with another.
        auto pending = repo->refreshPage({});
        QTest::qWait(20);
        Token::clientId = DemoShop::kOtherClientId;
        QVERIFY_THROWS_EXCEPTION(CatalogContextChanged, async::waitFor(std::move(pending)));
    }

    // A box whose opening timed out (a busy disk) is opened again at the
    // next read instead of failing every read of the run; another failure of
    // the opening stays.
    void aTimedOutOpeningIsTriedAgainAtTheNextRead_data()
    {
        QTest::addColumn<bool>("timedOut");
        QTest::newRow("timed out") << true;
        QTest::newRow("failed otherwise") << false;
    }
    void aTimedOutOpeningIsTriedAgainAtTheNextRead()
    {
        QFETCH(bool, timedOut);
        const ProductRepository::BoxOpener open = fx.opener<ProductRepository>(ProductRepository::kBoxName);
        // Shared, because the opener is kept inside the repository while the test goes on reading
        // the count.
        auto openings = std::make_shared<int>(0);
        repo = std::make_unique<ProductRepository>(
            [open, openings, timedOut]() -> QCoro::Task<std::shared_ptr<record_store::Box>> {
                // Only the first opening fails; from the second on, the real opener is used.
                if (++*openings == 1) {
                    if (timedOut)
                        throw cache::CacheTimeoutError(QStringLiteral("TimeoutException"));
                    throw std::runtime_error("the box is damaged");
                }
                QCoro::Task<std::shared_ptr<record_store::Box>> opening = open();
                std::shared_ptr<record_store::Box> box = co_await std::move(opening);
                co_return box;
            });
        // The first read fails in both cases: a timeout is reported to its caller, not retried
        // behind its back.
        QVERIFY_THROWS_EXCEPTION(std::exception, async::waitFor(repo->getPage({})));
        if (!timedOut) {
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, async::waitFor(repo->getPage({})));
            // The second read fails without a second opening, so the first failure has been kept.
            QCOMPARE(*openings, 1);
            return;
        }
        const ProductPage page = async::waitFor(repo->getPage({}));
        QCOMPARE(page.records.size(), 100);
        QCOMPARE(*openings, 2);
    }

    void storedKeysAndStamps()
    {
        async::waitFor(repo->getPage({}));
        const QString ns = repo->catalogCacheNamespace();
        // The namespace is the server address and a number joined by "|", in URL-safe Base64. That
        // alphabet has no colon, so the colons of the address cannot be taken for the ones that
        // separate the parts of a key.
        QCOMPARE(
            ns,
            QString::fromLatin1((fx.fake->baseUrl() + "|1000000").toUtf8().toBase64(QByteArray::Base64UrlEncoding)));
        const ProductPage page = async::waitFor(repo->getPage({}));
        const qint64 id = page.records.first()["id"].get<qint64>();
        const QString key = QString("product:%1:%2:%3:%4")
                                .arg(ns)
                                .arg(DemoShop::kPriceListVersionId)
                                .arg(DemoShop::kWarehouseId)
                                .arg(id);
        auto stored = repo->box()->get(Key(key));
        QVERIFY(stored);
        Json record = cache::toJson(*stored);
        QVERIFY(record.contains("cachedAt"));
        QCOMPARE(record["schema"], Json(1));
        // A record that has "lastAccessedAt" keeps that key and value.
        record.erase("cachedAt");
        // Swaps the stamp for the other key by hand, to see what the next write makes of it.
        record["lastAccessedAt"] = "2020-01-01T00:00:00.000";
        async::waitFor(repo->box()->put(Key(key), cache::toStoredValue(record)));
        // Must be a refresh: getPage() would answer from memory and write nothing.
        async::waitFor(repo->refreshPage({}));
        Json rewritten = cache::toJson(*repo->box()->get(Key(key)));
        QCOMPARE(rewritten["lastAccessedAt"], Json("2020-01-01T00:00:00.000"));
        // A record carries one stamp or the other; the rewrite must not add the second.
        QVERIFY(!rewritten.contains("cachedAt"));
        // Searches store records but no page entry.
        const qsizetype before = repo->box()->length();
        ProductPageRequest search;
        // Matches no product, so no record is added either, and any growth of the box would have
        // to be a page entry.
        search.searchTerm = "zzz-no-match";
        async::waitFor(repo->getPage(search));
        QCOMPARE(repo->box()->length(), before);
    }

    // Stores a page as of eight days ago, refreshes it as of yesterday and starts again today. The
    // age counts from the first write, so the refresh does not save the records.
    void expiryAndMigrationAtStart()
    {
        Clock::setNow(QDateTime::currentDateTime().addDays(-8));
        async::waitFor(repo->getPage({}));
        Clock::setNow(QDateTime::currentDateTime().addDays(-1));
        async::waitFor(repo->refreshPage({})); // refreshed yesterday: the stamp stays
        const qsizetype stored = repo->box()->length();
        // Makes sure there is something to expire: 100 records and more are in the box.
        QVERIFY(stored > 100);
        Clock::reset();
        fresh();
        // Expired entries are removed while the repository initialises, without any page being
        // read.
        async::waitFor(repo->initialize());
        // Only the migration flag is left.
        QCOMPARE(repo->box()->length(), 1);
        QVERIFY(repo->box()->get(Key(ProductRepository::kStockMigrationKey))->toBool());
    }

    void stockMigrationRunsOnce()
    {
        async::waitFor(repo->initialize());
        // Without the flag the next start believes that the migration has not run yet.
        async::waitFor(repo->box()->deleteAll({Key(ProductRepository::kStockMigrationKey)}));
        // This record has no stamp at all, and the start below still keeps it, so a missing stamp
        // does not count as expired.
        Json record = {{"id", 1},
                       {"QtyAvailable", 3.0},
                       {"stockByWarehouse", {{"1", 3.0}}},
                       {"stockValidatedAt", "x"},
                       {"stockLoading", false}};
        async::waitFor(repo->box()->put(Key("product:a:1:1:1"), cache::toStoredValue(record)));
        fresh();
        async::waitFor(repo->initialize());
        Json migrated = cache::toJson(*repo->box()->get(Key("product:a:1:1:1")));
        QVERIFY(!migrated.contains("QtyAvailable"));
        QVERIFY(!migrated.contains("stockByWarehouse"));
        // The quantities are gone, so the record has to say that its stock is still to come.
        QCOMPARE(migrated["stockLoading"], Json(true));
        // Written again with stock: the next start leaves it alone.
        async::waitFor(repo->box()->put(Key("product:a:1:1:1"), cache::toStoredValue(record)));
        fresh();
        async::waitFor(repo->initialize());
        // The flag written by the first run keeps the second from stripping stock that is now
        // valid.
        QVERIFY(cache::toJson(*repo->box()->get(Key("product:a:1:1:1"))).contains("QtyAvailable"));
    }

    void unknownPriceListGivesEmptyPage()
    {
        // A price list is first resolved to one of its versions. With none found there is nothing
        // to ask the view for, and the caller gets an empty page, not an error.
        fx.fake->server().route("GET", "/api/v1/models/M_PriceList_Version", [](const FakeRequest &) {
            return FakeResponse::json(json::parse("{\"records\":[]}"));
        });
        ProductPageRequest request;
        request.priceListID = 424242;
        ProductPage page = async::waitFor(repo->getPage(request));
        QCOMPARE(page.rowCount, 0);
        QVERIFY(page.records.isEmpty());
        QCOMPARE(viewReads(), 0);
    }

    void tableReadInPosModeShowsLastStockThenStock()
    {
        POS::isPOSMode = true;
        // The missing view sends the read to the table, the path on which a page can arrive
        // without its stock.
        fx.fake->server().route("GET", "/api/v1/models/RV_POS_Product_Search",
                                [](const FakeRequest &) { return FakeResponse::error(404, "x", "y"); });
        ProductPageRequest request;
        // Holds the page back until its stock is known, which also leaves a last known stock for
        // the quicker read below.
        request.waitForStock = true;
        ProductPage withStock = async::waitFor(repo->refreshPage(request));
        QCOMPARE(withStock.records.first()["stockLoading"], Json(false));
        QVERIFY(withStock.records.first()["QtyAvailable"].is_number());
        ProductPage quick = async::waitFor(repo->refreshPage({}));
        // Last known stock, still marked as loading.
        QCOMPARE(quick.records.first()["stockLoading"], Json(true));
        // The quantity shown while loading is the one from the read before, not null or 0.
        QCOMPARE(quick.records.first()["QtyAvailable"], withStock.records.first()["QtyAvailable"]);
        // The stock read that follows ends before the shop does.
        QTRY_VERIFY(repo->isIdle());
    }

    void invalidateAndRefreshProduct()
    {
        ProductPage page = async::waitFor(repo->getPage({}));
        const qint64 id = page.records.first()["id"].get<qint64>();
        auto fresh = async::waitFor(repo->refreshProduct(std::nullopt, id));
        QVERIFY(fresh);
        QCOMPARE((*fresh)["id"].get<qint64>(), id);
        // Created only now, so the signals of the earlier reads are not counted.
        QSignalSpy changed(repo.get(), &ProductRepository::changed);
        async::waitFor(repo->invalidateProduct(id));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(repo->memoryPageCount(), 0);
        // Page entries go as a whole, since one of them may list the product. The id is the last
        // part of a record's key, and the colon in front keeps id 5 from matching a key that ends
        // in 15.
        for (const Key &k : repo->box()->keys())
            QVERIFY(!k.text().startsWith("page:") && !k.text().endsWith(":" + QString::number(id)));
    }

    void overlongKeysAreNotStored()
    {
        ProductPageRequest request;
        request.categoryID = {};
        // Forty ids of ten digits come to 400 characters before any separator.
        for (int i = 0; i < 40; ++i)
            request.categoryID << 1000000000 + i;
        ProductPage page = async::waitFor(repo->getPage(request));
        // No product is in these categories, yet the read succeeds: a key too long for the box
        // costs the stored entry, not the answer.
        QCOMPARE(page.rowCount, 0);
        for (const Key &k : repo->box()->keys())
            QVERIFY(!k.text().startsWith("page:"));
    }
    // The synchronisation stores a page while the next is read: the same
    // entries as a plain refresh, nothing for a page that has not changed,
    // and a write that failed behind the reads fails the next page, naming
    // the page to read again.
    void syncPagesStoreWhatRefreshStores()
    {
        // Both boxes are filled at the same fixed time; otherwise the stamps would differ and the
        // comparison of whole records would fail.
        Clock::setNow(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
        // Sorted by key, so the order in which the entries were written plays no part in the
        // comparison.
        auto contents = [](const std::shared_ptr<record_store::Box> &box) {
            std::map<QString, std::string> out;
            for (const Key &key : box->keys())
                out[key.text()] = cache::toJson(*box->get(key)).dump();
            return out;
        };
        auto pageRequest = [](qint64 index) {
            ProductPageRequest request;
            request.pageIndex = index;
            return request;
        };
        // The 250 products fill pages of 100, 100 and 50.
        for (qint64 p = 0; p < 3; ++p)
            async::waitFor(repo->refreshPage(pageRequest(p)));

        auto *store = fx.store.get();
        // A second box in the same store, so that the two ways of writing cannot touch each
        // other's entries.
        ProductRepository synced([store] { return store->openBox(QStringLiteral("product_sync_copy")); });
        for (qint64 p = 0; p < 3; ++p)
            async::waitFor(synced.syncPage(pageRequest(p)));
        // The last page's write may still be running when syncPage() returns; before this the box
        // need not be complete.
        async::waitFor(synced.settleWrites());
        QVERIFY(synced.box()->length() > 250);
        QCOMPARE(contents(synced.box()), contents(repo->box()));

        // Unchanged pages append nothing to the box file.
        const qint64 size = QFileInfo(*synced.box()->path()).size();
        for (qint64 p = 0; p < 3; ++p)
            async::waitFor(synced.syncPage(pageRequest(p)));
        async::waitFor(synced.settleWrites());
        // A write, even of an equal value, would make the file longer, so an equal size shows that
        // none took place.
        QCOMPARE(QFileInfo(*synced.box()->path()).size(), size);

        auto fs = std::make_shared<rstest::FaultyFileSystem>();
        const QString dir = testenv::root() + "/faulty_sync";
        QDir().mkpath(dir);
        // This store has its own directory and file system, so the failing writes stay away from
        // the fixture's box. It is declared before the repository that refers to it and so
        // outlives it.
        record_store::DorvekImpl faultyStore(fs);
        faultyStore.init(dir);
        ProductRepository failing([&faultyStore] { return faultyStore.openBox(QStringLiteral("product_cache_v1")); });
        // Opens the box while writing still works; the migration flag is stored here, before the
        // disk is "full".
        async::waitFor(failing.initialize());
        // Set by the hook and polled by the test, so it is atomic and both hold a share of it.
        auto writeTried = std::make_shared<std::atomic<bool>>(false);
        fs->beforeWrite = [writeTried](const QString &path, qint64, record_store::io::RandomAccessFile &) {
            writeTried->store(true);
            throw record_store::io::FileSystemError("disk full", path, 28);
        };
        async::waitFor(failing.syncPage(pageRequest(0))); // its write fails behind it
        // The write runs behind the read: the disk stays full until it was tried.
        QTRY_VERIFY(writeTried->load());
        // From here writes succeed again, so the error below can only come from the earlier one.
        fs->beforeWrite = nullptr;
        try {
            async::waitFor(failing.syncPage(pageRequest(1)));
            QFAIL("expected the failed write of page 0");
        } catch (const PageWriteFailed &e) {
            // The call was for page 1, but the error names page 0, the one whose records were
            // lost, so the caller knows where to resume.
            QCOMPARE(e.pageIndex, qint64(0));
            QVERIFY(QString::fromUtf8(e.what()).contains("disk full"));
        }
        // The call that reported the failure stored nothing of its own page either.
        QCOMPARE(failing.box()->length(), 1); // the migration flag only
        // The failure has been handed over once and does not come back: page 0 can be read and
        // stored again.
        async::waitFor(failing.syncPage(pageRequest(0)));
        async::waitFor(failing.settleWrites());
        QCOMPARE(failing.box()->length(), 102); // 100 records, the page entry, the flag
        // The fixture does not know this box, so the test closes it itself.
        async::waitFor(failing.box()->close());
    }
};

QUENFOLD_TEST_MAIN(TestProductRepository)
#include "tst_product_repository.moc"
