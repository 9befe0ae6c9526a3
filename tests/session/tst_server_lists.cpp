// Sign-in reads against a fake that pages as the real server does (at most
// 100 rows whatever $top asks), and the choice of the price-list version.
#include "API/end_points.h"
#include "API/pos.h"
#include "API/token.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "support/demo_shop.h"
#include "support/fake_idempiere.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"
#include "views/Auth/pos_loader.h"
#include "views/Auth/sign_in.h"
#include "views/Home/product/product_form_service.h"

#include <QtTest>
#include <memory>

// Runs the sign-in reads of taxes, document types and price-list versions over HTTP against a fake
// server that init() starts and fills anew for each test, so rows inserted by one test do not
// reach the next. The reads either fill the static POS fields or return a value, and the tests
// compare that result and, where paging or the query matters, the requests the fake recorded. The
// choice of a version is also tested alone, on plain JSON with a fixed day.
class TestServerLists : public QObject
{
    Q_OBJECT
    std::unique_ptr<FakeIdempiere> fake;

    // Picks the GETs of one model table from the fake's request log, so a test can count the pages
    // read and look at their query parameters.
    QList<FakeRequest> readsOf(const char *table) const
    {
        return fake->server().requestsTo("GET", QStringLiteral("/api/v1/models/") + table);
    }

private slots:
    void init()
    {
        resetSessionState();
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
        DemoShopOptions options;
        options.products = 5;
        options.customers = 2;
        DemoShop::seed(*fake, options);
        // The address is asked for only after start(), and both it and the token must be set
        // before a test sends its first read.
        EndPoints::baseURL = fake->baseUrl();
        Token::authorization = fake->signIn(DemoShop::kCashierName);
        Token::clientId = DemoShop::kClientId;
        // Empties the log last, so the page counts in the tests cover only their own reads.
        fake->server().clearRequests();
    }
    void cleanup()
    {
        // Without this the day fixed by priceListVersionOfTheDemoShop() would stay in force for
        // later tests.
        Clock::reset();
        fake.reset();
    }

    void pagesAreCutAt100()
    {
        for (int i = 0; i < 150; ++i) {
            Json row = Json::object();
            row["Name"] = QStringLiteral("Doc %1").arg(i, 3, 10, QLatin1Char('0')).toStdString();
            fake->insert("C_DocType", row);
        }
        // Goes through http::get directly instead of a paging reader, so the cut seen here is the
        // fake's own: $top=500 still brings 100 records.
        const HttpResponse r = async::waitFor(http::get(QUrl(EndPoints::cDocType() + QStringLiteral("?$top=500")),
                                                        {{"Authorization", Token::authorization->toUtf8()}}));
        const Json page = r.json();
        QCOMPARE(page["records"].size(), size_t(100));
        // The row-count covers the whole table, not the page: the 150 rows added here plus the
        // demo shop's own document types.
        QVERIFY(page["row-count"].get<qint64>() > 150);
    }

