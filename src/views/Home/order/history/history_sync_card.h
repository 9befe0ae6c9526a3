#pragma once
// The history's "looking for updates" card with its thinking orb, the pull
// hint with its progress ring, and the pull area at the top of the list.
#include "views/Home/order/history/pull_to_refresh.h"

#include <QWidget>
#include <functional>

class QLabel;
class QVariantAnimation;

// Paints the orb for animation value t (0..1) into the square `box`.
void paintThinkingOrb(class QPainter &painter, const QRectF &box, double t, bool dark);

class HistorySyncCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLoopMs = 1650;
    static constexpr double kStillT = 0.35;

    explicit HistorySyncCard(QWidget *parent = nullptr);
    double t() const { return m_t; }
    bool animating() const;
    // The text is drawn through the light sweep (false under reduced motion).
    bool sweeping() const { return animating(); }
    QString text() const;
    QSize sizeHint() const override;
    // The card drawn scaled into a box of its size hint times `scale` (the
    // pull area shrinks it whole rather than cutting it).
    void setContentScale(double scale);
    double contentScale() const { return m_scale; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void applyMotion();
    double m_t = 0;
    double m_scale = 1;
    QVariantAnimation *m_loop;
};

// The ring, the arrow and "Sync" while the list is being pulled.
class PullToSyncHint : public QWidget
{
    Q_OBJECT
public:
    explicit PullToSyncHint(QWidget *parent = nullptr);
    void setProgress(double progress);
    double ringValue() const { return m_ring; }
    QSize sizeHint() const override;
    // As the sync card's: ring, arrow and label drawn scaled as one.
    void setContentScale(double scale);
    double contentScale() const { return m_scale; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double m_ring = 0;
    double m_scale = 1;
    QVariantAnimation *m_ringAnimation;
};

// The area at the top of the list: empty, the hint or the sync card,
// following the pull controller.
class PullArea : public QWidget
{
    Q_OBJECT
public:
    explicit PullArea(QWidget *parent = nullptr);
    void follow(const PullController &controller);
    PullState shownState() const { return m_state; }
    double contentOpacity() const { return m_metrics.opacity; }
    // The scale the pulled distance gives; an area lower or narrower than
    // the content so scaled shrinks it further, to fit whole.
    double contentScale() const { return m_metrics.scale; }
    HistorySyncCard *card() const { return m_card; }
    PullToSyncHint *hint() const { return m_hint; }
    // How far the hint and the card are into their switch, 0..1 (1 at rest
    // for the one shown, 0 for the other).
    double hintPresence() const { return m_presence[0]; }
    double cardPresence() const { return m_presence[1]; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void place();
    void switchTo(int shown);
    PullState m_state = PullState::Inactive;
    PullMetrics m_metrics;
    PullToSyncHint *m_hint;
    HistorySyncCard *m_card;
    // 0 the hint, 1 the card, -1 nothing.
    int m_shown = -1;
    double m_presence[2] = {0, 0};
    class QVariantAnimation *m_switch[2] = {nullptr, nullptr};
};
