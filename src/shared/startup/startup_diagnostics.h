#pragma once
// The start-up log of one run: "quenfold-startup.log" in the system temporary
// folder. It survives the run so that support can read what happened even when
// the window never got past the start; the error hooks and the store
// preparation keep writing to it for the whole run.
#include "platform/async.h"
#include "platform/clock.h"

#include <QString>
#include <QCoro/QCoroTask>
#include <chrono>
#include <exception>
#include <functional>
#include <stdexcept>

// A step that did not finish within its limit.
class StepTimeoutError : public std::runtime_error
{
public:
    explicit StepTimeoutError(const QString &step, std::chrono::milliseconds limit);
};

class StartupDiagnostics
{
public:
    static constexpr qint64 rotationLimitBytes = 1024 * 1024;
    static inline const QString fileName = QStringLiteral("quenfold-startup.log");

    StartupDiagnostics();
    ~StartupDiagnostics();
    StartupDiagnostics(const StartupDiagnostics &) = delete;
    StartupDiagnostics &operator=(const StartupDiagnostics &) = delete;

    // The log of the run; set by start() and never cleared.
    static StartupDiagnostics *current();

    // Opens (and when too large rotates) the file, writes the run's empty
    // line, then records "START". Never fails: without a file the records go
    // to the console only.
    void start();
    // Appends one record ("<local ISO time> <message>") and flushes it.
    void record(const QString &message);
    // The full path of the log file; empty when the log has no file.
    QString logPath() const;
    bool hasFile() const { return m_fd >= 0; }

    QString currentStep() const { return m_currentStep; }
    std::chrono::milliseconds stepTimeout() const { return m_stepTimeout; }

    // Runs one step within the step limit, logging BEGIN/OK/ERROR; rethrows.
    // The action is started only after its BEGIN record.
    template<typename T>
    QCoro::Task<T> run(QString name, std::function<QCoro::Task<T>()> action);
    QCoro::Task<> run(QString name, std::function<QCoro::Task<>()> action);

    // Like run, but a failure records CONTINUE_WITHOUT and gives the fallback.
    template<typename T>
    QCoro::Task<T> optional(QString name, std::function<QCoro::Task<T>()> action, T fallback);
    QCoro::Task<> optional(QString name, std::function<QCoro::Task<>()> action);

    // "<error text>\n<stack>" as the records that carry an error write it.
    static QString errorWithStack(std::exception_ptr error);

    // The folder of the log; the system temporary folder.
    static QString directory();

private:
    void beginStep(const QString &name);
    void stepFailed(const QString &name, std::exception_ptr error);
    void dropFile();

    QString m_currentStep = QStringLiteral("startup");
    std::chrono::milliseconds m_stepTimeout{30000};
    int m_fd = -1;
    QString m_path;
};

namespace startup_detail {
// Owns the action for as long as its task runs: a step that ran out of time
// goes on after run() has returned.
template<typename T>
QCoro::Task<T> invokeOwned(std::function<QCoro::Task<T>()> action)
{
    T result = co_await action();
    co_return result;
}
} // namespace startup_detail

template<typename T>
QCoro::Task<T> StartupDiagnostics::run(QString name, std::function<QCoro::Task<T>()> action)
{
    beginStep(name);
    std::optional<T> result;
    try {
        QCoro::Task<T> step = startup_detail::invokeOwned<T>(action);
        result = co_await async::boundedWait<T>(std::move(step), m_stepTimeout);
        if (!result)
            throw StepTimeoutError(name, m_stepTimeout);
    } catch (...) {
        stepFailed(name, std::current_exception());
        throw;
    }
    record(QStringLiteral("OK ") + name);
    co_return std::move(*result);
}

template<typename T>
QCoro::Task<T> StartupDiagnostics::optional(QString name, std::function<QCoro::Task<T>()> action, T fallback)
{
    try {
        T result = co_await run<T>(name, action);
        co_return result;
    } catch (...) {}
    record(QStringLiteral("CONTINUE_WITHOUT ") + name);
    co_return fallback;
}
