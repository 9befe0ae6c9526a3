#pragma once
// The card of sales per product category for one day: a ring with a slice
// per category that sold a positive amount, a centre label and a legend.
#include "views/Home/dashboard/metric_card.h"

#include <QColor>
#include <QRect>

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
    // Where legend item `index` is drawn, in the card's coordinates; empty
    // while the legend is not shown.
    QRect legendItemRect(int index) const;
    // The pointer over the ring: the slice under it (-1 for none) is touched.
    void touchRing(int slice);
    // The pointer left the ring or was released: a touch of the ring ends.
    void endRingTouch();
    // The colour of a slice's percentage: white where it reads, else dark.
    static QColor labelColour(const QColor &slice);

    // The glow around the ring: its colour (with its opacity), spread and
    // blur. It changes in 300 ms when the touched slice does.
    struct Glow
    {
        QColor color;
        double spread = 0;
        double blur = 0;
        bool operator==(const Glow &) const = default;
    };
    static constexpr int kGlowMs = 300;
    // Legend items fade to and from 35 % in 200 ms.
    static constexpr int kLegendFadeMs = 200;
    Glow glow() const;
    const QVariantAnimation *glowAnimation() const { return m_glowFade; }
    double legendOpacity(int index) const;
    const QVariantAnimation *legendFade() const { return m_legendFade; }

protected:
    bool hasChartData() const override;
    void chartInputsChanged() override;

private:
    Glow glowTarget() const;
    bool m_ringTouched = false;
    int growMs() const override;
    QWidget *m_view = nullptr;

    // -2 before the first drawing: a glow that never was has nothing to fade from.
    int m_glowRow = -2;
    Glow m_glowFrom, m_glowTo;
    QVariantAnimation *m_glowFade;
    QList<double> m_legendFrom, m_legendTo;
    QVariantAnimation *m_legendFade;
};
