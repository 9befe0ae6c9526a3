/*
 * Starts coroutine tasks on the Qt event loop, blocks or waits a limited time for them, and routes
 * failures nobody awaits to one process-wide handler. The overloads for tasks without a result
 * wrap them as bool tasks, so the header's templates do the waiting.
 */
#include "platform/async.h"

#include "platform/clock.h"
#include "shared/current_log_message.h"

#include <QDebug>
#include <QEventLoop>
#include <QTimer>
#include <stdexcept>

namespace async {

namespace {
UnhandledErrorHandler &handlerSlot()
{
    static UnhandledErrorHandler handler;
    return handler;
}
} // namespace

void setUnhandledErrorHandler(UnhandledErrorHandler handler) { handlerSlot() = std::move(handler); }

UnhandledErrorHandler unhandledErrorHandler() { return handlerSlot(); }

QString describe(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
    return {};
}

void reportUnhandled(std::exception_ptr error, const QString &context)
{
    // A handler replaces the log line below; one that wants to keep the previous handler must call
    // it itself.
    if (auto &handler = handlerSlot()) {
        handler(error, context);
        return;
    }
    qWarning().noquote() << "Unhandled error" << (context.isEmpty() ? QString() : "(" + context + ")")
                         << CurrentLogMessage::withoutSecrets(describe(error));
}

void spawn(QCoro::Task<> task, const QString &context)
{
    // The lambda captures nothing: captures would die with the temporary closure at the first
    // suspension, while parameters live in the coroutine's frame.
    [](QCoro::Task<> t, QString ctx) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            reportUnhandled(std::current_exception(), ctx);
        }
    }(std::move(task), context);
}

void deleteAfterDelivery(QObject *object)
{
    QMetaObject::invokeMethod(
        object, [object] { object->deleteLater(); }, Qt::QueuedConnection);
}

std::chrono::milliseconds scaledLimit(std::chrono::milliseconds limit)
{
    // A limit of zero or less becomes 1 ms, so boundedWait always waits with a real time-out.
    return std::max(Clock::scaled(limit), std::chrono::milliseconds(1));
}

QCoro::Task<> delay(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(Clock::scaled(duration));
    co_await timer;
}

void runLoopUntil(TaskDone &notifier, const bool &finished)
{
    // A task may end before it ever suspends; its done signal has then already gone, and the loop
    // would never quit.
    if (finished)
        return;
    QEventLoop loop;
    QObject::connect(&notifier, &TaskDone::done, &loop, &QEventLoop::quit);
    if (!finished)
        loop.exec();
}

void waitFor(QCoro::Task<> task)
{
    async::waitFor<bool>([](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task)));
}

QCoro::Task<bool> boundedWait(QCoro::Task<> task, std::chrono::milliseconds limit)
{
    auto wrapped = [](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task));
    // The wrapped value is always true, so has_value alone tells finished from timed out; a
    // failure is rethrown here.
    auto result = co_await boundedWait<bool>(std::move(wrapped), limit);
    co_return result.has_value();
}

} // namespace async
