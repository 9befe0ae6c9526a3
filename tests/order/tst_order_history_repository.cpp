/*
 * Runs OrderHistoryRepository over a real box on disk and checks which records, pages and
 * notifications each operation leaves behind. Orders and receipts are stored once under keys that
 * carry the client id, and a page lists only their ids, so a read joins the two again. Tests write
 * through the repository and look at the raw values with stored() and page(), or plant raw values
 * with put(). init() gives each test a folder and store of its own, and fresh() puts a repository
 * on that store, which must outlive it. A repository has to be idle before it is replaced or
 * destroyed.
 */
#include "support/test_environment.h"
#include "record_store/record_store_test_util.h"

#include "API/token.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "record_store/box/dorvek_impl.h"
#include "record_store/io/file_system.h"
#include "shared/cache/stored_value_json.h"
#include "views/Home/order/history/order_history_repository.h"

#include "API/user_data.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QCoro/QCoroTimer>
#include <memory>
#include <stdexcept>

using record_store::Key;
using namespace std::chrono_literals;

// The history store over a real record store in a private folder.
class TestOrderHistoryRepository : public QObject
{
    Q_OBJECT

    std::shared_ptr<rstest::FaultyFileSystem> fs;
    // The repository's opener holds a raw pointer to this store. It is declared first so that it
    // is destroyed last.
    std::unique_ptr<record_store::DorvekImpl> store;
    std::unique_ptr<OrderHistoryRepository> repo;
    int counter = 0;
    // Listener calls since the last fresh(), or since a test set it back to zero.
    int notified = 0;

    // A new run of the store over the same box, once no write of the last
    // one is on its way: a store write resumes into its repository.
    void fresh()
    {
        // Runs the event loop while it waits, so that pending writes can finish.
        QTRY_VERIFY(!repo || repo->isIdle());
        auto *s = store.get();
        repo = std::make_unique<OrderHistoryRepository>(
            [s] { return s->openBox(QString::fromLatin1(OrderHistoryRepository::kBoxName)); });
        // Starts the count anew with each repository, so what put() does to get ready is not
        // counted.
        notified = 0;
        repo->addListener([this] { ++notified; });
    }
    std::shared_ptr<record_store::Box> box()
    {
        // The box is there only once the opening is done; asking again after that does no harm,
        // and the helpers here do so each time.
        async::waitFor(repo->initialize());
        return repo->box();
    }
    // Gives nullopt for a key that is absent, which keeps it apart from a stored JSON null.
    std::optional<Json> stored(const QString &key)
    {
        async::waitFor(repo->initialize());
        const auto value = box()->get(Key(key));
        return value ? std::optional<Json>(cache::toJson(*value)) : std::nullopt;
    }
    // Writes behind the store's back, as an earlier version or run did, and
    // starts a new run of the store over the same box.
    void put(const QString &key, const Json &value)
    {
        // The write goes straight to the box, so the current repository is not told of it. The
        // fresh() at the end makes sure the next read comes from a repository that has seen
        // nothing else.
        async::waitFor(repo->initialize());
        async::waitFor(box()->put(Key(key), cache::toStoredValue(value)));
        fresh();
    }
    // Organization 11 and sales representative 100 are what the search for one's own movements
    // filters on further down; the status and the customer can be chosen to match or miss a
    // search.
    static Json order(qint64 id, const QString &status = "CO", const QString &customer = "Ana Pérez")
    {
        return Json{{"id", id},
                    {"AD_Org_ID", 11},
                    {"DocumentNo", QStringLiteral("SO-%1").arg(id).toStdString()},
                    {"GrandTotal", 10.5},
                    {"bpartner", {{"id", 5}, {"name", customer.toStdString()}, {"taxID", "8-123-456"}}},
                    {"SalesRep_ID", {{"id", 100}, {"name", "Yamileth"}}},
                    {"C_OrderLine", Json::array({{{"QtyOrdered", 2}, {"PriceActual", 5.25}}})},
                    {"DocStatus", status.toStdString()}};
    }
    // Ids run on from the first one: orders(51, 50) gives 51 to 100.
    static QList<OrderRecord> orders(qint64 from, int count)
    {
        QList<OrderRecord> out;
        for (int i = 0; i < count; ++i)
            out << order(from + i);
        return out;
    }
    static InvoicePaymentReceipt receipt(qint64 allocationId)
    {
        InvoicePaymentReceipt r;
        r.allocationId = allocationId;
        r.documentNo = QStringLiteral("R-%1").arg(allocationId);
        // The 250 ms show whether the stored text keeps milliseconds.
        r.date = QDateTime(QDate(2026, 12, 1), QTime(10, 30, 15, 250));
        r.customerName = "Ana Pérez";
        r.customerTaxId = "8-123-456";
        r.salesRepId = 100;
        // A search for "f-7" can match a receipt only through this invoice number; the receipt's
        // own number starts with R.
        r.invoices = {{7, "F-7", 20.0, 12.5}};
        r.payments = {{8, "P-8", "Efectivo", 12.5}};
        return r;
    }
    static QList<InvoicePaymentReceipt> receipts(qint64 from, int count)
    {
        QList<InvoicePaymentReceipt> out;
        for (int i = 0; i < count; ++i)
            out << receipt(from + i);
        return out;
    }
    Json page(const HistorySearchCriteria &criteria, qint64 index = 0)
    {
        // An absent page comes back as JSON null, so a comparison fails cleanly where an empty
        // optional could not be read.
        return stored(OrderHistoryRepository::pageKey(criteria, index)).value_or(Json());
    }
    static QList<qint64> ids(const Json &list)
    {
        QList<qint64> out;
        for (const Json &id : list)
            out << id.get<qint64>();
        return out;
    }

private slots:
    void init()
    {
        // This is the 11 in the expected keys, such as order:client:11:812. It is global, so tests
        // that switch the client start again from here.
        Token::clientId = 11;
        fs = std::make_shared<rstest::FaultyFileSystem>();
        // Qt Test calls init() for each data row too, so the counter gives each row an empty
        // folder: store1, store2 and so on.
        const QString dir = testenv::root() + "/store" + QString::number(++counter);
        QDir().mkpath(dir);
        // The test keeps its own pointer to the same file system, so it can make writes fail after
        // the store is running.
        store = std::make_unique<record_store::DorvekImpl>(fs);
        store->init(dir);
        fresh();
    }
    void cleanup()
    {
        // The order matters: pending writes end first, then the repository goes, and only then the
        // store it points to.
        QTRY_VERIFY(!repo || repo->isIdle());
        repo.reset();
        store.reset();
    }

