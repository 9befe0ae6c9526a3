/*
 * Paints a column of rounded bars with a lighter band sweeping over them for as long as the widget
 * is shown. A looping animation moves m_phase from 0 to 1 and asks for a repaint at each step, and
 * paintEvent works out the band's place from that phase alone. Showing and hiding the widget start
 * and stop the animation, so a hidden list costs no repaints.
 */
#include "shared/widgets/shimmer_list.h"

#include "shared/widgets/widget_theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

ShimmerList::ShimmerList(int count, int gap, QWidget *parent)
    : QWidget(parent)
    , m_count(std::max(0, count))
    , m_gap(gap)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Each bar counts with the gap below it, the last one too: 5 bars with a gap of 8 take 5 * 88
    // = 440. sizeHint uses the same sum, so change both together.
    setFixedHeight(m_count * (kBarHeight + m_gap));
    m_sweep = new QVariantAnimation(this);
    m_sweep->setStartValue(0.0);
    m_sweep->setEndValue(1.0);
    m_sweep->setDuration(1500);
    m_sweep->setLoopCount(-1);
    connect(m_sweep, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_phase = v.toReal();
        update();
    });
    followTheme(this);
}

QSize ShimmerList::sizeHint() const { return {300, m_count * (kBarHeight + m_gap)}; }

void ShimmerList::showEvent(QShowEvent *) { m_sweep->start(); }
void ShimmerList::hideEvent(QHideEvent *) { m_sweep->stop(); }

void ShimmerList::paintEvent(QPaintEvent *)
{
    const bool dark = WidgetTheme::current().dark;
    const QColor base = dark ? QColor(0xFF424242) : QColor(0xFFE0E0E0);
    const QColor highlight = dark ? QColor(0xFF616161) : QColor(0xFFF5F5F5);

    // All bars go into one path, so a single gradient fill runs across them instead of starting
    // afresh in each bar.
    QPainterPath bars;
    for (int i = 0; i < m_count; ++i)
        bars.addRoundedRect(QRectF(0, i * (kBarHeight + m_gap), width(), kBarHeight), 12, 12);

    // A band of highlight travelling diagonally across the whole column.
    const qreal span = width() + height();
    // At 300 by 440 the span is 740: the band's centre runs from -370 to 740, with 185 on either
    // side, so it enters from the left and has left on the right before the loop restarts.
    const qreal x = -span * 0.5 + span * 1.5 * m_phase;
    QLinearGradient g(QPointF(x - span * 0.25, 0), QPointF(x + span * 0.25, height() * 0.3));
    g.setColorAt(0.0, base);
    g.setColorAt(0.5, highlight);
    g.setColorAt(1.0, base);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(bars, g);
}
