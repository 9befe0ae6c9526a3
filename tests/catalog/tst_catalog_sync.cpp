/*
 * Checks the customer repository and both sync controllers against a seeded server, from
 * normalising single records through paged reads to the progress cards. The fixture renews the
 * server and store for each test, but the controllers live as long as the process, so cleanup()
 * has to stop them first. Tests that need exact paging or a failure replace the server's route for
 * a table, then read the controllers' counters.
 */
#include "catalog_fixture.h"
#include "views/Home/bpartner/bpartner_record.h"
#include "views/Home/bpartner/bpartner_repository.h"
#include "views/Home/bpartner/bpartner_list_page.h"
#include "views/Home/bpartner/bpartner_sync_controller.h"
#include "views/Home/product/product_list_page.h"
#include "views/Home/product/product_repository.h"
#include "views/Home/product/product_sync_controller.h"
#include "shared/app/app_wiring.h"

#include <QProgressBar>
#include <QPushButton>
#include <QCollator>
#include <QLocale>
#include <QSignalSpy>
#include <QtTest>

// Customers, and the synchronisation of both catalogues (process-wide objects).
class TestCatalogSync : public QObject
{
    Q_OBJECT
    CatalogFixture fx;
    // Page numbers in the order the server was asked for them, including a page that was answered
    // with an error.
    QList<qint64> customerPagesRead;

    // Replaces the customer route with 250 made-up rows in pages of 100 and empties the log. A
    // $skip of 200 is page 2 and returns the 50 rows 200 to 249, with ids 5200 to 5249. The
    // default of -1 matches no page, so nothing fails.
    void countCustomerPages(int failOnPage = -1)
    {
        customerPagesRead.clear();
        auto *fake = fx.fake.get();
        fx.fake->server().route("GET", "/api/v1/models/C_BPartner", [this, fake, failOnPage](const FakeRequest &r) {
            const qint64 page = r.query("$skip").toLongLong() / 100;
            // Logged ahead of the failure check, so a failed attempt shows up in the list too.
            customerPagesRead << page;
            if (page == failOnPage)
                return FakeResponse::error(500, "x", "boom");
            Json rows = Json::array();
            for (int i = 0; i < 100 && page * 100 + i < 250; ++i)
                rows.push_back({{"id", 5000 + page * 100 + i}, {"Name", "C" + std::to_string(page * 100 + i)}});
            Q_UNUSED(fake);
            return FakeResponse::json({{"row-count", 250}, {"records", rows}});
        });
    }

private slots:
    void init() { fx.setUp(250, 30); }
    void cleanup()
    {
        // Both runs must have ended before tearDown() destroys the server they talk to.
        async::waitFor(ProductSyncController::instance().stopAndWait());
        async::waitFor(BPartnerSyncController::instance().stopAndWait());
        // Gives events still queued a chance to be handled while the server and store exist.
        QTest::qWait(50);
        fx.tearDown();
    }

