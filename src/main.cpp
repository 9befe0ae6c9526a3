#include "API/user_data.h"
#include "views/Auth/login_page.h"
#include "shared/cache/local_cache_storage.h"
#include "shared/app/app_info.h"
#include "shared/app/app_wiring.h"
#include "shared/app/deep_link.h"
#include "shared/app/error_hooks.h"
#include "shared/app/main_app.h"
#include "shared/app/window_geometry.h"
#include "shared/startup/initialize_app.h"
#include "shared/startup/startup_app.h"
#include "shared/startup/startup_diagnostics.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    QuenfoldApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quenfold"));
    QApplication::setApplicationDisplayName(appinfo::title());

    // A link opened while the program runs goes to the running instance.
    const QStringList arguments = QApplication::arguments();
    if (const auto link = DeepLinkReceiver::linkFromArguments(arguments))
        if (DeepLinkReceiver::forwardToRunningInstance(*link))
            return 0;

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
        if (auto *log = StartupDiagnostics::current())
            log->record(line);
    });
    steps.mainApp.loginFactory = [] { return new LoginPage; };
    steps.mainApp.prepareStore = []() -> QCoro::Task<> { return LocalCacheStorage::instance().initialize(); };
    steps.mainApp.deepLinks = &deepLinks;
    steps.mainApp.installOverlays = [] { installSyncOverlays(); };

    StartupApp window([steps](StartupDiagnostics &log) { return _initializeApp(log, steps); }, diagnostics);
    window.setWindowTitle(appinfo::title());
    fitAndRememberWindow(&window);
    window.show();
    return app.exec();
}
