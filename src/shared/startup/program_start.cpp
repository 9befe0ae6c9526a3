/*
 * Takes the process from its arguments to the event loop. A link is offered to a running copy
 * first, then the running-copy lock decides whether this start may go on; only after that are the
 * log, the link receiver and the screens set up. The steps are gathered into a StartupSteps and
 * handed to a StartupApp, which runs them once it is shown. The objects are locals of runProgram,
 * and their order of declaration sets their lifetimes.
 */
#include "shared/startup/program_start.h"

#include "API/user_data.h"
#include "platform/preferences.h"
#include "platform/running_copy_lock.h"
#include "record_store/box/dorvek_impl.h"
#include "shared/app/app_info.h"
#include "shared/app/app_wiring.h"
#include "shared/app/deep_link.h"
#include "shared/app/error_hooks.h"
#include "shared/app/main_app.h"
#include "shared/app/window_geometry.h"
#include "shared/cache/local_cache_storage.h"
#include "shared/startup/already_open_message.h"
#include "shared/startup/initialize_app.h"
#include "shared/startup/startup_app.h"
#include "shared/startup/startup_diagnostics.h"

#include <cstdio>

namespace {

// Said on the error output too, for a start from a terminal or a script.
int sayAlreadyOpen()
{
    AlreadyOpenMessage message;
    // Printed before exec(), which blocks until the box is closed.
    std::fprintf(stderr, "%s\n", message.text().toLocal8Bit().constData());
    std::fflush(stderr);
    message.exec();
    return kAlreadyOpenExitCode;
}

} // namespace

int runProgram(std::function<QWidget *()> loginFactory)
{
    QApplication::setApplicationName(QStringLiteral("quenfold"));
    QApplication::setApplicationDisplayName(appinfo::title());

    // A link opened while the program runs goes to the running instance.
    const QStringList arguments = QApplication::arguments();
    // A forwarded link ends this start with 0, a success, unlike the 1 of a refused start. When
    // forwarding fails, the start goes on and the same arguments reach the receiver below.
    if (const auto link = DeepLinkReceiver::linkFromArguments(arguments))
        if (DeepLinkReceiver::forwardToRunningInstance(*link))
            return 0;

    // Before anything is written: a copy running on the same preferences or
    // record store keeps them alone.
    const RunningCopyLock runningCopy
        = RunningCopyLock::take(Preferences::filePath(), record_store::DorvekX::appHomePath());
    if (runningCopy.outcome() == RunningCopyLock::Outcome::InUse)
        return sayAlreadyOpen();
    // A lock that could not be taken for another reason is only reported; the start goes on.
    if (runningCopy.outcome() == RunningCopyLock::Outcome::Failed)
        std::fprintf(stderr, "Could not take the running-copy lock: %s\n",
                     runningCopy.failure().toLocal8Bit().constData());

    // Declared before the window, which keeps a reference to it, so it is destroyed after the
    // window.
    StartupDiagnostics diagnostics;
    diagnostics.start();
    ErrorHooks::chainIntoStartupLog();

    DeepLinkReceiver deepLinks(arguments);
    QString listenError;
    if (!deepLinks.listen(&listenError))
        std::fprintf(stderr, "Error listening to link: %s\n", listenError.toLocal8Bit().constData());

    wireApplicationScreens();

    StartupSteps steps;
    steps.loadCachedUser = []() -> QCoro::Task<> {
        UserData::loadFromCache();
        co_return;
    };
    // The record store's lines go to the start-up log of this run.
    LocalCacheStorage::instance().setLogSink([](const QString &line) {
        // Asked anew for each line, because the sink can outlive the diagnostics object, whose
        // destructor clears current().
        if (auto *log = StartupDiagnostics::current())
            log->record(line);
    });
    steps.mainApp.loginFactory = std::move(loginFactory);
    steps.mainApp.prepareStore = []() -> QCoro::Task<> { return LocalCacheStorage::instance().initialize(); };
    // Only the address is passed on, so the receiver has to stay declared before the window.
    steps.mainApp.deepLinks = &deepLinks;
    steps.mainApp.installOverlays = [] { installSyncOverlays(); };

    // The lambda keeps its own copy of the steps and passes _initializeApp another, which that
    // function may fill in and move from.
    StartupApp window([steps](StartupDiagnostics &log) { return _initializeApp(log, steps); }, diagnostics);
    window.setWindowTitle(appinfo::title());
    fitAndRememberWindow(&window);
    holdOpenSaleOnClose(&window);
    // Showing the window triggers StartupApp::showEvent, which schedules the steps.
    window.show();
    return QApplication::exec();
}
