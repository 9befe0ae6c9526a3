#pragma once
// What the two chart cards draw, computed without pixels: the bars with their
// axis, grid and labels, and the ring's slices with their shares, colours and
// labels. The cards paint these with QPainter; tests read them directly.
#include "views/Home/dashboard/dashboard_funtions.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <optional>

// Axis numbers in short form: 480, 1.2K, 12K, 1.5M.
QString compactNumber(double value);

// The animation curve of both charts.
double easeOutCubic(double t);

namespace barchart {

constexpr double kBarWidth = 16;
constexpr double kTouchedBarWidth = 22;
constexpr double kCornerRadius = 6;
constexpr double kLeftBand = 48;
constexpr double kBottomBand = 32;
constexpr int kGrowMs = 650;

// The axis end: 100 without data, else the largest amount x 1.2.
double top(const ChartSeries &data);
// Distance of the horizontal grid lines: top / 5, or 1 when that is not above 0.
double gridStep(double top);
// The sum of the amounts, 0 without data.
double total(const ChartSeries &data);

struct AxisLabel
{
    double value;
    QString text;
};
// Labels at the grid lines, the line at 0 and the one at top left out.
QList<AxisLabel> leftLabels(double top);
// Every grid line's value from 0 up to top.
QList<double> gridLines(double top);

// The label under each bar; with 10 bars or more only every
// (n / 6 + 1)-th is written, the others are empty.
QStringList bottomLabels(const ChartSeries &data);

struct Bar
{
    QString label;
    double amount = 0;
    double height = 0; // in axis units: amount x progress
    double width = kBarWidth;
    bool touched = false;
};
QList<Bar> bars(const ChartSeries &data, int touchedIndex, double progress);

// The bar group under a point at `x` of a plot `width` wide (n groups spread
// evenly), or -1.
int groupAt(double x, double width, int count);

} // namespace barchart

namespace piechart {

constexpr double kHoleRadius = 45;
// The centre label's badge, over the inner part of every slice.
constexpr double kBadgeRadius = 60;
constexpr double kRadius = 100;
constexpr double kTouchedRadius = 115;
constexpr double kGap = 5;
constexpr int kGrowMs = 700;
constexpr int kPaletteSize = 8;

struct Row
{
    QString category;
    double value = 0;
};
// The categories that sold a positive amount, in the data's order.
QList<Row> chartRows(const ChartSeries &data);
// The sum of every amount of the data, those of 0 or below included.
double total(const ChartSeries &data);
// A row's share in percent of the total (0 when the total is not above 0).
double share(double value, double total);
// Row i takes palette colour i modulo 8.
inline int paletteIndex(int row) { return row % kPaletteSize; }

struct Slice
{
    int row = -1; // -1: the transparent filler of a growing ring
    double startDeg = 0; // clockwise from the top
    double sweepDeg = 0;
    double radius = kRadius;
    std::optional<QString> label; // "5%"
    int labelSize = 13;
};
// A slice's label sits halfway across the band of the slice the badge
// leaves in view.
inline double labelRadius(const Slice &slice) { return (kBadgeRadius + slice.radius) / 2; }
// Whether a label's box of `size`, centred at labelRadius on the middle of
// the drawn slice (from `startDeg`, `sweepDeg` wide), lies whole in that band.
bool labelFits(const QSizeF &size, double startDeg, double sweepDeg, double outerRadius);
// The ring: `growing` false is the still form shown while loading.
QList<Slice> slices(const ChartSeries &data, int touchedIndex, double progress, bool growing);
// The gap between slices; none with a single row.
double gapBetween(int rowCount);
// The slice under the angle (clockwise from the top, degrees) at `distance`
// from the centre, or -1.
int sliceAt(const QList<Slice> &ring, double angleDeg, double distance);

struct CenterLabel
{
    int row = 0;
    QString category;
    QString amount; // "$1,234.50"
    std::optional<QString> share; // "3.3%" when there is more than one row
};
// For the touched row when the index names one, else the largest.
std::optional<CenterLabel> centerLabel(const ChartSeries &data, int touchedIndex, const QString &currencySymbol);

bool legendHighlighted(int index, int touchedIndex, int rowCount);
double legendOpacity(int index, int touchedIndex, int rowCount);
// A legend tap: the item's index, or -1 when it already was the touched one.
inline int legendTap(int index, int touchedIndex) { return index == touchedIndex ? -1 : index; }

} // namespace piechart
