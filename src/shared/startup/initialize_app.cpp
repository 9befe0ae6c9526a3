/*
 * Runs the start-up steps one after the other through StartupDiagnostics and builds the main
 * application at the end. Steps the caller left empty first get their defaults. Localisation is
 * required, so its failure leaves the coroutine as an exception; the cached user and the theme are
 * optional and cannot stop the start.
 */
#include "shared/startup/initialize_app.h"

#include "platform/async.h"
#include "platform/preferences.h"
#include "shared/app/app_info.h"
#include "shared/localization/localization.h"
#include "shared/localization/qt_translations.h"
#include "shared/startup/startup_diagnostics.h"
#include "theme/app_themes.h"

#include <stdexcept>

namespace {
constexpr std::chrono::seconds preferencesOpenLimit{20};
}

QCoro::Task<> initializeSavedLanguage()
{
    // Throwing is how the failure reaches the step runner, which logs it and rethrows.
    if (!Localization::instance().initialize())
        throw std::runtime_error("the saved language could not be read");
    followLanguageWithQtTranslations();
    co_return;
}

QCoro::Task<bool> readSavedDarkMode()
{
    auto read = []() -> QCoro::Task<bool> {
        const QString key = QStringLiteral("isDarkMode");
        // A preference that was never saved reads as false, the light theme.
        const bool dark = Preferences::instance().getBool(key).value_or(false);
        co_return dark;
    };
    QCoro::Task<bool> reading = read();
    const auto value = co_await async::boundedWait<bool>(std::move(reading), preferencesOpenLimit);
    // An empty result means the wait ran out; thrown as an error, it makes the theme step fall
    // back.
    if (!value)
        throw StepTimeoutError(QStringLiteral("preferences"), preferencesOpenLimit);
    co_return *value;
}

QCoro::Task<QWidget *> _initializeApp(StartupDiagnostics &log, StartupSteps steps)
{
    MyHttpOverrides::install();
    if (!steps.initializeLocalization)
        steps.initializeLocalization = &initializeSavedLanguage;
    if (!steps.loadCachedUser)
        steps.loadCachedUser = []() -> QCoro::Task<> { co_return; };
    if (!steps.readDarkMode)
        steps.readDarkMode = &readSavedDarkMode;
    const QString localizationStep = QStringLiteral("localization.initialize");
    co_await log.run(localizationStep, steps.initializeLocalization);
    const QString cachedUserStep = QStringLiteral("user.loadFromCache");
    co_await log.optional(cachedUserStep, steps.loadCachedUser);
    const QString themeStep = QStringLiteral("preferences.theme");
    // On an error or a timeout this is false, so the light theme is set.
    const bool dark = co_await log.optional<bool>(themeStep, steps.readDarkMode, false);
    if (dark) {
        appThemeNotifier().setValue(AppThemes::darkTheme());
    } else {
        appThemeNotifier().setValue(AppThemes::lightTheme());
    }
    // The widget has no parent yet; whoever awaits this takes it over.
    co_return new MainApp(std::move(steps.mainApp));
}
