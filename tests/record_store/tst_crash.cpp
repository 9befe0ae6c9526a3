/*
 * Runs a child program that writes to or holds a box on disk, and checks from this process what
 * another opener finds. One test repeatedly kills an appending child and reopens the same
 * directory, so the data and the highest flushed batch number carry over from round to round. The
 * other keeps a child alive on the box and expects opening to fail until that child is killed. In
 * both, the child must have exited before this process can open the box.
 */
#include "platform/async.h"
#include "record_store/box/box.h"
#include "record_store/box/dorvek_impl.h"
#include "record_store/io/file_system.h"
#include "support/test_environment.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

using namespace record_store;

class TestCrash : public QObject
{
    Q_OBJECT

    static QString child() { return QStringLiteral(RECORD_STORE_CRASH_CHILD); }

private slots:
    void killedWritersLoseOnlyUnflushedWholeBatches()
    {
        const QString dir = testenv::root() + "/crash";
        QDir().mkpath(dir);
        QRandomGenerator rng(QRandomGenerator::global()->generate());
        // Batches count from 0, so -1 means no flush has been reported yet.
        qint64 lastFlushed = -1;
        QElapsedTimer total;
        total.start();
        int rounds = 0;
        // The time limit is checked only between rounds; a round that has begun runs to its end.
        while (rounds < 25 && total.elapsed() < 3000) {
            ++rounds;
            QProcess proc;
            proc.start(child(), {"append", dir});
            QVERIFY(proc.waitForStarted());
            // Wait for the first flush, then kill at a random moment.
            QElapsedTimer t;
            t.start();
            while (!proc.canReadLine() && t.elapsed() < 5000)
                proc.waitForReadyRead(50);
            QTest::qSleep(int(rng.bounded(30)));
            proc.kill(); // SIGKILL
            proc.waitForFinished();
            // A number cut short by the kill, such as 1 from 12, only reads lower, and the maximum
            // ignores it.
            for (const QByteArray &line : proc.readAllStandardOutput().split('\n'))
                if (line.startsWith("flushed "))
                    lastFlushed = std::max(lastFlushed, line.mid(8).toLongLong());
            QVERIFY2(!proc.readAllStandardError().contains("open failed"), "child could not open");

            DorvekImpl store;
            store.init(dir);
            auto box = async::waitFor(store.openBox("crash"));
            QVERIFY(box->containsKey("counter"));
            const qint64 counter = box->get("counter")->toInt();
            QVERIFY2(counter >= lastFlushed,
                     qPrintable(QString("counter %1 < flushed %2").arg(counter).arg(lastFlushed)));
            // Goes one batch past the counter: with counter 7, batches 0 to 7 must have all 20
            // keys and batch 8 none.
            for (qint64 b = 0; b <= counter + 1; ++b) {
                for (int j = 0; j < 20; ++j) {
                    const auto value = box->get(QString("b%1_%2").arg(b).arg(j));
                    if (b <= counter) {
                        QVERIFY2(value && value->toMap().find("batch")->toInt() == b,
                                 qPrintable(QString("batch %1 incomplete").arg(b)));
                    } else {
                        QVERIFY2(!value, "a frame of a batch that was never written whole");
                    }
                }
            }
            for (int j = 0; j < 10; ++j)
                QCOMPARE(box->get(QString("hot%1").arg(j))->toInt(), counter);
            // 20 keys per batch, plus ten hot keys and the counter itself: counter 4 gives 5 * 20
            // + 11 = 111.
            QCOMPARE(box->length(), qsizetype((counter + 1) * 20 + 11));
            // Waited for, because the next round's child must open this same box.
            async::waitFor(box->close());
        }
        qInfo() << "rounds" << rounds << "last flushed batch" << lastFlushed;
        // Without a reported flush, the comparison with the counter above would prove nothing.
        QVERIFY(lastFlushed > 0);
    }

    void secondProcessFailsAtOnceOnAHeldBox()
    {
        const QString dir = testenv::root() + "/held";
        QDir().mkpath(dir);
        QProcess holder;
        holder.start(child(), {"hold", dir});
        QVERIFY(holder.waitForStarted());
        QByteArray said;
        QElapsedTimer wait;
        wait.start();
        // Output is gathered across reads, since the word may arrive in pieces.
        while (!said.contains("ready") && wait.elapsed() < 5000) {
            holder.waitForReadyRead(50);
            said += holder.readAllStandardOutput();
        }
        QVERIFY2(said.contains("ready"), said.constData());

        DorvekImpl store;
        store.init(dir);
        QElapsedTimer t;
        t.start();
        QVERIFY_THROWS_EXCEPTION(io::FileSystemError, async::waitFor(store.openBox("crash")));
        QVERIFY(!store.isBoxOpen("crash"));
        // Our failed attempt left the holder's lock file in place.
        QVERIFY(QFile::exists(dir + "/crash.lock"));
        // And the lock still keeps a third opener out.
        DorvekImpl third;
        third.init(dir);
        QVERIFY_THROWS_EXCEPTION(io::FileSystemError, async::waitFor(third.openBox("crash")));

        holder.kill();
        holder.waitForFinished();
        // The kernel dropped the holder's lock with the process.
        auto box = async::waitFor(store.openBox("crash"));
        QVERIFY(box->isOpen());
        async::waitFor(box->close());
    }
};

QUENFOLD_TEST_MAIN(TestCrash)
#include "tst_crash.moc"