    void upsertStoresTheOrderOnceUnderItsClientKey()
    {
        const Json order = {{"id", 812}, {"DocumentNo", "A-1"}, {"GrandTotal", 12.5}};
        async::waitFor(repo->upsertOrder(order));
        // Compared as text, because the order of the keys counts here as well as their values.
        QCOMPARE(stored("order:client:11:812")->dump(), order.dump());
        QCOMPARE(notified, 1);

        // The same JSON text again: nothing written, nobody told.
        async::waitFor(repo->upsertOrder(order));
        QCOMPARE(notified, 1);

        // Another key order is another text, and a change.
        const Json reordered = {{"DocumentNo", "A-1"}, {"id", 812}, {"GrandTotal", 12.5}};
        async::waitFor(repo->upsertOrder(reordered));
        QCOMPARE(notified, 2);
        QCOMPARE(stored("order:client:11:812")->dump(), reordered.dump());
    }

    void orderIdsAsTheStoreReadsThem_data()
    {
        // An empty expected key means that no id can be read from the order.
        QTest::addColumn<QByteArray>("order");
        QTest::addColumn<QString>("key");
        QTest::newRow("C_Order_ID when no id") << QByteArray(R"({"C_Order_ID":77})") << "order:client:11:77";
        QTest::newRow("null id, C_Order_ID") << QByteArray(R"({"id":null,"C_Order_ID":78})") << "order:client:11:78";
        QTest::newRow("id as text") << QByteArray(R"({"id":"123"})") << "order:client:11:123";
        QTest::newRow("id as reference") << QByteArray(R"({"id":{"id":124,"identifier":"x"}})")
                                         << "order:client:11:124";
        // The fraction is cut off, not rounded: 125.9 gives 125, not 126.
        QTest::newRow("id as float") << QByteArray(R"({"id":125.9})") << "order:client:11:125";
        QTest::newRow("no id at all") << QByteArray(R"({"DocumentNo":"X"})") << QString();
        QTest::newRow("id not a number") << QByteArray(R"({"id":"abc"})") << QString();
    }
    void orderIdsAsTheStoreReadsThem()
    {
        QFETCH(QByteArray, order);
        QFETCH(QString, key);
        async::waitFor(repo->upsertOrder(json::parse(order)));
        // An order without a readable id is dropped quietly: no exception, no record and no
        // notification.
        if (key.isEmpty()) {
            QCOMPARE(box()->length(), 0);
            QCOMPARE(notified, 0);
        } else {
            QVERIFY(stored(key));
            QCOMPARE(notified, 1);
        }
    }

