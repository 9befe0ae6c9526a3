#pragma once
// The program from its application object on: a link handed to a running
// copy, the one-running-copy check, the start-up log, the link receiver, the
// composition of the screens and the start-up window. main() runs it, and so
// do the tests that start the program as a process of its own.
#include <QWidget>
#include <functional>

// What a start refused by a running copy returns: it did not run.
inline constexpr int kAlreadyOpenExitCode = 1;

// Runs the program, once its application object (a QuenfoldApplication)
// exists, until its window closes, and gives its exit code. `loginFactory`
// makes the login screen (the first screen and the link's).
int runProgram(std::function<QWidget *()> loginFactory);
