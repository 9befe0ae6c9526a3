#pragma once
// The chart-data route "/api/v1/charts/{id}/data" on the fake server: each
// chart answers its list of points, or one of the faults the client must
// survive.
#include "support/fake_server.h"

#include <QHash>
#include <functional>
#include <memory>
#include <optional>

struct FakeChart
{
    enum class Answer { Data, NoData, DataNotAList, NotFound, ServerError };
    Answer answer = Answer::Data;
    Json points = Json::array();
    // When set, the points of a Data answer are computed for each request
    // instead (nothing: the request is not authorised, a bare 401).
    std::function<std::optional<Json>(const FakeRequest &)> pointsOf;
};

struct FakeCharts
{
    QHash<qint64, FakeChart> charts;
};

std::shared_ptr<FakeCharts> installChartRoutes(FakeServer &server);

// One point {"row", "column", "value"}.
Json chartPoint(const QString &row, const QString &column, const Json &value);
// A year of daily points up to `lastDay`: one per label and day, values as
// numbers or texts in turn, dates with a time after a blank on odd days.
Json yearOfChartPoints(const QStringList &labels, const QDate &lastDay, int days = 365);
