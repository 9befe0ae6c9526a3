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
    // The pointer over the ring: the slice under it (-1 for none) is touched.
    void touchRing(int slice);
    // The pointer left the ring or was released: a touch of the ring ends.
    void endRingTouch();
    // The colour of a slice's percentage: white where it reads, else dark.
    static QColor labelColour(const QColor &slice);

protected:
    bool hasChartData() const override;

private:
    bool m_ringTouched = false;
    int growMs() const override;
};
