/*
 * Draws five line icons as vectors, with coordinates given as fractions of the icon's side, so the
 * shapes keep their proportions at any size. Each icon is rendered at single and double density,
 * and QIcon picks the pixmap that suits the screen.
 */
#include "views/Home/bpartner/bpartner_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

void draw(QPainter &p, BPartnerIcon icon, qreal s, const QColor &color)
{
    // The stroke grows with the icon: a side of 24 gives a pen 2 wide.
    QPen pen(color, s / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case BPartnerIcon::person:
        p.drawEllipse(QPointF(s / 2, s * 0.34), s * 0.17, s * 0.17);
        {
            QPainterPath body;
            body.moveTo(s * 0.18, s * 0.84);
            body.cubicTo(s * 0.18, s * 0.58, s * 0.82, s * 0.58, s * 0.82, s * 0.84);
            // Closing the path draws the straight base under the shoulders.
            body.closeSubpath();
            p.drawPath(body);
        }
        break;
    case BPartnerIcon::add:
        p.drawLine(QPointF(s / 2, s * 0.2), QPointF(s / 2, s * 0.8));
        p.drawLine(QPointF(s * 0.2, s / 2), QPointF(s * 0.8, s / 2));
        break;
    case BPartnerIcon::back:
        p.drawLine(QPointF(s * 0.2, s / 2), QPointF(s * 0.8, s / 2));
        p.drawLine(QPointF(s * 0.2, s / 2), QPointF(s * 0.45, s * 0.25));
        p.drawLine(QPointF(s * 0.2, s / 2), QPointF(s * 0.45, s * 0.75));
        break;
    case BPartnerIcon::stop:
        p.drawEllipse(QRectF(s * 0.14, s * 0.14, s * 0.72, s * 0.72));
        // The brush is set after the ring is drawn, so only the inner square is filled.
        p.setBrush(color);
        p.drawRect(QRectF(s * 0.38, s * 0.38, s * 0.24, s * 0.24));
        break;
    case BPartnerIcon::chevronRight:
        p.drawLine(QPointF(s * 0.4, s * 0.25), QPointF(s * 0.62, s / 2));
        p.drawLine(QPointF(s * 0.62, s / 2), QPointF(s * 0.4, s * 0.75));
        break;
    }
}

} // namespace

QIcon bpartnerIcon(BPartnerIcon icon, const QColor &color, int size)
{
    QIcon out;
    for (qreal dpr : {1.0, 2.0}) {
        // A size of 24 gives pixmaps of 24 and 48 pixels. With the ratio set before the painter
        // opens, both are drawn in the same logical units, so draw() gets the plain size each
        // time.
        QPixmap pm(int(size * dpr), int(size * dpr));
        pm.fill(Qt::transparent);
        pm.setDevicePixelRatio(dpr);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, icon, size, color);
        p.end();
        out.addPixmap(pm);
    }
    return out;
}
