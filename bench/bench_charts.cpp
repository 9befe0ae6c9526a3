// Dashboard figures: one month change and one day change of the chart cards
// over a year of cached points (365 days x 25 representatives; 365 days x 12
// categories), against a 16 ms frame and against a bare walk of the list.
#include "platform/async.h"
#include "platform/clock.h"
#include "support/fake_charts.h"
#include "views/Home/dashboard/dashboard_funtions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Keeps the fraction of a millisecond, which matters here because a bare walk may take less than
// one.
double ms(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

// Sorting and taking the middle sample keeps a single slow run from moving the figure, as it would
// move a mean. 51 runs pick index 25; an even count picks the upper of the two middle ones. Needs
// at least one run, or the index has nothing to point at.
template<typename F>
double median(int runs, F &&f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(ms(t));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Touches every point's three members, as any cut must at least do.
std::size_t bareWalk(const Json &points)
{
    std::size_t n = 0;
    for (const Json &p : points) {
        n += p.at("row").get_ref<const std::string &>().size();
        n += p.at("column").get_ref<const std::string &>().size();
        n += p.at("value").is_number() ? 1 : 2;
    }
    return n;
}

QStringList labels(const QString &prefix, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("%1 %2").arg(prefix).arg(i + 1);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // At least 3 runs, so that the median has a sample on each side; text that is no number
    // becomes 0 and ends up as 3.
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 51;
    const QDate today = QDate::currentDate();
    const Json reps = yearOfChartPoints(labels(QStringLiteral("Representante"), 25), today);
    const Json categories = yearOfChartPoints(labels(QStringLiteral("Categoría"), 12), today);
    // The caches must be filled before the first fetch below. They get the same points that
    // bareWalk reads, so both times refer to equal data.
    DashboardChartRows::salesYTDBySalesRepRowsCache = reps;
    DashboardChartRows::salesPerDayByProductCategoryRowsCache = categories;

    // Being volatile, it forces the result of each run to be used, so the compiler cannot drop the
    // measured work.
    volatile std::size_t sink = 0;
    // Counted down before use, so each run asks for another period than the one before: months go
    // -1, -2 and on to -11, then 0, and round again.
    int month = 0, day = 0;
    const double monthMs = median(runs, [&] {
        sink = sink
            + async::waitFor(fetchSalesYTDBySalesRepCurrentMonth(nullptr, --month % 12)).value_or(ChartSeries{}).size();
    });
    const double dayMs = median(runs, [&] {
        sink = sink
            + async::waitFor(fetchSalesPerDayByProductCategory(nullptr, --day % 365)).value_or(ChartSeries{}).size();
    });
    const double walkReps = median(runs, [&] { sink = sink + bareWalk(reps); });
    const double walkCats = median(runs, [&] { sink = sink + bareWalk(categories); });

    std::printf("Chart period change over cached points (median of %d runs)\n", runs);
    std::printf("%-16s %8s %10s %12s %14s %16s\n", "change", "points", "ms", "% of 16 ms", "bare walk ms",
                "x bare walk");
    std::printf("%-16s %8zu %10.3f %11.1f%% %14.3f %16.1f\n", "month (bar)", reps.size(), monthMs, monthMs / 16 * 100,
                walkReps, monthMs / walkReps);
    std::printf("%-16s %8zu %10.3f %11.1f%% %14.3f %16.1f\n", "day (pie)", categories.size(), dayMs, dayMs / 16 * 100,
                walkCats, dayMs / walkCats);
    // A sum of zero means that no run touched a point; the figures are then worthless and the exit
    // status says so.
    return sink == 0 ? 1 : 0;
}
