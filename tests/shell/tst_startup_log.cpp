/*
 * Tests the startup log on the real file system: its format and permissions, its rotation by size,
 * what happens when something else occupies its path, and the records written around each step.
 * Each test puts the temp folder into a given state, starts a StartupDiagnostics and reads the
 * files back as bytes. All tests share the same two paths, which is why clean() runs before each
 * one.
 */
#include "shared/startup/startup_diagnostics.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <sys/stat.h>

namespace {
QString logPath() { return QDir::tempPath() + "/quenfold-startup.log"; }
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// A failed QVERIFY here marks the test as failed but returns only from this helper, so the calling
// test runs on.
void writeBytes(const QString &path, qint64 size, char fill)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(size, fill));
}
// Removing a symbolic link deletes the link and not its target. A directory is not removed this
// way, so a test that makes one must delete it itself.
void clean()
{
    QFile::remove(logPath());
    QFile::remove(logPath() + ".previous");
}
} // namespace

class TestStartupLog : public QObject
{
    Q_OBJECT
private slots:
    void init() { clean(); }

    void firstStartBeginsWithEmptyLineThenStart()
    {
        StartupDiagnostics log;
        log.start();
        QCOMPARE(StartupDiagnostics::current(), &log);
        log.record("BEGIN x");
        // The file reads "\n<time> START\n<time> BEGIN x\n", so splitting gives an empty piece,
        // the START line and then the BEGIN line.
        const QList<QByteArray> lines = readAll(logPath()).split('\n');
        QCOMPARE(lines.value(0), QByteArray());
        // The fraction of a second may have three digits or six.
        QVERIFY(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})? START$)")
                    .match(QString(lines.value(1)))
                    .hasMatch());
        QVERIFY(lines.value(2).endsWith(" BEGIN x"));
        QCOMPARE(log.logPath(), logPath());
        struct stat st
        {};
        QCOMPARE(::stat(QFile::encodeName(logPath()).constData(), &st), 0);
        // Masked to the permission bits, as st_mode also holds the file type. Only the owner may
        // read or write the log.
        QCOMPARE(st.st_mode & 0777, 0600u);
    }

    // The two sizes sit on either side of the limit: 1048576 bytes (1024 * 1024) still fits, and
    // one byte more moves the log aside.
    void rotation_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("rotates");
        QTest::newRow("exactly 1 MiB stays") << qint64(1048576) << false;
        QTest::newRow("one byte more rotates") << qint64(1048577) << true;
    }
    void rotation()
    {
        QFETCH(qint64, size);
        QFETCH(bool, rotates);
        writeBytes(logPath() + ".previous", 10, 'o'); // an earlier copy is replaced
        writeBytes(logPath(), size, 'x');
        StartupDiagnostics log;
        log.start();
        const QByteArray now = readAll(logPath());
        if (rotates) {
            QCOMPARE(readAll(logPath() + ".previous"), QByteArray(size, 'x'));
            QVERIFY(now.startsWith("\n"));
            QVERIFY(now.endsWith(" START\n"));
            // The new log holds only the empty line and START, so a small size shows that none of
            // the old bytes were carried over.
            QVERIFY(now.size() < 100);
        } else {
            QCOMPARE(readAll(logPath() + ".previous"), QByteArray(10, 'o'));
            // Without rotation the new run is appended: the old bytes come first, and the empty
            // line starts right after them.
            QCOMPARE(now.left(size), QByteArray(size, 'x'));
            QVERIFY(now.mid(size).startsWith("\n"));
        }
    }

    // A link at the log's path must be left alone whether or not its target exists. Following the
    // dangling one would show up as a newly created victim file.
    void plantedLinkIsNotFollowed_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("link to a file") << false;
        QTest::newRow("dangling link") << true;
    }
    void plantedLinkIsNotFollowed()
    {
        QFETCH(bool, dangling);
        const QString victim = QDir::tempPath() + "/victim.txt";
        QFile::remove(victim);
        if (!dangling)
            writeBytes(victim, 5, 'v');
        QVERIFY(QFile::link(victim, logPath()));
        StartupDiagnostics log;
        log.start();
        // Recording without a file must do no harm: the text must not reach the link's target.
        log.record("secret?");
        QVERIFY(!log.hasFile());
        QCOMPARE(log.logPath(), QString());
        if (dangling)
            QVERIFY(!QFile::exists(victim));
        else
            QCOMPARE(readAll(victim), QByteArray(5, 'v'));
        QVERIFY(QFileInfo(logPath()).isSymLink());
        QFile::remove(logPath());
    }

    void directoryAtThePathMeansNoFile()
    {
        QVERIFY(QDir().mkpath(logPath()));
        StartupDiagnostics log;
        log.start();
        QVERIFY(!log.hasFile());
        // Needed because clean() cannot remove a directory, which would block the log in the tests
        // that follow.
        QDir(logPath()).removeRecursively();
    }

    void stepsLogAndTimeOut()
    {
        // At this scale the 60 s delay below takes about 60 ms, and the step's limit shrinks
        // alike.
        Clock::setTimeScale(0.001);
        StartupDiagnostics log;
        log.start();
        QCOMPARE(async::waitFor(log.run<int>("ok.step", []() -> QCoro::Task<int> { co_return 7; })), 7);
        // run logs the error and passes it on to the caller, whereas optional, used below, logs it
        // and returns the fallback.
        QVERIFY_THROWS_EXCEPTION(StepTimeoutError, async::waitFor(log.run("slow.step", []() -> QCoro::Task<> {
                                     co_await async::delay(std::chrono::seconds(60));
                                 })));
        // A failed step remains the current one, so a later report can name it.
        QCOMPARE(log.currentStep(), QString("slow.step"));
        const bool value = async::waitFor(log.optional<bool>(
            "bad.step",
            []() -> QCoro::Task<bool> {
                throw std::runtime_error("boom");
                co_return true;
            },
            false));
        QCOMPARE(value, false);
        const QString text = QString::fromUtf8(readAll(logPath()));
        const QStringList expected{" BEGIN ok.step",
                                   " OK ok.step",
                                   " BEGIN slow.step",
                                   " ERROR slow.step: TimeoutException",
                                   " BEGIN bad.step",
                                   " ERROR bad.step: boom\nnull",
                                   " CONTINUE_WITHOUT bad.step"};
        qsizetype at = 0;
        for (const QString &piece : expected) {
            const qsizetype found = text.indexOf(piece, at);
            QVERIFY2(found >= 0, qPrintable(piece + " missing or out of order in\n" + text));
            // The next search starts at this match, not after it, which is enough because no two
            // neighbouring pieces are equal.
            at = found;
        }
        Clock::setTimeScale(1.0);
    }
};

QUENFOLD_TEST_MAIN(TestStartupLog)
#include "tst_startup_log.moc"
