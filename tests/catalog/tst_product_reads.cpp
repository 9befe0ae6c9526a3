/*
 * Checks how product and category rows are read from the server and turned into records. A page
 * read asks a database view first; when the answer shows that the view does not exist, the same
 * call reads the product table instead, and a capability object remembers this for the scope it
 * was asked with. Some tests let a fake server answer and then inspect both the returned page and
 * the request that was sent. Others hand single rows or a fixed clock straight to the functions
 * that normalise and stamp records.
 */
#include "catalog_fixture.h"
#include "platform/clock.h"
#include "views/Home/product/product_record.h"
#include "views/Home/product/product_repository.h"
#include "views/Home/product/product_service.h"

#include <QtTest>

using namespace std::chrono_literals;

// Qt Test calls init() and cleanup() around every test function, and around every row of a
// data-driven one, so the fixture is set up anew for each.
class TestProductReads : public QObject
{
    Q_OBJECT
    CatalogFixture fx;

    // Pages count from zero: page 1 is the second hundred rows, sent as $skip=100. The price list
    // version and the warehouse are the demo shop's, so a plain query matches its products.
    ProductQuery pageQuery(qint64 page = 0, QString search = {})
    {
        return ProductQuery{{}, page, search, DemoShop::kPriceListVersionId, DemoShop::kWarehouseId, {}};
    }
    // Replaces the view's route and no other, so a read that falls back still finds the table's
    // usual answer. Status and body are captured by value because the handler runs after this
    // function has returned.
    void viewAnswers(int status, QByteArray body)
    {
        fx.fake->server().route("GET", "/api/v1/models/RV_POS_Product_Search", [status, body](const FakeRequest &) {
            return FakeResponse::error(status, "Error", QString::fromUtf8(body));
        });
    }

private slots:
    void init() { fx.setUp(); }
    void cleanup() { fx.tearDown(); }

    // Asks for the second page, so that the total (250), the page's own size (100) and the offset
    // (100) cannot be mistaken for one another.
    void viewReadNormalisesRows()
    {
        ProductViewCapability capability;
        auto remote = async::waitFor(product::fetchPreferredRemotePage(capability, "s", pageQuery(1)));
        QVERIFY(remote.fromView);
        // An answered view read settles the capability; it starts out undecided.
        QCOMPARE(capability.state(), ProductViewCapability::State::available);
        QCOMPARE(remote.page.rowCount, 250);
        QCOMPARE(remote.page.records.size(), 100);
        QCOMPARE(remote.page.pageIndex, 1);
        const Json &r = remote.page.records.first();
        QVERIFY(r["id"].is_number_integer());
        QVERIFY(r["productPriceID"].is_number_integer());
        QVERIFY(r["price"].is_number_float());
        QVERIFY(r["stockByWarehouse"].is_object());
        QCOMPARE(r["priceListVersionID"].get<qint64>(), DemoShop::kPriceListVersionId);
        const auto req = fx.fake->server().lastRequest();
        QCOMPARE(req.query("$top"), QString("100"));
        QCOMPARE(req.query("$skip"), QString("100"));
        // Names need not be unique. The id as second sort key fixes the order among equal names,
        // without which a row could show up on two pages or on none.
        QCOMPARE(req.query("$orderby"), QString("Name,M_Product_ID"));
        QVERIFY(req.query("$filter").startsWith("M_PriceList_Version_ID eq 1000000"));
    }

