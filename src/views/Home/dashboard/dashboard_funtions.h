#pragma once
// The dashboard's two charts. The server gives each chart as one flat list of
// points over every period it holds; the list is read once and kept
// process-wide, and each call cuts one month or one day out of it.
// Neither function raises: a failed read gives nothing (not an empty
// series, which would read as a period without sales).
#include "platform/json.h"
#include "shared/session_ui.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

// Label -> summed amount, largest first. Labels are unique.
using ChartSeries = QList<QPair<QString, double>>;

class DashboardChartRows
{
public:
    DashboardChartRows() = delete;

    // The "data" list of the last good read of each chart, or nothing.
    static std::optional<Json> salesYTDBySalesRepRowsCache;
    static std::optional<Json> salesPerDayByProductCategoryRowsCache;

    // The cards' refresh and a new session's choice: both charts are read again.
    static void clearAll();
};

// The sales of one calendar month (0 = this month, -1 = the one before...).
QCoro::Task<std::optional<ChartSeries>> fetchSalesYTDBySalesRepCurrentMonth(ScreenContext context, int monthOffset);
// The sales of one calendar day (0 = today, -1 = yesterday...).
QCoro::Task<std::optional<ChartSeries>> fetchSalesPerDayByProductCategory(ScreenContext context, int dayOffset);

namespace charts {

enum class Period { Month, Day };

// The first day of the month `offset` months from `today`'s month.
QDate targetMonth(const QDate &today, int offset);
// The day `offset` calendar days from `today` (a daylight-saving change in
// between does not move it to a neighbouring day).
QDate targetDay(const QDate &today, int offset);

// The calendar date of a point's "column": a date or a date-time, with a
// blank or "T" before the time; a text with a zone counts in UTC. Nothing
// when it does not read; `error` then says why.
std::optional<QDate> pointDate(const QString &text, QString *error = nullptr);

// Sums the points of `rows` that fall in the period around `target`, largest
// first. `onBadDate` gets the console line of a point whose date does not read.
ChartSeries cutPeriod(const Json &rows, Period period, const QDate &target,
                      const std::function<void(const QString &)> &onBadDate = {});

} // namespace charts
