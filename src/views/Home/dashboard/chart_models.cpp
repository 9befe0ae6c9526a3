/*
 * Turns lists of (label, amount) pairs into the geometry and text of a bar chart and a ring chart,
 * without drawing. The bar axis follows from top(), which gridStep divides for both lines and
 * labels. The ring first drops amounts of 0 or below, so row numbers in slices, hit tests and the
 * centre label count the remaining rows, not the entries of the data.
 */
#include "views/Home/dashboard/chart_models.h"

#include "shared/format/formatters.h"

#include <QtMath>
#include <algorithm>
#include <cmath>

QString compactNumber(double value)
{
    static const struct
    {
        double size;
        const char *suffix;
    } units[] = {{1e12, "T"}, {1e9, "B"}, {1e6, "M"}, {1e3, "K"}};
    // The size without its sign picks the unit, so -1500 becomes "-1.5K"; 2000 is first "2.0" and
    // then loses its ".0" to read "2K".
    const double magnitude = std::abs(value);
    double scaled = value;
    const char *suffix = "";
    for (const auto &u : units) {
        if (magnitude >= u.size) {
            scaled = value / u.size;
            suffix = u.suffix;
            break;
        }
    }
    // Two significant digits below 10 (1.2K), whole numbers above (12K, 480).
    QString text = std::abs(scaled) < 10 ? QString::number(std::round(scaled * 10) / 10, 'f', 1)
                                         : QString::number(std::round(scaled), 'f', 0);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    // Small negatives such as -0.04 round to a negative zero.
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text + QLatin1String(suffix);
}

double easeOutCubic(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    const double u = 1 - t;
    // Fast at first, then slowing: t = 0.5 is already at 0.875.
    return 1 - u * u * u;
}

namespace barchart {

// A largest amount of 500 gives top 600, a step of 120 and lines at 0, 120 and so on up to 600.
double top(const ChartSeries &data)
{
    if (data.isEmpty())
        return 100;
    double largest = data.first().second;
    for (const auto &e : data)
        largest = std::max(largest, e.second);
    return largest * 1.2;
}

double gridStep(double top)
{
    const double step = top / 5;
    // With all amounts at 0 the top is 0; a step of 0 would make gridLines repeat the line at 0
    // until its loop cap.
    return step > 0 ? step : 1;
}

double total(const ChartSeries &data)
{
    double sum = 0;
    for (const auto &e : data)
        sum += e.second;
    return sum;
}

QList<double> gridLines(double top)
{
    QList<double> lines;
    const double step = gridStep(top);
    const double eps = step * 1e-9;
    for (int k = 0; k <= 1000; ++k) {
        // Multiplied rather than summed, so rounding errors do not pile up; eps keeps the line at
        // top when 5 * step lands a hair above it.
        const double v = k * step;
        if (v > top + eps)
            break;
        lines.append(v);
    }
    return lines;
}

QList<AxisLabel> leftLabels(double top)
{
    QList<AxisLabel> labels;
    const double eps = gridStep(top) * 1e-9;
    for (double v : gridLines(top)) {
        if (std::abs(v) <= eps || std::abs(v - top) <= eps)
            continue;
        labels.append({v, compactNumber(v)});
    }
    return labels;
}

QStringList bottomLabels(const ChartSeries &data)
{
    const int n = static_cast<int>(data.size());
    // Whole-number division: 12 bars give 12 / 6 + 1 = 3, so bars 0, 3, 6 and 9 are labelled. The
    // empty entries keep the list aligned with the bars.
    const int every = n >= 10 ? n / 6 + 1 : 1;
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << (i % every == 0 ? data[i].first : QString());
    return out;
}

QList<Bar> bars(const ChartSeries &data, int touchedIndex, double progress)
{
    QList<Bar> out;
    for (int i = 0; i < data.size(); ++i) {
        Bar b;
        b.label = data[i].first;
        b.amount = data[i].second;
        b.height = data[i].second * progress;
        b.touched = i == touchedIndex;
        b.width = b.touched ? kTouchedBarWidth : kBarWidth;
        out.append(b);
    }
    return out;
}

int groupAt(double x, double width, int count)
{
    if (count <= 0 || width <= 0 || x < 0 || x >= width)
        return -1;
    // Width 300 with 4 groups: x = 160 gives 160 / 75, group 2. The clamp catches a quotient that
    // rounding lifts to count.
    return std::clamp(static_cast<int>(x / (width / count)), 0, count - 1);
}

} // namespace barchart

