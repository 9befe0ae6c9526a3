// The choice of company, role and organisation: automatic choices, caches,
// the remembered choice, continue and the loading dialog.
#include "API/end_points.h"
#include "API/token.h"
#include "API/user_data.h"
#include "auth_test_helpers.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/preferences.h"
#include "shared/localization/localization.h"
#include "shared/session_change_hooks.h"
#include "support/fake_server.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"
#include "views/Auth/config_page.h"
#include "views/Auth/config_page_state.h"
#include "views/Auth/dynamic_loading_dialog.h"
#include "API/login_credentials.h"

#include "shared/widgets/button_primary.h"

#include <QtTest>

using namespace authtest;

namespace {

// Clients, roles and organisations share this id/name shape. The tests also build their expected
// lists with it, so a list the page took from the server can be compared as a whole, extra or
// missing fields included.
Json entry(qint64 id, const char *name) { return Json{{"id", id}, {"name", name}}; }

// Clients 11 (roles 21, 22) and 12 (role 23); organisations per role.
void installChoiceRoutes(FakeServer &server)
{
    // Any client other than 11 or 12 is answered with 401 rather than an empty list, so a step
    // that asks for the wrong id fails visibly.
    server.route("GET", "/api/v1/auth/roles", [](const FakeRequest &r) {
        const QString client = r.query("client");
        if (client == "11")
            return FakeResponse::json(Json{{"roles", Json::array({entry(21, "Cajero"), entry(22, "Gerente")})}});
        if (client == "12")
            return FakeResponse::json(Json{{"roles", Json::array({entry(23, "Solo")})}});
        return FakeResponse::error(401, "No access");
    });
    // Role 21 gets an entry with id 0 besides 31: the page has to drop it, which leaves one
    // organisation. Role 22 gets two real ones, so nothing can be chosen for the user, and role 23
    // gets one.
    server.route("GET", "/api/v1/auth/organizations", [](const FakeRequest &r) {
        const QString role = r.query("role");
        if (role == "21")
            return FakeResponse::json(Json{{"organizations", Json::array({entry(0, "*"), entry(31, "Tienda")})}});
        if (role == "22")
            return FakeResponse::json(Json{{"organizations", Json::array({entry(31, "Tienda"), entry(32, "Bodega")})}});
        if (role == "23")
            return FakeResponse::json(Json{{"organizations", Json::array({entry(33, "Única")})}});
        return FakeResponse::error(401, "No access");
    });
}

// With two clients the page has to wait for a choice; a list of one would start the chain of
// automatic choices at once.
QList<Json> twoClients() { return {entry(11, "Uno"), entry(12, "Dos")}; }

} // namespace

// The tests drive the page through its ConfigPageState or through _continue(), then look at three
// places: the state's own choice, the session statics (Token, UserData) and the preferences.
// Keeping these apart is the point of most checks, since a preselected choice must not reach the
// session before Continue. One server with fixed routes serves the whole class, while init() puts
// the statics back before each test.
class TestConfigPage : public QObject
{
    Q_OBJECT
private slots:
    // Runs once. The CA file is set before the server is used, and the choice routes stay
    // registered for all the tests.
    void initTestCase()
    {
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
        QVERIFY(m_server.start());
        installChoiceRoutes(m_server);
    }

    // Qt Test calls this before each test and before each data row. The session, the preferences,
    // the language and the time scale are process-wide, so whatever one row changed would
    // otherwise reach the next.
    void init()
    {
        resetSessionState();
        installFakeSessionUi();
        Preferences::instance().clear();
        Localization::instance().setLanguage("es");
        EndPoints::baseURL = m_server.baseUrl();
        Token::preAuthorization = "Bearer pre";
        // The blanks are deliberate: the remembered ids are stored under keys such as
        // "clientId_cajero", so they are found only if the user name is trimmed before the key is
        // built.
        LoginCredentials::usuarioController = " cajero ";
        // One second of program time lasts one millisecond. A test that has to read a toast
        // switches back to real time with RealTime.
        Clock::setTimeScale(0.001);
        m_server.clearRequests();
    }

