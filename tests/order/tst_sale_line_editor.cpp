/*
 * Checks the calculations behind the editor of one sale line. A product or an existing line goes
 * through lineEditorStart, which prepares the texts and the tax for the fields, and editedLine
 * then builds the resulting cart line from the source, that start and the entered values. Smaller
 * functions couple the price with the discount and read the typed quantity. The tests pass plain
 * values and open no window.
 */
#include "support/json_metatype.h"
#include "support/test_environment.h"
#include "shared/format/money_text.h"
#include "views/Home/order/sale/sale_line_editor.h"

#include <QtTest>

using namespace sale;

class TestSaleLineEditor : public QObject
{
    Q_OBJECT

private slots:
    // The discount is a percentage of the list price: (20 - 18) / 20 gives 10. A list price of
    // zero or below has no meaningful percentage, so 0 is expected instead of a division by zero.
    void coupling_data()
    {
        QTest::addColumn<double>("list");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("discount");
        QTest::newRow("price 18 of 20") << 20.0 << 18.0 << 10.0;
        QTest::newRow("price 15 of 20") << 20.0 << 15.0 << 25.0;
        QTest::newRow("list 0") << 0.0 << 7.0 << 0.0;
        QTest::newRow("negative list") << -5.0 << 7.0 << 0.0;
    }
    void coupling()
    {
        QFETCH(double, list);
        QFETCH(double, price);
        QFETCH(double, discount);
        QCOMPARE(r2local(calcDiscount(list, price)), discount);
        // The way back is checked for positive list prices alone: in the other rows the discount
        // is 0 whatever the price was, so 7.0 cannot be recovered from it.
        if (list > 0)
            QCOMPARE(r2local(calcPrice(list, discount)), price);
        QCOMPARE(r2local(calcPrice(20, 50)), 10.0);
    }

    // Typed texts: quantity, number and the stepper, with the refusal of
    // quantities below 1.
    void typedTexts()
    {
        QCOMPARE(typedQuantity("abc"), std::optional<qint64>(1));
        // A fraction is not cut down to 2; it counts as unreadable and gives 1, like letters or an
        // empty text.
        QCOMPARE(typedQuantity("2.5"), std::optional<qint64>(1));
        QCOMPARE(typedQuantity(""), std::optional<qint64>(1));
        QCOMPARE(typedQuantity(" 4 "), std::optional<qint64>(4));
        // A readable number below 1 is refused with nullopt, so callers must tell it apart from an
        // unreadable text, which gives 1.
        QCOMPARE(typedQuantity("0"), std::nullopt);
        QCOMPARE(typedQuantity("-1"), std::nullopt);
        // An empty or unreadable text counts as 1 before the step, so one step up gives 2.
        // Stepping down stops at 1.
        QCOMPARE(steppedQuantity("", 1), QStringLiteral("2"));
        QCOMPARE(steppedQuantity("1", -1), QStringLiteral("1"));
        QCOMPARE(steppedQuantity("3", -1), QStringLiteral("2"));
        QCOMPARE(steppedQuantity("abc", 1), QStringLiteral("2"));
    }

    // Opens the editor on a product and accepts it unchanged, which is the base case for the flags
    // on a new line.
    void newLineFromProduct()
    {
        const Json product{{"id", 5},         {"name", "Café"},    {"price", 15},
                           {"priceList", 20}, {"fromCache", true}, {"tax", {{"id", 3}}}};
        const LineEditorStart start = lineEditorStart(product, false, std::nullopt, false, false);
        QCOMPARE(start.priceText, QStringLiteral("15.00"));
        QCOMPARE(start.discountText, QStringLiteral("25.00"));
        QCOMPARE(start.listPrice, 20.0);
        QCOMPARE(start.quantityText, QStringLiteral("1"));
        QCOMPARE(start.title, QStringLiteral("Café"));
        QVERIFY(start.priceEditable);
        // The start's texts are parsed back and passed on as they are. The price therefore still
        // equals the catalogue's 15, and the line must not be marked as a manual override.
        const CartLine line = editedLine(product, start, 1, parseAmount(start.priceText),
                                         parseAmount(start.discountText), start.taxId, QString(), std::nullopt);
        QCOMPARE(line["price"].get<double>(), 15.0);
        QCOMPARE(line["PriceList"].get<double>(), 20.0);
        QCOMPARE(line["Discount"].get<double>(), 25.0);
        QCOMPARE(line["catalogPriceAtAdd"].get<double>(), 15.0);
        QCOMPARE(line["manualPriceOverride"].get<bool>(), false);
        // The product came from the cache, so its price still has to be confirmed.
        QCOMPARE(line["priceSyncState"].get<std::string>(), std::string("pending"));
        // The id is taken from the product's nested tax object by way of start.taxId.
        QCOMPARE(line["C_Tax_ID"].get<qint64>(), 3);
    }

    void priceZeroAndDefaults()
    {
        const Json product{{"id", 6}, {"price", 0}};
        const Json defaultTax{{"id", 9}, {"rate", 7}};
        const LineEditorStart start = lineEditorStart(product, false, defaultTax, true, false);
        // A price of zero leaves the field empty and shows 0 as a hint, so the user can type
        // without deleting a digit first.
        QVERIFY(start.priceText.isEmpty());
        QCOMPARE(start.priceHint, QStringLiteral("0"));
        QCOMPARE(start.title, QStringLiteral("Producto"));
        // The fourth argument is true here, and the price is locked; newLineFromProduct passes
        // false and gets an editable one.
        QVERIFY(!start.priceEditable);
        QCOMPARE(start.taxId.get<qint64>(), 9);
    }

    // The result has to build on the source line: the server prices, the sync state and the manual
    // flag are not fields of the editor and would be lost if the line were made afresh.
    void editKeepsKeysAndManualFlag()
    {
        const CartLine source{{"id", 7},
                              {"name", "T"},
                              {"price", 10.0},
                              {"PriceList", 10.0},
                              {"Discount", 0},
                              {"quantity", 2},
                              {"serverPrice", 12.0},
                              {"serverPriceList", 12.0},
                              {"manualPriceOverride", true},
                              {"priceSyncState", "changed"},
                              {"Description", "x"}};
        const Json defaultTax{{"id", 9}};
        const LineEditorStart start = lineEditorStart(source, true, defaultTax, true, false);
        QCOMPARE(start.quantityText, QStringLiteral("2"));
        QCOMPARE(start.descriptionText, QStringLiteral("x"));
        // A line without a tax is given one when the editor opens, as when it is added.
        QCOMPARE(start.taxId.get<qint64>(), 9);
        // The quantity and the description change while the price stays 10, and the override flag
        // set earlier must survive that.
        const CartLine line = editedLine(source, start, 3, 10, 0, start.taxId, QStringLiteral("y"), defaultTax);
        QCOMPARE(line["serverPrice"].get<double>(), 12.0);
        QCOMPARE(line["serverPriceList"].get<double>(), 12.0);
        QCOMPARE(line["manualPriceOverride"].get<bool>(), true);
        QCOMPARE(line["priceSyncState"].get<std::string>(), std::string("changed"));
        QCOMPARE(line["C_Tax_ID"].get<qint64>(), 9);
        QCOMPARE(line["quantity"].get<qint64>(), 3);
        // The source has no catalogPriceAtAdd, so it is filled in with the line's price of 10, not
        // with the server's 12.
        QCOMPARE(line["catalogPriceAtAdd"].get<double>(), 10.0);
    }
};

QUENFOLD_TEST_MAIN(TestSaleLineEditor)
#include "tst_sale_line_editor.moc"
