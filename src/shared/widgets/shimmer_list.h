#pragma once
// Placeholder bars for something that is loading: full width, 80 high,
// rounded, shimmering between a base and a highlight grey.
#include <QWidget>

class QVariantAnimation;

class ShimmerList : public QWidget
{
    Q_OBJECT
public:
    explicit ShimmerList(int count = 5, int gap = 8, QWidget *parent = nullptr);
    int count() const { return m_count; }
    QSize sizeHint() const override;

    static constexpr int kBarHeight = 80;

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    int m_count;
    int m_gap;
    qreal m_phase = 0;
    QVariantAnimation *m_sweep;
};
