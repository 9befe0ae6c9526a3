#include "support/fake_close_cash.h"
#include "support/fake_idempiere.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "API/end_points.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "shared/current_log_message.h"
#include "views/Home/report/report_funtions.h"

#include <memory>

// The cash-close calls against the fake server: request shapes, the
// process's failure texts, the list and detail rows, and which failures
// reach the caller.
class TestCloseCashService : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeIdempiere> fake;
    std::shared_ptr<FakeCloseCashKnobs> knobs;
    qint64 ana = 0, beto = 0, pos = 0, cash = 0;
    const QString process = QStringLiteral("/api/v1/processes/qvr_closecash_process");
    const QString model = QStringLiteral("/api/v1/models/QVR_CloseCash");

    template<typename T>
    T run(QCoro::Task<T> task) { return async::waitFor(std::move(task)); }

private slots:
    void initTestCase()
    {
        Clock::setTimeScale(0.001);
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
    }

    void init()
    {
        resetSessionState();
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        fake->setAuthRequired(false);
        knobs = installCloseCashRoutes(*fake);
        EndPoints::baseURL = fake->baseUrl();
        Token::authorization = QStringLiteral("Bearer close-token");
        ana = fake->insert("AD_User", {{"Name", "Ana"}});
        beto = fake->insert("AD_User", {{"Name", "Beto"}});
        pos = fake->insert("C_POS", {{"Name", "Caja 1"}});
        cash = fake->insert("C_POSTenderType", {{"Name", "Efectivo"}});
        UserData::id = ana;
        Clock::setNow(QDateTime(QDate(2024, 5, 6), QTime(18, 30, 5)));
    }

    void cleanup()
    {
        Clock::reset();
        fake.reset();
    }

    void processErrorMessages_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("last usable log") << QByteArray(R"({"isError":true,"summary":"   ","logs":[{"msg":"A"},"x",{"message":"B"}]})") << "B";
        QTest::newRow("log by msg") << QByteArray(R"({"summary":null,"logs":[{"msg":" A "},{"summary":""}]})") << "A";
        QTest::newRow("message before logs") << QByteArray(R"({"message":" M ","logs":[{"msg":"A"}]})") << "M";
        QTest::newRow("error") << QByteArray(R"({"error":"E"})") << "E";
        QTest::newRow("nothing usable") << QByteArray(R"({"summary":" ","logs":["x",{"msg":""}]})") << "fallback";
        QTest::newRow("logs not a list") << QByteArray(R"({"logs":{"msg":"A"}})") << "fallback";
    }
    void processErrorMessages()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        QCOMPARE(_processErrorMessage(json::parse(answer), QStringLiteral("fallback")), message);
        QCOMPARE(_processErrorMessage(std::nullopt, QStringLiteral("fallback")), QStringLiteral("fallback"));
    }

    void refreshReportsTheProcessFailures()
    {
        const qint64 id = addFakeCloseCash(*fake, {{"SalesRep_ID", ana}, {"C_POS_ID", pos}, {"DocStatus", "DR"}});
        ActionResult ok = run(refreshCloseCash(id));
        QCOMPARE(ok, Json({{"success", true}, {"message", "Cierre de caja calculado"}}));
        QCOMPARE(fake->server().lastRequest().json(), Json({{"QVR_CloseCash_ID", id}}));

        knobs->processIsError = true;
        knobs->processSummary = QStringLiteral("  ");
        knobs->processLogs = Json::array({Json{{"msg", "A"}}, "x", Json{{"message", "B"}}});
        QCOMPARE(run(refreshCloseCash(id)), Json({{"success", false}, {"message", "B"}}));
        knobs->processLogs = Json::array();
        QCOMPARE(json::text(run(refreshCloseCash(id)), "message"), QStringLiteral("El proceso no pudo calcular el cierre de caja."));

        knobs->processServerError = true;
        QCOMPARE(run(refreshCloseCash(id)),
                 Json({{"success", false}, {"message", "Error al ejecutar el proceso de cierre de caja (HTTP 500)."}}));
        QCOMPARE(CurrentLogMessage::log.last().tag, QStringLiteral("refreshCloseCash"));
        QVERIFY(CurrentLogMessage::log.last().message.startsWith(QStringLiteral("Error al actualizar el cierre de caja: <html>")));
    }

    void createSendsLocalTimeWithZAndRecalculates()
    {
        const ActionResult r = run(postNewCloseCash(nullptr, QStringLiteral("2024-05-06 18:30:05"), ana, pos));
        QVERIFY(json::boolean(r, "success"));
        const qint64 id = json::integer(r, "Record_ID").value_or(0);
        QVERIFY(id > 0);
        const FakeRequest post = fake->server().requestsTo("POST", model).first();
        QCOMPARE(post.json().dump(), Json({{"SalesRep_ID", {{"id", ana}}}, {"C_POS_ID", {{"id", pos}}},
                                           {"DateTrx", "2024-05-06T18:30:05Z"}}).dump());
        QCOMPARE(post.header("content-type"), QByteArray("application/json"));
        QCOMPARE(fake->server().countTo("POST", process), 1);

        // Without a representative the key is left out.
        run(postNewCloseCash(nullptr, QStringLiteral("2024-05-06"), std::nullopt, pos));
        QCOMPARE(fake->server().requestsTo("POST", model).last().json().dump(),
                 Json({{"C_POS_ID", {{"id", pos}}}, {"DateTrx", "2024-05-06T00:00:00Z"}}).dump());
    }

    void createFailures()
    {
        knobs->createWithoutId = true;
        QCOMPARE(run(postNewCloseCash(nullptr, QStringLiteral("2024-05-06 10:00:00"), ana, pos)),
                 Json({{"success", false}, {"message", "El servidor creó el cierre sin devolver su identificador."}}));
        QCOMPARE(fake->server().countTo("POST", process), 0);

        knobs->createWithoutId = false;
        knobs->processIsError = true;
        const ActionResult kept = run(postNewCloseCash(nullptr, QStringLiteral("2024-05-06 10:00:00"), ana, pos));
        QVERIFY(!json::boolean(kept, "success"));
        QVERIFY(json::integer(kept, "Record_ID").value_or(0) > 0);
        QCOMPARE(json::text(kept, "message"), QStringLiteral("El proceso no pudo calcular el cierre de caja."));

        fake->server().route("POST", model, [](const FakeRequest &) {
            return FakeResponse::error(500, QStringLiteral("Internal Server Error"), QStringLiteral("boom"));
        });
        QCOMPARE(run(postNewCloseCash(nullptr, QStringLiteral("2024-05-06 10:00:00"), ana, pos)),
                 Json({{"success", false}, {"message", "Error al crear y completar el cierre de caja."}}));
        QCOMPARE(CurrentLogMessage::log.last().tag, QStringLiteral("postNewCloseCash"));

        // A date the server form cannot take: caught, never raised.
        QVERIFY(json::text(run(postNewCloseCash(nullptr, QStringLiteral("05/06/2024"), ana, pos)), "message")
                    .startsWith(QStringLiteral("Excepción inesperada: ")));
    }

    void currentCloseCashFindsTheDraft()
    {
        addFakeCloseCash(*fake, {{"SalesRep_ID", ana}, {"C_POS_ID", pos}, {"DocStatus", "CO"}});
        QCOMPARE(run(currentCloseCash()), std::optional<qint64>());
        const qint64 draft = addFakeCloseCash(*fake, {{"SalesRep_ID", ana}, {"C_POS_ID", pos}, {"DocStatus", "DR"}});
        addFakeCloseCash(*fake, {{"SalesRep_ID", ana}, {"C_POS_ID", pos}, {"DocStatus", "DR"}});
        addFakeCloseCash(*fake, {{"SalesRep_ID", beto}, {"C_POS_ID", pos}, {"DocStatus", "DR"}});
        QCOMPARE(run(currentCloseCash()), std::optional<qint64>(draft));
        QCOMPARE(fake->server().lastRequest().query(QStringLiteral("$filter")),
                 QStringLiteral("DocStatus eq 'DR' and SalesRep_ID eq %1").arg(ana));

        // A refused look-up counts as no draft; no answer at all raises.
        fake->server().route("GET", model, [](const FakeRequest &) { return FakeResponse::error(500, "x"); });
        QCOMPARE(run(currentCloseCash()), std::optional<qint64>());
        fake->server().route("GET", model, [](const FakeRequest &) { return FakeResponse::dropConnection(); });
        bool raised = false;
        try {
            run(currentCloseCash());
        } catch (const std::exception &) {
            raised = true;
        }
        QVERIFY(raised);
    }

    void putsOfDateAndStatus()
    {
        const qint64 id = addFakeCloseCash(*fake, {{"SalesRep_ID", ana}, {"C_POS_ID", pos}, {"DocStatus", "DR"}});
        QCOMPARE(run(updateCloseCashDateTrx(id)), Json({{"success", true}}));
        QCOMPARE(fake->server().lastRequest().json(), Json({{"DateTrx", "2024-05-06T18:30:05Z"}}));
        QCOMPARE(run(updateCloseCashStatus(id)), Json({{"success", true}}));
        QCOMPARE(fake->server().lastRequest().json().dump(), Json({{"DocStatus", "CO"}, {"Processed", true}}).dump());
        QCOMPARE(fake->server().lastRequest().path, model + QLatin1Char('/') + QString::number(id));
        QCOMPARE(fake->server().countTo("POST", process), 0);   // completion is the write alone

        QCOMPARE(run(updateCloseCashStatus(99999999)),
                 Json({{"success", false}, {"message", "Error al cerrar el cierre de caja."}}));
        QCOMPARE(CurrentLogMessage::log.last().tag, QStringLiteral("updateCloseCashStatus"));
    }

    void listRows()
    {
        addFakeCloseCash(*fake, {{"SalesRep_ID", ana}, {"C_POS_ID", pos}, {"DocStatus", "CO"}, {"DateTrx", "2024-05-01T10:00:00Z"},
                                 {"QVR_QtyOrder", 3}, {"QVR_QtyRefund", 1}, {"GrandTotal", 1234.5}});
        addFakeCloseCash(*fake, {{"SalesRep_ID", ana}, {"C_POS_ID", pos}, {"DateTrx", "2024-05-03T10:00:00Z"}});
        addFakeCloseCash(*fake, {{"CreatedBy", fake->reference("CreatedBy", beto)}, {"C_POS_ID", pos},
                                 {"DateTrx", "2024-05-02T10:00:00Z"}});

        const QList<CloseCashRow> mine = run(fetchRecords(nullptr, true));
        QCOMPARE(mine.size(), 2);
        QCOMPARE(json::text(mine[0], "DateTrx"), QStringLiteral("2024-05-03T10:00:00Z"));
        QCOMPARE(mine[1]["TotalOrders"], Json(4));
        QCOMPARE(mine[1]["SalesRep_ID"], Json({{"id", ana}, {"name", "Ana"}}));
        QCOMPARE(mine[1]["DocStatus"], Json("CO"));
        QCOMPARE(mine[0]["DocStatus"], Json(nullptr));
        QCOMPARE(mine[0]["GrandTotal"], Json(nullptr));
        const FakeRequest r = fake->server().lastRequest();
        QCOMPARE(r.query(QStringLiteral("$filter")), QStringLiteral("SalesRep_ID eq %1").arg(ana));
        QCOMPARE(r.query(QStringLiteral("$orderby")), QStringLiteral("DateTrx desc"));
        QCOMPARE(r.query(QStringLiteral("$expand")), QStringLiteral("QVR_CloseCash_Line"));
        QCOMPARE(r.header("content-type"), QByteArray("application/json; charset=UTF-8"));

        const QList<CloseCashRow> all = run(fetchRecords(nullptr, false));
        QCOMPARE(all.size(), 3);
        QVERIFY(fake->server().lastRequest().rawQuery.startsWith(QStringLiteral("$filter=&")));
        // No CreatedBy fallback in the list.
        QCOMPARE(all[1]["SalesRep_ID"], Json({{"id", nullptr}, {"name", nullptr}}));

        fake->server().route("GET", model, [](const FakeRequest &) { return FakeResponse::error(500, "x"); });
        QVERIFY(run(fetchRecords(nullptr, true)).isEmpty());
    }

    void detailRecord()
    {
        const qint64 id = addFakeCloseCash(*fake, {{"CreatedBy", fake->reference("CreatedBy", beto)}, {"C_POS_ID", pos}, {"DocStatus", "DR"},
                                                   {"GrandTotal", 80.5}, {"QVR_QtyOrder", 2}});
        addFakeCloseCashLine(*fake, id, cash, 80.5);
        const std::optional<CloseCashRecord> r = run(fetchCloseCash(id, nullptr));
        QVERIFY(r);
        QCOMPARE((*r)["SalesRep_ID"]["name"], Json("Beto"));
        QCOMPARE((*r)["TotalOrdersAmt"], Json(80.5));
        QCOMPARE((*r)["DocStatus"], Json("DR"));
        QCOMPARE((*r)["payments"].size(), size_t(1));
        QCOMPARE(fake->server().lastRequest().query(QStringLiteral("$filter")), QStringLiteral("id eq %1").arg(id));

        QVERIFY(!run(fetchCloseCash(id + 1000, nullptr)));
        const qint64 odd = addFakeCloseCash(*fake, {{"QVR_QtyOrder", 2.5}});
        QVERIFY(!run(fetchCloseCash(odd, nullptr)));   // a count that is not whole
    }
};

QUENFOLD_TEST_MAIN(TestCloseCashService)
#include "tst_close_cash_service.moc"
