/*
 * Checks the pure functions behind the two dashboard cards by feeding them short series and
 * comparing plain values, so no widget is created. The bar checks follow a series from its axis
 * maximum to the grid step and the labels. The ring checks go from a series to its slices, and
 * then to the label, hit-test and legend functions that work on those slices or on the same row
 * numbers. A row number of -1 stands for "no row" throughout: nothing touched, nothing hit, or a
 * filler slice. Tests share no state, so their order does not matter.
 */
#include "support/test_environment.h"

#include "shared/format/formatters.h"
#include "views/Home/dashboard/chart_models.h"

// What the cards draw, read from the chart models: the bar axis and labels,
// the ring's slices and shares, the centre label and the legend.
class TestChartModels : public QObject
{
    Q_OBJECT

    static ChartSeries series(int n, double each = 10)
    {
        // Values fall by one per row, so twelve rows with the default start run from 10 down to
        // -1.
        ChartSeries s;
        for (int i = 0; i < n; ++i)
            s.append({QStringLiteral("R%1").arg(i), each - i});
        return s;
    }

private slots:
    void compactNumbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("small") << 120.0 << "120";
        QTest::newRow("fraction") << 0.4 << "0.4";
        QTest::newRow("thousand") << 1000.0 << "1K";
        // One decimal is kept below ten thousand and dropped from there on: 1240 gives 1.2K, while
        // 12400 in the next row gives 12K and not 12.4K.
        QTest::newRow("one decimal") << 1240.0 << "1.2K";
        QTest::newRow("tens of thousands") << 12400.0 << "12K";
        QTest::newRow("millions") << 1500000.0 << "1.5M";
        // The sign stays in front and the size is judged without it, so -2400 is shortened like
        // 2400.
        QTest::newRow("negative") << -2400.0 << "-2.4K";
    }
    void compactNumbers()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(compactNumber(value), text);
    }

    void barAxisOfOneSeller()
    {
        const ChartSeries one{{"Ana", 500}};
        const double top = barchart::top(one);
        // The axis ends a fifth above the largest value, 500 × 1.2 = 600, and the step is a fifth
        // of that, 120.
        QCOMPARE(top, 600.0);
        QCOMPARE(barchart::gridStep(top), 120.0);
        QStringList texts;
        for (const auto &l : barchart::leftLabels(top))
            texts << l.text;
        // Neither end of the axis is written: 0 and 600 are missing from the labels.
        QCOMPARE(texts, (QStringList{"120", "240", "360", "480"}));
        // An empty series still gets an axis of 100, while its total stays 0.
        QCOMPARE(barchart::top({}), 100.0);
        QCOMPARE(barchart::total({}), 0.0);
    }

    void nonPositiveMaximumStepsByOne()
    {
        // A maximum of zero or less must still yield a usable step, since a step of 0 would never
        // advance along the axis.
        QCOMPARE(barchart::gridStep(barchart::top({{"a", 0}})), 1.0);
        QCOMPARE(barchart::gridStep(barchart::top({{"a", -10}, {"b", -20}})), 1.0);
        QVERIFY(barchart::leftLabels(barchart::top({{"a", 0}})).isEmpty());
    }

    void bottomLabelsThinOutFromTen()
    {
        // Labels that are left out stay in the list as empty strings, so an index still names its
        // bar. With twelve bars each third one is written; with nine none is blank.
        const QStringList twelve = barchart::bottomLabels(series(12));
        QStringList written;
        for (int i = 0; i < twelve.size(); ++i)
            if (!twelve[i].isEmpty())
                written << QString::number(i);
        QCOMPARE(written, (QStringList{"0", "3", "6", "9"}));
        const QStringList nine = barchart::bottomLabels(series(9));
        QCOMPARE(nine.size(), 9);
        QVERIFY(!nine.contains(QString()));
    }

    void touchedBarIsWider()
    {
        // Bar 1 is touched and the growth is at 0.5, so the bar of value 100 stands at height 50.
        const auto b = barchart::bars({{"a", 100}, {"b", 50}}, 1, 0.5);
        QCOMPARE(b[0].width, barchart::kBarWidth);
        QCOMPARE(b[1].width, barchart::kTouchedBarWidth);
        QCOMPARE(b[0].height, 50.0);
        // Two groups share a width of 200, so x = 150 falls in the second half, group 1; a
        // position left of the chart gives -1.
        QCOMPARE(barchart::groupAt(150, 200, 2), 1);
        QCOMPARE(barchart::groupAt(-1, 200, 2), -1);
    }

    void oneCategoryIsAFullRing()
    {
        const ChartSeries one{{"Bebidas", 80}};
        const auto ring = piechart::slices(one, -1, 1, true);
        QCOMPARE(ring.size(), 1);
        QCOMPARE(ring[0].sweepDeg, 360.0);
        // A gap would cut a visible notch into a ring made of a single slice.
        QCOMPARE(piechart::gapBetween(1), 0.0);
        const auto c = piechart::centerLabel(one, -1, "$");
        // With nothing touched the centre shows the amount and no share.
        QVERIFY(c && !c->share);
        QCOMPARE(c->amount, QStringLiteral("$80.00"));
        // The sole legend entry counts as highlighted although the touched row is -1.
        QVERIFY(piechart::legendHighlighted(0, -1, 1));
    }

    void smallSharesCarryNoLabel()
    {
        const ChartSeries day{{"A", 275}, {"B", 15}, {"C", 10}}; // 300 in all
        const auto before = piechart::slices(day, -1, 0.6, true);
        QVERIFY(!before[1].label);
        // Two inputs differ from the call before: the progress goes from 0.6 to 0.61 and row 1 is
        // now touched. Its share is 15 / 300 = 5%, which is enough for a label, while row 2 with
        // 10 / 300 = 3.3% gets none.
        const auto after = piechart::slices(day, 1, 0.61, true);
        QCOMPARE(after[1].label, std::optional<QString>(QStringLiteral("5%")));
        QCOMPARE(after[1].labelSize, 16);
        QCOMPARE(after[1].radius, piechart::kTouchedRadius);
        QVERIFY(!after[2].label); // 3.3 %
        // The centre label has no such lower limit: the share too small for its slice is still
        // written here, with one decimal.
        QCOMPARE(piechart::centerLabel(day, 2, "$")->share, std::optional<QString>(QStringLiteral("3.3%")));
        // While growing, a transparent filler completes the circle.
        QCOMPARE(after.last().row, -1);
        QVERIFY(!piechart::slices(day, -1, 0.5, false).last().label);
        // At full progress the filler is gone and the slices match the three rows.
        QCOMPARE(piechart::slices(day, -1, 1, true).size(), 3);
    }

    void sliceLabelFitsInTheBandBesideTheBadge_data()
    {
        QTest::addColumn<double>("startDeg");
        QTest::addColumn<double>("sweepDeg");
        QTest::addColumn<double>("outer");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<bool>("fits");
        // The band from the badge (60) to the slice's edge is 40 deep, 55 touched.
        QTest::newRow("wide slice, small label") << 0.0 << 120.0 << piechart::kRadius << QSizeF(24, 12) << true;
        // The label is 42 high against a band of 40; the next row passes the same size because
        // touching deepens the band to 55.
        QTest::newRow("label deeper than the band") << 0.0 << 120.0 << piechart::kRadius << QSizeF(24, 42) << false;
        QTest::newRow("touched slice has room") << 0.0 << 120.0 << piechart::kTouchedRadius << QSizeF(24, 42) << true;
        // At the label radius of 80 a slice of 12 degrees is only about 17 wide, too narrow for a
        // label of 24.
        QTest::newRow("thin slice") << 0.0 << 12.0 << piechart::kRadius << QSizeF(24, 12) << false;
        // Angles run clockwise from the top and may pass 360: this slice covers 340 to 380, so its
        // middle is at 0.
        QTest::newRow("slice across the top") << 340.0 << 40.0 << piechart::kRadius << QSizeF(20, 12) << true;
        // The middle of this slice points sideways, at 90 degrees, so the label's width of 60 lies
        // along the band of 40.
        QTest::newRow("label wider than a side slice") << 60.0 << 60.0 << piechart::kRadius << QSizeF(60, 12) << false;
    }
    void sliceLabelFitsInTheBandBesideTheBadge()
    {
        QFETCH(double, startDeg);
        QFETCH(double, sweepDeg);
        QFETCH(double, outer);
        QFETCH(QSizeF, size);
        QFETCH(bool, fits);
        QCOMPARE(piechart::labelFits(size, startDeg, sweepDeg, outer), fits);
        piechart::Slice slice;
        slice.radius = outer;
        QCOMPARE(piechart::labelRadius(slice), (piechart::kBadgeRadius + outer) / 2);
    }

    void negativeCategoriesHaveNoSlice()
    {
        const ChartSeries day{{"Pan", 200}, {"Devueltos", -50}};
        // A row of -50 cannot be drawn as an angle and is dropped from the ring, yet the total
        // still subtracts it: 200 - 50 = 150.
        QCOMPARE(piechart::chartRows(day).size(), 1);
        QCOMPARE(piechart::total(day), 150.0);
        QCOMPARE(formatAmount(piechart::total(day)), QStringLiteral("150.00"));
        QVERIFY(piechart::chartRows({{"a", 0}, {"b", 0}}).isEmpty());
    }

    void paletteAndLegend()
    {
        // Eight colours are used in turn, so row 8 starts again at the first.
        QCOMPARE(piechart::paletteIndex(8), 0);
        QCOMPARE(piechart::paletteIndex(7), 7);
        int touched = -1;
        // A tap returns the new touched row; tapping the row that is already touched returns -1,
        // which brings the other entries back to full opacity.
        touched = piechart::legendTap(2, touched);
        QCOMPARE(touched, 2);
        QCOMPARE(piechart::legendOpacity(1, touched, 3), 0.35);
        QCOMPARE(piechart::legendOpacity(2, touched, 3), 1.0);
        touched = piechart::legendTap(2, touched);
        QCOMPARE(touched, -1);
        QCOMPARE(piechart::legendOpacity(1, touched, 3), 1.0);
    }

    void ringHitTest()
    {
        const ChartSeries day{{"A", 300}, {"B", 100}};
        const auto ring = piechart::slices(day, -1, 1, true);
        // The arguments are an angle and a distance from the centre. A holds 300 of 400, so it
        // spans 0 to 270 degrees and B the rest; 10 degrees hits A and 300 hits B.
        QCOMPARE(piechart::sliceAt(ring, 10, 80), 0);
        QCOMPARE(piechart::sliceAt(ring, 300, 80), 1);
        QCOMPARE(piechart::sliceAt(ring, 10, 30), -1); // the hole
        QCOMPARE(piechart::sliceAt(ring, 10, 110), -1); // outside
    }
};

QUENFOLD_TEST_MAIN(TestChartModels)
#include "tst_chart_models.moc"
