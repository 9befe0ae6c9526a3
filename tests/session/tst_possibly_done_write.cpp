// The records of writes that may be done on the server outlive the version
// that wrote them: a record stored by an earlier version loads as it was,
// writes back to the same bytes, and an entry this version cannot read stays
// in the list when the list is written anew.
#include "API/end_points.h"
#include "API/token.h"
#include "platform/json.h"
#include "platform/preferences.h"
#include "support/test_environment.h"
#include "views/Home/invoice/possibly_sent_batch.h"
#include "views/Home/order/history/waiting_order_actions.h"

#include <QtTest>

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
