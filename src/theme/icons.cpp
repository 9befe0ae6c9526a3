/*
 * Paints an icon with QPainter strokes on a transparent pixmap. The shapes are placed at fractions
 * of the logical size, so one set of numbers serves every size and pixel ratio. shellIcon calls
 * shellPixmap twice and bundles the results into one QIcon.
 */
#include "theme/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

QPixmap shellPixmap(ShellIcon icon, const QColor &color, int size, qreal dpr)
{
    // The pixmap holds size * dpr device pixels, and its ratio is set before the painter opens, so
    // drawing stays in logical units. Size 24 at dpr 2 makes 48 x 48 pixels, still addressed as 0
    // to 24.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // A twelfth of the size, but at least 1.6 so that small icons stay legible: 24 gives 2, while
    // 16 gives 1.6 instead of 1.33.
    const qreal w = qMax<qreal>(1.6, s / 12.0);
    QPen pen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF circle(s * 0.12, s * 0.12, s * 0.76, s * 0.76);
    switch (icon) {
    case ShellIcon::checkCircle: {
        p.drawEllipse(circle);
        QPainterPath path;
        path.moveTo(s * 0.32, s * 0.51);
        path.lineTo(s * 0.45, s * 0.64);
        path.lineTo(s * 0.69, s * 0.39);
        p.drawPath(path);
        break;
    }
    case ShellIcon::errorCircle:
        p.drawEllipse(circle);
        p.drawLine(QPointF(s * 0.5, s * 0.3), QPointF(s * 0.5, s * 0.54));
        // The brush is set only after the outline is drawn; set earlier it would fill the whole
        // circle. The pen adds half its width to the dot, so its radius comes to 0.95 of the line
        // width.
        p.setBrush(color);
        p.drawEllipse(QPointF(s * 0.5, s * 0.68), w * 0.45, w * 0.45);
        break;
    case ShellIcon::warningTriangle: {
        QPainterPath path;
        path.moveTo(s * 0.5, s * 0.14);
        path.lineTo(s * 0.9, s * 0.84);
        path.lineTo(s * 0.1, s * 0.84);
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(QPointF(s * 0.5, s * 0.40), QPointF(s * 0.5, s * 0.60));
        p.setBrush(color);
        p.drawEllipse(QPointF(s * 0.5, s * 0.72), w * 0.45, w * 0.45);
        break;
    }
    case ShellIcon::infoCircle:
        p.drawEllipse(circle);
        p.drawLine(QPointF(s * 0.5, s * 0.46), QPointF(s * 0.5, s * 0.70));
        p.setBrush(color);
        p.drawEllipse(QPointF(s * 0.5, s * 0.33), w * 0.45, w * 0.45);
        break;
    case ShellIcon::close:
        p.drawLine(QPointF(s * 0.28, s * 0.28), QPointF(s * 0.72, s * 0.72));
        p.drawLine(QPointF(s * 0.72, s * 0.28), QPointF(s * 0.28, s * 0.72));
        break;
    case ShellIcon::sun: {
        p.drawEllipse(QPointF(s / 2, s / 2), s * 0.17, s * 0.17);
        for (int i = 0; i < 8; ++i) {
            // Eight rays 45 degrees apart, each running from 0.30 to 0.40 of the size away from
            // the centre.
            const qreal a = i * M_PI / 4;
            p.drawLine(QPointF(s / 2 + std::cos(a) * s * 0.30, s / 2 + std::sin(a) * s * 0.30),
                       QPointF(s / 2 + std::cos(a) * s * 0.40, s / 2 + std::sin(a) * s * 0.40));
        }
        break;
    }
    case ShellIcon::moon: {
        QPainterPath outer;
        outer.addEllipse(QPointF(s * 0.48, s * 0.52), s * 0.32, s * 0.32);
        QPainterPath bite;
        bite.addEllipse(QPointF(s * 0.66, s * 0.36), s * 0.27, s * 0.27);
        // Cutting the second disc, which lies up and to the right, out of the first leaves one
        // closed crescent outline.
        p.drawPath(outer.subtracted(bite));
        break;
    }
    case ShellIcon::systemUpdate: {
        QRectF phone(s * 0.25, s * 0.08, s * 0.5, s * 0.84);
        p.drawRoundedRect(phone, s * 0.07, s * 0.07);
        p.drawLine(QPointF(s * 0.5, s * 0.28), QPointF(s * 0.5, s * 0.62));
        QPainterPath arrow;
        arrow.moveTo(s * 0.38, s * 0.50);
        arrow.lineTo(s * 0.5, s * 0.62);
        arrow.lineTo(s * 0.62, s * 0.50);
        p.drawPath(arrow);
        p.drawLine(QPointF(s * 0.42, s * 0.80), QPointF(s * 0.58, s * 0.80));
        break;
    }
    case ShellIcon::settings: {
        p.drawEllipse(QPointF(s / 2, s / 2), s * 0.12, s * 0.12);
        QPainterPath gear;
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            p.drawLine(QPointF(s / 2 + std::cos(a) * s * 0.24, s / 2 + std::sin(a) * s * 0.24),
                       QPointF(s / 2 + std::cos(a) * s * 0.38, s / 2 + std::sin(a) * s * 0.38));
        }
        // The teeth above start at 0.24, just inside this ring's 0.26, so they join it without a
        // gap.
        p.drawEllipse(QPointF(s / 2, s / 2), s * 0.26, s * 0.26);
        break;
    }
    }
    return pm;
}

QIcon shellIcon(ShellIcon icon, const QColor &color, int size)
{
    QIcon out;
    out.addPixmap(shellPixmap(icon, color, size, 1.0));
    // The second pixmap has twice the pixels for the same logical size, which lets QIcon stay
    // sharp on high-density screens.
    out.addPixmap(shellPixmap(icon, color, size, 2.0));
    return out;
}
