#pragma once
// The dashboard's placeholder while its first data loads: two chart-shaped
// cards under a shimmer.
#include <QWidget>

class QVariantAnimation;

class _SkeletonBar
{
public:
    // Height as a share of the chart area.
    explicit _SkeletonBar(double heightFactor)
        : heightFactor(heightFactor)
    {}
    double heightFactor;
};

class _DashboardSkeletonCard : public QWidget
{
    Q_OBJECT
public:
    explicit _DashboardSkeletonCard(bool showSubtitle, QWidget *parent = nullptr);
    bool showsSubtitle() const { return m_subtitle; }
    void setPhase(qreal phase);
    QSize sizeHint() const override { return {600, m_subtitle ? 430 : 400}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_subtitle;
    qreal m_phase = 0;
};

class DashboardSkeleton : public QWidget
{
    Q_OBJECT
public:
    explicit DashboardSkeleton(QWidget *parent = nullptr);
    static const double kBarHeights[7];

protected:
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    QVariantAnimation *m_sweep;
};
