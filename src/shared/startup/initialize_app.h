#pragma once
// The start-up steps, in order, each logged with its time limit; gives the
// main application.
#include "shared/app/main_app.h"

#include <QCoro/QCoroTask>
#include <functional>

class StartupDiagnostics;

struct StartupSteps
{
    // "localization.initialize" (required); default: the saved language.
    std::function<QCoro::Task<>()> initializeLocalization;
    // "user.loadFromCache" (optional): the cached user record.
    std::function<QCoro::Task<>()> loadCachedUser;
    // "preferences.theme" (optional); default: "isDarkMode" of the
    // preferences store, opened within 20 seconds.
    std::function<QCoro::Task<bool>()> readDarkMode;
    MainAppOptions mainApp;
};

QCoro::Task<QWidget *> _initializeApp(StartupDiagnostics &diagnostics, StartupSteps steps);

// The default work of the localisation and theme steps.
QCoro::Task<> initializeSavedLanguage();
QCoro::Task<bool> readSavedDarkMode();
