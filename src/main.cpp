#include "API/user_data.h"
#include "shared/session_change_hooks.h"
#include "views/Auth/config_page.h"
#include "views/Auth/login_page.h"
#include "views/Home/bpartner/bpartner_list_page.h"
#include "views/Home/bpartner/bpartner_sync_controller.h"
#include "views/Home/product/product_list_page.h"
#include "views/Home/product/product_sync_controller.h"
#include "views/Home/product/sync_progress_card.h"
#include "shared/cache/local_cache_storage.h"
#include "shared/menu_drawer/drawer_destinations.h"
#include "shared/app/app_info.h"
#include "shared/app/deep_link.h"
#include "shared/app/error_hooks.h"
#include "shared/app/main_app.h"
#include "shared/app/navigator_session_ui.h"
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

    // The screens the menu drawer opens, and what its log-out stops first.
    auto &destinations = DrawerDestinations::instance();
    destinations.login = [] { return new LoginPage; };
    destinations.config = [](const Json &clients) {
        QList<Json> list;
        if (clients.is_array())
            for (const auto &client : clients)
                list.append(client);
        return new ConfigPage(list);
    };
    destinations.productList = [] { return new ProductListPage; };
    destinations.customerList = [] { return new BPartnerListPage; };
    destinations.stopSynchronisations = {[] { SessionChangeHooks::runAll(); }};
    // A new sign-in or a log-out stops the catalogue synchronisations first.
    SessionChangeHooks::add([]() -> QCoro::Task<> {
        ProductSyncController::instance().cancelForSessionChange();
        BPartnerSyncController::instance().cancelForSessionChange();
        co_return;
    });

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
    // A session that ends after a connection failure returns to the login screen.
    SessionUi::setCurrent(std::make_unique<NavigatorSessionUi>([] { return new LoginPage; }));
    steps.mainApp.prepareStore = []() -> QCoro::Task<> { return LocalCacheStorage::instance().initialize(); };
    steps.mainApp.deepLinks = &deepLinks;
    steps.mainApp.installOverlays = [] { installSyncOverlays(); };

    StartupApp window([steps](StartupDiagnostics &log) { return _initializeApp(log, steps); }, diagnostics);
    window.setWindowTitle(appinfo::title());
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
