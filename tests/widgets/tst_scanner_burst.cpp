#include "shared/widgets/scanner_burst.h"
#include "support/test_environment.h"

#include <QtTest>

// Scanner or person, told at Return from the keys' times alone.
class TestScannerBurst : public QObject
{
    Q_OBJECT

    // Types "0123456789012..." with `gaps[i]` ms after character i (the last
    // gap leads to Return) and gives what Return says.
    static std::optional<QString> typed(ScannerBurst &burst, const QList<int> &gaps, qint64 start = 5000)
    {
        qint64 at = start;
        for (int i = 0; i < gaps.size(); ++i) {
            burst.addCharacter(QString::number(i % 10), at);
            at += gaps[i];
        }
        return burst.takeReturn(at);
    }

private slots:
    void scannerOrPerson_data()
    {
        QTest::addColumn<QList<int>>("gaps");
        QTest::addColumn<bool>("scan");
        const QList<int> scanner{0, 1, 2, 0, 1, 0, 2, 1, 0, 0, 1, 2, 0};
        QTest::newRow("scanner, 0-2 ms") << scanner << true;
        QList<int> stretched = scanner;
        stretched[5] = 60; // the process was descheduled once
        QTest::newRow("scanner, one gap stretched to 60 ms") << stretched << true;
        stretched[9] = 45;
        stretched[2] = 300;
        QTest::newRow("scanner, three gaps stretched") << stretched << true;
        QList<int> lateReturn = scanner;
        lateReturn.back() = 80;
        QTest::newRow("scanner, its Return late") << lateReturn << true;
        QTest::newRow("scanner, 8 keys at 12 ms") << QList<int>(8, 12) << true;
        QTest::newRow("shortest code, 4 keys") << QList<int>{0, 1, 0, 1} << true;
        QTest::newRow("short burst, 3 keys") << QList<int>{0, 1, 0} << false;
        QTest::newRow("person, 100 ms apart") << QList<int>(9, 100) << false;
        QTest::newRow("person, two quick pairs") << QList<int>{100, 20, 110, 15, 120} << false;
        QTest::newRow("person, a quantity") << QList<int>{150, 150} << false;
        QTest::newRow("Return alone") << QList<int>{} << false;
    }
    void scannerOrPerson()
    {
        QFETCH(QList<int>, gaps);
        QFETCH(bool, scan);
        ScannerBurst burst;
        const std::optional<QString> code = typed(burst, gaps);
        QCOMPARE(code.has_value(), scan);
        if (scan)
            QCOMPARE(code->size(), gaps.size());
    }

    // A pause of a second or more starts a new run: a scan after a person's
    // keys is judged (and read) alone; a key that is not a character (an
    // arrow, Backspace) ends the run; each Return ends its run.
    void runsEndAtAPauseAnOtherKeyAndReturn()
    {
        ScannerBurst burst;
        burst.addCharacter(QStringLiteral("2"), 1000);
        burst.addCharacter(QStringLiteral("5"), 1150);
        QCOMPARE(typed(burst, {0, 1, 0, 2, 1}, 1150 + ScannerBurst::kPauseMs), std::optional<QString>("01234"));
        QCOMPARE(burst.takeReturn(20000), std::nullopt); // its Return was the scan's

        burst.addCharacter(QStringLiteral("7"), 30000);
        burst.addCharacter(QStringLiteral("4"), 30001);
        burst.reset();
        burst.addCharacter(QStringLiteral("1"), 30002);
        burst.addCharacter(QStringLiteral("3"), 30003);
        QCOMPARE(burst.takeReturn(30004), std::nullopt);

        // A time before the last (another clock) starts afresh.
        burst.addCharacter(QStringLiteral("9"), 40000);
        QCOMPARE(typed(burst, {1, 1, 1, 1}, 100), std::optional<QString>("0123"));
    }
};

QUENFOLD_TEST_MAIN(TestScannerBurst)
#include "tst_scanner_burst.moc"
