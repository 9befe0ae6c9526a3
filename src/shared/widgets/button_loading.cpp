/*
 * Paints a button-shaped box with a bar running along a track for as long as the widget is shown.
 * One looping animation supplies a phase from 0 to 1, and each new value asks for a repaint.
 * paintEvent turns the phase into the bar's position.
 */
#include "shared/widgets/button_loading.h"

#include "shared/widgets/widget_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
constexpr int kLoadingHeight = 52;
constexpr qreal kLoadingRadius = 14;
} // namespace

ButtonLoading::ButtonLoading(bool fullWidth, QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The sweep only shows motion; it is not a timer anything waits for.
    m_sweep = new QVariantAnimation(this);
    m_sweep->setStartValue(0.0);
    m_sweep->setEndValue(1.0);
    m_sweep->setDuration(1600);
    m_sweep->setLoopCount(-1);
    connect(m_sweep, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_phase = v.toReal();
        update();
    });
    followTheme(this);
}

QSize ButtonLoading::sizeHint() const { return {200, kLoadingHeight}; }

// Tied to visibility so that a hidden widget causes no repaints; each showing starts the sweep
// afresh.
void ButtonLoading::showEvent(QShowEvent *) { m_sweep->start(); }
void ButtonLoading::hideEvent(QHideEvent *) { m_sweep->stop(); }

void ButtonLoading::paintEvent(QPaintEvent *)
{
    const WidgetTheme &t = WidgetTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -2, -3);
    p.setPen(Qt::NoPen);
    p.setBrush(t.primary);
    p.drawRoundedRect(box, kLoadingRadius, kLoadingRadius);

    // A thin track of the primary colour with a card-coloured bar running along it.
    const qreal trackW = box.width() * 0.6;
    const QRectF track(box.center().x() - trackW / 2, box.center().y() - 2, trackW, 4);
    QPainterPath clip;
    clip.addRoundedRect(track, 2, 2);
    p.setClipPath(clip);
    p.fillRect(track, t.primary);
    const qreal barW = trackW * 0.35;
    // The bar starts wholly left of the track and ends wholly right of it, so the clip hides the
    // jump between loops. With a track 100 wide the bar is 35 wide and its left edge runs from -35
    // to 100.
    const qreal x = track.left() - barW + (trackW + barW) * m_phase;
    p.setBrush(t.card);
    p.drawRoundedRect(QRectF(x, track.top(), barW, track.height()), 2, 2);
}