namespace piechart {

QList<Row> chartRows(const ChartSeries &data)
{
    QList<Row> rows;
    for (const auto &e : data)
        if (e.second > 0)
            rows.append({e.first, e.second});
    return rows;
}

double total(const ChartSeries &data) { return barchart::total(data); }

double share(double value, double total) { return total > 0 ? value / total * 100 : 0; }

double gapBetween(int rowCount) { return rowCount > 1 ? kGap : 0; }

QList<Slice> slices(const ChartSeries &data, int touchedIndex, double progress, bool growing)
{
    const QList<Row> rows = chartRows(data);
    const double sum = total(data);
    const double p = growing ? std::clamp(progress, 0.001, 1.0) : 1.0;
    QList<Slice> ring;
    double values = 0;
    for (const Row &r : rows)
        values += r.value * p;
    // The filler holds what the rows have yet to reach, so the ring stays a full circle while it
    // grows: a single row of 100 at p = 0.25 sweeps 90 degrees and the filler 270.
    const bool filler = growing && p < 0.999 && sum > 0;
    const double fillerValue = filler ? sum * (1 - p) : 0;
    values += fillerValue;
    if (values <= 0)
        return ring;
    double start = 0;
    for (int i = 0; i < rows.size(); ++i) {
        Slice s;
        s.row = i;
        s.startDeg = start;
        s.sweepDeg = rows[i].value * p / values * 360;
        s.radius = i == touchedIndex ? kTouchedRadius : kRadius;
        const double sh = share(rows[i].value, sum);
        // Labels wait until the ring is past 60% of its growth, and slices of 4% or less get none.
        if (growing && sh > 4 && p > 0.6) {
            s.label = QString::number(qRound(sh)) + QLatin1Char('%');
            s.labelSize = i == touchedIndex ? 16 : 13;
        }
        start += s.sweepDeg;
        ring.append(s);
    }
    if (filler) {
        Slice s;
        s.startDeg = start;
        s.sweepDeg = fillerValue / values * 360;
        ring.append(s);
    }
    return ring;
}

bool labelFits(const QSizeF &size, double startDeg, double sweepDeg, double outerRadius)
{
    const double r = (kBadgeRadius + outerRadius) / 2;
    // Angles run clockwise from the top and y points down, hence sin for x and -cos for y: a slice
    // from 0 to 180 has its middle at 90, right of the centre.
    const double mid = qDegreesToRadians(startDeg + sweepDeg / 2);
    const double cx = r * std::sin(mid);
    const double cy = -r * std::cos(mid);
    const double left = cx - size.width() / 2;
    const double right = cx + size.width() / 2;
    const double top = cy - size.height() / 2;
    const double bottom = cy + size.height() / 2;
    // Clear of the badge: the box's nearest point to the centre.
    if (std::hypot(std::clamp(0.0, left, right), std::clamp(0.0, top, bottom)) < kBadgeRadius)
        return false;
    for (const double x : {left, right})
        for (const double y : {top, bottom}) {
            if (std::hypot(x, y) > outerRadius)
                return false;
            // Clockwise from the top, as the slices run.
            double a = std::fmod(qRadiansToDegrees(std::atan2(x, -y)) - startDeg, 360.0);
            // fmod keeps the sign: with the slice starting at 350, a corner at 10 gives -340,
            // which becomes 20 degrees into the slice.
            if (a < 0)
                a += 360;
            if (a > sweepDeg)
                return false;
        }
    return true;
}

int sliceAt(const QList<Slice> &ring, double angleDeg, double distance)
{
    if (distance < kHoleRadius)
        return -1;
    double a = std::fmod(angleDeg, 360.0);
    if (a < 0)
        a += 360;
    for (const Slice &s : ring) {
        if (s.row < 0)
            continue;
        // The start belongs to the slice and the end does not, so a shared border hits one row. At
        // distance 110 just the touched slice, drawn out to 115, can answer.
        if (a >= s.startDeg && a < s.startDeg + s.sweepDeg && distance <= s.radius)
            return s.row;
    }
    return -1;
}

std::optional<CenterLabel> centerLabel(const ChartSeries &data, int touchedIndex, const QString &currencySymbol)
{
    const QList<Row> rows = chartRows(data);
    if (rows.isEmpty())
        return std::nullopt;
    // An index outside the rows, such as -1, falls back to row 0, the first positive entry in the
    // data's order.
    const int i = touchedIndex >= 0 && touchedIndex < rows.size() ? touchedIndex : 0;
    CenterLabel c;
    c.row = i;
    c.category = rows[i].category;
    c.amount = currencySymbol + formatAmount(rows[i].value);
    if (rows.size() > 1)
        c.share = QString::number(share(rows[i].value, total(data)), 'f', 1) + QLatin1Char('%');
    return c;
}

bool legendHighlighted(int index, int touchedIndex, int rowCount) { return index == touchedIndex || rowCount == 1; }

double legendOpacity(int index, int touchedIndex, int rowCount)
{
    // With nothing touched all items are at full strength; a touch dims the others, though a lone
    // row never dims.
    return touchedIndex == -1 || legendHighlighted(index, touchedIndex, rowCount) ? 1.0 : 0.35;
}

} // namespace piechart
