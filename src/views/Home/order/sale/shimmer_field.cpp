/*
 * Paints a rounded placeholder with a light band that crosses it every 1.2 seconds, driven by an
 * endless animation whose value is kept as the phase and triggers a repaint.
 */
#include "views/Home/order/sale/shimmer_field.h"

#include "theme/app_themes.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

ShimmerField::ShimmerField(QWidget *parent)
    : QWidget(parent)
    , m_sweep(new QVariantAnimation(this))
{
    setFixedHeight(76);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_sweep->setStartValue(0.0);
    m_sweep->setEndValue(1.0);
    m_sweep->setDuration(1200);
    m_sweep->setLoopCount(-1);
    connect(m_sweep, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_phase = v.toReal();
        update();
    });
}

// The animation runs from show to hide, so a hidden field causes no repaints.
void ShimmerField::showEvent(QShowEvent *) { m_sweep->start(); }

void ShimmerField::hideEvent(QHideEvent *) { m_sweep->stop(); }

void ShimmerField::paintEvent(QPaintEvent *)
{
    const bool dark = appThemeNotifier().value().isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 8, width(), 60);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    p.fillPath(path, dark ? QColor(Qt::black) : QColor(Qt::white));
    const QColor base = dark ? QColor(0x42, 0x42, 0x42) : QColor(0xE0, 0xE0, 0xE0);
    const QColor highlight = dark ? QColor(0x61, 0x61, 0x61) : QColor(0xF5, 0xF5, 0xF5);
    // Runs from -0.3 to 1.3, so the band, 0.2 to each side, starts and ends outside the box and
    // the loop has no jump. At phase 0.5 it spans 0.3 to 0.7.
    const qreal centre = -0.3 + 1.6 * m_phase;
    QLinearGradient sheen(box.left(), 0, box.right(), 0);
    sheen.setColorAt(0, base);
    // Gradient stops must lie within 0 to 1. Where clamped stops coincide the later replaces the
    // earlier, so the order matters.
    sheen.setColorAt(std::clamp(centre - 0.2, 0.0, 1.0), base);
    sheen.setColorAt(std::clamp(centre, 0.0, 1.0), highlight);
    sheen.setColorAt(std::clamp(centre + 0.2, 0.0, 1.0), base);
    sheen.setColorAt(1, base);
    p.fillPath(path, sheen);
}
