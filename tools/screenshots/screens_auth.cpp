/*
 * Registers the login and company-choice screens for the screenshot tool. Every factory starts
 * from appOnLogin, which builds a whole MainApp on a LoginPage; the choice screens then push a
 * ConfigPage with made-up companies on its navigator. Dialogs are opened from zero-delay timers,
 * so they appear once the tool processes events.
 */
#include "screen_registry.h"

#include "API/pos.h"
#include "platform/clock.h"
#include "shared/app/main_app.h"
#include "shared/app/navigator.h"
#include "views/Auth/config_page.h"
#include "views/Auth/config_page_state.h"
#include "views/Auth/dynamic_loading_dialog.h"
#include "API/login_credentials.h"
#include "views/Auth/login_page.h"

#include <QTimer>

namespace {

MainApp *appOnLogin()
{
    // These values are shared by the whole process, so they are set again on each call: the
    // factory runs once per theme and language.
    POS::cPosID.reset();
    LoginCredentials::usuarioController = QStringLiteral("cajero");
    LoginCredentials::claveController.clear();
    MainAppOptions options;
    options.loginFactory = [] { return new LoginPage; };
    return new MainApp(options);
}

// The choice screen with a chosen company, role and organisation, as the
// screen shows them once the server answered (no server is asked).
ConfigPage *choiceScreen()
{
    LoginCredentials::usuarioController = QStringLiteral("screenshot");
    auto *page = new ConfigPage(QList<Json>{Json{{"id", 1}, {"name", "Minisúper La Esquina"}},
                                            Json{{"id", 2}, {"name", "Distribuidora Istmo"}}});
    return page;
}

RegisterScreen login(
    "login", [] { return appOnLogin(); }, {1366, 768}, 300);
RegisterScreen loginLarge(
    "login_1920", [] { return appOnLogin(); }, {1920, 1080}, 300);
RegisterScreen loginNarrow(
    "login_narrow", [] { return appOnLogin(); }, {720, 900}, 300);

RegisterScreen serverDialog(
    "login_server_dialog",
    [] {
        MainApp *app = appOnLogin();
        // The delay lets the factory return and the tool show the window before the dialog opens
        // over it. If the current screen is not a LoginPage, the cast gives null and nothing
        // opens.
        QTimer::singleShot(0, app, [app] {
            if (auto *page = qobject_cast<LoginPage *>(app->navigator()->current()))
                page->_showBaseURLDialog();
        });
        return app;
    },
    {1366, 768}, 400);

RegisterScreen choice(
    "config_choice",
    [] {
        MainApp *app = appOnLogin();
        app->navigator()->push(choiceScreen());
        return app;
    },
    {1366, 768}, 300);

RegisterScreen loading(
    "config_loading_dialog",
    [] {
        MainApp *app = appOnLogin();
        ConfigPage *page = choiceScreen();
        app->navigator()->push(page);
        QTimer::singleShot(0, page, [page] { DynamicLoadingDialog::show(ScreenContext(page)); });
        return app;
    },
    {1366, 768}, 400);

} // namespace