    void customerNormalisation()
    {
        // A record with little more than a key still gets every field checked below: the id comes
        // from C_BPartner_ID, absent child lists become empty arrays and absent values become
        // null.
        const Json bare = bpartner::_normalize({{"C_BPartner_ID", 7}, {"Name", "Ana"}});
        QCOMPARE(bare["id"], Json(7));
        QCOMPARE(bare["AD_User"], Json::array());
        QCOMPARE(bare["C_BPartner_Location"], Json::array());
        QVERIFY(bare["AD_User_ID"].is_null() && bare["email"].is_null() && bare["location"].is_null());
        QCOMPARE(bare["hasLocation"], Json(false));
        const Json full = bpartner::_normalize(json::parse(
            "{\"id\":8,\"LCO_TaxIdType_ID\":{\"id\":3,\"identifier\":\"RUC\"},\"TipoClienteFE\":{\"id\":\"01\"},"
            "\"AD_User\":[{\"id\":4,\"EMail\":\"a@b\"}],"
            "\"C_BPartner_Location\":[{\"id\":9,\"Name\":\"Casa\",\"C_Location_ID\":{\"id\":1,\"identifier\":\"Loc\","
            "\"Address1\":\"Calle 1\"}}]}"));
        // Nested values are flattened: the tax type's identifier "RUC" becomes LCO_TaxIdTypeName,
        // the client type is reduced to its id "01", and the email and location come from the
        // child lists. A missing name becomes an empty string, not null.
        QCOMPARE(full["name"], Json(""));
        QCOMPARE(full["LCO_TaxIdTypeName"], Json("RUC"));
        QCOMPARE(full["TipoClienteFE"], Json("01"));
        QCOMPARE(full["email"], Json("a@b"));
        QCOMPARE(full["locationName"], Json("Casa"));
        QCOMPARE(full["location"], Json("Calle 1"));
        QCOMPARE(full["hasLocation"], Json(true));
        // Without its own Name the location falls back to the identifier of C_Location_ID, here
        // "Loc", while the address stays the same.
        Json unnamed = full;
        unnamed["C_BPartner_Location"][0].erase("Name");
        const Json fromMap = bpartner::_normalize(unnamed);
        QCOMPARE(fromMap["locationName"], Json("Loc"));
        QCOMPARE(fromMap["location"], Json("Calle 1"));
        // Ids outside the 64-bit range count as missing.
        const Json huge
            = bpartner::_normalize(json::parse("{\"id\":1e300,\"C_BP_Group_ID\":{\"id\":18446744073709551615}}"));
        // 1e300 is a floating-point number far beyond any integer type, and 18446744073709551615
        // fits an unsigned 64-bit value but not a signed one, whose limit is 9223372036854775807.
        QVERIFY(huge["id"].is_null());
        QVERIFY(huge["C_BP_Group_ID"].is_null());
    }

