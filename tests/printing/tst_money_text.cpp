#include "shared/format/money_text.h"
#include "support/test_environment.h"

#include <QtTest>
#include <cmath>
#include <limits>

class TestMoneyText : public QObject
{
    Q_OBJECT
private slots:
    void twoDecimals_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // Exact ties go away from zero; values held just under a tie do not.
        QTest::newRow("0.125 tie") << 0.125 << "0.13";
        QTest::newRow("-0.125 tie") << -0.125 << "-0.13";
        QTest::newRow("0.375 tie") << 0.375 << "0.38";
        QTest::newRow("1.005 below") << 1.005 << "1.00";
        QTest::newRow("0.015 below") << 0.015 << "0.01";
        QTest::newRow("0.005 above") << 0.005 << "0.01";
        QTest::newRow("2.675 below") << 2.675 << "2.67";
        QTest::newRow("1500.256") << 1500.256 << "1500.26";
        QTest::newRow("no grouping") << 1234567.5 << "1234567.50";
        QTest::newRow("0") << 0.0 << "0.00";
        QTest::newRow("-0.001 has no sign") << -0.001 << "0.00";
        QTest::newRow("-1.5") << -1.5 << "-1.50";
        QTest::newRow("99.995 above") << 99.995 << "100.00";
        QTest::newRow("huge") << 1e17 << "100000000000000000.00";
        QTest::newRow("nan") << std::nan("") << "NaN";
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << "-Infinity";
    }
    void twoDecimals()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(fixedDecimals(value, 2), expected);
    }

    void otherDecimalsAndReadBack()
    {
        QCOMPARE(fixedDecimals(2.5, 0), QStringLiteral("3"));
        QCOMPARE(fixedDecimals(-2.5, 0), QStringLiteral("-3"));
        QCOMPARE(fixedDecimals(10.5, 0), QStringLiteral("11"));
        QCOMPARE(fixedDecimals(0.0625, 3), QStringLiteral("0.063"));
        QCOMPARE(roundedToDecimals(0.7 / 100 * 10.0), 0.07);
        QCOMPARE(roundedToDecimals(0.125), 0.13);
    }
};

QUENFOLD_TEST_MAIN(TestMoneyText)
#include "tst_money_text.moc"
