/*
 * Checks the pure helpers behind the product picker: category matching, reading a product's id,
 * turning cart lines into a selection and back, price texts and the favourites key. Two tests are
 * table-driven: Qt Test runs the function ending in _data first, then the test once per row, and
 * QFETCH reads the row's columns by name. The merge test is one long sequence in which a selection
 * taken from a cart is merged back untouched, then changed, then cleared, each time against the
 * same constant cart.
 */
#include "support/json_metatype.h"
#include "support/test_environment.h"
#include "views/Home/order/sale/product_picker_logic.h"

#include <QtTest>

using namespace picker;

class TestProductPickerLogic : public QObject
{
    Q_OBJECT

private slots:
    void categoryMatching_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("accents dropped") << "cafe" << QList<qint64>{1};
        QTest::newRow("capitals and accent") << "CAFÉ" << QList<qint64>{1};
        // "ca" begins "cafe", yet nothing is expected: a text this short must not select a
        // category.
        QTest::newRow("two characters") << "ca" << QList<qint64>{};
        // A match also works the other way round: "te" and "v" both occur in "te verde". The ids
        // follow the order of the category list, so 3 comes before 2.
        QTest::newRow("text holds a name") << "te verde" << QList<qint64>{3, 2};
        QTest::newRow("single-letter name") << "xyz" << QList<qint64>{};
    }
    void categoryMatching()
    {
        QFETCH(QString, text);
        QFETCH(QList<qint64>, ids);
        // The id "3" is text on purpose; it must come out as the number 3, like the numeric ids.
        const QList<Json> categories{Json{{"id", 1}, {"name", "Café"}}, Json{{"id", "3"}, {"name", "Té"}},
                                     Json{{"id", 2}, {"name", "V"}}, Json{{"id", 4}, {"name", ""}}};
        QCOMPARE(findMatchingCategoryIDs(text, categories), ids);
    }

    void productIds()
    {
        QCOMPARE(productIdOf(Json{{"id", 5}}), std::optional<qint64>(5));
        // Without a top-level id, the id is taken from the nested M_Product_ID object.
        QCOMPARE(productIdOf(Json{{"M_Product_ID", {{"id", "8"}}}}), std::optional<qint64>(8));
        QCOMPARE(productIdOf(Json{{"id", "12"}}), std::optional<qint64>(12));
        // Text that is no number gives no id at all, rather than 0.
        QCOMPARE(productIdOf(Json{{"id", "x"}}), std::nullopt);
        QCOMPARE(productIdOf(Json{{"name", "n"}}), std::nullopt);
    }

    // The cart's units, the merge back and the removal of counted lines.
    void unitsAndMerge()
    {
        // Product 1 stands on two lines, to be summed. 2.5 and 0.4 exercise the rounding to whole
        // units, and the last line has no id to count by.
        const QList<CartLine> cart{Json{{"id", 1}, {"quantity", 2}, {"price", 5}, {"tag", "first"}},
                                   Json{{"id", 2}, {"quantity", 2.5}, {"price", 1}},
                                   Json{{"id", 1}, {"quantity", 3}, {"price", 5}, {"tag", "later"}},
                                   Json{{"id", 3}, {"quantity", 0.4}, {"price", 1}},
                                   Json{{"name", "no id"}, {"quantity", 1}}};
        Selection s = selectionFromLines(cart);
        // 2 + 3 = 5 units of product 1 and 2.5 rounded to 3 of product 2 make the 8 below. 0.4
        // rounds to 0, so product 3 gets no record.
        QCOMPARE(s.units(1), 5);
        QCOMPARE(s.units(2), 3);
        QVERIFY(!s.records.contains(3));
        QCOMPARE(s.unitCount(), 8);

        ProductSelectionResult unchanged{s.selectedProducts(), s.quantities, {}};
        // A merged line names the line it copies unchanged (its revision stays).
        const auto copiesAreUnchanged = [&cart](const MergedCart &m) {
            // unchangedFrom runs parallel to lines: an index into the cart for a line taken over
            // as it was, or -1 for one that was altered or is new.
            QCOMPARE(m.unchangedFrom.size(), m.lines.size());
            for (int i = 0; i < m.lines.size(); ++i)
                if (m.unchangedFrom[i] >= 0)
                    QCOMPARE(m.lines[i], cart[m.unchangedFrom[i]]);
                else
                    QVERIFY(!cart.contains(m.lines[i]));
        };
        // Even an untouched selection alters lines: five become four because the two of product 1
        // collapse into the later one, with quantity 5 and its tag, and product 2 now holds 3
        // instead of 2.5.
        MergedCart merged = mergeSelection(cart, unchanged, std::nullopt);
        copiesAreUnchanged(merged);
        QCOMPARE(merged.unchangedFrom.last(), 4);
        QCOMPARE(merged.lines.size(), 4);
        QCOMPARE(merged.lines[1]["tag"].get<std::string>(), std::string("later"));
        QCOMPARE(merged.lines[1]["quantity"].get<qint64>(), 5);
        QCOMPARE(merged.lines[0]["quantity"].get<qint64>(), 3);
        QVERIFY(merged.newLineIndexes.isEmpty());

        s.increment(Json{{"id", 9}, {"price", 10}, {"priceList", 20}});
        // Three steps take product 2 from 3 units to 0, which removes its line in the next merge.
        s.decrement(Json{{"id", 2}});
        s.decrement(Json{{"id", 2}});
        s.decrement(Json{{"id", 2}});
        QCOMPARE(s.units(2), 0);
        ProductSelectionResult changed{s.selectedProducts(), s.quantities, {4}};
        // The constant cart is merged again, so the outcome does not build on the first merge.
        // Products 1 and 3 and the line without id stay, and product 9 is appended at index 3.
        merged = mergeSelection(cart, changed, Json{{"id", 7}});
        QCOMPARE(merged.lines.size(), 4); // product 2 gone, product 9 new
        QCOMPARE(merged.newLineIndexes, QList<int>{3});
        copiesAreUnchanged(merged);
        QCOMPARE(merged.unchangedFrom[3], -1);
        // Price 10 against list price 20 is a discount of (20 - 10) / 20 = 50 %. The tax id 7
        // comes from the record passed as the third argument.
        QCOMPARE(merged.lines[3]["Discount"].get<double>(), 50.0);
        QCOMPARE(merged.lines[3]["C_Tax_ID"].get<qint64>(), 7);

        s.clear();
        ProductSelectionResult cleared{s.selectedProducts(), s.quantities, {}};
        // An empty selection removes the lines of products 1 and 2, which it had counted. Product
        // 3, rounded to 0, and the line without id were never counted, so the merge must not drop
        // them.
        merged = mergeSelection(cart, cleared, std::nullopt);
        // Only the lines the picker did not count stay.
        QCOMPARE(merged.lines.size(), 2);
    }

    void priceTexts_data()
    {
        QTest::addColumn<Json>("record");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << Json{{"price", 10}} << "$10.00";
        QTest::newRow("half") << Json{{"price", 12.5}} << "$12.50";
        QTest::newRow("double whole") << Json{{"price", 12.0}} << "$12.00";
        // A missing price and a null one both read as zero instead of failing.
        QTest::newRow("none") << Json{{"name", "x"}} << "$0.00";
        QTest::newRow("null") << Json{{"price", nullptr}} << "$0.00";
        QTest::newRow("cents") << Json{{"price", 0.1}} << "$0.10";
        QTest::newRow("list price") << Json{{"price", 7.1}} << "$7.10";
    }
    void priceTexts()
    {
        QFETCH(Json, record);
        QFETCH(QString, text);
        QCOMPARE(plainPriceText(record), text);
    }

    void favouritesKey()
    {
        // The first argument goes into the key unchanged, its "|" included, followed by the price
        // list id; without a price list the key ends in 0.
        QCOMPARE(favoritesKey("aHR0cA|11", 1000), QStringLiteral("favorite_products_aHR0cA|11_1000"));
        QCOMPARE(favoritesKey("ns", std::nullopt), QStringLiteral("favorite_products_ns_0"));
    }
};

// Q_OBJECT in a .cpp file needs the .moc include below, after the class; without it the class's
// meta-object is undefined when linking.
QUENFOLD_TEST_MAIN(TestProductPickerLogic)
#include "tst_product_picker_logic.moc"
