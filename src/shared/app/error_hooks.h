#pragma once
// The two process-wide error hooks: failures that escape an event handler
// (caught in the application's notify) and failures of tasks that nobody
// awaits. Each hook can be replaced, and whoever replaces one keeps the old
// one to pass the error on to.
#include <QApplication>
#include <QString>
#include <functional>

// A failure that escaped an event handler: its text and the stack trace
// ("null" when there is none).
using FrameworkErrorHandler = std::function<void(const QString &error, const QString &stack)>;

class ErrorHooks
{
public:
    static FrameworkErrorHandler frameworkErrorHandler();
    static void setFrameworkErrorHandler(FrameworkErrorHandler handler);
    // The default presentation: a console line.
    static void presentFrameworkError(const QString &error, const QString &stack);
    // Hands an escaped failure to the current hook.
    static void reportFrameworkError(const QString &error, const QString &stack);

    // Chains both hooks into the start-up log of the run.
    static void chainIntoStartupLog();
};

// The application object: an exception that leaves an event handler is
// reported to the framework error hook instead of ending the program.
class QuenfoldApplication : public QApplication
{
public:
    QuenfoldApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