    void taxesAreReadWhole()
    {
        // 150 taxes, each of its own category: every category keeps its tax.
        qint64 lastCategory = 0;
        for (int i = 0; i < 150; ++i) {
            Json category = Json::object();
            category["Name"] = QStringLiteral("Cat %1").arg(i).toStdString();
            lastCategory = fake->insert("C_TaxCategory", category);
            Json tax = Json::object();
            tax["Name"] = QStringLiteral("Tax %1").arg(i).toStdString();
            tax["Rate"] = 1.0;
            tax["C_TaxCategory_ID"] = lastCategory;
            fake->insert("C_Tax", tax);
        }
        async::waitFor(fetchTaxs());
        QVERIFY(POS::principalTaxs.contains(lastCategory));
        // The map is keyed by tax category, so a reader that stopped after the first page could
        // hold at most 100 entries.
        QVERIFY(POS::principalTaxs.size() >= 150);
        const auto pages = readsOf("C_Tax");
        // Two requests and no third: the first brings 100 rows, the second skips those and brings
        // the rest.
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages[1].query("$skip"), QStringLiteral("100"));
        QCOMPARE(pages[1].query("$top"), QStringLiteral("100"));
    }

    void documentTypesAreReadWhole()
    {
        for (int i = 0; i < 120; ++i) {
            Json row = Json::object();
            row["Name"] = QStringLiteral("Orden %1").arg(i, 3, 10, QLatin1Char('0')).toStdString();
            row["DocBaseType"] = "SOO";
            fake->insert("C_DocType", row);
        }
        async::waitFor(session::_getCDocTypeComplete());
        // The demo shop's three sales-order types and the 120 added.
        QCOMPARE(POS::docTypesComplete.size(), 123);
        // 123 rows take two pages, 100 and then 23.
        QCOMPARE(readsOf("C_DocType").size(), 2);
        // Paging by $skip needs a fixed order, or a row could be repeated or missed between two
        // pages.
        QCOMPARE(readsOf("C_DocType")[0].query("$orderby"), QStringLiteral("Name"));
    }

    void versionInForceIsTheNewestNotInTheFuture_data()
    {
        QTest::addColumn<QByteArray>("versions");
        QTest::addColumn<qint64>("expected"); // 0: none
        // With 2026-12-14 as the day, version 3 is still to come and version 2 is newer than
        // version 1. The two forms of ValidFrom, with and without a time, are compared with each
        // other.
        QTest::newRow("old listed first") << QByteArray(
            R"([{"id":1,"ValidFrom":"2023-01-01"},{"id":2,"ValidFrom":"2026-06-01T00:00:00Z"},{"id":3,"ValidFrom":"2027-01-01"}])")
                                          << qint64(2);
        QTest::newRow("today is in force")
            << QByteArray(R"([{"id":1,"ValidFrom":"2026-12-14"},{"id":2,"ValidFrom":"2026-01-01"}])") << qint64(1);
        QTest::newRow("only future") << QByteArray(R"([{"id":3,"ValidFrom":"2027-01-01"}])") << qint64(0);
        QTest::newRow("undated counts as oldest")
            << QByteArray(R"([{"id":4},{"id":5,"ValidFrom":"2020-01-01"}])") << qint64(5);
        // With no dates to compare, the first one listed wins.
        QTest::newRow("all undated keep the server order") << QByteArray(R"([{"id":6},{"id":7}])") << qint64(6);
    }
    void versionInForceIsTheNewestNotInTheFuture()
    {
        QFETCH(QByteArray, versions);
        QFETCH(qint64, expected);
        // The day is passed in, so these rows do not depend on the clock.
        const auto got = versionInForce(json::parse(versions), QDate(2026, 12, 14));
        QCOMPARE(got.value_or(0), expected);
    }

    void priceListVersionOfTheDemoShop()
    {
        // The demo price list has an expired, a current and a future version.
        Clock::setNow(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
        QCOMPARE(async::waitFor(getMPriceListVersion(DemoShop::kPriceListId)).value_or(0),
                 DemoShop::kPriceListVersionId);
        // The versions come expanded inside the price list's own record, newest first.
        QCOMPARE(readsOf("M_PriceList").last().query("$expand"),
                 QStringLiteral("M_PriceList_Version($orderby=ValidFrom desc)"));
        // The product form picks the default price list's version the same way.
        QCOMPARE(async::waitFor(getMPriceListVersionID()).value_or(0), DemoShop::kPriceListVersionId);
        // Once the future version's day comes, it is the one in force.
        Clock::setNow(QDateTime(QDate(2099, 1, 1), QTime(10, 0)));
        // The future version has the lower id, so a choice by highest id would fail here.
        QCOMPARE(async::waitFor(getMPriceListVersion(DemoShop::kPriceListId)).value_or(0),
                 DemoShop::kPriceListVersionId - 1);
    }
};

QUENFOLD_TEST_MAIN(TestServerLists)
#include "tst_server_lists.moc"
