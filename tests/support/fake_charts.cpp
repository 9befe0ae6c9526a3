/*
 * Builds chart points and serves them from the fake server. installChartRoutes returns the shared
 * table of charts that its handler also holds, so a test can add or change charts after installing
 * and the next request sees it. The handler looks up the id from the path, answers the chart's
 * chosen fault if it has one, and otherwise sends fixed or computed points.
 */
#include "support/fake_charts.h"

#include <QDate>

#include <cmath>

Json chartPoint(const QString &row, const QString &column, const Json &value)
{
    return Json{{"row", row.toStdString()}, {"column", column.toStdString()}, {"value", value}};
}

// Runs from the oldest day to lastDay, with the labels in order within a day. The values come from
// a fixed formula, so repeated calls agree. With two labels, the last day gives 40 + 30 + 0 = 70
// for the first, sent as the text "70.00", and 40 + 15 + 45.5 = 100.5 for the second, sent as a
// number.
Json yearOfChartPoints(const QStringList &labels, const QDate &lastDay, int days)
{
    Json points = Json::array();
    for (int d = days - 1; d >= 0; --d) {
        const QDate day = lastDay.addDays(-d);
        const QString date = day.toString(Qt::ISODate) + (d % 2 ? QStringLiteral(" 00:00:00") : QString());
        for (int i = 0; i < labels.size(); ++i) {
            // A steady shape per label with some movement from day to day.
            const double v = std::round((40 + 15 * (labels.size() - i) + ((d * 7 + i * 13) % 23) * 3.5) * 100) / 100;
            points.push_back(chartPoint(labels[i], date,
                                        (d + i) % 3 == 0 ? Json(QString::number(v, 'f', 2).toStdString()) : Json(v)));
        }
    }
    return points;
}

std::shared_ptr<FakeCharts> installChartRoutes(FakeServer &server)
{
    auto charts = std::make_shared<FakeCharts>();
    server.routeRegex("GET", QStringLiteral("/api/v1/charts/([0-9]+)/data"), [charts](const FakeRequest &r) {
        const qint64 id = r.match.captured(1).toLongLong();
        const auto it = charts->charts.constFind(id);
        if (it == charts->charts.constEnd())
            return FakeResponse::error(404, QStringLiteral("Not Found"),
                                       QStringLiteral("No chart ") + QString::number(id));
        // Faults are answered before pointsOf is looked at, so a chart set to a fault does not
        // compute points.
        switch (it->answer) {
        case FakeChart::Answer::NoData: return FakeResponse::json(Json{{"name", "chart"}});
        case FakeChart::Answer::DataNotAList: return FakeResponse::json(Json{{"data", {{"row", "x"}}}});
        case FakeChart::Answer::NotFound:
            return FakeResponse::error(404, QStringLiteral("Not Found"), QStringLiteral("No chart"));
        case FakeChart::Answer::ServerError:
            return FakeResponse::error(500, QStringLiteral("Internal Server Error"), QStringLiteral("chart failed"));
        case FakeChart::Answer::Data: break;
        }
        if (it->pointsOf) {
            const std::optional<Json> points = it->pointsOf(r);
            if (!points)
                return FakeResponse::unauthorized();
            return FakeResponse::json(Json{{"data", *points}});
        }
        return FakeResponse::json(Json{{"data", it->points}});
    });
    return charts;
}
