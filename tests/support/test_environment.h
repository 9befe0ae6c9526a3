#pragma once
// Every test process runs in a private home, temporary and runtime folder so
// that preferences, record-store files and the start-up log never touch the
// user's own, and tests can run in parallel.
#include <QString>
#include <chrono>
#include <QTemporaryDir>
#include <QtTest>

namespace testenv {

// Points HOME, TMPDIR, XDG_* and the preferences file into a fresh folder.
// Call before the QApplication is made.
void isolateProcess();
// The private root folder of this test process.
QString root();

// A deliberately short limit (a transfer time-out, a late answer), stretched
// by QUENFOLD_TEST_SLOWDOWN: under the sanitizers a loopback TLS handshake
// alone can outlast 300 ms, which would turn "sent, no answer" into "never
// connected". Limits and the delays meant to exceed them stretch alike.
std::chrono::milliseconds stretched(std::chrono::milliseconds limit);

// The test files of one folder share an executable: each registers its
// runner under its file name, and the first argument picks the one to run, so
// ctest still names and runs every test class on its own.
using TestRunner = int (*)(int argc, char *argv[]);
bool registerTest(const char *sourceFile, TestRunner run);
int runRegisteredTest(int argc, char *argv[]);

} // namespace testenv

// Like QTEST_MAIN, with the private folders set up first; registered rather
// than a main of its own.
#define QUENFOLD_TEST_MAIN(TestObject)                                                                                 \
    namespace {                                                                                                        \
    int runTest##TestObject(int argc, char *argv[])                                                                    \
    {                                                                                                                  \
        testenv::isolateProcess();                                                                                     \
        QApplication app(argc, argv);                                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }                                                                                                                  \
    [[maybe_unused]] const bool registered##TestObject = testenv::registerTest(__FILE__, runTest##TestObject);         \
    }
