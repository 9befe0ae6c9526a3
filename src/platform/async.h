#pragma once
// Asynchrony on the one event loop: QCoro tasks, a bounded wait that ends
// only the wait (the work goes on and its late result is dropped), and
// fire-and-forget tasks whose failures reach the unhandled-error hook.
#include <QObject>
#include <QPointer>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace async {

// Where failures of tasks that nobody awaits go. The shell chains this to the
// start-up log; until then they go to the console.
using UnhandledErrorHandler = std::function<void(std::exception_ptr, const QString &context)>;
void setUnhandledErrorHandler(UnhandledErrorHandler handler);
// The hook in place now, so that a new one can pass errors on to it.
UnhandledErrorHandler unhandledErrorHandler();
void reportUnhandled(std::exception_ptr error, const QString &context);
QString describe(std::exception_ptr error);

// Runs a task nobody awaits; a failure goes to the unhandled-error hook.
void spawn(QCoro::Task<> task, const QString &context = {});

template<typename T>
void spawn(QCoro::Task<T> task, const QString &context = {})
{
    spawn([](QCoro::Task<T> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(task)), context);
}

// Deletes `object` once the signals it has emitted so far have reached the
// coroutines awaiting them: `qCoro` hands a signal on queued, through its
// sender, so a plain deleteLater (run first by anything that sends the
// pending deletions alone) would drop it and leave the coroutine waiting.
void deleteAfterDelivery(QObject *object);

// A sleep on the application's time scale.
QCoro::Task<> delay(std::chrono::milliseconds duration);

std::chrono::milliseconds scaledLimit(std::chrono::milliseconds limit);

class TaskDone : public QObject
{
    Q_OBJECT
signals:
    void done();
};

void runLoopUntil(TaskDone &notifier, const bool &finished);

// Waits at most `limit` (on the application's time scale) for `task`. Gives the
// result, rethrows its failure, or gives nullopt at the limit; the task keeps
// running after a time-out and its result is then dropped.
template<typename T>
QCoro::Task<std::optional<T>> boundedWait(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    struct State
    {
        std::optional<T> value;
        std::exception_ptr error;
        bool finished = false;
        TaskDone notifier;
    };
    auto state = std::make_shared<State>();
    [](QCoro::Task<T> t, std::shared_ptr<State> s) -> QCoro::Task<> {
        try {
            s->value.emplace(co_await std::move(t));
        } catch (...) {
            s->error = std::current_exception();
        }
        s->finished = true;
        emit s->notifier.done();
    }(std::move(task), state);

    if (!state->finished)
        co_await qCoro(&state->notifier, &TaskDone::done, scaledLimit(limit));
    if (!state->finished)
        co_return std::nullopt;
    if (state->error)
        std::rethrow_exception(state->error);
    co_return std::move(state->value);
}

// Runs a nested event loop until `task` ends; gives its result or rethrows
// its failure. For tests, tools and the few places that must block.
template<typename T>
T waitFor(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    bool finished = false;
    TaskDone notifier;
    [](QCoro::Task<T> t, std::optional<T> &v, std::exception_ptr &e, bool &f, TaskDone &n) -> QCoro::Task<> {
        try {
            v.emplace(co_await std::move(t));
        } catch (...) {
            e = std::current_exception();
        }
        f = true;
        emit n.done();
    }(std::move(task), value, error, finished, notifier);
    runLoopUntil(notifier, finished);
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}
void waitFor(QCoro::Task<> task);

// The same for a task without a result: true when it finished in time.
QCoro::Task<bool> boundedWait(QCoro::Task<> task, std::chrono::milliseconds limit);

} // namespace async
