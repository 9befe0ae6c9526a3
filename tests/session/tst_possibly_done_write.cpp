// The records of writes that may be done on the server outlive the version
// that wrote them: a record stored by an earlier version loads as it was,
// writes back to the same bytes, and an entry this version cannot read stays
// in the list when the list is written anew.
#include "API/end_points.h"
#include "API/pending_catalogue_write.h"
#include "API/write_answer.h"
#include "API/token.h"
#include "platform/clock.h"
#include "platform/json.h"
#include "platform/preferences.h"
#include "platform/server_clock.h"
#include "support/test_environment.h"
#include "views/Home/invoice/possibly_sent_batch.h"
#include "views/Home/order/history/waiting_order_actions.h"

#include <QtTest>
#include <chrono>

using namespace std::chrono_literals;

class TestPossiblyDoneWrite : public QObject
{
    Q_OBJECT

    const QString server = QStringLiteral("https://erp.example.com");

private slots:
    void init()
    {
        EndPoints::baseURL = server;
        Token::clientId = 11;
    }
    void cleanup()
    {
        Preferences::instance().replaceAll(Json::object());
        EndPoints::baseURL.reset();
        Token::clientId.reset();
        Clock::reset();
        ServerClock::reset();
    }

    // A catalogue write's record: what a later write of the same identity
    // does after its look-up, in the run that sent it and after a restart;
    // the floor of the first send carries over a second send; the record
    // survives the server dialog and goes with the server's readable answer.
    void catalogueWriteDecides_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::addColumn<int>("secondsAfterFailure");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("step");
        using S = api::PendingDecision::Step;
        QTest::newRow("at once, nothing found") << false << 0 << false << int(S::wait);
        QTest::newRow("10 s later, nothing found") << false << 10 << false << int(S::wait);
        QTest::newRow("10 s later, found") << false << 10 << true << int(S::take);
        QTest::newRow("after the working time, nothing found") << false << 121 << false << int(S::send);
        QTest::newRow("restart, 10 s later, nothing found") << true << 10 << false << int(S::wait);
        QTest::newRow("restart, after the working time, nothing found") << true << 125 << false << int(S::send);
    }
    void catalogueWriteDecides()
    {
        QFETCH(bool, restart);
        QFETCH(int, secondsAfterFailure);
        QFETCH(bool, found);
        QFETCH(int, step);
        Clock::setNow(QDateTime(QDate(2026, 12, 15), QTime(17, 10), QTimeZone(-5 * 3600)));
        const Json values{{"Name", "Prueba Dup"}};
        std::optional<api::PendingCatalogueWrite> sent;
        {
            const api::PendingCatalogueWrites writes;
            sent = writes.sending(api::catalogue::kProduct, QStringLiteral("value:Prueba Dup"), 41, values, std::nullopt)
                       .record;
            QVERIFY(sent);
            // Still out: a second form of that identity waits too.
            const api::PendingDecision out = writes.decide(*sent, false, api::ReadTime::startingNow());
            QCOMPARE(out.step, api::PendingDecision::Step::wait);
            Clock::advance(3s);
            writes.answered(*sent, false);
        }
        if (restart) {
            ServerClock::forgetRunForTests();
            Clock::startNewRunForTests();
        }
        Clock::advance(std::chrono::seconds(secondsAfterFailure));
        const api::PendingCatalogueWrites writes;
        const std::optional<api::PendingCatalogueWrite> stored
            = writes.find(api::catalogue::kProduct, QStringLiteral("value:Prueba Dup"));
        QVERIFY(stored);
        QCOMPARE(stored->sentValues, values);
        QVERIFY(!stored->mayBe(41) && stored->mayBe(42));
        api::ReadTime read = api::ReadTime::startingNow();
        read.answeredNow();
        const api::PendingDecision decision = writes.decide(*stored, found, read);
        QCOMPARE(int(decision.step), step);
        if (decision.step == api::PendingDecision::Step::wait) {
            QVERIFY(decision.checksAgainAt > Clock::now());
            QVERIFY(decision.checksAgainAt <= Clock::now().addSecs(125));
        }
        QCOMPARE(writes.decideEdit(*stored).step == api::PendingDecision::Step::wait,
                 decision.step != api::PendingDecision::Step::send);

        // The server dialog keeps it.
        const Json kept = api::PendingCatalogueWrites::keptOnServerChange(Preferences::instance().allValues());
        QCOMPARE(kept.size(), size_t(1));

        // A second send keeps the first's floor, only where the first read
        // left it; a made record no longer waits; the readable answer of the
        // last removes it.
        const api::SendingRecord overNone
            = writes.sending(api::catalogue::kProduct, QStringLiteral("value:Prueba Dup"), 57, values, std::nullopt);
        QVERIFY(!overNone.record && overNone.another == stored);
        const std::optional<api::PendingCatalogueWrite> again
            = writes.sending(api::catalogue::kProduct, QStringLiteral("value:Prueba Dup"), 57, values, stored).record;
        QVERIFY(again);
        // The first send has ended: it never makes one wait.
        QCOMPARE(writes.decide(*sent, false, api::ReadTime::startingNow()).step, api::PendingDecision::Step::send);
        QCOMPARE(writes.decide(*again, false, api::ReadTime::startingNow()).step, api::PendingDecision::Step::wait);
        QCOMPARE(again->newestIdBefore, qint64(41));
        QVERIFY(writes.made(*again, 58));
        const std::optional<api::PendingCatalogueWrite> made
            = writes.find(api::catalogue::kProduct, QStringLiteral("value:Prueba Dup"));
        QVERIFY(made && made->madeId == std::optional<qint64>(58) && !made->mayStillLand());
        QCOMPARE(writes.decide(*made, false, api::ReadTime::startingNow()).step, api::PendingDecision::Step::send);
        QVERIFY(writes.remove(api::catalogue::kProduct, QStringLiteral("value:Prueba Dup")));
        QVERIFY(!writes.find(api::catalogue::kProduct, QStringLiteral("value:Prueba Dup")));
        QVERIFY(api::PendingCatalogueWrites::keptOnServerChange(Preferences::instance().allValues()).empty());
    }

    // The records nothing consults again go once their working time is over,
    // and never while their send is still out in this run: an edit's (only
    // the next edit of its record would read it) and a price's of another
    // price-list version of the product than the one priced now. A record
    // another form settled or replaced is never put back as made.
    void outlivedRecordsGo()
    {
        using namespace api::catalogue;
        const api::PendingCatalogueWrites writes;
        const Json none = Json::object();
        const auto edit = writes.sending(kProductEdit, editIdentity(900), 0, none, std::nullopt).record;
        const auto stillOut = writes.sending(kCustomerEdit, editIdentity(41), 0, none, std::nullopt).record;
        const auto oldVersion = writes.sending(kProductPrice, priceIdentity(900, 201), 0, none, std::nullopt).record;
        const auto shownVersion = writes.sending(kProductPrice, priceIdentity(900, 202), 0, none, std::nullopt).record;
        const auto otherProduct
            = writes.sending(kProductPrice, priceIdentity(9001, 201), 0, none, std::nullopt).record;
        QVERIFY(edit && stillOut && oldVersion && shownVersion && otherProduct);
        const QList<std::pair<QString, QString>> all{{kProductEdit, editIdentity(900)},
                                                     {kCustomerEdit, editIdentity(41)},
                                                     {kProductPrice, priceIdentity(900, 201)},
                                                     {kProductPrice, priceIdentity(900, 202)},
                                                     {kProductPrice, priceIdentity(9001, 201)}};
        const auto dropAndCount = [&writes, &all] {
            writes.dropOutlivedEdits();
            writes.dropOutlivedPrices(900, 202);
            int kept = 0;
            for (const auto &[kind, identity] : all)
                kept += writes.find(kind, identity) ? 1 : 0;
            return kept;
        };
        Clock::advance(api::serverWorkingTime() + 1s);
        QCOMPARE(dropAndCount(), 5);
        for (const auto &write : {edit, oldVersion, shownVersion, otherProduct})
            writes.answered(*write, false);
        Clock::advance(10s);
        QCOMPARE(dropAndCount(), 5);
        Clock::advance(api::serverWorkingTime());
        QCOMPARE(dropAndCount(), 3);
        QVERIFY(!writes.find(kProductEdit, editIdentity(900)));
        QVERIFY(!writes.find(kProductPrice, priceIdentity(900, 201)));

        // Made: only the record as its send stored it.
        QVERIFY(!writes.made(*shownVersion, 1000));
        const std::optional<api::PendingCatalogueWrite> stored = writes.find(kProductPrice, priceIdentity(900, 202));
        QVERIFY(stored && writes.made(*stored, 1000));
        writes.remove(kProductPrice, priceIdentity(900, 202));
        QVERIFY(!writes.made(*stored, 1000));
        QVERIFY(!writes.find(kProductPrice, priceIdentity(900, 202)));
    }

    void aRecordStoredByAnEarlierVersionLoads_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QDateTime>("failedServerAt"); // invalid: none
        QTest::newRow("payment batch, failed")
            << QStringLiteral("invoicePaymentsPossiblySent ")
            << QByteArray(R"({"customerId":40,"invoiceIds":[7,8],"sentAt":"2024-05-03T14:02:11.250Z",)"
                          R"("sentServerAt":"2024-05-03T14:02:12.000Z","failedServerAt":"2024-05-03T14:04:12.000Z",)"
                          R"("run":"earlier","sentSteadyMs":5200,"failedSteadyMs":125200})")
            << QDateTime(QDate(2024, 5, 3), QTime(14, 4, 12), Qt::UTC);
        QTest::newRow("credit note, still out")
            << QStringLiteral("orderActionsPossiblySent ")
            << QByteArray(R"({"orderId":1000120,"kind":"creditMemo","sentAt":"2024-05-03T14:02:11.250Z",)"
                          R"("sentServerAt":"2024-05-03T14:02:12.000Z","failedServerAt":null,)"
                          R"("run":"earlier","sentSteadyMs":5200,"failedSteadyMs":null})")
            << QDateTime();
    }
    void aRecordStoredByAnEarlierVersionLoads()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, stored);
        QFETCH(QDateTime, failedServerAt);
        const Json foreign = Json{{"customerId", "a shape of a later version"}};
        const Json record = json::parse(stored);
        Preferences::instance().setString(key + server + QStringLiteral(" 11"),
                                          QString::fromUtf8(json::dump(Json::array({foreign, record}))));

        const auto check = [&](const auto &loaded) {
            QCOMPARE(json::dump(loaded.toJson()), stored);
            QCOMPARE(loaded.run, QStringLiteral("earlier"));
            QCOMPARE(loaded.sentServerAt, QDateTime(QDate(2024, 5, 3), QTime(14, 2, 12), Qt::UTC));
            QCOMPARE(loaded.failedServerAt.value_or(QDateTime()), failedServerAt);
            QCOMPARE(loaded.sentSteadyMs, qint64(5200));
            QCOMPARE(loaded.failedSteadyMs.has_value(), failedServerAt.isValid());
        };
        if (key.startsWith(QLatin1String("invoice"))) {
            const invoicepay::PossiblySentBatches batches;
            const std::optional<invoicepay::PossiblySentBatch> batch = batches.of(40);
            QVERIFY(batch);
            check(*batch);
            QCOMPARE(batch->invoiceIds, (QList<qint64>{7, 8}));
            QVERIFY(batches.forget(*batch));
        } else {
            const std::optional<WaitingOrderAction> action = WaitingOrderAction::fromJson(record);
            QVERIFY(action);
            check(*action);
            // From another run, long past: a read of the order decides it.
            const WaitingOrderActions actions;
            QCOMPARE(actions.holdOn(1000120, OrderActionKind::creditMemo).state, OrderActionHold::State::readFirst);
            actions.answered(*action, true);
        }
        if (QTest::currentTestFailed())
            return;
        // The record is gone; what this version cannot read stays.
        QCOMPARE(Preferences::instance().getString(key + server + QStringLiteral(" 11")),
                 std::optional<QString>(QString::fromUtf8(json::dump(Json::array({foreign})))));
    }
};

QUENFOLD_TEST_MAIN(TestPossiblyDoneWrite)
#include "tst_possibly_done_write.moc"
