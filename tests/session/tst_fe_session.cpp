// Certification data: paging, the choice of configuration, late answers and the time limit.
#include "support/idempiere_shapes.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "API/end_points.h"
#include "API/fe_session.h"
#include "API/token.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "shared/current_log_message.h"

#include <QTimer>

using namespace shapes;

namespace {
// Builds one configuration row with its organisation and provider as reference objects. An
// organisation of 0 marks a row shared by all organisations.
Json config(qint64 id, qint64 org, qint64 pac)
{
    return record(
        id, QStringLiteral("uid-%1").arg(id),
        Json{{"AD_Org_ID", ref("Org", org, "Org", "ad_org")}, {"FE_PAC_ID", ref("PAC", pac, "PAC", "fe_pac")}},
        "fe_pac_config");
}
} // namespace

// One server runs for the whole class, while init() resets the session state and installs the
// routes again before each test. loadFESession() reads the configurations page by page, picks one
// for the organisation and then reads its provider; the results land in global fe... values that
// the tests inspect.
class TestFESession : public QObject
{
    Q_OBJECT
    FakeServer server;
    // The installed routes answer from this member when a request arrives. A test can therefore
    // change an answer by editing it after init().
    SessionScenario scenario;

private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
    }

    void init()
    {
        resetSessionState();
        // Also undoes the time scale of timeLimit() when that test stops early and misses its own
        // reset.
        Clock::reset();
        scenario = SessionScenario::shop();
        // Some tests replace a route with one that fails or is slow, so the normal routes have to
        // be put back each time.
        installSessionRoutes(server, scenario);
        server.clearRequests();
        EndPoints::baseURL = server.baseUrl();
        Token::authorization = QStringLiteral("Bearer ") + scenario.accessToken;
        Token::organizationId = 11001;
    }

    void readsAllPages()
    {
        scenario.feConfigs.clear();
        // 250 rows make pages of 100, 100 and 50. The only row of organisation 11001 has i = 220
        // and id 1220, so it lies on the third page and is found only if every page is read. The
        // other rows belong to organisation 5, so the selection must check the organisation
        // itself.
        for (int i = 0; i < 250; ++i)
            scenario.feConfigs.append(config(1000 + i, i == 220 ? 11001 : 5, 8));
        async::waitFor(loadFESession());
        const auto pages = server.requestsTo("GET", "/api/v1/models/FE_PAC_Config");
        QCOMPARE(pages.size(), 3);
        QCOMPARE(pages[0].query("$skip"), QStringLiteral("0"));
        QCOMPARE(pages[1].query("$skip"), QStringLiteral("100"));
        QCOMPARE(pages[2].query("$skip"), QStringLiteral("200"));
        QCOMPARE(pages[0].query("$filter"), QStringLiteral("AD_Org_ID eq 11001 OR AD_Org_ID eq 0"));
        QCOMPARE(pages[0].query("$top"), QStringLiteral("100"));
        // A fixed order keeps rows from being skipped or read twice between pages.
        QCOMPARE(pages[0].query("$orderby"), QStringLiteral("FE_PAC_Config_ID"));
        QVERIFY(hasFEConfig);
        QCOMPARE(*fePACConfigID, 1220);
        QCOMPARE(*feOrgID, 11001);
        QCOMPARE(*fePACID, 8);
        QCOMPARE(*feLegalName, QStringLiteral("Proveedor Autorizado S.A."));
        QCOMPARE(*fePACTaxID, QStringLiteral("155-1-2"));
        QCOMPARE(feResolutionDate->date(), QDate(2021, 6, 1));
        // The provider is asked for by the id found in the chosen row, so this read can only
        // follow the selection.
        QCOMPARE(server.requestsTo("GET", "/api/v1/models/FE_PAC").first().query("$filter"),
                 QStringLiteral("FE_PAC_ID eq 8"));
    }

    void selection_data()
    {
        QTest::addColumn<QList<Json>>("rows");
        QTest::addColumn<qint64>("chosen");
        QTest::addColumn<bool>("warns");
        QTest::newRow("own before shared") << QList<Json>{config(3, 0, 8), config(9, 11001, 8)} << qint64(9) << false;
        // Of the two own rows, 9 and 4, the lower id wins and a warning is logged. Id 1 is lower
        // still but shared, so it does not compete.
        QTest::newRow("two own: lowest id")
            << QList<Json>{config(9, 11001, 8), config(4, 11001, 8), config(1, 0, 8)} << qint64(4) << true;
        QTest::newRow("only shared") << QList<Json>{config(7, 0, 8)} << qint64(7) << false;
        // -1 stands for no choice: a row of another organisation is not used as a fallback.
        QTest::newRow("other organisation only") << QList<Json>{config(7, 99, 8)} << qint64(-1) << false;
        // Ids may come as text and the organisation as a plain number instead of a reference
        // object. Own row 12 still wins over shared row 2.
        QTest::newRow("id as text, org as number")
            << QList<Json>{Json{{"id", "12"}, {"AD_Org_ID", 11001}}, Json{{"id", 2}, {"AD_Org_ID", 0}}} << qint64(12)
            << false;
    }

    void selection()
    {
        QFETCH(QList<Json>, rows);
        QFETCH(qint64, chosen);
        QFETCH(bool, warns);
        const auto row = selectFEConfig(rows, 11001);
        QCOMPARE(row ? *feReferenceId(row->at("id")) : -1, chosen);
        // The log is checked for being empty first, as last() must not be called on an empty list.
        const bool warned = !CurrentLogMessage::log.isEmpty()
            && CurrentLogMessage::log.last().message
                == "Multiple FE configurations for organization 11001; selecting lowest ID."
            && CurrentLogMessage::log.last().level == "WARNING" && CurrentLogMessage::log.last().tag == "FE";
        QCOMPARE(warned, warns);
    }

    void providerValues()
    {
        scenario.feConfigs = {config(3, 0, 8)};
        // A blank name and an unreadable date are left unset, but the configuration as a whole
        // still counts as found.
        scenario.feProvider["FE_LegalName"] = "   ";
        scenario.feProvider["FE_ResolutionDate"] = "mañana";
        async::waitFor(loadFESession());
        QVERIFY(hasFEConfig);
        QCOMPARE(*feOrgID, 0);
        QVERIFY(!feLegalName);
        QVERIFY(!feResolutionDate);

        // Provider read fails: a warning, and nothing applies.
        server.route("GET", "/api/v1/models/FE_PAC",
                     [](const FakeRequest &) { return FakeResponse::error(502, "Bad Gateway"); });
        // The first load left a valid configuration behind. It must not survive a failed provider
        // read, so the flag has to go back to false.
        async::waitFor(loadFESession());
        QVERIFY(!hasFEConfig);
        QCOMPARE(CurrentLogMessage::log.last().message, QStringLiteral("FE PAC HTTP 502"));
        QCOMPARE(CurrentLogMessage::log.last().level, QStringLiteral("WARNING"));
    }

    void lateResultIsNotApplied()
    {
        // The answer takes 300 ms and the invalidation comes after 50 ms, so the load is still
        // waiting when its generation is overtaken.
        server.route("GET", "/api/v1/models/FE_PAC", [this](const FakeRequest &) {
            return FakeResponse::json(page({scenario.feProvider})).after(300);
        });
        const qint64 before = feSessionGeneration;
        QTimer::singleShot(50, [] { invalidateFESession(); });
        async::waitFor(loadFESession());
        // The load and the invalidation together move the generation on by two. The provider
        // request did go out once, so what is dropped is its answer.
        QCOMPARE(feSessionGeneration, before + 2);
        QCOMPARE(server.countTo("GET", "/api/v1/models/FE_PAC"), 1);
        QVERIFY(!hasFEConfig);
        QVERIFY(!fePACConfigID);
        QVERIFY(!feLegalName);
    }

    void timeLimit()
    {
        Clock::setTimeScale(0.001); // 15 s becomes 15 ms
        server.route("GET", "/api/v1/models/FE_PAC_Config",
                     [this](const FakeRequest &) { return FakeResponse::json(page(scenario.feConfigs)).after(400); });
        // The limit of 15 ms passes long before the answer at 400 ms. The load returns normally
        // with a single warning and does not throw.
        async::waitFor(loadFESession());
        QVERIFY(!hasFEConfig);
        QCOMPARE(CurrentLogMessage::log.size(), 1);
        QCOMPARE(CurrentLogMessage::log.last().level, QStringLiteral("WARNING"));
        QCOMPARE(CurrentLogMessage::log.last().tag, QStringLiteral("FE"));
        QVERIFY(CurrentLogMessage::log.last().message.startsWith("Tiempo de espera agotado"));
        QTest::qWait(500); // the late answer arrives and changes nothing
        QVERIFY(!hasFEConfig);
        Clock::reset();
    }

    void nothingWithoutSession()
    {
        Token::authorization.reset();
        // A value left from earlier is cleared even though the load stops before sending any
        // request.
        fePACID = 3;
        async::waitFor(loadFESession());
        QVERIFY(!fePACID);
        QVERIFY(server.requests().isEmpty());
    }
};

QUENFOLD_TEST_MAIN(TestFESession)
#include "tst_fe_session.moc"
