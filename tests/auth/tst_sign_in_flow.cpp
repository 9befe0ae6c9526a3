// The whole way from the login screen to the work screen, driven through the
// real main application against the fake server.
#include "shared/app/app_wiring.h"
#include "API/end_points.h"
#include "API/pos.h"
#include "API/token.h"
#include "API/user_data.h"
#include "auth_test_helpers.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "shared/app/main_app.h"
#include "shared/app/navigator.h"
#include "shared/app/navigator_session_ui.h"
#include "shared/session_change_hooks.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/glass_switch.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/textfield_theme.h"
#include "support/demo_shop.h"
#include "support/fake_idempiere.h"
#include "support/sign_in_steps.h"
#include "support/test_environment.h"
#include "views/Auth/config_page.h"
#include "views/Auth/config_page_state.h"
#include "API/login_credentials.h"
#include "views/Auth/login_page.h"
#include "views/Auth/login_page_state.h"
#include "views/Home/dashboard/dashboard_page.h"
#include "views/Home/order/sale/order_new_page.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTcpServer>
#include <QtTest>

using namespace authtest;

namespace {
// Toasts live 8 s on the app's time scale: a test that reads one keeps real time.
struct RealTimeToasts
{
    // Tying the scale to an object's lifetime covers early exits: a failing QVERIFY returns from
    // the test function, and the destructor still puts 0.001 back for the tests that follow.
    RealTimeToasts() { Clock::setTimeScale(1.0); }
    ~RealTimeToasts() { Clock::setTimeScale(0.001); }
};
} // namespace

