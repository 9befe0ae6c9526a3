#include "platform/preferences.h"
#include "shared/app/deep_link.h"
#include "shared/app/error_hooks.h"
#include "shared/app/main_app.h"
#include "shared/app/navigator.h"
#include "shared/app/navigator_session_ui.h"
#include "shared/app/overlay_slots.h"
#include "shared/localization/localization.h"
#include "shared/startup/initialize_app.h"
#include "shared/startup/startup_app.h"
#include "shared/startup/startup_diagnostics.h"
#include "support/test_environment.h"
#include "theme/app_themes.h"

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QLocalSocket>
#include <QtTest>

namespace {

// Reads the whole log afresh at each call, so it can be polled inside QTRY_VERIFY. A file that
// cannot be opened gives an empty string, which makes a poll go on waiting rather than fail.
QString logText()
{
    QFile f(QDir::tempPath() + "/quenfold-startup.log");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class FakeLogin : public QLabel
{
public:
    FakeLogin()
        : QLabel("login")
    {
        // The tests recognise a login screen by this object name, since the main app hands out its
        // screens as plain widgets.
        setObjectName("login");
    }
};

// Checks that `pieces` appear in this order in `text`.
bool inOrder(const QString &text, const QStringList &pieces)
{
    qsizetype at = 0;
    for (const QString &p : pieces) {
        const qsizetype found = text.indexOf(p, at);
        if (found < 0)
            return false;
        // Continues one character past the start of the match, so a piece listed twice must also
        // occur twice. With "aXbX" and the pieces "X", "X", the first is found at 1 and the search
        // resumes at 2, finding the second at 3.
        at = found + 1;
    }
    return true;
}

struct Started
{
    std::unique_ptr<StartupApp> window;
};

// The lambda holds its own copy of the steps, so the caller's object need not outlive this call.
// The log is passed on by reference: the tests declare it before the window, so that it is
// destroyed after it.
std::unique_ptr<StartupApp> startApp(StartupDiagnostics &log, StartupSteps steps)
{
    auto window
        = std::make_unique<StartupApp>([steps](StartupDiagnostics &d) { return _initializeApp(d, steps); }, log);
    window->resize(800, 600);
    window->show();
    return window;
}

} // namespace

class TestShellApp : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // The checks search the whole log, so records left by an earlier test would satisfy them
        // wrongly.
        QFile::remove(QDir::tempPath() + "/quenfold-startup.log");
        Preferences::instance().clear();
        // The light theme is the starting point, so a dark notifier later on can only come from
        // the startup under test.
        appThemeNotifier().setValue(AppThemes::lightTheme());
        // Shrinks waits a thousandfold: a 30 s step limit passes in about 30 ms, well within the
        // default wait of the QTRY macros.
        Clock::setTimeScale(0.001);
    }

    void normalStartWritesTheRecordsInOrder()
    {
        StartupDiagnostics log;
        log.start();
        // Saved before the window exists, because the theme step reads it during startup.
        Preferences::instance().setBool("isDarkMode", true);
        StartupSteps steps;
        steps.mainApp.loginFactory = [] { return new FakeLogin; };
        bool prepared = false;
        steps.mainApp.prepareStore = [&prepared]() -> QCoro::Task<> {
            StartupDiagnostics::current()->record("CACHE_OPEN_BEGIN product_cache_v1");
            prepared = true;
            // With no co_await in the body, this co_return is what makes the lambda a coroutine.
            co_return;
        };
        auto window = startApp(log, steps);
        QTRY_VERIFY(prepared);
        // Compared without waiting: once the store is being prepared, the hand-over must already
        // have happened.
        QCOMPARE(window->phase(), StartupApp::Phase::handedOver);
        auto *app = qobject_cast<MainApp *>(window->mainView());
        QVERIFY(app);
        QCOMPARE(app->navigator()->current()->objectName(), QString("login"));
        QVERIFY(appThemeNotifier().isDark()); // the saved theme from the first frame
        const QString text = logText();
        QVERIFY2(text.startsWith("\n"), qPrintable(text));
        // The leading space matches the gap after the timestamp and the trailing newline ends the
        // record, so a longer record that merely begins the same way does not match.
        QVERIFY2(inOrder(text,
                         {" START\n", " BEGIN localization.initialize\n", " OK localization.initialize\n",
                          " BEGIN user.loadFromCache\n", " OK user.loadFromCache\n", " BEGIN preferences.theme\n",
                          " OK preferences.theme\n", " APP_FRAME\n", " CACHE_OPEN_BEGIN product_cache_v1\n"}),
                 qPrintable(text));
    }

    // Localization is a required step: when it throws, the window ends in the failed phase and
    // shows where the log is. The log names the step twice, first in the step's own error and then
    // in the record for the whole startup.
    void failedRequiredStepShowsTheFailureView()
    {
        StartupDiagnostics log;
        log.start();
        StartupSteps steps;
        steps.initializeLocalization = []() -> QCoro::Task<> {
            throw std::runtime_error("tables missing");
            // Never reached, but it makes the lambda a coroutine. Without it the exception would
            // leave the call itself instead of being carried by the returned task.
            co_return;
        };
        auto window = startApp(log, steps);
        QTRY_COMPARE(window->phase(), StartupApp::Phase::failed);
        auto *path = window->findChild<QLabel *>("startupLogPath");
        QVERIFY(path && path->isVisible());
        QCOMPARE(path->text(), QDir::tempPath() + "/quenfold-startup.log");
        QVERIFY(window->findChild<QLabel *>("startupHelp")->isVisible());
        QVERIFY(inOrder(logText(),
                        {" ERROR localization.initialize: tables missing",
                         " STARTUP_FAILED (localization.initialize): tables missing"}));
    }

    // Covers both ways an optional step can fail, by throwing and by running out of time. Startup
    // goes on after each, so the second step's records follow the first's and the hand-over still
    // happens.
    void failedOptionalStepsContinueWithTheirFallbacks()
    {
        StartupDiagnostics log;
        log.start();
        StartupSteps steps;
        steps.mainApp.loginFactory = [] { return new FakeLogin; };
        steps.loadCachedUser = []() -> QCoro::Task<> {
            throw std::runtime_error("no user");
            co_return;
        };
        steps.readDarkMode = []() -> QCoro::Task<bool> {
            co_await async::delay(std::chrono::hours(1)); // far past the 30 s limit
            co_return true;
        };
        auto window = startApp(log, steps);
        QTRY_COMPARE(window->phase(), StartupApp::Phase::handedOver);
        QTRY_VERIFY(logText().contains(" APP_FRAME")); // written after the first frame
        // The delayed step would have answered true, so a light theme shows that the fallback was
        // used and the late answer was not.
        QVERIFY(!appThemeNotifier().isDark());
        QVERIFY2(inOrder(logText(),
                         {" ERROR user.loadFromCache: no user", " CONTINUE_WITHOUT user.loadFromCache",
                          " ERROR preferences.theme: TimeoutException", " CONTINUE_WITHOUT preferences.theme",
                          " APP_FRAME"}),
                 qPrintable(logText()));
    }

    // The store is prepared once the main view is up, so its failure comes after APP_FRAME and is
    // logged exactly once instead of failing the startup.
    void failedStorePreparationIsLoggedAfterAppFrame()
    {
        StartupDiagnostics log;
        log.start();
        StartupSteps steps;
        steps.mainApp.loginFactory = [] { return new FakeLogin; };
        steps.mainApp.prepareStore = []() -> QCoro::Task<> {
            throw std::runtime_error("DorvekError: locked");
            co_return;
        };
        auto window = startApp(log, steps);
        auto *spyTarget = &window;
        Q_UNUSED(spyTarget);
        QTRY_VERIFY(logText().contains("CACHE_PREPARE_ERROR: DorvekError: locked"));
        QVERIFY(inOrder(logText(), {" APP_FRAME", " CACHE_PREPARE_ERROR: "}));
        QCOMPARE(logText().count("CACHE_PREPARE_ERROR"), 1);
    }

    void startupScreenFollowsTheSystemLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("english") << "en_US"
                                 << "Starting application…";
        // A system language other than English gets the Spanish text, so the German row expects
        // the same words as the Spanish one.
        QTest::newRow("german") << "de_DE"
                                << "Iniciando la aplicación…";
        QTest::newRow("spanish") << "es_PA"
                                 << "Iniciando la aplicación…";
    }
    void startupScreenFollowsTheSystemLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // The text is asked for by key and locale without building a window, so the machine's own
        // locale has no influence.
        QCOMPARE(StartupApp::screenText("startupLoading", QLocale(locale)), expected);
    }

    void exceptionInASlotReachesTheLog()
    {
        StartupDiagnostics log;
        log.start();
        QStringList passedOn;
        // The handler is process-wide, so it is kept here and put back at the end of the test.
        auto before = ErrorHooks::frameworkErrorHandler();
        ErrorHooks::setFrameworkErrorHandler([&passedOn](const QString &e, const QString &) { passedOn << e; });
        // Must come after the test's own handler is installed: chaining keeps the handler it finds
        // and calls it as well, which the check of passedOn relies on.
        ErrorHooks::chainIntoStartupLog();
        QPushButton button("boom");
        connect(&button, &QPushButton::clicked, [] { throw std::runtime_error("slot failed"); });
        button.show();
        // The click is delivered synchronously, so the exception has been handled and logged by
        // the time this returns.
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(logText().contains("FRAMEWORK_ERROR: slot failed\nnull"));
        QCOMPARE(passedOn, QStringList{"slot failed"}); // the replaced hook still runs

        // The closure is a temporary that is gone after this statement. That does no harm here,
        // because the coroutine captures nothing.
        async::spawn([]() -> QCoro::Task<> {
            throw std::runtime_error("task failed");
            co_return;
        }());
        // Checked without running the event loop: the task throws before it first suspends, so
        // spawn has already seen the failure when it returns.
        QVERIFY(logText().contains("UNHANDLED_ERROR: task failed"));
        ErrorHooks::setFrameworkErrorHandler(before);
    }

    // Scheme and host together decide whether a link leads to the login; a path or query after the
    // host makes no difference.
    void deepLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("replaces");
        QTest::newRow("login") << "quenfold://login" << true;
        QTest::newRow("login with path") << "quenfold://login/x?y=1" << true;
        QTest::newRow("other host") << "quenfold://home" << false;
        QTest::newRow("other scheme") << "https://login" << false;
        QTest::newRow("nothing") << "" << false;
    }
    void deepLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, replaces);
        MainAppOptions options;
        options.loginFactory = [] { return new FakeLogin; };
        MainApp app(options);
        Navigator *nav = app.navigator();
        // Guarded: the first login is freed when replaced, and its successor
        // may be given its address.
        const QPointer<QWidget> first = nav->current();
        nav->push(new QLabel("sale"));
        nav->push(new QLabel("detail"));
        // The stack is now login, sale, detail. A login link must leave a single new login, and
        // another link must leave all three in place.
        app._handleDeepLink(QUrl(link));
        if (replaces) {
            QCOMPARE(nav->depth(), 1);
            QCOMPARE(nav->current()->objectName(), QString("login"));
            QVERIFY(nav->current() != first);
        } else {
            QCOMPARE(nav->depth(), 3);
        }
    }

    void linkAtStartReplacesTheFirstLoginAndLaterLinksArrive()
    {
        DeepLinkReceiver receiver({"quenfold", "--flag", "quenfold://login"});
        QCOMPARE(receiver.initialLink().value(), QUrl("quenfold://login"));
        QVERIFY(receiver.listen());
        int made = 0;
        MainAppOptions options;
        options.loginFactory = [&made] {
            ++made;
            return new FakeLogin;
        };
        options.deepLinks = &receiver;
        MainApp app(options);
        // Building the app makes one login, and handling the initial link at once replaces it with
        // a second, hence two calls but a depth of one.
        QCOMPARE(made, 2);
        QCOMPARE(app.navigator()->depth(), 1);

        app.navigator()->push(new QLabel("sale"));
        QSignalSpy arrived(&receiver, &DeepLinkReceiver::linkReceived);
        // A second start hands its link over; this runs the sender's side.
        bool forwarded = false;
        // Deferred to the event loop that QTRY_COMPARE runs, because sender and receiver share
        // this thread and the receiver must already be waiting.
        QTimer::singleShot(0,
                           [&] { forwarded = DeepLinkReceiver::forwardToRunningInstance(QUrl("quenfold://login")); });
        QTRY_COMPARE(arrived.count(), 1);
        // Waited for separately, since the receiver can report the link before the sender's call
        // has returned.
        QTRY_VERIFY(forwarded);
        QCOMPARE(made, 3);
        QCOMPARE(app.navigator()->depth(), 1);
    }

    void deepLinkPeerWithoutNewlineIsClosed()
    {
        // The limit for a full line is shortened so that it runs out well within the 3000 ms the
        // test waits for the disconnection.
        DeepLinkReceiver::setLineTimeoutForTests(200);
        DeepLinkReceiver receiver({"quenfold"});
        QVERIFY(receiver.listen());
        QLocalSocket peer;
        peer.connectToServer(DeepLinkReceiver::socketName());
        QVERIFY(peer.waitForConnected(2000));
        peer.write("quenfold://login"); // no newline, ever
        peer.flush();
        QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, 3000);
        DeepLinkReceiver::setLineTimeoutForTests(0);
    }

    void navigatorOperations()
    {
        Navigator nav;
        nav.push(new QLabel("a"));
        QVariant result;
        bool done = false;
        auto *b = new QLabel("b");
        // A coroutine lambda without captures: the closure dies with this statement, while the
        // parameters live on in the coroutine's frame. The references point at locals that are
        // still there when pop resumes it.
        [](Navigator &n, QWidget *s, QVariant &r, bool &d) -> QCoro::Task<> {
            r = co_await n.push(s);
            d = true;
        }(nav, b, result, done);
        QCOMPARE(nav.current(), b);
        // The value given to pop becomes the result of the co_await on the push, here 42.
        QVERIFY(nav.pop(42));
        QTRY_VERIFY(done);
        QCOMPARE(result.toInt(), 42);
        QVERIFY(!nav.pop()); // the first screen stays

        nav.push(new QLabel("c"));
        auto *d = new QLabel("d");
        // Replace swaps only the top screen: a, c becomes a, d, so the depth stays 2.
        nav.replace(d);
        QCOMPARE(nav.depth(), 2);
        QCOMPARE(nav.current(), d);
        QWidget *bottom = nav.screens().first();
        nav.push(new QLabel("e"));
        auto *f = new QLabel("f");
        // Removes from the top until the predicate holds, then adds f: a, d, e loses e and d,
        // stops at a and becomes a, f.
        nav.pushAndRemoveUntil(f, [bottom](QWidget *w) { return w == bottom; });
        QCOMPARE(nav.screens(), (QList<QWidget *>{bottom, f}));

        auto *card = new QLabel("sync");
        // The card becomes a child of the navigator itself, beside the screens. Among sibling
        // widgets a later place in children() means drawn on top, so the index comparison below
        // checks the stacking.
        nav.overlays()->setCard(OverlaySlot::productSync, card);
        QCOMPARE(card->parentWidget(), &nav);
        nav.push(new QLabel("g"));
        // Still above the newest screen.
        QCOMPARE(nav.children().indexOf(card) > nav.children().indexOf(nav.current()), true);
    }

    // A screen that never closes onto what lies beneath it releases, once on
    // top, every screen beneath (their callers answered with nothing); a
    // screen pushed over it stays beneath what comes next. A screen with work
    // running leaves at once and is deleted when the work ends.
    void navigatorReleasesWhatCanNeverBeShownAgain()
    {
        Navigator nav;
        QPointer<QWidget> a = new QLabel("a");
        nav.push(a);
        QPointer<QWidget> b = new QLabel("b");
        // Starts out valid, so an invalid value afterwards proves that the caller was answered
        // with nothing, not that the variable was left untouched.
        QVariant answer(1);
        bool answered = false;
        [](Navigator &n, QWidget *s, QVariant &r, bool &d) -> QCoro::Task<> {
            r = co_await n.push(s);
            d = true;
        }(nav, b, answer, answered);
        auto *list = new QLabel("list");
        Navigator::declareNeverClosesOntoBeneath(list);
        nav.push(list);
        QCOMPARE(nav.screens(), QList<QWidget *>{list});
        QTRY_VERIFY(answered);
        QVERIFY(!answer.isValid());
        // Waited for, as the released screens need not be gone the moment push returns.
        QTRY_VERIFY(!a && !b);

        QPointer<QWidget> over = new QLabel("over");
        nav.push(over);
        QCOMPARE(nav.screens(), (QList<QWidget *>{list, over}));
        auto work = std::make_unique<ScreenWork>(over);
        auto *next = new QLabel("next");
        Navigator::declareNeverClosesOntoBeneath(next);
        // Replace takes over off the top, and next, which never closes onto what is beneath, then
        // releases list as well. Only next remains, although over still has work running.
        nav.replace(next);
        QCOMPARE(nav.screens(), QList<QWidget *>{next});
        // Gives pending deletions time to run, so that finding over alive afterwards means the
        // work is holding it.
        QTest::qWait(50);
        QVERIFY(over);
        QVERIFY(!over->isVisible() && !isScreenShown(over));
        work.reset();
        QTRY_VERIFY(!over);
    }

    // Imitates a restart within one process by making the store forget what it has loaded and read
    // its file again.
    void languageAndThemeSurviveARestart()
    {
        Localization::instance().setLanguage("en");
        Preferences::instance().setBool("isDarkMode", true);
        Preferences::instance().reload();
        Localization::instance().setLanguage("es");
        // Switching away and back makes English the last language chosen, and so the one expected
        // in the store.
        Localization::instance().setLanguage("en");
        // A new run: the steps read what the last run saved.
        QVERIFY(async::waitFor(readSavedDarkMode()));
        Preferences::setFilePath(Preferences::filePath()); // drops what is loaded
        QCOMPARE(Preferences::instance().getString(Localization::savedLanguageKey).value_or(""), QString("en"));
        Localization::instance().setLanguage("es");
        // Written straight to the store, so the running language (es) and the saved one (en)
        // differ. Ending up with English then shows that the startup step read the store.
        Preferences::instance().setString(Localization::savedLanguageKey, "en");
        async::waitFor(initializeSavedLanguage());
        QCOMPARE(Localization::instance().language(), QString("en"));
        Localization::instance().setLanguage("es");
    }
};

int main(int argc, char *argv[])
{
    // Comes first, before the application object and before a test touches the preferences or the
    // temp folder.
    testenv::isolateProcess();
    // A plain QApplication would not turn an exception thrown in a slot into a call of the error
    // hook, which exceptionInASlotReachesTheLog needs.
    QuenfoldApplication app(argc, argv);
    TestShellApp tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_shell_app.moc"
