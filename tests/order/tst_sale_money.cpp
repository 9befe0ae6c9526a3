/*
 * Pins down the money rules of a sale: rounding to cents, reading and writing amounts, and the
 * totals, tax groups and discounts that CartMoney derives from the cart lines and the known taxes.
 * Input that cannot be represented as money becomes zero rather than an error. The tax is computed
 * in two ways, per line and per group, and these can differ by a cent. The expected values are
 * written out by hand, so a change in the rounding order shows up at once.
 */
#include "support/json_metatype.h"
#include "support/test_environment.h"
#include "shared/localization/localization.h"
#include "views/Home/order/sale/sale_money.h"

#include <QtTest>

using sale::r2;

namespace {

// A missing tax or list price leaves the key out altogether instead of storing null, which is how
// the tests get lines without a tax id or without a list price.
Json line(double price, double quantity, std::optional<qint64> taxId, std::optional<double> list = std::nullopt)
{
    Json l{{"price", price}, {"quantity", quantity}};
    if (taxId)
        l["C_Tax_ID"] = *taxId;
    if (list)
        l["PriceList"] = *list;
    return l;
}

Json tax(qint64 id, const char *name, double rate) { return Json{{"id", id}, {"name", name}, {"rate", rate}}; }

} // namespace

class TestSaleMoney : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests; the label "Sin impuesto" is compared in Spanish further down.
    void initTestCase() { Localization::instance().setLanguage("es"); }

    void roundingTable_data()
    {
        QTest::addColumn<double>("input");
        QTest::addColumn<double>("expected");
        // In binary 1.005 lies slightly below its decimal value, and 1.005 * 100 is a little less
        // than 100.5, so plain rounding would give 1.00. Halves are expected to go away from zero,
        // for negative amounts too.
        QTest::newRow("1.005") << 1.005 << 1.01;
        QTest::newRow("-1.005") << -1.005 << -1.01;
        QTest::newRow("0.125") << 0.125 << 0.13;
        QTest::newRow("0.285") << 0.285 << 0.29;
        QTest::newRow("integer 2") << 2.0 << 2.0;
        QTest::newRow("-0.004 stays at zero") << -0.004 << 0.0;
        QTest::newRow("infinity refused") << std::numeric_limits<double>::infinity() << 0.0;
        QTest::newRow("nan refused") << std::numeric_limits<double>::quiet_NaN() << 0.0;
        // In cents this is 1e19, more than a signed 64-bit integer can hold (about 9.2e18), so the
        // result is 0 instead of an overflow.
        QTest::newRow("cents beyond 64 bits refused") << 1e17 << 0.0;
        QTest::newRow("large but representable") << 1234567.894 << 1234567.89;
    }
    void roundingTable()
    {
        QFETCH(double, input);
        QFETCH(double, expected);
        // QCOMPARE allows doubles a tiny relative tolerance, far less than a cent at these sizes,
        // so a wrong cent still fails.
        QCOMPARE(r2(input), expected);
    }

    // Both the comma and the point serve as decimal separator. A text that is not a plain amount
    // gives 0.0, so callers cannot tell it from a typed zero.
    void amountTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("amount");
        QTest::newRow("comma") << "1,50" << 1.5;
        QTest::newRow("trimmed") << "  20.00 " << 20.0;
        QTest::newRow("letters") << "abc" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        // The value lies beyond the range of a double and must not reach the totals as infinity.
        QTest::newRow("exponent") << "1e309" << 0.0;
        QTest::newRow("double sign") << "--5" << 0.0;
        QTest::newRow("two points") << "1.2.3" << 0.0;
        QTest::newRow("lone point") << "." << 0.0;
        QTest::newRow("leading point") << ".5" << 0.5;
    }
    void amountTexts()
    {
        QFETCH(QString, text);
        QFETCH(double, amount);
        QCOMPARE(sale::parseAmount(text), amount);
        // Too many digits for cents is no money at all.
        QCOMPARE(r2(sale::parseAmount("99999999999999999999")), 0.0);
    }

    void moneyTextsNeverLoseDigits()
    {
        QCOMPARE(sale::moneyText(1234567.89), QStringLiteral("1234567.89"));
        // The text goes through the same rounding as the amounts, so 0.125 becomes 0.13.
        QCOMPARE(sale::moneyText(0.125), QStringLiteral("0.13"));
        QCOMPARE(sale::moneyText(-0.5), QStringLiteral("-0.50"));
        QCOMPARE(sale::moneyText(7), QStringLiteral("7.00"));
        // What rounds to zero is shown without a minus sign.
        QCOMPARE(sale::moneyText(-0.001), QStringLiteral("0.00"));
        // The JSON writer keeps a double as it is: 12.0 is not turned into 12.
        QCOMPARE(QString::fromStdString(Json(r2(12.0)).dump()), QStringLiteral("12.0"));
    }

    // Each block builds its own cart, so the cases do not influence one another.
    void totals()
    {
        const QList<Json> taxes{tax(1, "ITBMS", 7), tax(2, "Exento", 0)};
        {
            const QList<Json> lines{line(10, 3, 1)};
            sale::CartMoney money(lines, taxes);
            const auto s = money.summary();
            // Three pieces at 10 make 30.00; 7% of that is 2.10, and the total is 32.10.
            QCOMPARE(s.subtotal, 30.0);
            QCOMPARE(s.iva, 2.1);
            QCOMPARE(s.total, 32.1);
            const auto groups = money.groupedTaxTotals();
            QCOMPARE(groups.size(), size_t(1));
            QCOMPARE(groups[0].first, QStringLiteral("ITBMS (7.00%)"));
            QCOMPARE(groups[0].second, 2.1);
        }
        {
            // Per-line tax and grouped tax part by a cent; the total follows the grouped one.
            const QList<Json> lines{line(0.10, 1, 1), line(0.10, 1, 1), line(0.10, 1, 1)};
            const auto s = sale::CartMoney(lines, taxes).summary();
            // Each line's tax is 0.007 and rounds up to 0.01, which makes 0.03 for three lines.
            // Grouped, 7% of 0.30 is 0.021 and rounds to 0.02, hence the total of 0.32 and not
            // 0.33.
            QCOMPARE(s.iva, 0.03);
            QCOMPARE(sale::CartMoney(lines, taxes).totalTaxAmount(), 0.02);
            QCOMPARE(s.total, 0.32);
        }
        {
            // An unknown tax and a line without tax fall under the no-tax label.
            const QList<Json> lines{line(5, 2, 99), line(1, 1, std::nullopt)};
            sale::CartMoney money(lines, taxes);
            // The lines add 5 * 2 and 1 * 1 without any tax; the unknown id 99 does not keep the
            // amounts from being summed.
            QCOMPARE(money.summary().subtotal, 11.0);
            QCOMPARE(money.summary().total, 11.0);
            const auto groups = money.groupedTaxTotals();
            QCOMPARE(groups.size(), size_t(1));
            QCOMPARE(groups[0].first, QStringLiteral("Sin impuesto (0.00%)"));
            QCOMPARE(groups[0].second, 0.0);
            // The line without a tax id is not in the discount groups.
            const auto taxGroups = money.productTaxGroups();
            QCOMPARE(taxGroups.size(), size_t(1));
            QCOMPARE(taxGroups[0].first, qint64(99));
            // The group is keyed by the tax id even though no such tax is known, and its base is
            // the first line's 5 * 2.
            QCOMPARE(taxGroups[0].second.base, 10.0);
            // The unknown one is what the screen shows no total for; a line without a tax id is not.
            QCOMPARE(sale::firstLineWithUnknownTax(lines, taxes), std::optional<int>(0));
            QVERIFY(!sale::lineTaxUnknown(lines[1], taxes));
            QCOMPARE(sale::firstLineWithUnknownTax({lines[1]}, taxes), std::nullopt);
        }
        {
            // Same name and rate share a label; same name at another rate does not.
            const QList<Json> shared{tax(1, "ITBMS", 7), tax(3, "ITBMS", 7), tax(4, "ITBMS", 10)};
            // Ids 1 and 3 both read "ITBMS (7.00%)", so their taxes add up to 0.70 + 0.70 = 1.40.
            // Id 4 has another rate and gets a second group.
            const QList<Json> lines{line(10, 1, 1), line(10, 1, 3), line(10, 1, 4)};
            const auto groups = sale::CartMoney(lines, shared).groupedTaxTotals();
            QCOMPARE(groups.size(), size_t(2));
            QCOMPARE(groups[0].second, 1.4);
            QCOMPARE(groups[1].first, QStringLiteral("ITBMS (10.00%)"));
        }
        {
            // An empty cart gives zeros and no groups at all, not one no-tax group with a zero in
            // it.
            const QList<Json> empty;
            sale::CartMoney money(empty, taxes);
            QCOMPARE(money.summary().total, 0.0);
            QVERIFY(money.groupedTaxTotals().empty());
            QVERIFY(money.productTaxGroups().empty());
            QCOMPARE(money.lineDiscountTotal(), 0.0);
        }
    }

    // The discount is what the lines lose against the list price: (10 - 8) * 2 = 4. A price above
    // the list does not count as a negative discount, and a missing or negative list price gives
    // nothing to compare with.
    void lineDiscounts_data()
    {
        QTest::addColumn<Json>("line");
        QTest::addColumn<double>("discount");
        QTest::newRow("below list") << line(8, 2, 1, 10.0) << 4.0;
        QTest::newRow("above list") << line(12, 1, 1, 10.0) << 0.0;
        QTest::newRow("no list price") << line(8, 2, 1) << 0.0;
        QTest::newRow("negative list price") << line(8, 2, 1, -10.0) << 0.0;
        // The difference would be 10 - (-5) = 15, but no more than the list price of 10 can be
        // given away.
        QTest::newRow("negative price, capped at the list") << line(-5, 1, 1, 10.0) << 10.0;
    }
    void lineDiscounts()
    {
        // From here on the name line means the fetched value and hides the helper function of the
        // same name.
        QFETCH(Json, line);
        QFETCH(double, discount);
        const QList<Json> lines{line};
        const QList<Json> taxes;
        QCOMPARE(sale::CartMoney(lines, taxes).lineDiscountTotal(), discount);
    }
};

QUENFOLD_TEST_MAIN(TestSaleMoney)
#include "tst_sale_money.moc"