// One fake server and one set of process-wide registrations serve the whole run, while init()
// signs out before each test and clears the hook count. The tests that need the application build
// a MainApp on the stack, so its window, navigator and screens are gone before the next test
// starts.
class TestSignInFlow : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, ahead of the tests. The hook belongs here and not in init(): adding it per test
    // would pile up hooks, and a single sign-in would then raise m_hookRuns by more than one.
    void initTestCase()
    {
        // At this scale a thousand app seconds pass in one real second, so an 8 s toast is over in
        // 8 ms.
        Clock::setTimeScale(0.001);
        QVERIFY(steps::serveDemoShop(m_fake, 20, 5));
        SessionUi::setCurrent(std::make_unique<NavigatorSessionUi>([] { return new LoginPage; }));
        // The choice screen and the dashboard open the next screens by name.
        registerApplicationRoutes();
        // The hook keeps a pointer to this test object, so the object has to exist for as long as
        // hooks can run. co_return makes the lambda a coroutine, as its Task return type requires;
        // it counts and finishes without waiting for anything.
        SessionChangeHooks::add([this]() -> QCoro::Task<> {
            ++m_hookRuns;
            co_return;
        });
    }

    // The count is cleared after startSignedOut(), so hooks that might run during that reset are
    // not charged to the test.
    void init()
    {
        steps::startSignedOut();
        m_hookRuns = 0;
    }

    // terminal becomes the cPosID preference and returnDocType picks the document type written to
    // the terminal record. saleScreen and refund are expected results, and refund also decides
    // whether the test asks to be remembered.
    void signsInToTheWorkScreen_data()
    {
        // QFETCH looks columns up by name and type, so both must match the declarations in the
        // test body.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<bool>("returnDocType");
        QTest::addColumn<bool>("saleScreen");
        QTest::addColumn<bool>("refund");
        QTest::newRow("cashier") << "cajero"
                                 << "Caja.2024"
                                 << "1000000" << false << true << false;
        // Differs from the first row in the terminal's document type alone, which has to turn the
        // same sale screen into a refund screen.
        QTest::newRow("cashier, return terminal") << "cajero"
                                                  << "Caja.2024"
                                                  << "1000000" << true << true << true;
        // An empty terminal leads to the dashboard instead of the sale screen. This user also has
        // two clients, so the test must pick a company by hand.
        QTest::newRow("back office") << "gerente"
                                     << "Oficina.2024"
                                     << "" << false << false << false;
    }

    // Goes through login, choice and work screen with simulated input, then compares the session
    // globals, the stored preferences and the hook count with what the row expects.
    void signsInToTheWorkScreen()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, terminal);
        QFETCH(bool, returnDocType);
        QFETCH(bool, saleScreen);
        QFETCH(bool, refund);

        const qint64 salesDocType = docTypeNamed("Orden POS");
        // Written in each row, not just for returns: the server is shared, so a document type left
        // by an earlier row would otherwise carry over into the next one.
        m_fake.update("C_POS", DemoShop::kPosId,
                      {{"C_DocType_ID", returnDocType ? docTypeNamed("Devolución POS") : salesDocType}});
        // Both preferences are in place before the application is built, so whatever it reads
        // while starting already has this row's values.
        Preferences::instance().setString("baseURL", m_fake.baseUrl());
        Preferences::instance().setString("cPosID", terminal);

        MainApp app(options());
        app.resize(1366, 768);
        app.show();
        Navigator *nav = app.navigator();
        auto *login = currentScreen<LoginPage>(nav);
        QVERIFY(login);

        // This also submits the form: nothing further is pressed here before the choice screen is
        // awaited.
        steps::typeCredentials(login, user, password);

        // Signing in needs a server reply, so the test has to keep the event loop turning until
        // the screen changes. The pointer is fetched only after that.
        QTRY_VERIFY(currentScreen<ConfigPage>(nav));
        auto *config = currentScreen<ConfigPage>(nav);
        if (user == "gerente") {
            // Two clients: nothing is chosen until the user picks one; the
            // other client's single role and organisation follow by themselves.
            QTRY_COMPARE(config->state()->clients().size(), 2);
            QVERIFY(!config->state()->chosenClient());
            SearchableDropdown *company = config->companyChoice();
            company->openMenu();
            QTRY_VERIFY(company->isMenuOpen());
            // The row is looked up by its text, so the order of the menu does not matter. indexOf
            // gives -1 for a missing name, which has to stop the test before it is used as a row.
            const int row = company->menuTexts().indexOf("Distribuidora Istmo");
            QVERIFY(row >= 0);
            company->menuList()->setCurrentRow(row);
            QTest::keyClick(company->menuList(), Qt::Key_Return);
        }
        // Roles and organisations load asynchronously after the client is known. Continue is
        // clicked once the choice is complete and no load is running, so that the click meets a
        // settled screen.
        QTRY_VERIFY(config->state()->choiceComplete());
        QTRY_VERIFY(!config->state()->busy());
        // The refund row leaves the switch alone and the other two click it, so the three rows
        // cover both the remembered and the unremembered outcome.
        const bool remember = !refund;
        if (remember)
            QTest::mouseClick(config->rememberSwitch(), Qt::LeftButton);
        QTest::mouseClick(config->continueButton(), Qt::LeftButton);

        if (saleScreen) {
            QTRY_VERIFY(currentScreen<OrderNewPage>(nav));
            auto *sale = currentScreen<OrderNewPage>(nav);
            QCOMPARE(sale->isRefund(), refund);
            // The comparison is between optionals, so an unset document type fails here instead of
            // passing as some default number.
            QCOMPARE(sale->docTypeTargetId(),
                     std::optional<qint64>(returnDocType ? docTypeNamed("Devolución POS") : salesDocType));
            QCOMPARE(Token::clientId, std::optional<qint64>(DemoShop::kClientId));
            QCOMPARE(Token::organizationId, std::optional<qint64>(DemoShop::kOrgId));
        } else {
            QTRY_VERIFY(currentScreen<DashboardPage>(nav));
            QCOMPARE(Token::clientId, std::optional<qint64>(DemoShop::kOtherClientId));
            QVERIFY(!POS::isPOSMode);
        }
        // A depth of 1 means the work screen replaced the login and choice screens, leaving
        // nothing beneath it to go back to.
        QCOMPARE(nav->depth(), 1);
        QVERIFY(Token::authorization.has_value());
        // The remembered choice: four entries under the trimmed user name, or none.
        const Preferences &prefs = Preferences::instance();
        // The keys carry the user name, as in "clientId_cajero". The second row expects no entries
        // for the same user the first row remembered, so those must be gone by then.
        QCOMPARE(prefs.getInt("clientId_" + user), remember ? Token::clientId : std::nullopt);
        QCOMPARE(prefs.getInt("roleId_" + user), remember ? Token::roleId : std::nullopt);
        QCOMPARE(prefs.getInt("organizationId_" + user), remember ? Token::organizationId : std::nullopt);
        QCOMPARE(prefs.getString("roleName_" + user), remember ? UserData::rolName : std::nullopt);
        // Exactly one run per sign-in: 0 would mean the hooks were skipped, 2 that the session
        // change was announced twice.
        QCOMPARE(m_hookRuns, 1);
        // The loading dialog went with the choice screen.
        QTRY_VERIFY(app.findChildren<QWidget *>("loadingOverlay").isEmpty());
        // The password never reaches the preferences store.
        QFile prefsFile(Preferences::filePath());
        // The open must be checked, because reading an unopened file yields empty bytes and the
        // search for the password would then pass without looking at anything.
        QVERIFY(prefsFile.open(QIODevice::ReadOnly));
        QVERIFY(!prefsFile.readAll().contains(password.toUtf8()));
    }

    void wrongPasswordShowsInvalidCredentials()
    {
        // With the scaled clock the toast could come and go between two polls of QTRY_VERIFY.
        RealTimeToasts realTime;
        Preferences::instance().setString("baseURL", m_fake.baseUrl());
        MainApp app(options());
        app.resize(1366, 768);
        app.show();
        auto *login = currentScreen<LoginPage>(app.navigator());
        QTest::keyClicks(login->userField()->lineEdit(), "cajero");
        QTest::keyClicks(login->passwordField()->lineEdit(), "wrong");
        QTest::mouseClick(login->loginButton(), Qt::LeftButton);
        QTRY_VERIFY(toastTexts(&app).contains("Credenciales incorrectas"));
        // Compares pointers, so it must be the very same login page, with its typed user name
        // kept, and not a fresh one.
        QCOMPARE(app.navigator()->current(), login);
        QCOMPARE(login->userField()->text(), QString("cajero"));
        QVERIFY(!login->state()->signingIn());
        QVERIFY(!Preferences::instance().containsKey("rememberUser"));
    }

    // Typing starts at once in the first empty field (the password when the
    // user is remembered); Enter signs in, and Enter on the choice screen
    // continues to the sale.
    void keysGoToTheFirstEmptyField_data()
    {
        QTest::addColumn<bool>("remembered");
        QTest::newRow("fresh start") << false;
        QTest::newRow("remembered user") << true;
    }

    void keysGoToTheFirstEmptyField()
    {
        QFETCH(bool, remembered);
        Preferences::instance().setString("baseURL", m_fake.baseUrl());
        Preferences::instance().setString("cPosID", "1000000");
        if (remembered) {
            // Stands for an earlier sign-in that was remembered; the page should then fill in the
            // user and put the focus on the password.
            Preferences::instance().setBool("rememberUser", true);
            Preferences::instance().setString("usuario", "cajero");
        }
        MainApp app(options());
        app.resize(1366, 768);
        app.show();
        // focusWidget() is null while no window of the application is active, so the keys below
        // would have no target without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&app));
        Navigator *nav = app.navigator();
        QVERIFY(currentScreen<LoginPage>(nav));
        QVERIFY(QApplication::focusWidget());
        if (!remembered) {
            // Keys go to whichever widget holds the focus, not to a named field. A wrong starting
            // focus or tab order therefore makes the sign-in fail.
            QTest::keyClicks(QApplication::focusWidget(), "cajero");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QTest::keyClicks(QApplication::focusWidget(), "Caja.2024");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

        QTRY_VERIFY(currentScreen<ConfigPage>(nav));
        auto *config = currentScreen<ConfigPage>(nav);
        QTRY_VERIFY(config->state()->choiceComplete() && !config->state()->busy());
        QVERIFY(QApplication::focusWidget());
        if (remembered) {
            // A list just chosen with the mouse keeps the keys: Enter there
            // continues too, and never reopens its menu.
            config->organizationChoice()->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY(config->organizationChoice()->hasFocus());
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!config->organizationChoice()->isMenuOpen());
        QTRY_VERIFY(currentScreen<OrderNewPage>(nav));
    }

    // A failed sign-in's toast goes when the choice screen opens over the
    // login screen.
    void aFailedSignInsToastStaysOnTheLoginScreen()
    {
        // The toast lives 8 real seconds and QTRY_VERIFY gives up after 5 by default, so its
        // absence at the end comes from the change of screen and not from its own expiry.
        RealTimeToasts realTime;
        Preferences::instance().setString("baseURL", m_fake.baseUrl());
        MainApp app(options());
        app.resize(1366, 768);
        app.show();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        Navigator *nav = app.navigator();
        auto *login = currentScreen<LoginPage>(nav);
        QVERIFY(login);
        steps::typeCredentials(login, "cajero", "wrong");
        QTRY_VERIFY(toastTexts(&app).contains("Credenciales incorrectas"));

        QLineEdit *password = login->passwordField()->lineEdit();
        // Typing replaces the selection; without it the field would hold "wrongCaja.2024".
        password->selectAll();
        QTest::keyClicks(password, "Caja.2024");
        QTest::keyClick(password, Qt::Key_Return);
        QTRY_VERIFY(currentScreen<ConfigPage>(nav));
        // A plain QVERIFY, without retries: the toast must already be gone when the choice screen
        // is first seen.
        QVERIFY(!toastTexts(&app).contains("Credenciales incorrectas"));
    }

    // Opens the choice screen directly with a server that cannot be reached, and expects the
    // failed read to end the session and lead back to login with a message.
    void rolesReadOnAClosedPortReturnsToLogin()
    {
        RealTimeToasts realTime;
        QTcpServer probe;
        // Listening without a port number lets the system pick a free one; closing the socket
        // again leaves a port where a connection should be refused.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        Preferences::instance().setString("baseURL", QString("https://127.0.0.1:%1").arg(port));
        // No login takes place here, so the token that normally precedes the choice screen is set
        // by hand.
        Token::preAuthorization = "Bearer pre";

        MainApp app(options());
        app.resize(1366, 768);
        app.show();
        Navigator *nav = app.navigator();
        QVERIFY(currentScreen<LoginPage>(nav));
        // With a single client there is no company to pick, so the read that fails starts without
        // any click.
        nav->push(new ConfigPage(QList<Json>{Json{{"id", 11}, {"name", "Uno"}}}));
        QVERIFY(currentScreen<ConfigPage>(nav));

        QTRY_VERIFY(currentScreen<LoginPage>(nav));
        QCOMPARE(nav->depth(), 1);
        QTRY_VERIFY(toastTexts(&app).contains(QString::fromUtf8("Por su seguridad la sesión a expirado")));
        QVERIFY(!Token::authorization);
    }

    // Two back presses close together sign out. On the app's clock the presses fall at 0 s, 3 s
    // and 4.5 s: the second comes too late and starts a new pair, and the third follows it by 1.5
    // s and signs out. The last one uses Escape, so the key is shown to take the same path as
    // handleBack().
    void dashboardSecondBackSignsOut()
    {
        MainApp app(options());
        app.resize(1366, 768);
        app.show();
        Navigator *nav = app.navigator();
        nav->replaceAll(new DashboardPage);
        // The session values are set by hand because this test never signs in; each gets a
        // recognisable value to look for after the sign-out.
        Token::authorization = "Bearer x";
        POS::bankAccountID = 5;
        Token::clientId = 7;
        LoginCredentials::usuarioController = "cajero";
        auto *dashboard = currentScreen<DashboardPage>(nav);
        dashboard->handleBack();
        Clock::advance(std::chrono::seconds(3));
        dashboard->handleBack(); // too late: counts as a first press
        QVERIFY(currentScreen<DashboardPage>(nav));
        QVERIFY(Token::authorization);
        Clock::advance(std::chrono::milliseconds(1500));
        QTest::keyClick(dashboard, Qt::Key_Escape);
        QTRY_VERIFY(currentScreen<LoginPage>(nav));
        QVERIFY(!Token::authorization);
        QVERIFY(!POS::bankAccountID);
        QCOMPARE(Token::clientId, std::optional<qint64>(7)); // clears nothing else
        QVERIFY(LoginCredentials::usuarioController.isEmpty());
        // Takes back the advances made above, then sets the scale again so the next test starts
        // from the suite's usual 0.001.
        Clock::reset();
        Clock::setTimeScale(0.001);
    }

private:
    MainAppOptions options()
    {
        MainAppOptions o;
        o.loginFactory = [] { return new LoginPage; };
        return o;
    }

    // Scans the seeded records and returns the id of the first with this name, so the tests need
    // no fixed ids. An unknown name or an id that is no integer gives 0.
    qint64 docTypeNamed(const QString &name)
    {
        for (const Json &r : m_fake.records("C_DocType"))
            if (QString::fromStdString(r.value("Name", std::string())) == name)
                return json::integer(r.at("id")).value_or(0);
        return 0;
    }

    // Started once in initTestCase() and shared by the tests, so records changed by one stay
    // changed for the next.
    FakeIdempiere m_fake;
    int m_hookRuns = 0;
};

// The .moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
QUENFOLD_TEST_MAIN(TestSignInFlow)
#include "tst_sign_in_flow.moc"
