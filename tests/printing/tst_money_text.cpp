/*
 * Checks how numbers become text and how typed amounts become numbers. fixedDecimals rounds the
 * exact binary value of a double, while moneyText rounds the amount as a person would write it;
 * the tables show where the two part. The typed amounts go through readAmount, which tells whether
 * the text was readable, and parseAmount, which gives 0 when it was not.
 */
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
        // The nearest double is about 1.00499999999999989, below the tie, so the exact rule rounds
        // down. 0.005 further on is held slightly above and rounds up.
        QTest::newRow("1.005 below") << 1.005 << "1.00";
        QTest::newRow("0.015 below") << 0.015 << "0.01";
        QTest::newRow("0.005 above") << 0.005 << "0.01";
        QTest::newRow("2.675 below") << 2.675 << "2.67";
        QTest::newRow("1500.256") << 1500.256 << "1500.26";
        QTest::newRow("no grouping") << 1234567.5 << "1234567.50";
        QTest::newRow("0") << 0.0 << "0.00";
        // A value that rounds to zero loses its minus, so no "-0.00" is shown.
        QTest::newRow("-0.001 has no sign") << -0.001 << "0.00";
        QTest::newRow("-1.5") << -1.5 << "-1.50";
        QTest::newRow("99.995 above") << 99.995 << "100.00";
        // Too large for cents in a signed 64-bit integer, yet written in full, as this rule does
        // not go through whole cents.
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

    void otherDecimals()
    {
        // 2.5 and 10.5 tell the tie rule apart: rounding half to even would give 2 and 10, away
        // from zero gives 3 and 11.
        QCOMPARE(fixedDecimals(2.5, 0), QStringLiteral("3"));
        QCOMPARE(fixedDecimals(-2.5, 0), QStringLiteral("-3"));
        QCOMPARE(fixedDecimals(10.5, 0), QStringLiteral("11"));
        // Another exact tie, since 0.0625 is 1/16; half to even would give 0.062.
        QCOMPARE(fixedDecimals(0.0625, 3), QStringLiteral("0.063"));
    }

    // The two rules side by side: the money rounding (every amount shown,
    // printed or sent) and the exact one (quantities, rates, percentages).
    void bothRules_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("money");
        QTest::addColumn<QString>("exact");
        QTest::newRow("1.005") << 1.005 << "1.01"
                               << "1.00";
        QTest::newRow("-1.005") << -1.005 << "-1.01"
                                << "-1.00";
        QTest::newRow("2.675") << 2.675 << "2.68"
                               << "2.67";
        // Held just under 0.285, so the exact rule gives 0.28 while money gives 0.29.
        QTest::newRow("0.285") << 0.285 << "0.29"
                               << "0.28";
        QTest::newRow("0.125 exact tie") << 0.125 << "0.13"
                                         << "0.13";
        // The sum is held as 0.30000000000000004; neither rule lets the tail show.
        QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << "0.30"
                                   << "0.30";
        QTest::newRow("whole") << 7.0 << "7.00"
                               << "7.00";
        QTest::newRow("no grouping") << 1234567.89 << "1234567.89"
                                     << "1234567.89";
        QTest::newRow("-0.001 has no sign") << -0.001 << "0.00"
                                            << "0.00";
        QTest::newRow("-0.5") << -0.5 << "-0.50"
                              << "-0.50";
        // Money has no text for a value that is no number and shows zero; the exact rule names it.
        QTest::newRow("nan") << std::nan("") << "0.00"
                             << "NaN";
        // 1e17 is 1e19 cents, above the signed 64-bit limit of about 9.22e18. The money rule
        // answers zero instead of an overflowed figure.
        QTest::newRow("cents beyond 64 bits") << 1e17 << "0.00"
                                              << "100000000000000000.00";
    }
    void bothRules()
    {
        QFETCH(double, value);
        QFETCH(QString, money);
        QFETCH(QString, exact);
        QCOMPARE(moneyText(value), money);
        QCOMPARE(fixedDecimals(value, 2), exact);
        // The shown text and the rounded number must be the same amount, including the two rows
        // that fall back to zero.
        QCOMPARE(moneyText(value).toDouble(), roundMoney(value));
    }

    // What the amount fields hold, as cashiers type them.
    void typedAmounts_data()
    {
        QTest::addColumn<QString>("text");
        // Needed beside the amount, because parseAmount gives 0 for unreadable text and that alone
        // looks like a typed zero.
        QTest::addColumn<bool>("readable");
        QTest::addColumn<double>("amount");
        QTest::newRow("comma") << "1,5" << true << 1.5;
        QTest::newRow("point") << "1.50" << true << 1.5;
        QTest::newRow("blanks") << "  2 " << true << 2.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("blank only") << "   " << false << 0.0;
        QTest::newRow("letters") << "abc" << false << 0.0;
        QTest::newRow("trailing letters") << "12abc" << false << 0.0;
        QTest::newRow("exponent") << "1e3" << true << 1000.0;
        QTest::newRow("exponent without digits") << "1e" << false << 0.0;
        // The largest double is about 1.8e308, so this overflows and is refused rather than read
        // as infinity.
        QTest::newRow("overflow") << "1e309" << false << 0.0;
        QTest::newRow("negative") << "-3,25" << true << -3.25;
        QTest::newRow("plus") << "+4" << true << 4.0;
        QTest::newRow("double sign") << "--5" << false << 0.0;
        QTest::newRow("lone point") << "." << false << 0.0;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        QTest::newRow("trailing point") << "5." << true << 5.0;
        // Comma and point are both decimal marks, so a text holding the two is refused. Guessing
        // which one groups thousands could change the amount a thousandfold.
        QTest::newRow("grouping refused") << "1,234.50" << false << 0.0;
        QTest::newRow("grouping with comma decimals") << "1.234,5" << false << 0.0;
        QTest::newRow("blank inside") << "1 234" << false << 0.0;
        QTest::newRow("infinity") << "inf" << false << 0.0;
        QTest::newRow("hexadecimal") << "0x10" << false << 0.0;
    }
    void typedAmounts()
    {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QFETCH(double, amount);
        // The two readers must agree on the same text: whether it is readable here, its value or
        // the fallback 0 on the next line.
        QCOMPARE(readAmount(text).has_value(), readable);
        QCOMPARE(parseAmount(text), amount);
    }
};

QUENFOLD_TEST_MAIN(TestMoneyText)
#include "tst_money_text.moc"
