// Sign-in in two steps, token reuse, the sign-in reads, the session end after
// a connection failure, and that no secret leaves memory.
#include "support/idempiere_shapes.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "API/authorized_request.h"
#include "API/base.h"
#include "API/end_points.h"
#include "API/fe_session.h"
#include "API/pos.h"
#include "API/server_read.h"
#include "API/session_state.h"
#include "API/token.h"
#include "API/user_data.h"
#include "API/write_session.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "shared/current_log_message.h"
#include "API/login_credentials.h"
#include "views/Auth/sign_in.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryFile>
#include <unistd.h>

namespace {
// Shared by the tests as the login name; fullSignInBodyAndOrder pads it with blanks and still
// expects this exact text in the request body.
const QString userName = QStringLiteral("maria");
// A distinctive text, so that cleanupTestCase can search the captured console, the preferences
// file and the log for it without meeting it by chance.
const QString password = QStringLiteral("PASSWORD-5e5e-secret");

// Needs message, tag and level to match in full. The level defaults to ERROR, so an entry with the
// right text but another level counts as not logged.
bool logged(const QString &message, const QString &tag, const QString &level = QStringLiteral("ERROR"))
{
    for (const LogEntry &e : CurrentLogMessage::log)
        if (e.message == message && e.tag == tag && e.level == level)
            return true;
    return false;
}

// For messages that start with a fixed text and go on with an answer's body or an exception's own
// words. Unlike logged(), it ignores the level.
bool loggedPrefix(const QString &prefix, const QString &tag)
{
    for (const LogEntry &e : CurrentLogMessage::log)
        if (e.message.startsWith(prefix) && e.tag == tag)
            return true;
    return false;
}

// Gives the requests in the order the server holds them, as "GET /api/v1/models/C_POS". The query
// is not part of the text, so fullSignInBodyAndOrder can look up a step by its bare path.
QStringList paths(const FakeServer &server)
{
    QStringList out;
    for (const FakeRequest &r : server.requests())
        out << QString::fromLatin1(r.method) + ' ' + r.path;
    return out;
}
} // namespace

// Runs the real sign-in code against one fake server. Token, UserData, POS and the like are
// process-wide values, so the tests depend on init() putting them back before each one.
// initTestCase() sends the console to a file and cleanupTestCase() reads that file at the end, so
// what the tests in between print is searched for secrets too.
class TestSignIn : public QObject
{
    Q_OBJECT

    FakeServer server;
    // The routes answer from this object as it is when a request comes in. That is why a test can
    // change a field after init() has installed the routes and still see the change in the next
    // sign-in.
    SessionScenario scenario;
    QTemporaryFile console;
    // Copies of the original stdout and stderr descriptors. Without them cleanupTestCase() could
    // not put the real console back once dup2 has replaced it.
    int savedOut = -1;
    int savedErr = -1;
    // The milliseconds are not zero on purpose of the check in tokenReuse, which expects the
    // stored stamp to keep them: 14:05:09.123.
    QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9, 123));

    // Blocks until usuarioAuth has finished and returns its result. With force false a token that
    // is still young enough is kept and nothing is sent; tokenReuse pins down the age limit.
    bool signIn(bool force = true) { return async::waitFor(usuarioAuth(nullptr, force)); }