    // Client 12 has the single role 23, and role 23 the single organisation 33, so one client in
    // the constructor is enough to complete the choice without a tap.
    void singleEntriesAreChosenInTurn()
    {
        ConfigPage page(QList<Json>{entry(12, "Dos")});
        ConfigPageState *s = page.state();
        // Waiting for the last link of the chain is enough: once organisation 33 is chosen, client
        // 12 and role 23 were chosen before it and can be compared directly.
        QTRY_COMPARE(s->chosenOrganization(), std::optional<qint64>(33));
        QCOMPARE(s->chosenClient(), std::optional<qint64>(12));
        QCOMPARE(s->chosenRole(), std::optional<qint64>(23));
        QTRY_VERIFY(!s->busy());
        const std::optional<SessionChoice> choice = s->choice();
        QVERIFY(choice);
        QCOMPARE(choice->clientName, std::optional<QString>("Dos"));
        QCOMPARE(choice->roleName, std::optional<QString>("Solo"));
        QCOMPARE(choice->organizations, (QList<Json>{entry(33, "Única")}));
        QVERIFY(!s->remember());
    }

    // Visits client 11, then 12, then 11 again. Only the first visit may ask the server; the
    // second must be answered from the lists already loaded.
    void cachedListsSendNoRequestAndOrganisationZeroIsNeverOffered()
    {
        ConfigPage page(twoClients());
        ConfigPageState *s = page.state();
        QVERIFY(!s->chosenClient()); // two clients: nothing chosen
        async::waitFor(s->clientStep(11));
        QCOMPARE(s->roles().size(), 2);
        QVERIFY(!s->chosenRole());
        async::waitFor(s->roleStep(21));
        QCOMPARE(s->organizations(), (QList<Json>{entry(31, "Tienda")}));
        QCOMPARE(s->chosenOrganization(), std::optional<qint64>(31)); // the one left after dropping id 0

        // Moving to client 12 replaces the role and organisation of client 11 and chooses 23 and
        // 33 by itself, so the return to 11 cannot pass merely because the old selection was still
        // there.
        async::waitFor(s->clientStep(12));
        QTRY_COMPARE(s->chosenOrganization(), std::optional<qint64>(33));
        // Counted after client 12 has finished loading, so that its own requests are not mistaken
        // for ones caused by going back to client 11.
        const qsizetype before = m_server.requests().size();
        async::waitFor(s->clientStep(11));
        async::waitFor(s->roleStep(21));
        QCOMPARE(m_server.requests().size(), before);
        QCOMPARE(s->organizations().size(), 1);
        QVERIFY(!s->chosenOrganization()); // a single cached organisation is not chosen
        QVERIFY(!s->busy());
    }

    // The client id is stored in every row. The remembered choice counts only as a whole: without
    // the role or without the organisation, nothing is restored.
    void rememberedChoice_data()
    {
        QTest::addColumn<bool>("storeRole");
        QTest::addColumn<bool>("storeOrganization");
        QTest::addColumn<bool>("restored");
        QTest::newRow("all stored") << true << true << true;
        QTest::newRow("no organisation") << true << false << false;
        QTest::newRow("no role") << false << true << false;
    }

