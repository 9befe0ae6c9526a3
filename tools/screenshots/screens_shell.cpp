/*
 * Registers the start-up window in its waiting and failed states, and the toasts and update alert
 * over the sign-in page. The start-up screens steer StartupApp through the coroutine they pass in
 * and share one diagnostics log. The overlay screens build a MainApp and add their overlay from a
 * zero timer, after the factory has returned the window.
 */
#include "screen_registry.h"

#include "platform/async.h"
#include "shared/app/main_app.h"
#include "shared/app/navigator.h"
#include "shared/app/update_prompt.h"
#include "shared/localization/localization.h"
#include "shared/startup/startup_app.h"
#include "shared/startup/startup_diagnostics.h"
#include "shared/toast/toast_message.h"
#include "views/Auth/login_page.h"

#include <QTimer>
#include <stdexcept>

namespace {

// The log is created on the first call and lives until the program ends. Initialising the second
// static calls start() exactly once, however many screens ask for the log.
StartupDiagnostics &screenshotLog()
{
    static StartupDiagnostics log;
    static bool started = [] {
        log.start();
        return true;
    }();
    Q_UNUSED(started);
    return log;
}

// The shell's overlays over the sign-in screen, as the program starts.
MainApp *mainAppOnLogin()
{
    MainAppOptions options;
    options.loginFactory = [] { return new LoginPage; };
    return new MainApp(options);
}

RegisterScreen startupLoading("startup_loading", [] {
    return new StartupApp(
        [](StartupDiagnostics &) -> QCoro::Task<QWidget *> {
            // Keeps the task pending for an hour, so the window stays in its loading state.
            co_await async::delay(std::chrono::hours(1));
            co_return nullptr;
        },
        screenshotLog());
});

RegisterScreen startupFailed("startup_failed", [] {
    return new StartupApp(
        [](StartupDiagnostics &) -> QCoro::Task<QWidget *> {
            throw std::runtime_error("screenshot");
            // Never reached, but the co_return makes this lambda a coroutine. The exception is
            // then stored in the task and surfaces when it is awaited, instead of escaping from
            // the call itself.
            co_return nullptr;
        },
        screenshotLog());
});

RegisterScreen toasts(
    "toasts",
    [] {
        MainApp *app = mainAppOnLogin();
        QTimer::singleShot(0, app, [app] {
            // Read when the timer fires; any language other than English gets the Spanish texts.
            const bool en = Localization::instance().language() == QLatin1String("en");
            ToastMessage::show(app, en ? "The ticket was placed on hold." : "El ticket fue puesto en espera.",
                               ToastType::success);
            ToastMessage::show(app, en ? "Invalid credentials" : "Credenciales incorrectas", ToastType::failure);
            ToastMessage::show(app, en ? "Select a customer first." : "Seleccione primero un cliente.",
                               ToastType::warning);
            ToastMessage::show(
                app, en ? "Synchronisation runs in the background." : "La sincronización sigue en segundo plano.",
                ToastType::help);
        });
        return app;
    },
    {1280, 800}, 300);

RegisterScreen upgrade(
    "update_alert",
    [] {
        MainApp *app = mainAppOnLogin();
        QTimer::singleShot(0, app, [app] {
            AvailableUpdate update{tx("updateTitle"),
                                   tx("updateMessage", {{"app", "Quenfold"}}),
                                   QStringLiteral("• Faster start\n• Clearer toasts"),
                                   tx("updateNow"),
                                   tx("updateLater"),
                                   false};
            auto *alert = new CustomUpgradeAlert(update, nullptr, app);
            // Makes the alert a plain child widget drawn inside the app instead of a separate
            // window. Changing the flags hides a widget, so show() has to come afterwards.
            alert->setWindowFlags(Qt::Widget);
            // Must run before the move, which centres by the alert's final size: an alert 400 wide
            // in an app 1280 wide lands at x = 440.
            alert->adjustSize();
            alert->move((app->width() - alert->width()) / 2, (app->height() - alert->height()) / 2);
            alert->show();
        });
        return app;
    },
    {1280, 800}, 300);

} // namespace