    void customerPagesSearchAndClientGuard()
    {
        BPartnerRepository repo(fx.opener<BPartnerRepository>(BPartnerRepository::kBoxName));
        // A search of blanks counts as no search, so the filter keeps just the customer condition.
        BPartnerPage first = async::waitFor(repo.refreshPage(nullptr, 0, "  "));
        QVERIFY(first.rowCount >= 30);
        QCOMPARE(fx.fake->server().lastRequest().query("$filter"), QString("IsCustomer eq true"));
        // Search text with URL characters reaches the server decoded intact; quotes doubled.
        async::waitFor(repo.refreshPage(nullptr, 0, " A&B#c O'Brien "));
        // The text arrives trimmed and in lower case, with the apostrophe sent as an underscore,
        // and is looked for in both the name and the tax id.
        QCOMPARE(fx.fake->server().lastRequest().query("$filter"),
                 QString("IsCustomer eq true and (contains(tolower(Name), 'a&b#c o_brien') or contains(tolower(TaxID), "
                         "'a&b#c o_brien'))"));
        // Stored search pages are found in any case and with blanks.
        auto cached = async::waitFor(repo.readCachedPage(0, "  a&B#C O'BRIEN"));
        QVERIFY(cached.has_value());
        // readCached: every customer of the client, in the reader's order
        // (case and accents aside: "Ábrego" among the A's, not after Z).
        QList<BPartnerRecord> all = async::waitFor(repo.readCached(""));
        QCOMPARE(all.size(), first.rowCount);
        const QCollator spanish{QLocale(QStringLiteral("es"))};
        // Compares neighbours, which is enough to prove the whole list is in order.
        for (int i = 1; i < all.size(); ++i)
            QVERIFY(spanish.compare(QString::fromStdString(all[i - 1]["name"].get<std::string>()).toLower(),
                                    QString::fromStdString(all[i]["name"].get<std::string>()).toLower())
                    <= 0);
        QVERIFY(async::waitFor(repo.upsert(Json{{"id", 99001}, {"name", "Ábrego"}})));
        QVERIFY(async::waitFor(repo.upsert(Json{{"id", 99002}, {"name", "Zuleta"}})));
        QVERIFY(async::waitFor(repo.upsert(Json{{"id", 99003}, {"name", "Bravo"}})));
        QStringList order;
        // Picks the three added records out of the seeded ones, so just their relative order is
        // compared.
        for (const BPartnerRecord &r : async::waitFor(repo.readCached("")))
            if (r["id"] == Json(99001) || r["id"] == Json(99002) || r["id"] == Json(99003))
                order << QString::fromStdString(r["name"].get<std::string>());
        QCOMPARE(order, (QStringList{"Ábrego", "Bravo", "Zuleta"}));
        // Read again because the earlier list predates the three upserts.
        all = async::waitFor(repo.readCached(""));
        // upsert writes only a changed value.
        QSignalSpy changed(&repo, &BPartnerRepository::changed);
        // Saving an identical record and saving one without an id both return false and emit
        // nothing. The spy was created after the earlier upserts, so the real edit below accounts
        // for its single signal.
        QVERIFY(!async::waitFor(repo.upsert(all.first())));
        QVERIFY(!async::waitFor(repo.upsert(Json{{"Name", "no id"}})));
        Json edited = all.first();
        edited["name"] = "Zz";
        QVERIFY(async::waitFor(repo.upsert(edited)));
        QCOMPARE(changed.size(), 1);
        // Another client sees none of them.
        Token::clientId = DemoShop::kOtherClientId;
        // The same store is read under another client id, so stored customers must be kept apart
        // by client.
        QVERIFY(async::waitFor(repo.readCached("")).isEmpty());
        // A change of client during a read drops it.
        Token::clientId = DemoShop::kClientId;
        // The reply is held back 100 ms so that the client change at about 20 ms lands while the
        // request is still open.
        fx.fake->server().route("GET", "/api/v1/models/C_BPartner", [](const FakeRequest &) {
            return FakeResponse::json(json::parse("{\"records\":[]}")).after(100);
        });
        auto pending = repo.refreshPage(nullptr, 3, "");
        QTest::qWait(20);
        Token::clientId = DemoShop::kOtherClientId;
        // The page must fail with this error and not return rows fetched for the previous client.
        try {
            async::waitFor(std::move(pending));
            QFAIL("expected the context error");
        } catch (const std::exception &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QString("BPartner context changed while loading"));
        }
    }

    void overlongSearchIsNotStored()
    {
        // A search of 300 characters still returns a page, here with no matches, but it leaves
        // nothing behind for readCachedPage() to find.
        BPartnerRepository repo(fx.opener<BPartnerRepository>(BPartnerRepository::kBoxName));
        const QString longText(300, QLatin1Char('q'));
        BPartnerPage page = async::waitFor(repo.refreshPage(nullptr, 0, longText));
        QCOMPARE(page.rowCount, 0);
        QVERIFY(!async::waitFor(repo.readCachedPage(0, longText)).has_value());
    }

    void customerSyncPagesStopsAndRetries()
    {
        // The steps build on one another: the controller keeps nextPage, the counts and the last
        // error between runs, so their order matters.
        auto &sync = BPartnerSyncController::instance();
        countCustomerPages();
        async::waitFor(sync.start());
        // 250 rows in pages of 100 take three requests, the last bringing 50.
        QCOMPARE(customerPagesRead, (QList<qint64>{0, 1, 2}));
        QCOMPARE(sync.synced, 250);
        QCOMPARE(sync.total, 250);
        QVERIFY(!sync.running);
        // The next start in the same context begins again at page 0.
        countCustomerPages(1);
        async::waitFor(sync.start());
        QCOMPARE(customerPagesRead, (QList<qint64>{0, 1}));
        // nextPage stays on the page that failed, which is where the retry below picks up.
        QCOMPARE(sync.nextPage, 1);
        QCOMPARE(sync.errorCount, 1);
        QVERIFY(sync.lastError.has_value());
        // Retry reads the failed page again and keeps the error count.
        countCustomerPages();
        async::waitFor(sync.start());
        QCOMPARE(customerPagesRead, (QList<qint64>{1, 2}));
        QCOMPARE(sync.errorCount, 1);
        // A successful retry clears the last error, while the count of errors stays as a record of
        // the run.
        QVERIFY(!sync.lastError);
        // A stop during a page ends after it; start resumes after it.
        countCustomerPages();
        // The task is kept, not awaited, so that stop() can be called while page 0 is still being
        // read. That page is finished, nextPage moves to 1 and the following start reads pages 1
        // and 2.
        auto run = sync.start();
        QTRY_VERIFY(sync.running);
        sync.stop();
        QVERIFY(sync.stopRequested);
        async::waitFor(std::move(run));
        QCOMPARE(customerPagesRead, (QList<qint64>{0}));
        QCOMPARE(sync.nextPage, 1);
        countCustomerPages();
        async::waitFor(sync.start());
        QCOMPARE(customerPagesRead, (QList<qint64>{1, 2}));
        // A session change resets the counts.
        sync.cancelForSessionChange();
        Token::clientId = DemoShop::kOtherClientId;
        fx.fake->server().route("GET", "/api/v1/models/C_BPartner", [](const FakeRequest &) {
            return FakeResponse::json(json::parse("{\"row-count\":0,\"records\":[]}"));
        });
        async::waitFor(sync.start());
        QCOMPARE(sync.synced, 0);
        QCOMPARE(sync.total, 0);
        // The empty page 0 was still read to its end, so nextPage moves past it although nothing
        // was synced.
        QCOMPARE(sync.nextPage, 1);
        Token::clientId = DemoShop::kClientId;
    }

    void productSyncAndCards()
    {
        auto &sync = ProductSyncController::instance();
        // The cards exist before the run starts, so they have to follow the controller through
        // start, stop and failure.
        ProductSyncOverlay productCard;
        BPartnerSyncOverlay customerCard;
        productCard.setExpanded(true);
        QVERIFY(productCard.isHidden());
        auto run = sync.start();
        QTRY_VERIFY(sync.running);
        QVERIFY(!productCard.isHidden());
        QVERIFY(productCard.actionButton()->isEnabled());
        sync.stop();
        // Once a stop is requested the button is disabled until the current page ends, as a second
        // press would have nothing to add.
        QVERIFY(!productCard.actionButton()->isEnabled());
        async::waitFor(std::move(run));
        QVERIFY(productCard.isHidden());
        async::waitFor(sync.start());
        QCOMPARE(sync.synced, 250);
        QCOMPARE(sync.progress(), 1.0);
        // Three requests cover both runs together: the stopped run's page is not fetched again,
        // which would have made it four.
        QCOMPARE(fx.countTo("RV_POS_Product_Search"), 3);
        // A failed page shows the card with the retry button.
        fx.fake->server().route("GET", "/api/v1/models/RV_POS_Product_Search",
                                [](const FakeRequest &) { return FakeResponse::error(500, "x", "boom"); });
        async::waitFor(sync.start());
        QVERIFY(sync.lastError.has_value());
        QVERIFY(!productCard.isHidden());
        // The two controllers keep separate states, so a failed product run must not bring up the
        // customer card.
        QVERIFY(customerCard.isHidden());
    }

    // A run that failed before the server gave any count has ended: the list
    // pages' cards and the overlay say so over a bar that stands still, not
    // one still busy or "preparing".
    void aFailedSyncStandsStillOnTheListPages()
    {
        for (const char *table : {"RV_POS_Product_Search", "C_BPartner"})
            fx.fake->server().route("GET", QStringLiteral("/api/v1/models/") + QLatin1String(table),
                                    [](const FakeRequest &) { return FakeResponse::error(500, "x", "boom"); });
        async::waitFor(ProductSyncController::instance().start());
        async::waitFor(BPartnerSyncController::instance().start());
        ProductSyncOverlay overlay;
        QCOMPARE(overlay.countText(), QStringLiteral("0 / 0"));
        // The pages are created after both runs have failed, so they must take the state from the
        // controllers and cannot rely on a change signal.
        ProductListPage products;
        BPartnerListPage customers;
        for (QProgressBar *bar : {products.findChild<QProgressBar *>(QStringLiteral("productSyncProgress")),
                                  customers.findChild<QProgressBar *>(QStringLiteral("customerSyncProgress"))}) {
            QVERIFY(bar);
            // The list pages are never shown, so isVisible() would be false for everything in
            // them; isHidden() on a child tells whether it was hidden explicitly.
            QVERIFY(!bar->parentWidget()->isHidden());
            // Qt draws a progress bar whose minimum and maximum are both 0 as a moving busy
            // indicator, so a maximum above 0 is what keeps it still.
            QVERIFY2(bar->maximum() > 0, qPrintable(bar->objectName()));
            QCOMPARE(bar->value(), 0);
        }
    }
};

QUENFOLD_TEST_MAIN(TestCatalogSync)
#include "tst_catalog_sync.moc"