    // Restored or not, the remembered choice is only preselected: the
    // running session (another role's) keeps its ids, names and
    // organisations until Continue.
    void rememberedChoice()
    {
        QFETCH(bool, storeRole);
        QFETCH(bool, storeOrganization);
        QFETCH(bool, restored);
        // The session runs as role 21 "Cajero" while role 22 "Gerente" is remembered. As the two
        // differ, a preselection that leaked into Token or UserData would fail the checks at the
        // end.
        const QList<Json> sessionOrganizations{entry(31, "Tienda")};
        Token::clientId = 11;
        Token::roleId = 21;
        Token::organizationId = 31;
        UserData::rolName = "Cajero";
        UserData::clientName = "Uno";
        UserData::organizations = sessionOrganizations;
        Preferences &prefs = Preferences::instance();
        prefs.setInt("clientId_cajero", 11);
        if (storeRole)
            prefs.setInt("roleId_cajero", 22);
        if (storeOrganization)
            prefs.setInt("organizationId_cajero", 32);
        // Stored in every row, so the rows without a role or organisation id also show that a
        // remembered name alone restores nothing.
        prefs.setString("roleName_cajero", "Gerente");

        ConfigPage page(twoClients());
        ConfigPageState *s = page.state();
        // busy() may still be false before the restoration has begun. The short wait gives it time
        // to start, so that the poll after it sees its end.
        QTest::qWait(30);
        QTRY_VERIFY(!s->busy());
        QCOMPARE(s->remember(), restored);
        if (restored) {
            QCOMPARE(s->chosenClient(), std::optional<qint64>(11));
            QCOMPARE(s->chosenRole(), std::optional<qint64>(22));
            QCOMPARE(s->chosenOrganization(), std::optional<qint64>(32));
            QCOMPARE(s->choice()->roleName, std::optional<QString>("Gerente"));
            // The list holds both organisations of role 22, not only the remembered 32: restoring
            // loads the full lists and then selects from them.
            QCOMPARE(s->choice()->organizations, (QList<Json>{entry(31, "Tienda"), entry(32, "Bodega")}));
        } else {
            QVERIFY(!s->chosenClient());
            // An incomplete memory is given up before the server is asked, and with two clients no
            // automatic choice sends a request either.
            QVERIFY(m_server.requests().isEmpty());
        }
        QCOMPARE(Token::clientId, std::optional<qint64>(11));
        QCOMPARE(Token::roleId, std::optional<qint64>(21));
        QCOMPARE(Token::organizationId, std::optional<qint64>(31));
        QCOMPARE(UserData::rolName, std::optional<QString>("Cajero"));
        QCOMPARE(UserData::clientName, std::optional<QString>("Uno"));
        QCOMPARE(UserData::organizations, sessionOrganizations);
    }

    // All three ids are stored, but one of them is no longer offered. chosenRole tells how far the
    // restoration gets: a missing client or role leaves no role, while a missing organisation
    // keeps role 22.
    void staleRememberedIds_data()
    {
        QTest::addColumn<qint64>("client");
        QTest::addColumn<qint64>("role");
        QTest::addColumn<qint64>("organization");
        QTest::addColumn<std::optional<qint64>>("chosenRole");
        QTest::newRow("client gone") << qint64(99) << qint64(22) << qint64(32) << std::optional<qint64>();
        QTest::newRow("role gone") << qint64(11) << qint64(98) << qint64(32) << std::optional<qint64>();
        QTest::newRow("organisation gone") << qint64(11) << qint64(22) << qint64(97) << std::optional<qint64>(22);
    }

    void staleRememberedIds()
    {
        QFETCH(qint64, client);
        QFETCH(qint64, role);
        QFETCH(qint64, organization);
        QFETCH(std::optional<qint64>, chosenRole);
        Preferences &prefs = Preferences::instance();
        prefs.setInt("clientId_cajero", client);
        prefs.setInt("roleId_cajero", role);
        prefs.setInt("organizationId_cajero", organization);

        ConfigPage page(twoClients());
        ConfigPageState *s = page.state();
        QTest::qWait(30);
        QTRY_VERIFY(!s->busy());
        QCOMPARE(s->chosenRole(), chosenRole);
        // Holds in the last row too: role 22 offers 31 and 32, so the missing 97 is not replaced
        // by an automatic choice.
        QVERIFY(!s->choiceComplete());
        QVERIFY(page.continueButton()->isVisible() || !page.isVisible());
    }

    // Continue without a selection must stop before it changes anything: the user sees the
    // message, no session hook runs and Token stays empty.
    void continueNeedsTheWholeChoice()
    {
        // At the scale set in init() the toast would be gone before toastTexts() could read it.
        RealTime realTime;
        ConfigPage page(twoClients());
        page.show();
        int hookRuns = 0;
        // The hook writes to the local hookRuns by reference, so it must not stay registered
        // beyond this test.
        const int hook = SessionChangeHooks::add([&]() -> QCoro::Task<> {
            ++hookRuns;
            co_return;
        });
        async::waitFor(page._continue());
        QVERIFY(toastTexts(&page).contains("Seleccione una empresa, rol y organización"));
        QCOMPARE(hookRuns, 0);
        QVERIFY(!Token::clientId);
        SessionChangeHooks::remove(hook);
    }

