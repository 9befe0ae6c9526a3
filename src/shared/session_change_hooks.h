#pragma once
// What must stop when the signed-in session changes (a new choice of
// company, role and organisation, or a log-out): the catalogue
// synchronisations register here, the choice screen and the log-out run them.
#include <QCoro/QCoroTask>
#include <functional>

class SessionChangeHooks
{
public:
    SessionChangeHooks() = delete;

    using Hook = std::function<QCoro::Task<>()>;

    // Registers `hook` for the rest of the run; the id removes it again.
    static int add(Hook hook);
    static void remove(int id);

    // Starts every hook in registration order and returns at once; a failing
    // hook goes to the unhandled-error hook and does not stop the others.
    static void runAll();
    // Runs every hook in registration order and waits for all of them.
    static QCoro::Task<> runAllAndWait();

    // What a new choice of company, role and organisation drops at once from
    // memory (cached chart rows, the product picker's pages), before the new
    // sign-in; the composition root registers them, the choice screen runs them.
    using Reset = std::function<void()>;
    static void addChoiceReset(Reset reset);
    static void runChoiceResets();
};
