/*
 * Drives a real dashboard page inside a navigator and checks what a user would see and what a
 * session leaves behind. Most tests go through open(), which pushes a new page and waits for its
 * loading to finish; warning() then finds the password dialog in the same window. The test of
 * clicks during a reveal builds a whole MainApp instead and sends clicks to the native window.
 * Session data, chart ids, routes, theme and clock are process-wide, so init() and cleanup() reset
 * much of it, and tests that register routes clear them at their own end.
 */
#include "support/fake_charts.h"
#include "support/session_routes.h"
#include "support/measured_contrast.h"
#include "support/test_environment.h"

#include "API/end_points.h"
#include "API/session_state.h"
#include "API/pos.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/clock.h"
#include "shared/app/app_wiring.h"
#include "shared/app/navigator.h"
#include "shared/app/navigator_session_ui.h"
#include "shared/app/routes.h"
#include "shared/localization/localization.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/logo_pill.h"
#include "API/login_credentials.h"
#include "views/Home/dashboard/dashboard_page.h"
#include "views/Home/dashboard/graphic_bar_metric_card.h"
#include "views/Home/dashboard/graphic_pie_metric_card.h"
#include "views/Home/dashboard/password_warning_dialog.h"
#include "views/Home/settings/change_password_card.h"
#include "views/Home/settings/settings_content_page.h"
#include "views/Home/order/history/order_list_page.h"
#include "shared/app/main_app.h"
#include "shared/menu_drawer/drawer_entry_button.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/menu_drawer/menu_drawer_button.h"
#include "platform/preferences.h"
#include "views/Auth/sign_in.h"
#include "theme/app_themes.h"
#include "theme/circular_reveal.h"
#include "theme/theme_toggle_button.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QWindow>
#include <memory>

// The dashboard: which cards it shows, the titles of the periods, the double
// back, the logo badge and the password warning.
class TestDashboardPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<Navigator> nav;

    // Pushes a dashboard over whatever the navigator shows and waits up to five seconds for it to
    // load. The result of the wait is discarded, so a test that depends on loading must check
    // isLoading() itself. The width is applied after the push, which makes the page go through a
    // resize as well.
    DashboardPage *open(int width = 1000)
    {
        auto *page = new DashboardPage;
        nav->push(page);
        nav->resize(width, 800);
        [[maybe_unused]] bool done = QTest::qWaitFor([&] { return !page->isLoading(); }, 5000);
        return page;
    }
    // Looks through the whole window, since the dialog need not be a child of the page. The
    // visibility check skips a dialog that is closed but not yet deleted; null means that no
    // warning is on screen.
    PasswordWarningDialog *warning()
    {
        for (PasswordWarningDialog *d : nav->window()->findChildren<PasswordWarningDialog *>())
            if (d->isVisible())
                return d;
        return nullptr;
    }

    // The widget whose native window a display server hands a click at
    // `global` to: the topmost native window there, whatever its widget says
    // about the mouse; `top` when nothing under it is native.
    static QWidget *nativeWindowAt(QWidget *top, QPoint global)
    {
        QWidget *found = nullptr;
        // There is no early exit: a later sibling overwrites an earlier find, which leaves the
        // topmost one.
        for (QObject *child : top->children()) { // later siblings lie above
            auto *w = qobject_cast<QWidget *>(child);
            // Child widgets that are windows of their own are passed over, because they are not
            // part of this window's surface.
            if (!w || w->isWindow() || !w->isVisible() || !w->rect().contains(w->mapFromGlobal(global)))
                continue;
            // A result other than w means that a native window was found further down. It wins
            // over w, and it counts even when w itself is not native.
            if (QWidget *deeper = nativeWindowAt(w, global); deeper != w)
                found = deeper;
            else if (w->internalWinId())
                found = w;
        }
        return found ? found : top;
    }
    // A click on the middle of `target`, delivered as a display server does.
    static void clickAsTheDisplayDoes(QWidget *top, QWidget *target)
    {
        const QPoint global = target->mapToGlobal(target->rect().center());
        QWidget *receiver = nativeWindowAt(top, global);
        // The click goes to the QWindow and not to the target widget, so Qt's own hit-testing
        // decides who receives it. Sent straight to the widget, the click would bypass any layer
        // lying above it and prove nothing.
        QTest::mouseClick(receiver->windowHandle(), Qt::LeftButton, {}, receiver->mapFromGlobal(global));
    }