    // Continue makes the choice the session's before the server answers. After the 401, Token and
    // UserData therefore hold the new choice, while the dialog is closed and the preferences hold
    // no remembered role.
    void failedSignInClosesTheDialogAndWritesNothing()
    {
        m_server.route("POST", "/api/v1/auth/tokens",
                       [](const FakeRequest &) { return FakeResponse::error(401, "No"); });
        // A client other than the 12 about to be chosen, so the later comparison proves that
        // Continue replaced it.
        Token::clientId = 1;
        ConfigPage page(QList<Json>{entry(12, "Dos")});
        page.show();
        QTRY_VERIFY(page.state()->choiceComplete());
        // With the switch on, a successful sign-in would have a choice to remember; only then does
        // the missing "roleId_cajero" below say something about the failure.
        page.state()->setRemember(true);
        int hookRuns = 0;
        const int hook = SessionChangeHooks::add([&]() -> QCoro::Task<> {
            ++hookRuns;
            co_return;
        });
        LoginCredentials::claveController = "secret";
        async::waitFor(page._continue());
        QCOMPARE(Token::clientId, std::optional<qint64>(12));
        QCOMPARE(Token::roleId, std::optional<qint64>(23));
        QCOMPARE(Token::organizationId, std::optional<qint64>(33));
        // Continue made the choice the session's, names and organisations too.
        QCOMPARE(UserData::clientName, std::optional<QString>("Dos"));
        QCOMPARE(UserData::rolName, std::optional<QString>("Solo"));
        QCOMPARE(UserData::organizations, (QList<Json>{entry(33, "Única")}));
        QCOMPARE(hookRuns, 1);
        QVERIFY(!page.state()->busy());
        QVERIFY(!DynamicLoadingDialog::openOn(ScreenContext(&page)));
        QVERIFY(!Preferences::instance().containsKey("roleId_cajero"));
        SessionChangeHooks::remove(hook);
    }

    // Five messages with indexes 0 to 4: the first shows at once and four steps of 20 ms lead to
    // the last, after which the timer stops.
    void loadingMessagesAdvanceEveryTwoSeconds()
    {
        Clock::setTimeScale(0.01); // 2 s -> 20 ms
        QWidget host;
        host.resize(800, 600);
        host.show();
        DynamicLoadingDialog *dialog = DynamicLoadingDialog::show(ScreenContext(&host));
        QVERIFY(dialog);
        QCOMPARE(dialog->shownText(), Localization::instance().text("loadingMsg1"));
        QTRY_COMPARE(dialog->index(), 4);
        QCOMPARE(dialog->shownText(), Localization::instance().text("loadingMsg5"));
        QVERIFY(!dialog->timerActive()); // the last one stays
        // Three more periods of 20 ms: an index that wrapped round or ran on would show by now.
        QTest::qWait(60);
        QCOMPARE(dialog->index(), 4);
        // focusWidget() is null when no widget of the program has the focus; the key then goes to
        // the host window.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &host, Qt::Key_Escape);
        QVERIFY(DynamicLoadingDialog::openOn(ScreenContext(&host))); // back does not close it
        DynamicLoadingDialog::hide(ScreenContext(&host));
        QVERIFY(!DynamicLoadingDialog::openOn(ScreenContext(&host)));
    }

    // Reads each table directly, because text() would answer for the current language only.
    void everyLoadingMessageExistsInBothLanguages()
    {
        for (const QString &key : DynamicLoadingDialog::messageKeys()) {
            QVERIFY(!Localization::table("es").value(key).isEmpty());
            QVERIFY(!Localization::table("en").value(key).isEmpty());
        }
    }

private:
    // Real time for one scope. The destructor also runs when a failed QVERIFY or QCOMPARE returns
    // early from the test, so the fast scale comes back either way.
    struct RealTime
    {
        RealTime() { Clock::setTimeScale(1.0); }
        ~RealTime() { Clock::setTimeScale(0.001); }
    };

    // Shared by all tests and started once; init() empties only its request log, which lets a test
    // count its own requests from zero.
    FakeServer m_server;
};

QUENFOLD_TEST_MAIN(TestConfigPage)
#include "tst_config_page.moc"