    void anotherClientsKeysAreLeftAlone()
    {
        async::waitFor(repo->upsertOrder(Json{{"id", 5}, {"v", 1}}));
        // Without a client the key is built with 0, so order 5 now exists twice, once for each
        // client key.
        Token::clientId = std::nullopt;
        async::waitFor(repo->upsertOrder(Json{{"id", 5}, {"v", 2}}));
        QCOMPARE((*stored("order:client:11:5"))["v"], Json(1));
        QCOMPARE((*stored("order:client:0:5"))["v"], Json(2));
    }

    void aFailedOpeningFailsEveryOperationWithoutRetry()
    {
        int openings = 0;
        OrderHistoryRepository broken([&openings]() -> QCoro::Task<std::shared_ptr<record_store::Box>> {
            ++openings;
            throw std::runtime_error("box is locked");
            // Never reached, but it makes the lambda a coroutine. The exception then travels in
            // the task instead of leaving the call itself.
            co_return std::shared_ptr<record_store::Box>();
        });
        for (int i = 0; i < 2; ++i)
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, async::waitFor(broken.upsertOrder(Json{{"id", 1}})));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, async::waitFor(broken.clearCache()));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, async::waitFor(broken.cacheSizeBytes()));
        // Four operations failed, yet the opener ran once: the first failure is kept and handed to
        // the later operations.
        QCOMPARE(openings, 1);
    }

    // File work runs at the machine's speed: on a clock shrunk a thousand
    // times (30 s become 30 ms) a slow opening still opens the store instead
    // of failing it for the run.
    void aSlowOpeningOnAShrunkClockStillOpens()
    {
        // Puts the scale back on every way out, also when a failed check returns early or an
        // exception passes through.
        struct ScaleBack
        {
            double scale = Clock::timeScale();
            ~ScaleBack() { Clock::setTimeScale(scale); }
        } scaleBack;
        Clock::setTimeScale(0.001);
        auto *s = store.get();
        OrderHistoryRepository slow([s]() -> QCoro::Task<std::shared_ptr<record_store::Box>> {
            QTimer busyDisk; // real time, whatever the clock's scale
            busyDisk.setSingleShot(true);
            // Ten times the 30 ms that the shrunk clock would allow, so a limit measured on that
            // clock would have run out long before the box opens.
            busyDisk.start(300ms);
            co_await busyDisk;
            const QString name = QString::fromLatin1(OrderHistoryRepository::kBoxName);
            std::shared_ptr<record_store::Box> box = co_await s->openBox(name);
            co_return box;
        });
        async::waitFor(slow.upsertReceipt(receipt(4), 11));
        QVERIFY(slow.box());
        QVERIFY(slow.box()->get(Key(OrderHistoryRepository::receiptKey(4))));
    }

    void aBoxHeldElsewhereFailsEveryOperationAtOnce()
    {
        // Opens the box now, so that the first store holds the lock before the second one asks for
        // it.
        async::waitFor(repo->initialize());
        // A second store on the same folder: the box file is locked by the first.
        record_store::DorvekImpl other;
        other.init(*store->homePath());
        OrderHistoryRepository second(
            [&other] { return other.openBox(QString::fromLatin1(OrderHistoryRepository::kBoxName)); });
        // A read fails too; answering with no page would make a locked store look like an empty
        // one.
        QVERIFY_THROWS_EXCEPTION(std::exception, async::waitFor(second.readPage(HistorySearchCriteria(), 0)));
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 async::waitFor(second.writePage(HistorySearchCriteria(), {}, 0, {}, 0)));
        QVERIFY_THROWS_EXCEPTION(std::exception, async::waitFor(second.upsertReceipt(receipt(1), 11)));
    }

    void aStoreFailureReachesTheCaller()
    {
        // Opened before the hook is set, so that the failure meets the upsert and not the opening.
        async::waitFor(repo->initialize());
        fs->beforeWrite = [](const QString &path, qint64, record_store::io::RandomAccessFile &) {
            throw record_store::io::FileSystemError("disk full", path, 28);
        };
        QVERIFY_THROWS_EXCEPTION(record_store::io::FileSystemError, async::waitFor(repo->upsertOrder(Json{{"id", 9}})));
        // Listeners hear of an order only once it is stored.
        QCOMPARE(notified, 0);
        fs->beforeWrite = nullptr;
        // The queue goes on after a failed operation.
        async::waitFor(repo->upsertOrder(Json{{"id", 9}}));
        QCOMPARE(notified, 1);
    }

    void aRewriteOfTheSamePageWritesNothing()
    {
        const HistorySearchCriteria criteria({.docStatus = "CO"});
        QList<OrderRecord> list = orders(1, 3);
        // One order is known only by C_Order_ID and the last has no id at all. The page therefore
        // lists 1, 2 and 3 and leaves the fourth out, while the total stays at the 9 it was given.
        list[1].erase("id");
        list[1]["C_Order_ID"] = 2;
        list << Json{{"DocumentNo", "no id"}};
        async::waitFor(repo->writePage(criteria, list, 0, receipts(40, 2), 9));
        QCOMPARE(notified, 1);
        const Json written = page(criteria);
        // Pins the exact stored text, key order included.
        QCOMPARE(QString::fromStdString(written.dump()),
                 QStringLiteral(R"({"criteria":{"customerText":"","documentText":"","docStatus":"CO",)"
                                R"("onlyMyMovements":false,"organizationId":null},"pageIndex":0,"totalCount":9,)"
                                R"("orderIds":[1,2,3],"receiptIds":[40,41]})"));
        QVERIFY(stored("order:client:11:2"));
        QCOMPARE((*stored("receipt:client:11:40"))["date"], Json("2026-12-01T10:30:15.250"));

        // An unchanged file size shows that the second write put nothing into the file, not even
        // the same bytes again.
        const qint64 size = QFileInfo(*box()->path()).size();
        async::waitFor(repo->writePage(criteria, list, 0, receipts(40, 2), 9));
        QCOMPARE(notified, 1);
        QCOMPARE(QFileInfo(*box()->path()).size(), size);

        // A customer text of blanks finds the page written with an empty one, so both lead to the
        // same page key.
        const auto read
            = async::waitFor(repo->readPage(HistorySearchCriteria({.customerText = "  ", .docStatus = "CO"}), 0));
        QVERIFY(read);
        QCOMPARE(read->orders.size(), 3);
        QCOMPARE(read->orders[1]["C_Order_ID"], Json(2));
        QCOMPARE(read->receipts, receipts(40, 2));
        QCOMPARE(read->totalCount, 9);
    }

    void storedValuesOfTheWrongShapeAreReadOrSkipped()
    {
        const HistorySearchCriteria criteria;
        async::waitFor(repo->writePage(criteria, orders(1, 2), 0, receipts(40, 1), 3));
        // Ids as texts, floats and references; a missing record; a non-map record.
        Json p = page(criteria);
        // Read in order: "2" gives 2, 1.9 gives 1 and the reference gives 2 again. 77 has no
        // record, "x" and null are no ids, so these three are skipped. That leaves the orders 2,
        // 1, 2: a repeated id is not filtered out.
        p["orderIds"] = Json::array({"2", 1.9, {{"id", 2}}, 77, "x", nullptr});
        p["receiptIds"] = Json::array({40, 41});
        p["totalCount"] = "5";
        put(OrderHistoryRepository::pageKey(criteria, 0), p);
        // The text id is read as 41, the unreadable date becomes the epoch and the null posId
        // stays unset; the receipt is not dropped for any of them.
        put("receipt:client:11:41", Json{{"allocationId", "41"}, {"date", "nonsense"}, {"posId", nullptr}});
        auto read = async::waitFor(repo->readPage(criteria, 0));
        QVERIFY(read);
        QCOMPARE(read->orders.size(), 3);
        QCOMPARE(read->orders[0]["id"], Json(2));
        QCOMPARE(read->orders[1]["id"], Json(1));
        QCOMPARE(read->totalCount, 5);
        QCOMPARE(read->receipts.size(), 2);
        QCOMPARE(read->receipts[1].allocationId, 41);
        QCOMPARE(read->receipts[1].date, QDateTime::fromMSecsSinceEpoch(0));
        QVERIFY(!read->receipts[1].posId);

        // A page that is not a map is no page; an absent one neither.
        put(OrderHistoryRepository::pageKey(criteria, 1), Json("a text"));
        QVERIFY(!async::waitFor(repo->readPage(criteria, 1)));
        QVERIFY(!async::waitFor(repo->readPage(criteria, 2)));
    }

    // The server's two row counts are kept beside the total and follow it
    // when a sale or a payment goes on top; a page stored without them (as
    // before they were kept), or whose counts do not add up to its total,
    // reads with none and its total as stored.
    void theServersRowCountsAreKeptBesideTheTotal()
    {
        const HistorySearchCriteria criteria;
        // The counts are kept because they add up: 144 orders and 3 receipts make 147.
        async::waitFor(repo->writePage(criteria, orders(1, 2), 0, receipts(40, 1), 147, HistoryRowCounts{144, 3}));
        QCOMPARE(page(criteria)["orderRowCount"], Json(144));
        QCOMPARE(page(criteria)["receiptRowCount"], Json(3));
        QCOMPARE(async::waitFor(repo->readPage(criteria, 0))->rowCounts, std::optional(HistoryRowCounts{144, 3}));

        async::waitFor(repo->upsertOrder(order(9)));
        async::waitFor(repo->upsertReceipt(receipt(50), 11));
        async::waitFor(repo->upsertReceipt(receipt(50), 11)); // already on top: nothing grows
        auto read = async::waitFor(repo->readPage(criteria, 0));
        // From 147, the new order and the new receipt add one each: 149 in all, with 144 growing
        // to 145 and 3 to 4.
        QCOMPARE(read->totalCount, 149);
        QCOMPARE(read->rowCounts, std::optional(HistoryRowCounts{145, 4}));

        // Counts that do not make the total are not kept.
        async::waitFor(repo->writePage(criteria, orders(1, 2), 1, {}, 147, HistoryRowCounts{140, 3}));
        // 140 and 3 make 143, not 147, so the page is written without them.
        QVERIFY(!page(criteria, 1).contains("orderRowCount"));

        // By now this page lists the orders 9, 1 and 2 with a total of 149; only the two counts
        // are taken out.
        Json old = page(criteria);
        old.erase("orderRowCount");
        old.erase("receiptRowCount");
        put(OrderHistoryRepository::pageKey(criteria, 0), old);
        read = async::waitFor(repo->readPage(criteria, 0));
        QVERIFY(read);
        QCOMPARE(read->orders.size(), 3);
        QCOMPARE(read->totalCount, 149);
        QVERIFY(!read->rowCounts);
        // A sale on top of it grows its total alone.
        async::waitFor(repo->upsertOrder(order(10)));
        QVERIFY(!page(criteria).contains("orderRowCount"));
        QCOMPARE(page(criteria)["totalCount"], Json(150));

        // Neither reading helps these counts: 100 and 3 make 103, while the copied page still says
        // 149.
        old["orderRowCount"] = 100;
        old["receiptRowCount"] = "3";
        put(OrderHistoryRepository::pageKey(criteria, 0), old);
        QVERIFY(!async::waitFor(repo->readPage(criteria, 0))->rowCounts);
    }

    void aLegacyPageIsReadThenRewrittenCompact()
    {
        const HistorySearchCriteria criteria({.customerText = "ana"});
        Json legacy = {{"criteria", criteria.toJson()},
                       {"pageIndex", 0},
                       {"totalCount", 2},
                       {"orders", Json::array()},
                       {"receipts", Json::array()},
                       {"updatedAt", "2026-01-01T00:00:00"}};
        // The orders stand in the page itself and have no records of their own, so a read can get
        // them only from there.
        for (Json o : orders(1, 20)) {
            // About 40,000 characters over the 20 orders, enough for the rewrite to show in the
            // file size.
            o["pad"] = std::string(2000, 'x');
            legacy["orders"].push_back(o);
        }
        legacy["receipts"].push_back(OrderHistoryRepository::receiptToJson(receipt(40)));
        put(OrderHistoryRepository::pageKey(criteria, 0), legacy);
        const qint64 before = QFileInfo(*box()->path()).size();

        const auto read = async::waitFor(repo->readPage(criteria, 0));
        QVERIFY(read);
        QCOMPARE(read->orders.size(), 20);
        QCOMPARE(read->receipts, receipts(40, 1));

        async::waitFor(repo->writePage(criteria, orders(1, 2), 0, receipts(40, 1), 3));
        const Json compact = page(criteria);
        QVERIFY(!compact.contains("orders") && !compact.contains("updatedAt"));
        QCOMPARE(ids(compact["orderIds"]), (QList<qint64>{1, 2}));
        // The file itself gets smaller, so the room of the replaced page is given back.
        QVERIFY(QFileInfo(*box()->path()).size() < before);
    }

    void anOrderGoesOnTopOfMatchingFirstPagesOnly()
    {
        // The same id as the sales representative in order(), so that the search for one's own
        // movements matches.
        UserData::id = 100;
        const HistorySearchCriteria any, completed({.docStatus = "CO"}), drafts({.docStatus = "DR"}),
            mine({.onlyMyMovements = true, .organizationId = 11}), other({.customerText = "Luis"});
        for (const auto &c : {any, completed, drafts, mine, other})
            async::waitFor(repo->writePage(c, orders(1, 50), 0, {}, 120));
        async::waitFor(repo->writePage(any, orders(51, 50), 1, {}, 120));
        // Under a key with this client's prefix, but without a pageIndex. Such a page must not be
        // taken for a first page, and its list has to stay as it is.
        Json noIndex = page(any);
        noIndex.erase("pageIndex");
        const QString noIndexKey = QStringLiteral("page:client:11:noindex:0");
        put(noIndexKey, noIndex);
        const qint64 size = QFileInfo(*box()->path()).size();
        notified = 0;

        // A draft for Ana Pérez fits the open search, the drafts and one's own movements. It
        // misses the completed ones by status and the search for Luis by customer.
        async::waitFor(repo->upsertOrder(order(999, "DR")));
        QCOMPARE(notified, 1);
        // The page keeps its 50 entries: 999 goes on top, 50 falls off the end, and the total
        // grows from 120 to 121.
        QList<qint64> expected{999};
        for (qint64 id = 1; id <= 49; ++id)
            expected << id;
        for (const auto &c : {any, drafts, mine}) {
            QCOMPARE(ids(page(c)["orderIds"]), expected);
            QCOMPARE(page(c)["totalCount"], Json(121));
        }
        QCOMPARE(ids(page(completed)["orderIds"]).first(), 1);
        QCOMPARE(ids(page(other)["orderIds"]).first(), 1);
        // Later pages are not shifted: the second one still starts at 51, although 50 has just
        // dropped off the first.
        QCOMPARE(ids(page(any, 1)["orderIds"]).first(), 51);
        QCOMPARE(ids((*stored(noIndexKey))["orderIds"]).first(), 1);

        // The same order again, or a listed one changed, keeps its place.
        const qint64 afterFirst = QFileInfo(*box()->path()).size();
        async::waitFor(repo->upsertOrder(order(999, "DR")));
        QCOMPARE(notified, 1);
        QCOMPARE(QFileInfo(*box()->path()).size(), afterFirst);
        // Order 5 turns from CO to DR. Its record is rewritten, but a listed order neither moves
        // up nor counts again.
        async::waitFor(repo->upsertOrder(order(5, "DR")));
        QCOMPARE(ids(page(any)["orderIds"]), expected);
        QCOMPARE(page(any)["totalCount"], Json(121));
        QCOMPARE((*stored("order:client:11:5"))["DocStatus"], Json("DR"));
        // The first upsert did make the file grow, which gives the equal sizes checked above their
        // meaning.
        QVERIFY(size < afterFirst);
        UserData::id.reset();
    }

    void aLegacyPageHoldingTheOrderInlineIsUpdatedInPlace()
    {
        // Whatever its index: the inline copy is replaced where it stands.
        const HistorySearchCriteria criteria({.docStatus = "VO"});
        // Both orders are CO while the page searches for VO, and its index is 3. A copy held
        // inline is replaced all the same, since neither the search nor the index is asked.
        Json legacy = {{"criteria", criteria.toJson()},
                       {"pageIndex", 3},
                       {"totalCount", 2},
                       {"orders", Json::array({order(1), order(2)})},
                       {"updatedAt", "2026-01-01T00:00:00"}};
        put(OrderHistoryRepository::pageKey(criteria, 3), legacy);
        async::waitFor(repo->upsertOrder(order(2, "CO", "Ana Changed")));
        const Json after = page(criteria, 3);
        QCOMPARE(after["orders"][1]["bpartner"]["name"], Json("Ana Changed"));
        QCOMPARE(after["orders"][0], order(1));
        // The rewrite drops the old time stamp. The total stays at 2, as the order was already on
        // the page.
        QVERIFY(!after.contains("updatedAt"));
        QCOMPARE(after["totalCount"], Json(2));

        // A first page without the order gains it, and keeps showing the old ones.
        Json first = legacy;
        first["pageIndex"] = 0;
        first["criteria"] = HistorySearchCriteria().toJson();
        put(OrderHistoryRepository::pageKey(HistorySearchCriteria(), 0), first);
        async::waitFor(repo->upsertOrder(order(3)));
        const auto read = async::waitFor(repo->readPage(HistorySearchCriteria(), 0));
        // Order 3 comes first, followed by the two that are still held inline, and the total goes
        // from 2 to 3.
        QCOMPARE(read->orders.size(), 3);
        QCOMPARE(read->orders[0]["id"], Json(3));
        QCOMPARE(read->totalCount, 3);
    }

    void aReceiptMovesToTheTop()
    {
        // Receipts belong to the completed search but not to the drafts; the last search finds
        // them by invoice number, whatever the case of the letters.
        const HistorySearchCriteria any, completed({.docStatus = "CO"}), drafts({.docStatus = "DR"}),
            byNumber({.documentText = "f-7"});
        for (const auto &c : {any, completed, drafts, byNumber})
            async::waitFor(repo->writePage(c, {}, 0, receipts(1, 20), 40));
        notified = 0;

        // Receipt 10 is already listed, so it moves up without a second entry: still 20 ids and a
        // total of 40.
        async::waitFor(repo->upsertReceipt(receipt(10), 11));
        QCOMPARE(notified, 1);
        for (const auto &c : {any, completed, byNumber}) {
            const QList<qint64> list = ids(page(c)["receiptIds"]);
            QCOMPARE(list.first(), 10);
            QCOMPARE(list.count(10), 1);
            QCOMPARE(list.size(), 20);
            QCOMPARE(page(c)["totalCount"], Json(40));
        }
        QCOMPARE(ids(page(drafts)["receiptIds"]).first(), 1);

        // Receipt 77 is new to the page, so here the total does grow, from 40 to 41.
        async::waitFor(repo->upsertReceipt(receipt(77), 11));
        QCOMPARE(ids(page(any)["receiptIds"]).first(), 77);
        QCOMPARE(page(any)["totalCount"], Json(41));

        // No allocation id: nothing at all.
        notified = 0;
        // An allocation id of 0 counts as none. The number of keys shows that not even a record
        // was written.
        const qint64 keys = box()->length();
        async::waitFor(repo->upsertReceipt(receipt(0), 11));
        QCOMPARE(box()->length(), keys);
        QCOMPARE(notified, 0);
    }

    void anotherClientsPagesAreNeitherReadNorChanged()
    {
        async::waitFor(repo->writePage(HistorySearchCriteria(), orders(1, 3), 0, {}, 3));
        const Json before = page(HistorySearchCriteria());
        Token::clientId = 12;
        QVERIFY(!async::waitFor(repo->readPage(HistorySearchCriteria(), 0)));
        // Order 50 would fit the open search, but the upsert for client 12 must not touch a page
        // stored for client 11.
        async::waitFor(repo->upsertOrder(order(50)));
        Token::clientId = 11;
        QCOMPARE(page(HistorySearchCriteria()), before);
    }

    void anUpsertDuringAPageWriteKeepsItsInsertion()
    {
        const HistorySearchCriteria criteria;
        async::waitFor(repo->writePage(criteria, orders(1, 10), 0, {}, 10));
        // The screen rewrites the first page while a sale's read-back upserts.
        bool writeDone = false, upsertDone = false;
        // Takes the task by value, so the coroutine owns it for as long as it waits. The flags let
        // the test wait for two tasks that run side by side.
        auto whenDone = [](QCoro::Task<> task, bool *done) -> QCoro::Task<> {
            co_await std::move(task);
            *done = true;
        };
        // Both are started before either is awaited, the page write first. The upsert must work on
        // the list this write leaves; if it used the older one, either 999 or the new ids would be
        // lost.
        auto write = whenDone(repo->writePage(criteria, orders(101, 50), 0, {}, 60), &writeDone);
        auto upsert = whenDone(repo->upsertOrder(order(999)), &upsertDone);
        QTRY_VERIFY(writeDone && upsertDone);
        const QList<qint64> list = ids(page(criteria)["orderIds"]);
        QCOMPARE(list.first(), 999);
        QCOMPARE(list[1], 101);
        // The 60 of the new page plus the sale, not the 10 of the page before it.
        QCOMPARE(page(criteria)["totalCount"], Json(61));
    }

    void aPageKeyTooLongForTheStoreIsSkipped()
    {
        // The search text is part of the page key, and 300 characters exceed what the store takes
        // as a key. The whole write is skipped without an exception, the two orders included.
        const HistorySearchCriteria criteria({.customerText = QString(300, QLatin1Char('a'))});
        async::waitFor(repo->writePage(criteria, orders(1, 2), 0, {}, 2));
        QCOMPARE(box()->length(), 0);
        QCOMPARE(notified, 0);
        QVERIFY(!async::waitFor(repo->readPage(criteria, 0)));
    }

    void clearCacheEmptiesEveryClientAndAlwaysNotifies()
    {
        // Nothing is stored yet, and the listeners are told all the same.
        async::waitFor(repo->clearCache());
        QCOMPARE(notified, 1);
        async::waitFor(repo->upsertOrder(Json{{"id", 1}, {"pad", std::string(4000, 'x')}}));
        Token::clientId = 12;
        async::waitFor(repo->upsertOrder(Json{{"id", 2}}));
        const qint64 full = *async::waitFor(repo->cacheSizeBytes());
        // Called as client 12, it must also remove the order stored for client 11.
        async::waitFor(repo->clearCache());
        QCOMPARE(box()->length(), 0);
        // One for each step so far: the first clearing, the two orders and this clearing.
        QCOMPARE(notified, 4);
        const qint64 empty = *async::waitFor(repo->cacheSizeBytes());
        QVERIFY(empty < full);
        // The reported size is that of the box file on disk, not a sum over the records.
        QCOMPARE(empty, QFileInfo(*box()->path()).size());
    }
};

QUENFOLD_TEST_MAIN(TestOrderHistoryRepository)
#include "tst_order_history_repository.moc"
