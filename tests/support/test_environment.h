#pragma once
// Every test process runs in a private home, temporary and runtime folder so
// that preferences, record-store files and the start-up log never touch the
// user's own, and tests can run in parallel.
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

namespace testenv {

// Points HOME, TMPDIR, XDG_* and the preferences file into a fresh folder.
// Call before the QApplication is made.
void isolateProcess();
// The private root folder of this test process.
QString root();

} // namespace testenv

// Like QTEST_MAIN, with the private folders set up first.
#define QUENFOLD_TEST_MAIN(TestObject)                                   \
    int main(int argc, char *argv[])                                     \
    {                                                                    \
        testenv::isolateProcess();                                       \
        QApplication app(argc, argv);                                    \
        app.setAttribute(Qt::AA_Use96Dpi, true);                         \
        TestObject tc;                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                       \
        return QTest::qExec(&tc, argc, argv);                            \
    }
