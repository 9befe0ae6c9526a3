/*
 * Keeps two process-wide lists, one of hooks that give coroutines and one of plain resets, and
 * runs each list in the order of registration from a copy taken first. runAll hands the tasks over
 * without waiting, while runAllAndWait finishes one hook before it starts the next.
 */
#include "shared/session_change_hooks.h"

#include "platform/async.h"

#include <QList>
#include <utility>

namespace {

struct Entry
{
    int id;
    SessionChangeHooks::Hook hook;
};

QList<Entry> &entries()
{
    static QList<Entry> list;
    return list;
}

int &lastId()
{
    static int id = 0;
    return id;
}

// A copy, so a hook that adds or removes hooks does not disturb the run.
QList<SessionChangeHooks::Hook> snapshot()
{
    QList<SessionChangeHooks::Hook> hooks;
    for (const Entry &e : entries())
        hooks.append(e.hook);
    return hooks;
}

} // namespace

int SessionChangeHooks::add(Hook hook)
{
    // Counts up from 0, so the first id given is 1.
    const int id = ++lastId();
    entries().append({id, std::move(hook)});
    return id;
}

void SessionChangeHooks::remove(int id)
{
    // An id that is unknown or already removed matches nothing.
    entries().removeIf([id](const Entry &e) { return e.id == id; });
}

void SessionChangeHooks::runAll()
{
    for (const Hook &hook : snapshot()) {
        try {
            async::spawn(hook(), QStringLiteral("SessionChangeHooks"));
        } catch (...) {
            async::reportUnhandled(std::current_exception(), QStringLiteral("SessionChangeHooks"));
        }
    }
}

QCoro::Task<> SessionChangeHooks::runAllAndWait()
{
    for (const Hook &hook : snapshot()) {
        try {
            // The copied list lives in this coroutine's frame, so a hook that is removed while it
            // is awaited stays alive until it ends.
            co_await hook();
        } catch (...) {
            // One failed stop must not keep the others from running.
            async::reportUnhandled(std::current_exception(), QStringLiteral("SessionChangeHooks"));
        }
    }
}

namespace {
QList<SessionChangeHooks::Reset> &choiceResets()
{
    static QList<SessionChangeHooks::Reset> list;
    return list;
}
} // namespace

void SessionChangeHooks::addChoiceReset(Reset reset) { choiceResets().append(std::move(reset)); }

void SessionChangeHooks::runChoiceResets()
{
    // A copy again: a reset added during the run waits for the next one.
    const QList<Reset> resets = choiceResets();
    for (const Reset &reset : resets)
        if (reset)
            reset();
}
