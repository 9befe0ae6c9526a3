/*
 * Runs the cash-close calls against an in-process fake server and checks both sides: the requests
 * it recorded and the result objects, rows or exceptions handed back. Before each test function,
 * and each data row of one, init builds a fresh server with four seeded rows, resets the session
 * and freezes the clock, so expected ids and times are known. Tests then steer the server through
 * the knobs shared with its routes, or replace a route outright to force one answer. The calls are
 * coroutines, so each goes through one helper that blocks until it ends. Cleanup undoes the global
 * state, such as clock, learned time convention and timeout, that would otherwise leak into the
 * next test.
 */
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
#include "platform/server_clock.h"
#include "shared/current_log_message.h"
#include "views/Home/report/report_funtions.h"

#include <ctime>
#include <memory>

// The cash-close calls against the fake server: request shapes, the
// process's failure texts, the list and detail rows, which failures reach
// the caller, and the close times in the server's time convention. Runs in
// Panama's time zone (UTC-5), where the two conventions differ.
class TestCloseCashService : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeIdempiere> fake;
    // Shared with the routes installed in init, so changing a field here changes the answers of
    // the running server. Replaced with each new server, which puts the knobs back to their
    // defaults.
    std::shared_ptr<FakeCloseCashKnobs> knobs;
    // Ids of the rows seeded by init. They are assigned again for each test, and ana is also the
    // signed-in user, so filters on the current user are expected to carry that id.
    qint64 ana = 0, beto = 0, pos = 0, cash = 0;
    const QString process = QStringLiteral("/api/v1/processes/qvr_closecash_process");
    const QString model = QStringLiteral("/api/v1/models/QVR_CloseCash");

    // Blocks the test until the coroutine has finished and returns its value. An exception thrown
    // inside the task comes out here, which is what the test of the draft look-up relies on to
    // catch it.
    template<typename T>
    T run(QCoro::Task<T> task)
    {
        return async::waitFor(std::move(task));
    }