    // The rule behind the rows: a 404 means the view is missing whatever the body says. A 500
    // means it only if the body both names the view, in any letter case, and says that it does not
    // exist or is unknown. Another status is a plain failure.
    void missingViewFallsBackInTheSameCall_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("fallsBack");
        QTest::newRow("404") << 404 << QByteArray("nothing here") << true;
        QTest::newRow("500 names the view, mixed case")
            << 500 << QByteArray("Table RV_Pos_Product_SEARCH Does Not Exist") << true;
        QTest::newRow("500 unknown table") << 500 << QByteArray("unknown table rv_pos_product_search") << true;
        // Some table is missing here, but it need not be the view, so the read must fail instead
        // of hiding the error behind a fallback.
        QTest::newRow("500 without the view's name") << 500 << QByteArray("table does not exist") << false;
        QTest::newRow("500 other text") << 500 << QByteArray("rv_pos_product_search: timeout") << false;
        // The body alone would pass for a missing view; the status rules it out.
        QTest::newRow("503") << 503 << QByteArray("rv_pos_product_search not found") << false;
    }
    void missingViewFallsBackInTheSameCall()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, fallsBack);
        viewAnswers(status, body);
        ProductViewCapability capability;
        // A failure that does not prove the view missing reaches the caller with the status in its
        // text.
        if (!fallsBack) {
            try {
                async::waitFor(product::fetchPreferredRemotePage(capability, "s", pageQuery()));
                QFAIL("expected failure");
            } catch (const std::runtime_error &e) {
                QCOMPARE(QString::fromUtf8(e.what()), QString("Product view query failed (%1)").arg(status));
            }
            // The capability stays undecided and the table is not tried, so one bad answer does
            // not turn the scope away from the view.
            QCOMPARE(capability.state(), ProductViewCapability::State::undecided);
            QCOMPARE(fx.countTo("M_Product"), 0);
            return;
        }
        auto remote = async::waitFor(product::fetchPreferredRemotePage(capability, "s", pageQuery()));
        QVERIFY(!remote.fromView);
        QCOMPARE(remote.page.records.size(), 100);
        QCOMPARE(remote.page.rowCount, 250);
        QCOMPARE(capability.state(), ProductViewCapability::State::missing);
        // One table request, made inside the call that found the view missing: the caller gets its
        // page without asking twice.
        QCOMPARE(fx.countTo("M_Product"), 1);
        // Later reads in that scope go straight to the table.
        async::waitFor(product::fetchPreferredRemotePage(capability, "s", pageQuery(1)));
        // Still the single request from the first read, although page 1 was asked for since.
        QCOMPARE(fx.countTo("RV_POS_Product_Search"), 1);
        // A new scope asks the view again.
        async::waitFor(product::fetchPreferredRemotePage(capability, "other", pageQuery(1)));
        QCOMPARE(fx.countTo("RV_POS_Product_Search"), 2);
    }

    // Both reads fail here. The view's 404 only leads on to the table, and it is the table's 502
    // that the caller sees, with a text that differs from the one for a failed view read.
    void tableFailureText()
    {
        viewAnswers(404, "x");
        fx.fake->server().route("GET", "/api/v1/models/M_Product",
                                [](const FakeRequest &) { return FakeResponse::error(502, "Bad", "gw"); });
        ProductViewCapability capability;
        try {
            async::waitFor(product::fetchPreferredRemotePage(capability, "s", pageQuery()));
            QFAIL("expected failure");
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QString("Product query failed (502)"));
        }
    }

    // The search text is trimmed and lowercased, and its quote becomes an underscore: "  O'Neil  "
    // is sent as 'o_neil'. A quote left as it is would end the quoted text inside the filter.
    void searchAndProductIdFilters()
    {
        ProductViewCapability capability;
        async::waitFor(product::fetchPreferredRemotePage(capability, "s", pageQuery(0, "  O'Neil  ")));
        QVERIFY(fx.fake->server().lastRequest().query("$filter").contains("contains(tolower(Name), 'o_neil')"));
        async::waitFor(product::fetchPreferredRemotePage(capability, "s", pageQuery(0, "   ")));
        // Compared in full, not with contains(): a search of blanks must add no condition at all.
        QCOMPARE(fx.fake->server().lastRequest().query("$filter"), QString("M_PriceList_Version_ID eq 1000000"));
        // A search text with URL characters reaches the server intact.
        async::waitFor(product::fetchPreferredRemotePage(capability, "s", pageQuery(0, "a&b#c")));
        // Unencoded, the & would begin another query parameter and the # would cut off the rest of
        // the URL, leaving a filter that ends after 'a.
        QVERIFY(fx.fake->server().lastRequest().query("$filter").contains("'a&b#c'"));

        const qint64 first = fx.fake->records("M_Product").front()["id"].get<qint64>();
        // Page 3 and a search text are set on purpose: in the view read the product id overrides
        // both, giving $top=1, $skip=0 and no search condition.
        ProductQuery byId = pageQuery(3, "ignored");
        byId.productId = first;
        byId.categoryIds = {};
        auto remote = async::waitFor(product::fetchPreferredRemotePage(capability, "s", byId));
        auto req = fx.fake->server().lastRequest();
        QCOMPARE(req.query("$top"), QString("1"));
        QCOMPARE(req.query("$skip"), QString("0"));
        QVERIFY(req.query("$filter").contains(QString("M_Product_ID eq %1").arg(first)));
        QVERIFY(!req.query("$filter").contains("ignored"));
        QCOMPARE(remote.page.rowCount, 1);
        // The table read keeps the page's window even for one product.
        async::waitFor(product::fetchLegacyRemotePage(byId, false));
        req = fx.fake->server().lastRequest();
        QCOMPARE(req.query("$top"), QString("100"));
        // Page 3 times 100 rows.
        QCOMPARE(req.query("$skip"), QString("300"));
    }

    // The ids stay in the order given, 5 before 2, and the parentheses hold the "or" together when
    // the filter is joined to others with "and". No categories give an empty text, not a pair of
    // empty parentheses.
    void categoryFilterKeepsOrder()
    {
        QCOMPARE(product::categoryFilter({5, 2}),
                 QString("(M_Product_Category_ID eq 5 or M_Product_Category_ID eq 2)"));
        QCOMPARE(product::categoryFilter({}), QString());
    }

    // Every row is normalised for price list version 9 and warehouse 7, so qty is what the row's
    // stock holds under "7".
    void viewRowNormalisation_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<double>("qty");
        // An id may arrive as an object with its own "id", and the stock as JSON text inside the
        // JSON: the text {"7":4.5} has to be parsed a second time to give 4.5.
        QTest::newRow("plain") << QByteArray(
            "{\"M_Product_ID\":{\"id\":5,\"identifier\":\"x\"},\"C_TaxCategory_ID\":3,\"M_PriceList_Version_ID\":9,"
            "\"qtyavailablebywarehouse\":\"{\\\"7\\\":4.5}\"}")
                               << true << 4.5;
        QTest::newRow("stock as map") << QByteArray(
            "{\"M_Product_ID\":5,\"C_TaxCategory_ID\":3,\"qtyavailablebywarehouse\":{\"7\":2}}")
                                      << true << 2.0;
        QTest::newRow("upper-case stock key")
            << QByteArray("{\"M_Product_ID\":5,\"C_TaxCategory_ID\":3,\"QtyAvailableByWarehouse\":\"{\\\"7\\\":1}\"}")
            << true << 1.0;
        // Stock that cannot be parsed costs the quantity, not the product: the row is kept with 0.
        QTest::newRow("stock not JSON") << QByteArray(
            "{\"M_Product_ID\":5,\"C_TaxCategory_ID\":3,\"qtyavailablebywarehouse\":\"oops\"}")
                                        << true << 0.0;
        // Ids sent as text are read as numbers, "5" as 5.
        QTest::newRow("stock blank") << QByteArray(
            "{\"M_Product_ID\":\"5\",\"C_TaxCategory_ID\":\"3\",\"qtyavailablebywarehouse\":\"  \"}")
                                     << true << 0.0;
        // A row that names no version is taken as belonging to the one asked for; only a different
        // one, such as 8 against 9 in the next row, drops it.
        QTest::newRow("no version accepted")
            << QByteArray("{\"M_Product_ID\":5,\"C_TaxCategory_ID\":3}") << true << 0.0;
        QTest::newRow("other version dropped")
            << QByteArray("{\"M_Product_ID\":5,\"C_TaxCategory_ID\":3,\"M_PriceList_Version_ID\":8}") << false << 0.0;
        QTest::newRow("no product") << QByteArray("{\"C_TaxCategory_ID\":3}") << false << 0.0;
        QTest::newRow("no tax category") << QByteArray("{\"M_Product_ID\":5}") << false << 0.0;
        // Out of the 64-bit range counts as missing.
        QTest::newRow("id 1e300") << QByteArray("{\"M_Product_ID\":1e300,\"C_TaxCategory_ID\":3}") << false << 0.0;
        // 18446744073709551615 fits an unsigned 64-bit number but lies above the signed limit of
        // 9223372036854775807. Cast without a check it would turn into -1 and pass for an id.
        QTest::newRow("id 2^64-1") << QByteArray(
            "{\"M_Product_ID\":{\"id\":18446744073709551615},\"C_TaxCategory_ID\":3}")
                                   << false << 0.0;
    }
    void viewRowNormalisation()
    {
        QFETCH(QByteArray, row);
        QFETCH(bool, kept);
        QFETCH(double, qty);
        const auto record = product::normalizeViewProduct(json::parse(row), 9, 7);
        QCOMPARE(record.has_value(), kept);
        if (!kept)
            return;
        QCOMPARE((*record)["id"].get<qint64>(), 5);
        QCOMPARE((*record)["QtyAvailable"].get<double>(), qty);
        // None of the rows has a name; the record then holds an empty text, so readers need not
        // expect null.
        QCOMPARE((*record)["name"], Json(""));
        QCOMPARE((*record)["priceValidatedAt"], (*record)["stockValidatedAt"]);
        // Holds for rows without readable stock as well: their 0 is a final value, not one still
        // to be fetched.
        QCOMPARE((*record)["stockLoading"], Json(false));
    }

    void stampsAreTheClocksTime_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("text");
        // Each part has a leading zero to lose, the milliseconds too: 45 must be written as 045.
        QTest::newRow("padded") << QDateTime(QDate(2026, 1, 5), QTime(7, 3, 9, 45)) << "2026-01-05T07:03:09.045";
        QTest::newRow("last moment of a year")
            << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999)) << "2026-12-31T23:59:59.999";
    }
    void stampsAreTheClocksTime()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, text);
        Clock::setNow(now);
        const QString stamp = product::isoNow();
        // Reset before the comparisons, because a failed QCOMPARE returns at once and would leave
        // the clock fixed for the tests after it.
        Clock::reset();
        QCOMPARE(stamp, text);
        QCOMPARE(stamp, now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    }

    void tableRowNormalisation()
    {
        // Only the first storage line counts for warehouse 7: 10 on hand less 2 reserved is 8. The
        // second belongs to warehouse 8, and the third has a bare number as locator, which names
        // no warehouse. The price is PriceStd, sent as text, not PriceList.
        const Json row = json::parse(
            "{\"id\":12,\"Name\":\"Pan\",\"C_TaxCategory_ID\":{\"id\":3},\"ProductType\":{\"id\":\"I\",\"identifier\":"
            "\"Item\"},\n            \"M_ProductPrice\":[{\"PriceStd\":\"1.5\",\"PriceList\":2}],\n            "
            "\"M_Storage\":[{\"QtyOnHand\":10,\"QtyReserved\":2,\"M_Locator_ID\":{\"M_Warehouse_ID\":{\"id\":7}}},\n   "
            "                      "
            "{\"QtyOnHand\":5,\"QtyReserved\":0,\"M_Locator_ID\":{\"M_Warehouse_ID\":{\"id\":8}}},\n                   "
            "      {\"QtyOnHand\":1,\"QtyReserved\":0,\"M_Locator_ID\":3}]}");
        POS::isPOSMode = true;
        auto withStock = product::normalizeProduct(row, 9, true, 7);
        QVERIFY(withStock);
        QCOMPARE((*withStock)["QtyAvailable"].get<double>(), 8.0);
        QCOMPARE((*withStock)["price"].get<double>(), 1.5);
        QCOMPARE((*withStock)["ProductType"], Json("I"));
        QVERIFY(!(*withStock)["stockValidatedAt"].is_null());
        auto noStock = product::normalizeProduct(row, 9, false, 7);
        // Null stands for "not known", which a 0 would not tell apart from "sold out".
        QVERIFY((*noStock)["QtyAvailable"].is_null());
        QCOMPARE((*noStock)["stockLoading"], Json(true));
        // The same row without stock is marked as loading in POS mode only. The flag is global, so
        // it is set back here.
        POS::isPOSMode = false;
        noStock = product::normalizeProduct(row, 9, false, 7);
        QCOMPARE((*noStock)["stockLoading"], Json(false));
        QVERIFY((*noStock)["QtyAvailable"].is_null());
        Json noPrice = row;
        // An entry that is not an object yields no price, and a row without a price gives no
        // record.
        noPrice["M_ProductPrice"] = Json::array({1});
        QVERIFY(!product::normalizeProduct(noPrice, 9, false, 7));
        Json noTax = row;
        noTax.erase("C_TaxCategory_ID");
        QVERIFY(!product::normalizeProduct(noTax, 9, false, 7));
    }

    void rowCountFallsBackToRecordsKept()
    {
        // The answer carries no row count. Of its three entries the second lacks a tax category
        // and the third is not an object, so one is kept and the count becomes 1, not 3.
        fx.fake->server().route("GET", "/api/v1/models/RV_POS_Product_Search", [](const FakeRequest &) {
            return FakeResponse::json(
                json::parse("{\"records\":[{\"M_Product_ID\":1,\"C_TaxCategory_ID\":1},{\"M_Product_ID\":2},7]}"));
        });
        ProductViewCapability capability;
        auto remote = async::waitFor(product::fetchPreferredRemotePage(capability, "s", pageQuery()));
        QCOMPARE(remote.page.rowCount, 1);
    }

    void nestedAnswerIsAnErrorNotACrash()
    {
        // A page nested 30 000 deep would exhaust the stack of whatever walks it.
        fx.fake->server().route("GET", "/api/v1/models/RV_POS_Product_Search", [](const FakeRequest &) {
            // The brackets are balanced, so the text is valid JSON and the depth is the only
            // reason left to reject it.
            return FakeResponse::raw(200, "{\"records\":" + QByteArray(30000, '[') + QByteArray(30000, ']') + "}");
        });
        QVERIFY_THROWS_EXCEPTION(json::DepthError, async::waitFor(product::fetchViewPage(pageQuery())));
    }

    void categoriesRead()
    {
        auto categories = async::waitFor(fetchProductCategory());
        QCOMPARE(categories.size(), DemoShop::categoryNames().size());
        QVERIFY(categories.first().contains("id"));
        QVERIFY(categories.first().contains("name"));
        // The server cuts pages to 100 rows: 250 categories come in three.
        for (qsizetype i = categories.size(); i < 250; ++i) {
            Json c = Json::object();
            c["Name"] = QStringLiteral("Categoria %1").arg(i, 3, 10, QLatin1Char('0')).toStdString();
            c["Value"] = c["Name"];
            fx.fake->insert("M_Product_Category", c);
        }
        // Forgets the first read's request, so that the count below covers the second read alone.
        fx.fake->server().clearRequests();
        categories = async::waitFor(fetchProductCategory());
        QCOMPARE(categories.size(), 250);
        const auto pages = fx.fake->server().requestsTo("GET", "/api/v1/models/M_Product_Category");
        // Rows 0 to 99, 100 to 199 and 200 to 249. The last page is short, and no fourth request
        // follows it.
        QCOMPARE(pages.size(), 3);
        QCOMPARE(pages[2].query("$skip"), QStringLiteral("200"));
        fx.fake->server().route("GET", "/api/v1/models/M_Product_Category",
                                [](const FakeRequest &) { return FakeResponse::error(500, "x", "y"); });
        // Unlike the product reads, a failed category read does not throw: the caller gets an
        // empty list.
        QVERIFY(async::waitFor(fetchProductCategory()).isEmpty());
    }
};

QUENFOLD_TEST_MAIN(TestProductReads)
#include "tst_product_reads.moc"