private slots:
    void initTestCase()
    {
        // Everything this process prints is captured, so the last step can
        // search it for secrets.
        QVERIFY(console.open());
        // Text still buffered from before must reach the real console first; after dup2 a later
        // flush would write it into the file.
        fflush(stdout);
        fflush(stderr);
        savedOut = dup(1);
        savedErr = dup(2);
        // Both descriptors end up on the same open file and share one write position, so stdout
        // and stderr append after each other and do not overwrite one another.
        dup2(console.handle(), 1);
        dup2(console.handle(), 2);

        QVERIFY(server.start());
        // The client has to accept the certificate of the fake server, which comes from the test's
        // own authority; otherwise the TLS handshake would fail before any request arrives.
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
    }

    // Qt Test calls this before each test function and again before each data row, so a row never
    // starts from the session, clock or routes that the row before it left.
    void init()
    {
        resetSessionState();
        // The stamp lives in the preferences, not in the session variables. One left by an earlier
        // test would affect whether signIn(false) reuses a token.
        Preferences::instance().remove(session::lastTokenGeneratedAtKey);
        scenario = SessionScenario::shop();
        // Installing the routes anew also replaces the error answers that a previous test put on
        // the same paths with server.route.
        installSessionRoutes(server, scenario);
        server.clearRequests();
        EndPoints::baseURL = server.baseUrl();
        POS::cPosID = scenario.terminalId;
        LoginCredentials::usuarioController = userName;
        LoginCredentials::claveController = password;
        // The choice the user would make between the two steps. A full sign-in sends these three
        // in "parameters", as fullSignInBodyAndOrder checks.
        Token::clientId = 11;
        Token::roleId = 102;
        Token::organizationId = 11001;
        // Token age is measured against this fixed clock, so tests move time by setting it and do
        // not wait.
        Clock::setNow(start);
    }

    // Walks the first step in its real order: preAuth stores the preliminary token, then getRoles
    // and getOrganizations send it. No test step sets the token by hand, so the list reads succeed
    // only if preAuth kept it.
    void preAuthAndLists()
    {
        // An empty user name is turned down before anything goes out, which is why the request
        // count stays at zero.
        QVERIFY(!async::waitFor(preAuth(QString(), password)));
        QCOMPARE(server.requests().size(), 0);

        const auto answer = async::waitFor(preAuth(userName, password));
        QVERIFY(answer);
        QCOMPARE(answer->at("clients").size(), 1u);
        QCOMPARE(*Token::preAuthorization, "Bearer " + scenario.preToken);
        const Json sent = server.lastRequest().json();
        QCOMPARE(sent.dump(), Json({{"userName", "maria"}, {"password", password.toStdString()}}).dump());

        const auto roles = async::waitFor(getRoles(11, nullptr));
        QVERIFY(roles);
        QCOMPARE(roles->size(), 2);
        // The name has letters outside ASCII, so a wrong text decoding anywhere between body and
        // JSON would show here.
        QCOMPARE(QString::fromStdString(roles->at(0).at("name").get<std::string>()), QStringLiteral("Cajero Ñandú"));
        QCOMPARE(server.lastRequest().query("client"), QStringLiteral("11"));
        QCOMPARE(server.lastRequest().header("authorization"), ("Bearer " + scenario.preToken).toUtf8());
        // The two list reads send different content types: this one names a charset, the
        // organizations read below does not. Each is compared exactly, so making them uniform
        // breaks the test.
        QCOMPARE(server.lastRequest().header("content-type"), QByteArray("application/json; charset=UTF-8"));

        const auto orgs = async::waitFor(getOrganizations(11, 102, nullptr));
        QVERIFY(orgs);
        QCOMPARE(orgs->at(0).at("id").get<qint64>(), 11001);
        // Compares the raw query, which fixes the order of the parameters as well as their values.
        QCOMPARE(server.lastRequest().rawQuery, QStringLiteral("client=11&role=102"));
        QCOMPARE(server.lastRequest().header("content-type"), QByteArray("application/json"));

        // Takes the place of the good token route for the rest of this test. A refused sign-in
        // must log the status followed by the start of the JSON body.
        server.route("POST", "/api/v1/auth/tokens", [](const FakeRequest &) {
            return FakeResponse::error(401, "Unauthorized", "Invalid user name or password");
        });
        QVERIFY(!async::waitFor(preAuth(userName, QStringLiteral("wrong"))));
        QVERIFY(loggedPrefix(QStringLiteral("preAuth Error: 401, {"), QStringLiteral("preAuth")));
    }

    // "fault" picks how the request is made to fail and "cause" is a piece of text the log entry
    // has to contain, so a generic message without the reason does not pass.
    void failedPreAuthLogsItsCause_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("cause");
        QTest::newRow("html page") << "html"
                                   << "parse";
        QTest::newRow("no server there") << "closed"
                                         << "/api/v1/auth/tokens";
        QTest::newRow("plain http") << "http"
                                    << "https";
    }
    void failedPreAuthLogsItsCause()
    {
        QFETCH(QString, fault);
        QFETCH(QString, cause);
        if (fault == "html") {
            server.route("POST", "/api/v1/auth/tokens", [](const FakeRequest &) {
                return FakeResponse::raw(200, "<html><body>Portal</body></html>", "text/html");
            });
        } else if (fault == "closed") {
            // Port 0 lets the system pick a free port. The probe closes when this block ends,
            // before preAuth runs, so the URL points at a port that was just shown to be free and
            // now has no listener.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            EndPoints::baseURL = QStringLiteral("https://127.0.0.1:%1").arg(probe.serverPort());
        } else {
            // The name is under the reserved .invalid domain and does not resolve, but the row
            // expects "https" in the message: the scheme has to be the stated cause, not a failed
            // name lookup.
            EndPoints::baseURL = QStringLiteral("http://erp.example.invalid");
        }
        QVERIFY(!async::waitFor(preAuth(userName, password)));
        const LogEntry &entry = CurrentLogMessage::log.last();
        QCOMPARE(entry.tag, QStringLiteral("preAuth"));
        QVERIFY2(entry.message.startsWith(QStringLiteral("preAuth Excepción: ")), qPrintable(entry.message));
        QVERIFY2(entry.message.contains(cause), qPrintable(entry.message));
        QVERIFY(!entry.message.contains(password));
    }

    // Sets two kinds of failure apart. An error the server itself answers is logged and leaves the
    // session alone, while a server that cannot be reached ends the session: login screen, toast
    // and cleared values.
    void getRolesFailures()
    {
        auto &ui = installFakeSessionUi();
        // preAuth is not run here, so the token that the list reads send is set by hand.
        Token::preAuthorization = "Bearer " + scenario.preToken;
        server.route("GET", "/api/v1/auth/roles",
                     [](const FakeRequest &) { return FakeResponse::error(500, "Internal Server Error", "boom"); });
        QVERIFY(!async::waitFor(getRoles(11, nullptr)));
        QCOMPARE(CurrentLogMessage::log.last().message,
                 QStringLiteral(
                     "getRoles Error: 500, {\"title\":\"Internal Server Error\",\"status\":500,\"detail\":\"boom\"}"));
        QCOMPARE(ui.loginRequests, 0);
        QVERIFY(ui.toasts.isEmpty());

        // A signed-in session, then the server goes out of reach.
        QVERIFY(signIn());
        QVERIFY(hasFEConfig);
        // Kept to show that ending the session raises the counter. The later check asks only for a
        // higher value, not for a step of exactly one.
        const qint64 generation = feSessionGeneration;
        QVERIFY(Preferences::instance().containsKey(session::lastTokenGeneratedAtKey));
        UserData::rolName = QStringLiteral("Cajero");
        // Nothing is expected to listen on port 1, so the connection is refused at once and no
        // HTTP status comes back.
        EndPoints::baseURL = QStringLiteral("https://127.0.0.1:1");
        QVERIFY(!async::waitFor(getRoles(11, nullptr)));

        QCOMPARE(ui.loginRequests, 1);
        QCOMPARE(ui.toasts, QList<QString>{QStringLiteral("Por su seguridad la sesión a expirado")});
        QVERIFY(!Token::authorization);
        QVERIFY(!POS::orgInfoUid);
        QVERIFY(!POS::bankAccountID);
        QVERIFY(!UserData::rolName);
        QVERIFY(!hasFEConfig);
        QVERIFY(feSessionGeneration > generation);
        QVERIFY(!feLegalName);
        QVERIFY(!Preferences::instance().containsKey(session::lastTokenGeneratedAtKey));
        QCOMPARE(LoginCredentials::claveController, QString());
        // What the session end does not name stays.
        QCOMPARE(LoginCredentials::usuarioController, userName);
        QVERIFY(Token::preAuthorization);
        QCOMPARE(*Token::clientId, 11);
        QCOMPARE(*Token::warehouseId, 50000);
        QVERIFY(UserData::id);
        QVERIFY(POS::printerName);

        // getOrganizations behaves the same way.
        LoginCredentials::claveController = password;
        // The base URL still points at the closed port and the preliminary token survived the
        // first session end, so this read gets as far as the connection and fails there. The login
        // screen is then asked for a second time.
        QVERIFY(!async::waitFor(getOrganizations(11, 102, nullptr)));
        QCOMPARE(ui.loginRequests, 2);
        // Takes the fake screen out again so that later tests do not report to it.
        SessionUi::setCurrent(nullptr);
    }

    // The limit is 40 minutes and belongs to the expired side: 39 min 59 s is 2,399,000 ms and
    // keeps the token, 2,400,000 ms signs in again. A stamp five minutes ahead gives an age of
    // -300,000 ms, which is below the limit and keeps the token.
    void tokenReuse_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<bool>("signsInAgain");
        QTest::newRow("39 min 59 s") << qint64(39 * 60000 + 59000) << false;
        QTest::newRow("40 min") << qint64(40 * 60000) << true;
        QTest::newRow("stamp in the future") << qint64(-5 * 60000) << false;
        QTest::newRow("a day") << qint64(24 * 3600000) << true;
    }

    void tokenReuse()
    {
        QFETCH(qint64, ageMs);
        QFETCH(bool, signsInAgain);
        QVERIFY(signIn());
        // The stored form has milliseconds and no time zone. Changing the format would also change
        // what is read back to work out the age.
        QCOMPARE(*Preferences::instance().getString(session::lastTokenGeneratedAtKey),
                 QStringLiteral("2026-03-01T14:05:09.123"));
        Clock::setNow(start.addMSecs(ageMs));
        // Drops the requests of the first sign-in, so the counts below belong to the second call
        // alone.
        server.clearRequests();
        QVERIFY(signIn(false));
        QCOMPARE(server.countTo("POST", "/api/v1/auth/tokens"), signsInAgain ? 1 : 0);
        // Reuse means complete silence: not just no token request, but none of the reads that
        // follow a sign-in either.
        QCOMPARE(server.requests().isEmpty(), !signsInAgain);
    }

    // When a due renewal is refused, the old token stays in memory but its time stamp is removed
    // from the preferences.
    void failedFullSignInKeepsOldToken()
    {
        QVERIFY(signIn());
        const auto token = Token::authorization;
        server.route("POST", "/api/v1/auth/tokens",
                     [](const FakeRequest &) { return FakeResponse::error(401, "Unauthorized", "token expired"); });
        // 41 minutes is past the 40-minute limit, so signIn(false) really goes to the server and
        // meets the 401.
        Clock::setNow(start.addSecs(41 * 60));
        QVERIFY(!signIn(false));
        QCOMPARE(Token::authorization, token);
        QVERIFY(!Preferences::instance().containsKey(session::lastTokenGeneratedAtKey));
        QVERIFY(loggedPrefix(QStringLiteral("usuarioAuth Error: 401, {\"title\""), QStringLiteral("usuarioAuth")));

        // Empty password: nothing is sent at all.
        server.clearRequests();
        LoginCredentials::claveController.clear();
        QVERIFY(!signIn());
        QVERIFY(server.requests().isEmpty());
    }

    // Follows one complete sign-in from request body to stored values. The warehouse list is empty
    // on purpose, which shows that a missing warehouse is logged but does not stop the sign-in.
    void fullSignInBodyAndOrder()
    {
        scenario.warehouses = Json::array();
        Token::preAuthorization = "Bearer " + scenario.preToken;
        LoginCredentials::usuarioController = QStringLiteral("  maria ");
        QVERIFY(signIn());
        QVERIFY(!Token::warehouseId);
        QVERIFY(loggedPrefix(QStringLiteral("Excepción en getWarehouse: "), QStringLiteral("getWarehouse")));

        const auto tokens = server.requestsTo("POST", "/api/v1/auth/tokens");
        QCOMPARE(tokens.size(), 1);
        QCOMPARE(tokens[0].header("content-type"), QByteArray("application/json"));
        // Compared as raw text with the body, so value types count as well: the ids are numbers,
        // the blanks around the user name are gone, and the warehouse that was not found is sent
        // as 0.
        const Json expected{{"userName", "maria"},
                            {"password", password.toStdString()},
                            {"parameters",
                             {{"clientId", 11},
                              {"roleId", 102},
                              {"organizationId", 11001},
                              {"warehouseId", 0},
                              {"language", "en_US"}}}};
        QCOMPARE(QString::fromUtf8(tokens[0].body), QString::fromStdString(expected.dump()));

        QCOMPARE(*Token::authorization, "Bearer " + scenario.accessToken);
        QCOMPARE(*UserData::id, scenario.userId);
        const QStringList sent = paths(server);
        // The warehouse read has to come before the token request because its result goes into
        // that request's "warehouseId". The reads from AD_User on come after it, when there is an
        // access token to send.
        const QStringList order{"GET /api/v1/auth/warehouses", "POST /api/v1/auth/tokens",
                                "GET /api/v1/models/AD_User",  "GET /api/v1/models/FE_PAC_Config",
                                "GET /api/v1/models/C_POS",    "GET /api/v1/models/AD_OrgInfo",
                                "GET /api/v1/models/AD_Chart", "GET /api/v1/models/C_POSTenderType"};
        // indexOf gives -1 for a step that was not sent. As "last" also starts at -1 and each
        // position must be greater, a missing step fails just like one out of order.
        qsizetype last = -1;
        for (const QString &step : order) {
            const qsizetype at = sent.indexOf(step);
            QVERIFY2(at > last, qPrintable(step + " out of order: " + sent.join(" | ")));
            last = at;
        }
        QCOMPARE(sent.last(), QStringLiteral("GET /api/v1/models/C_POSTenderType"));
        // The loads left their values.
        QCOMPARE(*UserData::name, QStringLiteral("María Pérez"));
        QVERIFY(hasFEConfig);
        QVERIFY(POS::isPOSMode);
        QCOMPARE(*POS::printerName, QStringLiteral("Tienda Demo"));
        QCOMPARE(*POS::printerAddress, QStringLiteral("Calle 50, Piso 2"));
        QCOMPARE(*POS::printerPhone, QStringLiteral("555-0100"));
        QVERIFY(!POS::printerLogoIsCustom);
        // A PNG file begins with these bytes. The flag above is false, so this is an image that
        // did not come from the organization's own data.
        QVERIFY(POS::printerLogo && POS::printerLogo->startsWith("\x89PNG"));
        QCOMPARE(*Charts::salesYTDBySalesRepID, 50001);
        QCOMPARE(*Charts::salesPerDayByProductCategory(), server.baseUrl() + "/api/v1/charts/50002/data");
        QVERIFY(POS::multiplePayments);
        QCOMPARE(*Base::appVersion, QStringLiteral(QUENFOLD_VERSION "+" QUENFOLD_BUILD_NUMBER));
        QCOMPARE(*Preferences::instance().getInt("UserData_id"), scenario.userId);
        QCOMPARE(*Preferences::instance().getString("UserData_email"), QStringLiteral("maria@example.com"));
        // The last request must carry the access token; the preliminary one set at the top of the
        // test would mean the switch between them did not happen.
        QVERIFY(server.lastRequest().header("authorization") == ("Bearer " + scenario.accessToken).toUtf8());
    }

    // A failed user record makes the whole call return false although the token and its stamp are
    // already set. Callers therefore cannot take a stored token as proof of a successful sign-in.
    void userRecordFailure()
    {
        server.route("GET", "/api/v1/models/AD_User",
                     [](const FakeRequest &) { return FakeResponse::error(500, "Internal Server Error", "db down"); });
        QVERIFY(!signIn());
        QVERIFY(Token::authorization);
        QVERIFY(Preferences::instance().containsKey(session::lastTokenGeneratedAtKey));
        QVERIFY(logged(QStringLiteral("Error al cargar loadUserData, codigo: 500, detalle: "
                                      "{\"title\":\"Internal Server Error\",\"status\":500,\"detail\":\"db down\"}"),
                       QStringLiteral("_loadUserData")));
        QVERIFY(!Preferences::instance().containsKey("UserData_id"));
        // The other loads still ran.
        QCOMPARE(server.countTo("GET", "/api/v1/models/C_POSTenderType"), 1);
    }

    void otherSignInReads()
    {
        // Ticket data with its own logo and only the first and third address lines; no chart of one name; no tender
        // types.
        scenario.orgInfo["Logo_ID"] = Json{{"propertyLabel", "Logo"}, {"id", 5}, {"data", "aGVsbG8="}};
        scenario.orgInfo["Phone2"] = "555-0200";
        // Without a location the address is present but empty, not unset; the check below
        // dereferences it.
        scenario.orgInfo.erase("C_Location_ID");
        // Removes the chart named 'Sales YTD By SalesRep'. Its id stays unset, and the function
        // that builds its URL then gives no value either.
        scenario.charts.removeFirst();
        scenario.tenderTypeCount = 0;
        // Set to true beforehand so that the false found after the sign-in can only come from the
        // empty tender type read.
        POS::multiplePayments = true;
        QVERIFY(signIn());
        QCOMPARE(*POS::printerLogo, QByteArray("hello"));
        QVERIFY(POS::printerLogoIsCustom);
        QCOMPARE(*POS::printerAddress, QString());
        QCOMPARE(*POS::printerPhone, QStringLiteral("555-0200"));
        QVERIFY(!Charts::salesYTDBySalesRepID);
        QVERIFY(!Charts::salesYTDBySalesRep());
        QVERIFY(!POS::multiplePayments);
        const FakeRequest chart = server.requestsTo("GET", "/api/v1/models/AD_Chart").first();
        QCOMPARE(chart.query("$filter"), QStringLiteral("Name eq 'Sales YTD By SalesRep'"));
        QCOMPARE(server.requestsTo("GET", "/api/v1/models/AD_OrgInfo").first().query("$expand"),
                 QStringLiteral("C_Location_ID"));
    }

    // All answers have status 200 and an unusable body. "signedIn" records which reads the sign-in
    // depends on: a bad token, user record or tender type count makes it fail, while bad printer
    // data, charts or terminal data are logged and the sign-in still succeeds.
    void badAnswers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("logPrefix");
        QTest::addColumn<QString>("tag");
        QTest::newRow("user not JSON") << "/api/v1/models/AD_User" << QByteArray("<html>oops</html>") << false
                                       << "Excepción en _loadUserData: "
                                       << "_loadUserData";
        QTest::newRow("user without records")
            << "/api/v1/models/AD_User" << QByteArray("{\"row-count\":0}") << false << "Excepción en _loadUserData: "
            << "_loadUserData";
        QTest::newRow("token of wrong type") << "/api/v1/auth/tokens" << QByteArray("{\"token\":5,\"userId\":100}")
                                             << false << "Excepción en usuarioAuth: "
                                             << "usuarioAuth";
        QTest::newRow("tender count of wrong type")
            << "/api/v1/models/C_POSTenderType" << QByteArray("{\"row-count\":\"x\"}") << false
            << "Excepción en usuarioAuth: "
            << "usuarioAuth";
        QTest::newRow("org info records not a list") << "/api/v1/models/AD_OrgInfo" << QByteArray("{\"records\":{}}")
                                                     << true << "Excepción en _loadPOSPrinterData: "
                                                     << "_loadPOSPrinterData";
        QTest::newRow("chart id of wrong type")
            << "/api/v1/models/AD_Chart" << QByteArray("{\"records\":[{\"id\":[1]}]}") << true
            << "Error en _getChartIDByName para Sales YTD By SalesRep: "
            << "_getChartIDByName";
        QTest::newRow("terminal not an object")
            << "/api/v1/models/C_POS" << QByteArray("[1,2]") << true << "Excepción en loadPOSData: "
            << "_loadPOSData";
    }

    void badAnswers()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, signedIn);
        QFETCH(QString, logPrefix);
        QFETCH(QString, tag);
        // The token request is the one path in the table with "auth" in it and the one sent as
        // POST; the others are reads.
        server.route(path.contains("auth") ? "POST" : "GET", path,
                     [body](const FakeRequest &) { return FakeResponse::raw(200, body); });
        QCOMPARE(signIn(), signedIn);
        QVERIFY2(loggedPrefix(logPrefix, tag),
                 qPrintable(CurrentLogMessage::log.isEmpty() ? QString() : CurrentLogMessage::log.last().message));
    }

    // The same idea for the first step: a role id of the wrong type, text that is not JSON, and a
    // token answer without a token. Each must give an empty result, with no exception reaching the
    // caller.
    void badListAnswers()
    {
        Token::preAuthorization = "Bearer " + scenario.preToken;
        server.route("GET", "/api/v1/auth/roles",
                     [](const FakeRequest &) { return FakeResponse::raw(200, "{\"roles\":[{\"id\":\"x\"}]}"); });
        QVERIFY(!async::waitFor(getRoles(11, nullptr)));
        server.route("GET", "/api/v1/auth/organizations",
                     [](const FakeRequest &) { return FakeResponse::raw(200, "not json"); });
        QVERIFY(!async::waitFor(getOrganizations(11, 102, nullptr)));
        server.route("POST", "/api/v1/auth/tokens",
                     [](const FakeRequest &) { return FakeResponse::raw(200, "{\"clients\":[]}"); });
        QVERIFY(!async::waitFor(preAuth(userName, password)));
        Token::preAuthorization.reset();
        QVERIFY(!async::waitFor(getRoles(11, nullptr)));
    }

    // A sign-in's answer, or a read after it, that arrives after its session
    // ended sets nothing of the ended user (token, user, mode, the stored
    // user record), over the login screen or under the next user, whose
    // writes go out with the next user's own token.
    void anEndedSignInsAnswerSetsNothing_data()
    {
        QTest::addColumn<QString>("again"); // what signs the first user in again
        QTest::addColumn<bool>("userRecordHeld"); // else its token answer is held
        QTest::addColumn<bool>("nextUserFirst"); // the next user signed in before the answer
        QTest::newRow("a renewal after a 401, its token answered over the login screen") << "renewal" << false << false;
        QTest::newRow("a renewal after a 401, its token answered after the next user's sign-in")
            << "renewal" << false << true;
        QTest::newRow("the 40-minute sign-in, its token answered after the next user's sign-in")
            << "40 minutes" << false << true;
        QTest::newRow("the choice's sign-in, its user record answered over the login screen")
            << "choice" << true << false;
        QTest::newRow("the choice's sign-in, its user record answered after the next user's sign-in")
            << "choice" << true << true;
    }
    // Holds back one answer of a running sign-in, logs out, optionally signs in the next user, and
    // only then lets the answer through. Whatever it would have set must be missing afterwards.
    void anEndedSignInsAnswerSetsNothing()
    {
        QFETCH(QString, again);
        QFETCH(bool, userRecordHeld);
        QFETCH(bool, nextUserFirst);
        const QString product = QStringLiteral("/api/v1/models/M_Product");
        // The product read is answered with 401 each time, which is what makes authorizedGet start
        // a renewal. The PUT on product 900 works and serves the final check.
        server.route("GET", product, [](const FakeRequest &) { return FakeResponse::unauthorized(); });
        server.route("PUT", product + "/900", [](const FakeRequest &) { return FakeResponse::json(Json::object()); });
        // A renewal and the 40-minute sign-in need an existing session. The choice row starts
        // without one, since its sign-in is the first.
        if (again != QLatin1String("choice"))
            QVERIFY(signIn());
        // The hold begins after the sign-in above, which would otherwise be stuck on it. It
        // catches the token answer or, once the token has been accepted, the user record.
        if (userRecordHeld)
            server.holdAnswers("GET", QStringLiteral("/api/v1/models/AD_User"));
        else
            server.holdAnswers("POST", QStringLiteral("/api/v1/auth/tokens"));

        // The tasks start running when they are created. They are kept here unfinished, so that
        // the session can end while they wait, and are awaited after the release.
        std::optional<QCoro::Task<HttpResponse>> reading;
        std::optional<QCoro::Task<bool>> signing;
        if (again == QLatin1String("renewal")) {
            reading = api::authorizedGet(QUrl(EndPoints::mProduct()), serverread::contentTypeJson);
        } else if (again == QLatin1String("40 minutes")) {
            Clock::setNow(start.addSecs(41 * 60));
            signing = usuarioAuth(nullptr, false);
        } else {
            SessionState::continueChoice(11, 102, 11001);
            signing = usuarioAuth(nullptr, true);
        }
        // Runs the event loop until the request has reached the server and its answer is held;
        // logging out earlier would not test a late answer.
        QTRY_COMPARE(server.heldAnswerCount(), 1);
        // Ends the holding for new requests while the held answer stays back. Without this the
        // next user's sign-in would wait for its own answer.
        server.holdNothing();
        SessionState::logOut();

        // The next user: the back office, on a terminal the server does not list.
        const QString nextToken = QStringLiteral("ACCESSTOKEN-JOSE-2c2c-secret");
        // Changes the scenario the routes answer from, so the same paths now describe another
        // user. Terminal 999 is not in the server's list, hence POS mode must stay off; finding it
        // on would point to the first user's data.
        const auto signInNextUser = [&] {
            scenario.accessToken = nextToken;
            scenario.userId = 200;
            scenario.user["id"] = 200;
            scenario.user["uid"] = "uid-jose";
            scenario.user["Name"] = "José Ríos";
            scenario.user["EMail"] = "jose@example.com";
            scenario.terminalId = 999;
            LoginCredentials::usuarioController = QStringLiteral("jose");
            LoginCredentials::claveController = password;
            Token::preAuthorization = "Bearer " + scenario.preToken;
            SessionState::continueChoice(11, 102, 11001);
            QVERIFY(signIn());
        };
        if (nextUserFirst)
            signInNextUser();
        QVERIFY(server.releaseOldestAnswer());
        // The renewal came to nothing, so the reader gets the original 401 back. A direct sign-in
        // reports false even though the server's answer was good.
        if (reading)
            QCOMPARE(async::waitFor(std::move(*reading)).status, 401);
        else
            QVERIFY(!async::waitFor(std::move(*signing)));

        // Under the next user each value must still be that user's own. Over the login screen they
        // must be unset, and no stored key may begin with "UserData_".
        if (nextUserFirst) {
            QCOMPARE(Token::authorization, std::optional<QString>("Bearer " + nextToken));
            QCOMPARE(UserData::id, std::optional<qint64>(200));
            QCOMPARE(UserData::name, std::optional<QString>(QStringLiteral("José Ríos")));
            QVERIFY(!POS::isPOSMode);
            QCOMPARE(Preferences::instance().getInt("UserData_id"), std::optional<qint64>(200));
            QCOMPARE(Preferences::instance().getString("UserData_name"),
                     std::optional<QString>(QStringLiteral("José Ríos")));
        } else {
            QVERIFY(!Token::authorization);
            QVERIFY(!UserData::id);
            QVERIFY(!UserData::name);
            QVERIFY(!POS::isPOSMode);
            for (const QString &key : Preferences::instance().keys())
                QVERIFY2(!key.startsWith(QLatin1String("UserData_")), qPrintable(key));
            // Signs the next user in now, so that the edit below is checked in both orders.
            signInNextUser();
        }

        // The next user's edit goes out under the next user's token.
        const api::WriteSession edit = api::WriteSession::signedIn();
        const HttpResponse edited = async::waitFor(
            edit.putJson(QUrl(EndPoints::mProduct() + "/900"), serverread::contentTypeJson, Json{{"Name", "Té"}}));
        QCOMPARE(edited.status, 200);
        QCOMPARE(server.lastRequest().header("authorization"), ("Bearer " + nextToken).toUtf8());
    }

    // Runs once after the last test. Puts the console back, then searches what was printed, what
    // was stored and what was logged. The search for the warehouse message first proves that the
    // capture worked, as an empty file would pass every check for absence.
    void cleanupTestCase()
    {
        // Must come before dup2, or text still buffered would go to the real console and escape
        // the search.
        fflush(stdout);
        fflush(stderr);
        dup2(savedOut, 1);
        dup2(savedErr, 2);
        // Opened anew by name, which gives a read position at the start; the console's own handle
        // shares the position at the end of what was written.
        QFile captured(console.fileName());
        QVERIFY(captured.open(QIODevice::ReadOnly));
        const QByteArray output = captured.readAll();
        // Gives the captured text back to the real stdout; the test report was captured with it
        // and would otherwise be lost.
        fwrite(output.constData(), 1, size_t(output.size()), stdout);

        QFile prefs(Preferences::filePath());
        QVERIFY(prefs.open(QIODevice::ReadOnly));
        const QByteArray stored = prefs.readAll();
        QByteArray log;
        for (const LogEntry &e : CurrentLogMessage::log)
            log += e.message.toUtf8() + e.tag.toUtf8() + '\n';
        // The captured console holds every in-app note of the whole run.
        QVERIFY(output.contains("Excepción en getWarehouse: "));
        // The failure messages say where a secret was found but do not print it, so a failing run
        // does not put it into the report.
        for (const QString &secret :
             {password, scenario.preToken, scenario.accessToken, scenario.yappyApiKey, scenario.yappySecretKey}) {
            QVERIFY2(!output.contains(secret.toUtf8()), qPrintable("console holds a secret"));
            QVERIFY2(!stored.contains(secret.toUtf8()), qPrintable("preferences hold a secret"));
            QVERIFY2(!log.contains(secret.toUtf8()), qPrintable("in-app log holds a secret"));
        }
    }
};

QUENFOLD_TEST_MAIN(TestSignIn)
#include "tst_sign_in.moc"