private slots:
    void initTestCase()
    {
        // The zone must be set before local times are converted, and tzset makes the C library
        // read the changed variable. The expected five-hour shifts, such as 17:10 to 22:10, depend
        // on it.
        qputenv("TZ", "America/Panama");
        tzset();
        Clock::setTimeScale(0.001);
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
    }

    // The order matters: the server has to be started before its base URL is used, and the token
    // and user id are assigned after the session reset so that the reset cannot wipe them. The
    // rows are inserted last because their ids come from this server.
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
        // Freezes the terminal's clock at 18:30:05 local time. The test of the date write expects
        // exactly this moment in the request body.
        Clock::setNow(QDateTime(QDate(2024, 5, 6), QTime(18, 30, 5)));
    }

    // Qt Test calls this even when the test has failed, so global changes do not survive a failed
    // check. The timeout goes back to 60 seconds because one test shortens it, and the server
    // clock is reset so that a convention learned in one data row is unknown again in the next.
    void cleanup()
    {
        Clock::reset();
        fake.reset();
        ServerClock::reset();
        HttpSettings::setTransferTimeout(std::chrono::seconds(60));
    }

    // The rows fix the order in which a text is looked for: the answer's own fields first, then
    // the logs from the last entry backwards. Blank texts and entries that are not objects are
    // skipped, and the chosen text is trimmed. In the first row the blank summary is passed over
    // and "B" wins over the earlier "A".
    void processErrorMessages_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("last usable log") << QByteArray(
            R"({"isError":true,"summary":"   ","logs":[{"msg":"A"},"x",{"message":"B"}]})")
                                         << "B";
        // The last log entry has only an empty summary, so the search steps back to " A " and
        // returns it without its spaces.
        QTest::newRow("log by msg") << QByteArray(R"({"summary":null,"logs":[{"msg":" A "},{"summary":""}]})") << "A";
        QTest::newRow("message before logs") << QByteArray(R"({"message":" M ","logs":[{"msg":"A"}]})") << "M";
        QTest::newRow("error") << QByteArray(R"({"error":"E"})") << "E";
        QTest::newRow("nothing usable") << QByteArray(R"({"summary":" ","logs":["x",{"msg":""}]})") << "fallback";
        // Logs given as an object are ignored, even though the object holds a readable msg.
        QTest::newRow("logs not a list") << QByteArray(R"({"logs":{"msg":"A"}})") << "fallback";
    }
    void processErrorMessages()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        QCOMPARE(_processErrorMessage(json::parse(answer), QStringLiteral("fallback")), message);
        // With no parsed answer there is nothing to search, so the fallback comes back as it was
        // passed in.
        QCOMPARE(_processErrorMessage(std::nullopt, QStringLiteral("fallback")), QStringLiteral("fallback"));
    }

    // Takes one draft through success, a failure reported by the process, an unreadable 500 and a
    // readable 500. Whole result objects are compared in most steps, so an extra or missing
    // possiblySent key fails the test.
    void refreshReportsTheProcessFailures()
    {
        const qint64 id = addFakeCloseCash(*fake, {{"SalesRep_ID", ana}, {"C_POS_ID", pos}, {"DocStatus", "DR"}});
        ActionResult ok = run(refreshCloseCash(id));
        QCOMPARE(ok, Json({{"success", true}, {"message", "Cierre de caja calculado"}}));
        QCOMPARE(fake->server().lastRequest().json(), Json({{"QVR_CloseCash_ID", id}}));

        // A blank summary forces the message to come from the logs, where the last usable entry is
        // "B". Once the logs are emptied as well, the call falls back to its own fixed text.
        knobs->processIsError = true;
        knobs->processSummary = QStringLiteral("  ");
        knobs->processLogs = Json::array({Json{{"msg", "A"}}, "x", Json{{"message", "B"}}});
        QCOMPARE(run(refreshCloseCash(id)), Json({{"success", false}, {"message", "B"}}));
        knobs->processLogs = Json::array();
        QCOMPARE(json::text(run(refreshCloseCash(id)), "message"),
                 QStringLiteral("El proceso no pudo calcular el cierre de caja."));

        // A 500 page is no answer of the server's own: the process may have run.
        knobs->processServerError = true;
        QCOMPARE(run(refreshCloseCash(id)),
                 Json({{"success", false},
                       {"message", "Error al ejecutar el proceso de cierre de caja (HTTP 500)."},
                       {"possiblySent", true}}));
        // The user gets a short text with the status, while the raw page goes to the log, so the
        // details are still there for support.
        QCOMPARE(CurrentLogMessage::log.last().tag, QStringLiteral("refreshCloseCash"));
        QVERIFY(CurrentLogMessage::log.last().message.startsWith(
            QStringLiteral("Error al actualizar el cierre de caja: <html>")));

        // The server's own refusal: nothing ran.
        fake->server().route("POST", process, [](const FakeRequest &) {
            return FakeResponse::error(500, QStringLiteral("Internal Server Error"), QStringLiteral("boom"));
        });
        // Comparing the whole object also proves that possiblySent is absent here, so the caller
        // may treat the calculation as not done.
        QCOMPARE(run(refreshCloseCash(id)),
                 Json({{"success", false}, {"message", "Error al ejecutar el proceso de cierre de caja (HTTP 500)."}}));
    }

    // Only "isError": false in so many words is a success. An answer that
    // cannot be read, or a gateway's, may hide a process that ran: a failure
    // that says so.
    void refreshCountsAnUnreadableAnswerAsPossiblyRun_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("message");
        const QString notCalculated = QStringLiteral("El proceso no pudo calcular el cierre de caja.");
        const QByteArray json("application/json");
        QTest::newRow("cut") << 200 << QByteArray("{\"isError\":false,\"summ") << json << notCalculated;
        QTest::newRow("html") << 200 << QByteArray("<html><body>Proxy</body></html>") << QByteArray("text/html")
                              << notCalculated;
        QTest::newRow("empty") << 200 << QByteArray() << json << notCalculated;
        QTest::newRow("empty list") << 200 << QByteArray("[]") << json << notCalculated;
        // The summary carries the success text, yet the result is a failure with the fixed
        // message. A success wording without the flag is neither believed nor shown as the reason
        // for a failure.
        QTest::newRow("no isError") << 200 << QByteArray("{\"summary\":\"Cierre de caja calculado\"}") << json
                                    << notCalculated;
        // The flag is the string "true", not a boolean, so the answer counts as unreadable and its
        // summary "x" is not used.
        QTest::newRow("isError as text") << 200 << QByteArray("{\"isError\":\"true\",\"summary\":\"x\"}")
                                         << json << notCalculated;
        // A gateway's JSON can be read, so its message is shown, but the result is still marked
        // possiblySent because the gateway may have given up while the process was running.
        QTest::newRow("gateway") << 504 << QByteArray("{\"message\":\"upstream timed out\"}") << json
                                 << QStringLiteral("upstream timed out");
    }
    void refreshCountsAnUnreadableAnswerAsPossiblyRun()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, message);
        const qint64 id = addFakeCloseCash(*fake, {{"SalesRep_ID", ana}, {"C_POS_ID", pos}, {"DocStatus", "DR"}});
        // The handler captures its values by copy because it runs later, when the server receives
        // the request. It replaces the route installed in init for this test's server only.
        fake->server().route("POST", process, [status, body, contentType](const FakeRequest &) {
            return FakeResponse::raw(status, body, contentType);
        });
        QCOMPARE(run(refreshCloseCash(id)),
                 Json({{"success", false}, {"message", message.toStdString()}, {"possiblySent", true}}));
        QCOMPARE(CurrentLogMessage::log.last().tag, QStringLiteral("refreshCloseCash"));
    }

    void createSendsLocalTimeWithZAndRecalculates()
    {
        // A server that keeps its local wall clock gets the figures as given,
        // followed by a literal "Z".
        fake->server().setLocalTimeConvention(true);
        // The server's convention has not been learned yet at this point, so the local figures go
        // out unshifted: 18:30:05 becomes T18:30:05Z.
        const ActionResult r = run(postNewCloseCash(nullptr, QStringLiteral("2024-05-06 18:30:05"), ana, pos));
        QVERIFY(json::boolean(r, "success"));
        const qint64 id = json::integer(r, "Record_ID").value_or(0);
        QVERIFY(id > 0);
        const FakeRequest post = fake->server().requestsTo("POST", model).first();
        QCOMPARE(
            post.json().dump(),
            Json({{"SalesRep_ID", {{"id", ana}}}, {"C_POS_ID", {{"id", pos}}}, {"DateTrx", "2024-05-06T18:30:05Z"}})
                .dump());
        QCOMPARE(post.header("content-type"), QByteArray("application/json"));
        // Creating a close also runs the calculation, once, without the caller asking for it.
        QCOMPARE(fake->server().countTo("POST", process), 1);

        // Without a representative the key is left out.
        run(postNewCloseCash(nullptr, QStringLiteral("2024-05-06"), std::nullopt, pos));
        QCOMPARE(fake->server().requestsTo("POST", model).last().json().dump(),
                 Json({{"C_POS_ID", {{"id", pos}}}, {"DateTrx", "2024-05-06T00:00:00Z"}}).dump());

        // Without a terminal too: the server fails on a reference to nothing.
        QVERIFY(json::boolean(run(postNewCloseCash(nullptr, QStringLiteral("2024-05-06 18:00"), ana, std::nullopt)),
                              "success"));
        QCOMPARE(fake->server().requestsTo("POST", model).last().json().dump(),
                 Json({{"SalesRep_ID", {{"id", ana}}}, {"DateTrx", "2024-05-06T18:00:00Z"}}).dump());
        // Three creates led to exactly three posts, so none was repeated.
        QCOMPARE(fake->server().countTo("POST", model), 3);
    }

    void createFailures()
    {
        knobs->createWithoutId = true;
        QCOMPARE(run(postNewCloseCash(nullptr, QStringLiteral("2024-05-06 10:00:00"), ana, pos)),
                 Json({{"success", false}, {"message", "El servidor creó el cierre sin devolver su identificador."}}));
        // Without an id there is no close to calculate, so the process must not be called.
        QCOMPARE(fake->server().countTo("POST", process), 0);

        knobs->createWithoutId = false;
        knobs->processIsError = true;
        // The create worked and only the calculation failed. The result is a failure that still
        // carries Record_ID, because the close exists on the server and the caller needs its id to
        // go on with it instead of creating a second one.
        const ActionResult kept = run(postNewCloseCash(nullptr, QStringLiteral("2024-05-06 10:00:00"), ana, pos));
        QVERIFY(!json::boolean(kept, "success"));
        QVERIFY(json::integer(kept, "Record_ID").value_or(0) > 0);
        QCOMPARE(json::text(kept, "message"), QStringLiteral("El proceso no pudo calcular el cierre de caja."));

        fake->server().route("POST", model, [](const FakeRequest &) {
            return FakeResponse::error(500, QStringLiteral("Internal Server Error"), QStringLiteral("boom"));
        });
        // The server's "boom" does not reach the user, who gets a fixed text. The exact comparison
        // also shows that this refusal is not marked possiblySent.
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
        // A completed close of the same user does not count, so the result is empty rather than an
        // error. This is the one outcome that means there is no draft.
        QCOMPARE(run(currentCloseCash()), std::optional<qint64>());
        // Of the user's two drafts the one inserted first is returned, and the draft of the other
        // user is left out by the filter. The terminal plays no part in the look-up.
        const qint64 draft = addFakeCloseCash(*fake, {{"SalesRep_ID", ana}, {"C_POS_ID", pos}, {"DocStatus", "DR"}});
        addFakeCloseCash(*fake, {{"SalesRep_ID", ana}, {"C_POS_ID", pos}, {"DocStatus", "DR"}});
        addFakeCloseCash(*fake, {{"SalesRep_ID", beto}, {"C_POS_ID", pos}, {"DocStatus", "DR"}});
        QCOMPARE(run(currentCloseCash()), std::optional<qint64>(draft));
        QCOMPARE(fake->server().lastRequest().query(QStringLiteral("$filter")),
                 QStringLiteral("DocStatus eq 'DR' and SalesRep_ID eq %1").arg(ana));

        // A refused or unreadable look-up says nothing about the draft, and
        // no answer at all neither: each raises.
        auto raised = [this]() -> QString {
            try {
                run(currentCloseCash());
            } catch (const std::exception &e) {
                return QString::fromUtf8(e.what());
            }
            return {};
        };
        for (int status : {401, 403, 500, 400}) {
            fake->server().route("GET", model,
                                 [status](const FakeRequest &) { return FakeResponse::error(status, "x"); });
            QCOMPARE(raised(), QStringLiteral("No se pudo verificar el cierre de caja abierto (HTTP %1).").arg(status));
        }
        // A 200 that is no page of closes with ids is unreadable, never "no draft".
        for (const QByteArray &body : {QByteArray("<html>"), QByteArray("[]"), QByteArray("{\"records\":{}}"),
                                       QByteArray("{\"records\":null}"), QByteArray("{\"records\":[7]}"),
                                       QByteArray("{\"records\":[{\"uid\":\"u-1\"}]}")}) {
            // Each body breaks one expectation: not JSON, a list at the top, records that are not
            // a list, a row that is not an object, or a row without an id. The body is copied into
            // the handler, which outlives the loop step.
            fake->server().route("GET", model, [body](const FakeRequest &) { return FakeResponse::raw(200, body); });
            QCOMPARE(raised(), QStringLiteral("No se pudo verificar el cierre de caja abierto (respuesta ilegible)."));
        }
        fake->server().route("GET", model, [](const FakeRequest &) { return FakeResponse::dropConnection(); });
        // The text of a lost connection comes from the network layer, so the test only asks that
        // something was raised.
        QVERIFY(!raised().isEmpty());
    }

    void putsOfDateAndStatus()
    {
        fake->server().setLocalTimeConvention(true);
        const qint64 id = addFakeCloseCash(*fake, {{"SalesRep_ID", ana}, {"C_POS_ID", pos}, {"DocStatus", "DR"}});
        QCOMPARE(run(updateCloseCashDateTrx(id)), Json({{"success", true}}));
        // This is the moment frozen in init. The call takes the time from the clock, as only the
        // id is passed to it.
        QCOMPARE(fake->server().lastRequest().json(), Json({{"DateTrx", "2024-05-06T18:30:05Z"}}));
        QCOMPARE(run(updateCloseCashStatus(id)), Json({{"success", true}}));
        QCOMPARE(fake->server().lastRequest().json().dump(), Json({{"DocStatus", "CO"}, {"Processed", true}}).dump());
        QCOMPARE(fake->server().lastRequest().path, model + QLatin1Char('/') + QString::number(id));
        QCOMPARE(fake->server().countTo("POST", process), 0); // completion is the write alone

        // No row has this id, so the write is refused. The result has no possiblySent key, unlike
        // the timeout further down.
        QCOMPARE(run(updateCloseCashStatus(99999999)),
                 Json({{"success", false}, {"message", "Error al cerrar el cierre de caja."}}));
        QCOMPARE(CurrentLogMessage::log.last().tag, QStringLiteral("updateCloseCashStatus"));

        // Sent, and no answer in time: the write may have been done.
        HttpSettings::setTransferTimeout(testenv::stretched(std::chrono::milliseconds(300)));
        fake->server().routeRegex("PUT", model + "/[0-9]+",
                                  [](const FakeRequest &) { return FakeResponse::json(Json::object()).after(testenv::stretched(std::chrono::milliseconds(3000))); });
        const ActionResult lost = run(updateCloseCashStatus(id));
        QVERIFY(!json::boolean(lost, "success"));
        QVERIFY(json::boolean(lost, "possiblySent"));
        QVERIFY(json::text(lost, "message").startsWith(QStringLiteral("Excepción inesperada: ")));
    }

    // The three closes are dated 1, 3 and 2 May, inserted out of order so that the sorting shows.
    // The first has all its figures, the second lacks status and total, and the third has a
    // creator but no representative.
    void listRows()
    {
        addFakeCloseCash(*fake,
                         {{"SalesRep_ID", ana},
                          {"C_POS_ID", pos},
                          {"DocStatus", "CO"},
                          {"DateTrx", "2024-05-01T10:00:00Z"},
                          {"QVR_QtyOrder", 3},
                          {"QVR_QtyRefund", 1},
                          {"GrandTotal", 1234.5}});
        addFakeCloseCash(*fake, {{"SalesRep_ID", ana}, {"C_POS_ID", pos}, {"DateTrx", "2024-05-03T10:00:00Z"}});
        addFakeCloseCash(*fake,
                         {{"CreatedBy", fake->reference("CreatedBy", beto)},
                          {"C_POS_ID", pos},
                          {"DateTrx", "2024-05-02T10:00:00Z"}});

        // The second argument limits the list to the signed-in user, which leaves the closes of 3
        // May and 1 May, newest first.
        const CloseCashRowsRead mineRead = run(fetchRecords(nullptr, true));
        QVERIFY(!mineRead.failed);
        const QList<CloseCashRow> mine = mineRead.rows;
        QCOMPARE(mine.size(), 2);
        QCOMPARE(json::text(mine[0], "DateTrx"), QStringLiteral("2024-05-03T10:00:00Z"));
        // Orders and refunds are added together: 3 + 1 = 4.
        QCOMPARE(mine[1]["TotalOrders"], Json(4));
        QCOMPARE(mine[1]["SalesRep_ID"], Json({{"id", ana}, {"name", "Ana"}}));
        QCOMPARE(mine[1]["DocStatus"], Json("CO"));
        // Missing columns arrive as null values, so a row keeps its keys and the caller can tell
        // "not set" from zero.
        QCOMPARE(mine[0]["DocStatus"], Json(nullptr));
        QCOMPARE(mine[0]["GrandTotal"], Json(nullptr));
        const FakeRequest r = fake->server().lastRequest();
        QCOMPARE(r.query(QStringLiteral("$filter")), QStringLiteral("SalesRep_ID eq %1").arg(ana));
        QCOMPARE(r.query(QStringLiteral("$orderby")), QStringLiteral("DateTrx desc"));
        QCOMPARE(r.query(QStringLiteral("$expand")), QStringLiteral("QVR_CloseCash_Line"));
        QCOMPARE(r.header("content-type"), QByteArray("application/json; charset=UTF-8"));

        const QList<CloseCashRow> all = run(fetchRecords(nullptr, false)).rows;
        QCOMPARE(all.size(), 3);
        // Without the limit the filter parameter is still sent, but empty. The newest-first order
        // is now 3, 2, 1 May, so index 1 below is the close without a representative.
        QVERIFY(fake->server().lastRequest().rawQuery.startsWith(QStringLiteral("$filter=&")));
        // No CreatedBy fallback in the list.
        QCOMPARE(all[1]["SalesRep_ID"], Json({{"id", nullptr}, {"name", nullptr}}));

    }

    // A list the server refused, or one that cannot be read, is unknown:
    // never an empty list.
    void listReadFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        for (int status : {500, 400, 403, 401})
            QTest::addRow("%d", status) << status << QByteArray();
        QTest::newRow("list") << 200 << QByteArray("[]");
        QTest::newRow("records no list") << 200 << QByteArray("{\"records\":{}}");
        QTest::newRow("row no map") << 200 << QByteArray("{\"records\":[1]}");
    }
    void listReadFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        addFakeCloseCash(*fake, {{"SalesRep_ID", ana}, {"C_POS_ID", pos}, {"DocStatus", "CO"}});
        // The body is used only with status 200; the other rows test the status alone.
        fake->server().route("GET", model, [status, body](const FakeRequest &) {
            if (status != 200)
                return FakeResponse::error(status, "x");
            return FakeResponse::raw(status, body);
        });
        const CloseCashRowsRead read = run(fetchRecords(nullptr, true));
        // Both are checked because callers have to look at the failed flag: the rows are empty
        // here just as they would be for a user without closes.
        QVERIFY(read.failed);
        QVERIFY(read.rows.isEmpty());
    }

    void detailRecord()
    {
        const qint64 id = addFakeCloseCash(*fake,
                                           {{"CreatedBy", fake->reference("CreatedBy", beto)},
                                            {"C_POS_ID", pos},
                                            {"DocStatus", "DR"},
                                            {"GrandTotal", 80.5},
                                            {"QVR_QtyOrder", 2}});
        addFakeCloseCashLine(*fake, id, cash, 80.5);
        const std::optional<CloseCashRecord> r = run(fetchCloseCash(id, nullptr));
        QVERIFY(r);
        // The record has no representative, so the creator's name is shown in its place. The list
        // does not do this.
        QCOMPARE((*r)["SalesRep_ID"]["name"], Json("Beto"));
        QCOMPARE((*r)["TotalOrdersAmt"], Json(80.5));
        QCOMPARE((*r)["DocStatus"], Json("DR"));
        QCOMPARE((*r)["payments"].size(), size_t(1));
        // Older servers refuse "id" in a filter; the key column works on all.
        QCOMPARE(fake->server().lastRequest().query(QStringLiteral("$filter")),
                 QStringLiteral("QVR_CloseCash_ID eq %1").arg(id));
        // Makes the server refuse a filter on "id". The second read still succeeds because it
        // filters on the key column.
        knobs->refuseIdInFilter = true;
        QVERIFY(run(fetchCloseCash(id, nullptr)));

        // An id that matches no row gives an empty result.
        QVERIFY(!run(fetchCloseCash(id + 1000, nullptr)));
        const qint64 odd = addFakeCloseCash(*fake, {{"QVR_QtyOrder", 2.5}});
        QVERIFY(!run(fetchCloseCash(odd, nullptr))); // a count that is not whole
    }

    // A close made at 17:10 in Panama, against a server that keeps UTC and
    // one that keeps its local wall clock, with the convention learned from
    // an earlier write or only from the create's own answer: sent in the
    // server's form, summing the sale of 17:05, shown as 05:10 PM.
    void closeTimesFollowTheServersConvention_data()
    {
        // The last two columns are what the server should receive: the date in the create, then
        // the dates of later writes that correct it. An empty list means no correction may be
        // sent.
        QTest::addColumn<bool>("localServer");
        QTest::addColumn<bool>("learnedBefore");
        QTest::addColumn<QString>("posted");
        QTest::addColumn<QStringList>("redated");
        // Panama is five hours behind UTC, so 17:10 goes out as 22:10. The convention is already
        // known, so the first attempt is right.
        QTest::newRow("UTC") << false << true << "2026-12-14T22:10:00Z" << QStringList();
        // With nothing learned yet the create carries 17:10 unshifted. Its answer reveals a UTC
        // server, and one write then moves the date to 22:10. On a local server the unshifted
        // 17:10 was already right, so the last row expects no write.
        QTest::newRow("UTC, learned from the create")
            << false << false << "2026-12-14T17:10:00Z" << QStringList{"2026-12-14T22:10:00Z"};
        QTest::newRow("local") << true << true << "2026-12-14T17:10:00Z" << QStringList();
        QTest::newRow("local, learned from the create") << true << false << "2026-12-14T17:10:00Z" << QStringList();
    }
    void closeTimesFollowTheServersConvention()
    {
        QFETCH(bool, localServer);
        QFETCH(bool, learnedBefore);
        QFETCH(QString, posted);
        QFETCH(QStringList, redated);
        fake->server().setLocalTimeConvention(localServer);
        const QDateTime saleAt(QDate(2026, 12, 14), QTime(17, 5));
        Clock::setNow(saleAt);
        // The sale gets its creation time from the server, hence in the server's own form: 22:05
        // on a UTC server and 17:05 on a local one. The payment below is tied to it by the order
        // id.
        const qint64 order = fake->insert("C_Order",
                                          {{"SalesRep_ID", ana},
                                           {"DocStatus", "CO"},
                                           {"GrandTotal", 10.7},
                                           {"TotalLines", 10.0},
                                           {"Created", fake->server().nowText().toStdString()}});
        fake->insert("C_POSPayment", {{"C_Order_ID", order}, {"C_POSTenderType_ID", cash}, {"PayAmt", 10.7}});
        // The earlier close belongs to the other user, so it teaches the convention without
        // touching the close or the sales of the user under test.
        if (learnedBefore) // any write teaches it, here an earlier close of another user
            QVERIFY(json::boolean(run(postNewCloseCash(nullptr, QStringLiteral("2026-12-14 08:00"), beto, pos)),
                                  "success"));
        // Drops the requests of that earlier close, as the counts below cover only the create
        // under test.
        fake->server().clearRequests();

        // Five minutes pass (the server's time follows real time, not a
        // jump of the terminal's clock).
        Clock::advance(std::chrono::minutes(5));
        const ActionResult made = run(postNewCloseCash(nullptr, closeCashNowText(), ana, pos));
        QVERIFY(json::boolean(made, "success"));
        const qint64 id = json::integer(made, "Record_ID").value_or(0);
        QCOMPARE(fake->server().countTo("POST", model), 1);
        QCOMPARE(json::text(fake->server().requestsTo("POST", model).first().json(), "DateTrx"), posted);
        QStringList puts;
        for (const FakeRequest &r : fake->server().requestsTo("PUT", model + QLatin1Char('/') + QString::number(id)))
            puts << json::text(r.json(), "DateTrx");
        QCOMPARE(puts, redated);
        // The calculation runs once even when the date had to be corrected.
        QCOMPARE(fake->server().countTo("POST", process), 1);

        const std::optional<CloseCashRecord> read = run(fetchCloseCash(id, nullptr));
        QVERIFY(read);
        // The count depends on the stored date. On a UTC server a close left at 17:10 would lie
        // before the sale at 22:05, while the corrected 22:10 lies after it.
        QCOMPARE((*read)["QtyOrders"], Json(1));
        QCOMPARE(formatCloseCashDateUI(json::text(*read, "DateTrx")), QStringLiteral("14/12/2026 05:10 PM"));
    }

    // Each row holds two separate conversions under one convention: local to sent, and server to
    // shown. The server text need not be the one that was sent.
    void closeDateTexts_data()
    {
        QTest::addColumn<int>("convention");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("shown");
        const int utc = int(ServerClock::Convention::Utc), wall = int(ServerClock::Convention::LocalWallClock),
                  unknown = int(ServerClock::Convention::Unknown);
        QTest::newRow("UTC") << utc << "2026-12-14 17:10:00"
                             << "2026-12-14T22:10:00Z"
                             << "2026-12-14T22:10:00Z"
                             << "14/12/2026 05:10 PM";
        // 23:25 plus five hours is 04:25 on the 15th, so the date changes as well. Reading it back
        // has to return to the 14th.
        QTest::newRow("UTC, past midnight") << utc << "2026-12-14 23:25"
                                            << "2026-12-15T04:25:00Z"
                                            << "2026-12-15T04:25:00Z"
                                            << "14/12/2026 11:25 PM";
        // A bare date means local midnight, which is 05:00 UTC. In the other direction the offset
        // is honoured: 12:10 at +02:00 is 10:10 UTC, or 05:10 in Panama.
        QTest::newRow("UTC, an offset") << utc << "2026-12-14"
                                        << "2026-12-14T05:00:00Z"
                                        << "2026-12-14T12:10:00+02:00"
                                        << "14/12/2026 05:10 AM";
        QTest::newRow("local") << wall << "2026-12-14 17:10:00"
                               << "2026-12-14T17:10:00Z"
                               << "2026-12-14T17:10:00Z"
                               << "14/12/2026 05:10 PM";
        // Until the convention is known the figures are left alone both ways, as for a local
        // server: 22:10 is shown as 10:10 PM, not 05:10 PM.
        QTest::newRow("not known yet") << unknown << "2026-12-14 17:10:00"
                                       << "2026-12-14T17:10:00Z"
                                       << "2026-12-14T22:10:00Z"
                                       << "14/12/2026 10:10 PM";
    }
    void closeDateTexts()
    {
        QFETCH(int, convention);
        QFETCH(QString, local);
        QFETCH(QString, sent);
        QFETCH(QString, server);
        QFETCH(QString, shown);
        const auto c = ServerClock::Convention(convention);
        QCOMPARE(formatCloseCashDateForApi(local, c), sent);
        QCOMPARE(formatCloseCashDateUI(server, c), shown);
        // A text already in the server's form is sent as it is.
        QCOMPARE(formatCloseCashDateForApi(sent, c), sent);
    }
};

// The class with Q_OBJECT is defined in this source file rather than in a header, so the generated
// moc code has to be included below, after the class definition.
QUENFOLD_TEST_MAIN(TestCloseCashService)
#include "tst_close_cash_service.moc"
