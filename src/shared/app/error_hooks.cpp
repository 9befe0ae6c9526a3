/*
 * Routes errors that nothing else caught to two replaceable handlers. notify() catches what an
 * event handler throws and passes it to the framework slot; failed tasks arrive through the async
 * handler. chainIntoStartupLog() wraps the handlers set at that moment, so an error reaches the
 * start-up log first, when there is one, and then the earlier handler.
 */
#include "shared/app/error_hooks.h"

#include "platform/async.h"
#include "shared/current_log_message.h"
#include "shared/startup/startup_diagnostics.h"

#include <QDebug>
#include <exception>

namespace {

FrameworkErrorHandler &frameworkSlot()
{
    static FrameworkErrorHandler handler = &ErrorHooks::presentFrameworkError;
    return handler;
}

} // namespace

FrameworkErrorHandler ErrorHooks::frameworkErrorHandler() { return frameworkSlot(); }

void ErrorHooks::setFrameworkErrorHandler(FrameworkErrorHandler handler) { frameworkSlot() = std::move(handler); }

void ErrorHooks::presentFrameworkError(const QString &error, const QString &stack)
{
    qCritical().noquote() << "Unhandled exception in an event handler:" << error << "\n" << stack;
}

void ErrorHooks::reportFrameworkError(const QString &error, const QString &stack)
{
    // Works on a copy, so a handler may replace the hook while it runs; an empty hook drops the
    // report.
    if (auto handler = frameworkSlot())
        handler(error, stack);
}

void ErrorHooks::chainIntoStartupLog()
{
    FrameworkErrorHandler previousFramework = frameworkErrorHandler();
    // The earlier handler is fetched before the slot changes and captured by value; looking it up
    // inside the lambda would find the lambda itself and recurse without end. Calling this method
    // twice would log each error twice.
    setFrameworkErrorHandler([previousFramework](const QString &error, const QString &stack) {
        if (auto *log = StartupDiagnostics::current())
            log->record(CurrentLogMessage::withoutSecrets(QStringLiteral("FRAMEWORK_ERROR: ") + error
                                                          + QLatin1Char('\n') + stack));
        if (previousFramework)
            previousFramework(error, stack);
    });

    async::UnhandledErrorHandler previousAsync = async::unhandledErrorHandler();
    async::setUnhandledErrorHandler([previousAsync](std::exception_ptr error, const QString &context) {
        if (auto *log = StartupDiagnostics::current())
            log->record(CurrentLogMessage::withoutSecrets(QStringLiteral("UNHANDLED_ERROR: ")
                                                          + StartupDiagnostics::errorWithStack(error)));
        if (previousAsync)
            previousAsync(error, context);
        // Not handled: the platform's own report still appears.
        qWarning().noquote() << "Unhandled error" << (context.isEmpty() ? QString() : "(" + context + ")")
                             << CurrentLogMessage::withoutSecrets(async::describe(error));
    });
}

QuenfoldApplication::QuenfoldApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{}

bool QuenfoldApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ErrorHooks::reportFrameworkError(QString::fromUtf8(e.what()), QStringLiteral("null"));
    } catch (...) {
        ErrorHooks::reportFrameworkError(QStringLiteral("unknown exception"), QStringLiteral("null"));
    }
    // Exceptions must not travel on through Qt's event loop, so both branches end here; false
    // reports the event as not handled.
    return false;
}
