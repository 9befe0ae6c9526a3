#include "shared/widgets/scanner_burst.h"
#include "support/test_environment.h"

#include <QtTest>

// Scanner or person, told at Return from the keys' times alone.
class TestScannerBurst : public QObject
{
    Q_OBJECT

    // "0123456789012...", `count` characters long.
    static QString digits(int count)
    {
        QString out;
        for (int i = 0; i < count; ++i)
            out += QString::number(i % 10);
        return out;
    }
    // Types `keys` (by default "0123456789012...") with `gaps[i]` ms after
    // character i (the last gap leads to Return) and gives what Return says.
    static std::optional<QString> typed(ScannerBurst &burst, const QList<int> &gaps, qint64 start = 5000,
                                        QString keys = {})
    {
        if (keys.isEmpty())
            keys = digits(int(gaps.size()));
        qint64 at = start;
        for (int i = 0; i < gaps.size(); ++i) {
            burst.addCharacter(keys.mid(i, 1), at);
            at += gaps[i];
        }
        return burst.takeReturn(at);
    }

private slots:
    void scannerOrPerson_data()
    {
        QTest::addColumn<QList<int>>("gaps");
        QTest::addColumn<QString>("keys"); // empty: "0123..."
        QTest::addColumn<QString>("code"); // empty: a person's
        const auto scanOf = [](const QList<int> &gaps) { return digits(int(gaps.size())); };
        const QList<int> scanner{0, 1, 2, 0, 1, 0, 2, 1, 0, 0, 1, 2, 0};
        QTest::newRow("scanner, 0-2 ms") << scanner << QString() << scanOf(scanner);
        QList<int> stretched = scanner;
        stretched[5] = 60; // the process was descheduled once
        QTest::newRow("scanner, one gap stretched to 60 ms") << stretched << QString() << scanOf(stretched);
        stretched[9] = 45;
        stretched[2] = 300;
        QTest::newRow("scanner, three gaps stretched") << stretched << QString() << scanOf(stretched);
        QList<int> lateReturn = scanner;
        lateReturn.back() = 80;
        QTest::newRow("scanner, its Return late") << lateReturn << QString() << scanOf(lateReturn);
        QTest::newRow("scanner, 8 keys at 12 ms") << QList<int>(8, 12) << QString() << digits(8);
        QTest::newRow("shortest code, 4 keys") << QList<int>{0, 1, 0, 1} << QString() << digits(4);
        QTest::newRow("short burst, 3 keys") << QList<int>{0, 1, 0} << QString() << QString();
        QTest::newRow("person, 100 ms apart") << QList<int>(9, 100) << QString() << QString();
        QTest::newRow("person, two quick pairs") << QList<int>{100, 20, 110, 15, 120} << QString() << QString();
        QTest::newRow("person, a quantity") << QList<int>{150, 150} << QString() << QString();
        QTest::newRow("Return alone") << QList<int>{} << QString() << QString();
        // A key held down: its press, the desktop's repeat delay, then its
        // repeats; Return when it is let go.
        QTest::newRow("held key, 500 then 30 ms") << QList<int>{500, 30, 30, 30} << QStringLiteral("1111") << QString();
        QTest::newRow("held key, longer") << (QList<int>{500} + QList<int>(9, 30)) << QStringLiteral("1111111111")
                                          << QString();
        // A scanner's repeated characters come within a millisecond or two.
        QTest::newRow("scanner, a code of one repeated character")
            << QList<int>{0, 1, 1, 0, 2, 0} << QStringLiteral("000000") << QStringLiteral("000000");
        QTest::newRow("scanner, repeated zeros") << QList<int>(10, 1) << QStringLiteral("7413000000")
                                                 << QStringLiteral("7413000000");
        // A person's keys before a scan stay the person's.
        QTest::newRow("one key, 300 ms, then a code")
            << (QList<int>{300} + scanner) << (QStringLiteral("5") + digits(13)) << digits(13);
        QTest::newRow("two keys, then a code") << (QList<int>{120, 400} + scanner) << (QStringLiteral("Lu") + digits(13))
                                               << digits(13);
        QTest::newRow("a quick pair, then a code") << (QList<int>{15, 500} + scanner)
                                                   << (QStringLiteral("ab") + digits(13)) << digits(13);
        QTest::newRow("a held key, then a code") << (QList<int>{500, 30, 30, 300} + scanner)
                                                 << (QStringLiteral("1111") + digits(13)) << digits(13);
    }
    void scannerOrPerson()
    {
        QFETCH(QList<int>, gaps);
        QFETCH(QString, keys);
        QFETCH(QString, code);
        ScannerBurst burst;
        const std::optional<QString> read = typed(burst, gaps, 5000, keys);
        QCOMPARE(read.value_or(QString()), code);
        QCOMPARE(read.has_value(), !code.isEmpty());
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
