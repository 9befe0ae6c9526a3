#pragma once
// The card of sales per product category for one day: a ring with a slice
// per category that sold a positive amount, a centre label and a legend.
#include "views/Home/dashboard/metric_card.h"

#include <QColor>

class GraphicPieMetricCard : public MetricCard
{
    Q_OBJECT
public:
    GraphicPieMetricCard(ChartTitleFunction title, ChartLoader loader, const QString &description,
                         const ChartSeries &initialData, QWidget *parent = nullptr);

    // The eight ring colours of the current theme, in order.
    static QList<QColor> palette();
    // A legend tap on item `index`.
    void tapLegend(int index);

protected:
    bool hasChartData() const override;
    int growMs() const override;
};
