#pragma once
// The card of sales per sales representative for one month: a bar per
// representative, largest first, with the month's total.
#include "views/Home/dashboard/metric_card.h"

class GraphicBarMetricCard : public MetricCard
{
    Q_OBJECT
public:
    GraphicBarMetricCard(ChartTitleFunction title, ChartLoader loader, const QString &description,
                         const ChartSeries &initialData, QWidget *parent = nullptr);

protected:
    int growMs() const override;
};
