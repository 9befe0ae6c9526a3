#pragma once
// A dimming layer with a spinning progress circle, laid over a screen while a
// long action runs. Made with the screen as parent, it covers it and follows
// its size.
#include <QWidget>

class QVariantAnimation;

class LoadingContainer : public QWidget
{
    Q_OBJECT
public:
    explicit LoadingContainer(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    QVariantAnimation *m_spin;
    qreal m_angle = 0;
};