private slots:
    // Waits that go through the clock shrink to a thousandth, so a delay of one second takes about
    // a millisecond.
    void initTestCase() { Clock::setTimeScale(0.001); }

    // Starts every test from a signed-out state, in Spanish, with a plain label as the bottom
    // page. The base URL points to the local machine, where this class starts no server, so chart
    // rows must come from the cache a test fills.
    void init()
    {
        resetSessionState();
        DashboardChartRows::clearAll();
        Localization::instance().setLanguage("es");
        EndPoints::baseURL = QStringLiteral("https://127.0.0.1:1");
        nav = std::make_unique<Navigator>();
        nav->push(new QLabel(QStringLiteral("home")));
        nav->resize(1000, 800);
        nav->show();
    }

    // The navigator goes first, and the pending deferred deletions are then run by hand, because
    // no event loop gets to them before the next test. The time scale is set again after the
    // clock's reset, which also covers the test that raises it to 1.0.
    void cleanup()
    {
        nav.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Clock::reset();
        Clock::setTimeScale(0.001);
    }

    void myOrdersReadsAfterALiveSwitchOfTheme()
    {
        DashboardPage *page = open();
        // The same page lives through both switches, first to dark and then to light, so colours
        // kept from its construction would show up here.
        for (bool dark : {true, false}) {
            appThemeNotifier().setValue(dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            MainApp::applyTheme();
            QTest::qWait(20);
            // Before the mend the dark theme kept the light green: 2.06:1.
            const double contrast = measuredContrast(page->myOrdersButton());
            // 4.5:1 is the WCAG AA minimum for text of normal size.
            QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
        }
    }

    // While the theme's reveal runs, a click reaches the widget under it:
    // a second press of the theme button switches back at once without a
    // second reveal, and a drawer entry opens its screen. Nothing below the
    // window is a native window (one would keep the clicks from the widgets
    // under the reveal's layer), also with the dashboard built before it was
    // put into the application.
    void clicksReachTheirWidgetsWhileTheThemeIsRevealed()
    {
        // With the scale of the other tests the reveal would be over in under a millisecond, and
        // the checks that it is still animating could not hold.
        Clock::setTimeScale(1.0); // the reveal runs its own 600 ms
        // The drawer entry further down opens its screen through these routes.
        registerApplicationRoutes();
        appThemeNotifier().setValue(AppThemes::lightTheme());
        MainApp app(MainAppOptions{[] { return new QLabel(QStringLiteral("login")); }, {}, {}, nullptr, {}});
        app.resize(1000, 800);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        auto *page = new DashboardPage;
        app.navigator()->push(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading() && app.navigator()->current() == page, 10000);
        QCoreApplication::processEvents();
        for (QWidget *w : app.findChildren<QWidget *>())
            if (!w->isWindow())
                QVERIFY2(!w->testAttribute(Qt::WA_NativeWindow) && !w->internalWinId(),
                         qPrintable(QString::fromLatin1(w->metaObject()->className()) + " " + w->objectName()));

        auto *toggle = page->findChild<ThemeToggleIconButton *>();
        QVERIFY(toggle);
        CircularRevealOverlay *overlay = app.revealOverlay();
        // The spy is in place before the first click, so the later count of 1 covers both clicks.
        QSignalSpy started(overlay, &CircularRevealOverlay::revealStarted);
        // From light to dark; this click starts the one reveal that is expected.
        clickAsTheDisplayDoes(&app, toggle);
        QVERIFY(appThemeNotifier().isDark());
        QCoreApplication::processEvents();
        QVERIFY(overlay->isAnimating());
        // Sent while the overlay is still animating, so it arrives only if the overlay lets clicks
        // through.
        clickAsTheDisplayDoes(&app, toggle);
        QVERIFY(!appThemeNotifier().isDark());
        // The optional tells a stored false from a missing entry: the second switch must have been
        // saved too.
        QCOMPARE(Preferences::instance().getBool(QStringLiteral("isDarkMode")), std::optional<bool>(false));
        QCOMPARE(started.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!overlay->isAnimating(), 10000);

        // A reveal under the open drawer: its entry still opens the history.
        clickAsTheDisplayDoes(&app, page->findChild<MenuDrawerButton *>());
        MenuDrawer *drawer = nullptr;
        // The drawer is looked up anew on each try, since it may not exist until the click has
        // been handled.
        QTRY_VERIFY((drawer = page->findChild<MenuDrawer *>()) && drawer->isVisible());
        // click() calls the button directly, as the open drawer now lies in front of the page.
        toggle->click();
        QCoreApplication::processEvents();
        QVERIFY(overlay->isAnimating());
        clickAsTheDisplayDoes(&app, drawer->entryButton(DrawerAction::myOrders));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<OrderListPage *>(app.navigator()->current()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!overlay->isAnimating(), 10000);
        // Theme and routes outlive this test and cleanup() restores neither, so both are put back
        // here.
        appThemeNotifier().setValue(AppThemes::lightTheme());
        Routes::instance().clear();
    }

    void titles_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("day");
        // Each offset is used twice, once in months and once in days, counted from 1 January 2024,
        // so that every step back crosses a year. For example, -13 months is December 2022, while
        // -13 days is 19 December 2023.
        QTest::newRow("0") << 0 << "Este mes"
                           << "Hoy";
        QTest::newRow("-1") << -1 << "Diciembre 2023"
                            << "Ayer";
        QTest::newRow("-2") << -2 << "Noviembre 2023"
                            << "30 de Diciembre";
        QTest::newRow("-13") << -13 << "Diciembre 2022"
                             << "19 de Diciembre";
    }
    void titles()
    {
        QFETCH(int, offset);
        QFETCH(QString, month);
        QFETCH(QString, day);
        const QDate today(2024, 1, 1);
        QCOMPARE(dashboardMonthTitle(today, offset, true), month);
        QCOMPARE(dashboardDayTitle(today, offset, true), day);
        // The last argument false selects English month names. One month back from 31 March must
        // give February, although that month has no 31st and a plain overflow would land in March
        // again.
        QCOMPARE(dashboardMonthTitle(QDate(2024, 3, 31), -1, false), QStringLiteral("February 2024"));
        // The "de" between day and month stays in the English title as well.
        QCOMPARE(dashboardDayTitle(QDate(2024, 4, 1), -2, false), QStringLiteral("30 de March"));
    }

    // This test sets no chart id, and a card exists only for a chart whose id is set.
    void noChartIdShowsOnlyTheButton()
    {
        DashboardPage *page = open();
        QVERIFY(!page->isLoading());
        QVERIFY(page->myOrdersButton());
        QVERIFY(!page->barCard());
        QVERIFY(!page->pieCard());
    }

    void onlyThePieChart()
    {
        // The id only has to be set for the pie card to appear; the bar chart's id stays unset, so
        // its card is missing. The rows come from the cache filled next, not from a server.
        Charts::salesPerDayByProductCategoryID = 50002;
        // The rows must carry the current date of the same clock the page reads, or they would not
        // belong to the day titled "Hoy".
        const QString today = Clock::now().date().toString(Qt::ISODate);
        DashboardChartRows::salesPerDayByProductCategoryRowsCache
            = Json::array({chartPoint("Bebidas", today, 30), chartPoint("Pan", today, "12.5")});
        DashboardPage *page = open();
        QVERIFY(page->myOrdersButton());
        QVERIFY(!page->barCard());
        QVERIFY(page->pieCard());
        // The second amount was given as the text "12.5" and must be read like a number.
        QCOMPARE(page->pieCard()->data(), (ChartSeries{{"Bebidas", 30}, {"Pan", 12.5}}));
        QVERIFY(!page->pieCard()->isLoading());
        QCOMPARE(page->pieCard()->titleText(), QStringLiteral("Hoy"));
    }

    void logoBadgeFromSevenHundred()
    {
        DashboardPage *page = open(699);
        // isHidden() tells whether the pill itself was hidden, whatever the visibility of its
        // parents. The limit lies exactly between the two widths: 699 hides the pill and 700 shows
        // it.
        QTRY_VERIFY(page->logoPill()->isHidden());
        nav->resize(700, 800);
        QTRY_VERIFY(!page->logoPill()->isHidden());
    }

    void backTwiceSignsOut()
    {
        // The sign-out opens the login screen by its route.
        Routes::instance().add(route::login, [] { return new QLabel(QStringLiteral("login")); });
        DashboardPage *page = open();
        // Token and image are filled in so that their disappearance at the end can be seen.
        Token::authorization = QStringLiteral("Bearer x");
        UserData::imageBytes = QByteArray("png");
        const QDateTime start = Clock::now();
        // The clock is moved by hand, so the gap between two presses does not depend on how fast
        // the test runs.
        Clock::setNow(start);
        page->handleBack();
        QVERIFY(page->snackBar() && page->snackBar()->isVisible());
        QCOMPARE(page->snackBar()->text(), QStringLiteral("Presione nuevamente para cerrar sesión"));
        // 2500 ms after the first press is too late to confirm it, so the next press only starts a
        // new wait. The third press comes at 4000, which is 1500 ms after the second, and signs
        // out.
        Clock::setNow(start.addMSecs(2500));
        page->handleBack(); // a new first press
        QCOMPARE(nav->current(), page);
        QVERIFY(Token::authorization);
        Clock::setNow(start.addMSecs(4000));
        page->handleBack();
        QTRY_VERIFY(nav->current() != page);
        QVERIFY(!Token::authorization);
        QVERIFY(!UserData::imageBytes);
    }

    void passwordWarning_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("warns");
        // The comparison ignores blanks at both ends but not upper and lower case. Two empty or
        // blank values are equal after trimming and still do not warn, as the last two rows show.
        QTest::newRow("blanks around") << " bob "
                                       << "bob" << true;
        QTest::newRow("case counts") << "Bob"
                                     << "bob" << false;
        QTest::newRow("empty name") << ""
                                    << "" << false;
        QTest::newRow("blank name") << "  "
                                    << " " << false;
    }
    void passwordWarning()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, warns);
        // The rule is checked on its own first, then through the page, which reads the same two
        // values from the login fields.
        QCOMPARE(passwordEqualsUserName(user, password), warns);
        LoginCredentials::usuarioController = user;
        LoginCredentials::claveController = password;
        open();
        if (!warns) {
            // That a dialog stays away can only be seen after giving it time to appear.
            QTest::qWait(100);
            QVERIFY(!warning());
            return;
        }
        QTRY_VERIFY(warning());
        // The back action leaves it open; "maybe later" only closes it.
        QTest::keyClick(warning(), Qt::Key_Escape);
        QVERIFY(warning());
        QTest::mouseClick(warning()->laterButton(), Qt::LeftButton);
        QTRY_VERIFY(!warning());
        QVERIFY(qobject_cast<DashboardPage *>(nav->current()));

        // The check runs again at the next opening; the first button leads
        // to the settings' own password page.
        registerApplicationRoutes();
        // A second dashboard is pushed over the first, so the warning seen next belongs to a new
        // opening.
        open();
        QTRY_VERIFY(warning());
        QTest::mouseClick(warning()->changeButton(), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<SettingsContentPage *>(nav->current()));
        auto *page = qobject_cast<SettingsContentPage *>(nav->current());
        QCOMPARE(page->title(), QStringLiteral("Cambiar contraseña"));
        QVERIFY(qobject_cast<ChangePasswordCard *>(page->card()));
        QTRY_VERIFY(!warning());
        // The registered routes would otherwise remain for the following tests.
        Routes::instance().clear();
    }

    // The warning is about the session's password: it goes when the session
    // ends, whichever way, and asks nothing over the next one.
    void passwordWarningGoesWithItsSession_data()
    {
        QTest::addColumn<int>("end");
        QTest::newRow("a 401 in the background") << 0;
        QTest::newRow("log-out") << 1;
        QTest::newRow("another role chosen") << 2;
    }
    void passwordWarningGoesWithItsSession()
    {
        QFETCH(int, end);
        LoginCredentials::usuarioController = QStringLiteral("bob");
        LoginCredentials::claveController = QStringLiteral("bob");
        DashboardPage *page = open();
        QTRY_VERIFY(warning());
        // The QPointer turns null when the dialog is deleted, so it can be examined safely after
        // the session has ended.
        QPointer<PasswordWarningDialog> dialog = warning();
        if (end == 0) {
            SessionUi::setCurrent(
                std::make_unique<NavigatorSessionUi>([] { return new QLabel(QStringLiteral("login")); }));
            QVERIFY(Preferences::instance().setString(session::lastTokenGeneratedAtKey, QStringLiteral("2024")));
            handle401(ScreenContext(page));
            // The session UI is process-wide and was installed for this case alone, so it is taken
            // out again.
            SessionUi::setCurrent(nullptr);
        } else if (end == 1) {
            SessionState::logOut();
        } else {
            SessionState::continueChoice(11, 31, 41);
        }
        // Directly after the end of the session the dialog must already be off the screen; its
        // deletion may follow later through the event loop, which the next line waits for.
        QVERIFY(!dialog || !dialog->isVisible());
        QTRY_VERIFY(!dialog);
    }
};

QUENFOLD_TEST_MAIN(TestDashboardPage)
#include "tst_dashboard_page.moc"
