#pragma once
// A loading placeholder the size of one field: full width, 60 high, rounded
// by 8, with a sheen running over it (white under grey 300 to 100 in the
// light theme, black under grey 800 to 700 in the dark one).
#include <QWidget>

class QVariantAnimation;

class ShimmerField : public QWidget
{
    Q_OBJECT
public:
    explicit ShimmerField(QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(200, 76); }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    QVariantAnimation *m_sweep;
    qreal m_phase = 0;
};
