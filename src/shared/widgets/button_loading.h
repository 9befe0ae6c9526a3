#pragma once
// Stands in for a primary button while its action runs: the same shape and
// colour, holding an endless progress bar. Pressing it does nothing.
#include <QWidget>

class QVariantAnimation;

class ButtonLoading : public QWidget
{
    Q_OBJECT
public:
    explicit ButtonLoading(bool fullWidth = true, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    QVariantAnimation *m_sweep;
    qreal m_phase = 0;
};
