#pragma once
// The chart-data route "/api/v1/charts/{id}/data" on the fake server: each
// chart answers its list of points, or one of the faults the client must
// survive.
#include "support/fake_server.h"

#include <QHash>
#include <memory>

struct FakeChart
{
    enum class Answer { Data, NoData, DataNotAList, NotFound, ServerError };
    Answer answer = Answer::Data;
    Json points = Json::array();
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
