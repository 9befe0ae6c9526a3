/*
 * Draws each icon as strokes in fixed coordinates centred on (12, 12). authIcon passes
 * renderedIcon a callback that first maps this grid onto the target box and then paints, so the
 * shapes themselves know nothing of the requested size.
 */
#include "views/Auth/auth_icons.h"

#include <QPainter>
#include <QPainterPath>

#include "shared/widgets/material_icons.h"

namespace {

void paint(QPainter &p, AuthIcon icon, const QColor &color)
{
    QPen pen(color, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case AuthIcon::Person:
        p.drawEllipse(QPointF(12, 8), 3.8, 3.8);
        {
            QPainterPath body;
            body.moveTo(4.5, 20);
            // The two curves mirror each other about x = 12, which keeps the shoulders symmetric:
            // 4.5 and 19.5, 8 and 16.
            body.cubicTo(4.5, 15.5, 8, 13.8, 12, 13.8);
            body.cubicTo(16, 13.8, 19.5, 15.5, 19.5, 20);
            p.drawPath(body);
        }
        break;
    case AuthIcon::Lock: {
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        QPainterPath shackle;
        shackle.moveTo(8, 10.5);
        shackle.lineTo(8, 7.5);
        // Starts at the left end of the box, (8, 7.5), where the line above stopped. The negative
        // sweep runs clockwise over the top at (12, 3.5) and ends at (16, 7.5).
        shackle.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
        shackle.lineTo(16, 10.5);
        p.drawPath(shackle);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 15.5), 1.2, 1.2);
        break;
    }
    case AuthIcon::Globe:
    // Both values share one drawing.
    case AuthIcon::Language:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawEllipse(QPointF(12, 12), 4, 9);
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        p.drawLine(QPointF(4.5, 7.5), QPointF(19.5, 7.5));
        p.drawLine(QPointF(4.5, 16.5), QPointF(19.5, 16.5));
        break;
    case AuthIcon::Terminal:
        p.drawRoundedRect(QRectF(3, 4, 18, 12), 1.5, 1.5);
        p.drawLine(QPointF(12, 16), QPointF(12, 19.5));
        p.drawLine(QPointF(7.5, 20), QPointF(16.5, 20));
        p.drawLine(QPointF(7, 10), QPointF(12, 10));
        break;
    case AuthIcon::Save: {
        QPainterPath disk;
        disk.moveTo(4, 4);
        disk.lineTo(16.5, 4);
        disk.lineTo(20, 7.5);
        disk.lineTo(20, 20);
        disk.lineTo(4, 20);
        disk.closeSubpath();
        p.drawPath(disk);
        p.drawRect(QRectF(7.5, 4, 8, 5));
        p.drawEllipse(QPointF(12, 14.5), 2.6, 2.6);
        break;
    }
    case AuthIcon::Settings:
        drawGear(p, QPointF(12, 12), 9.6, 7.4, 3, 0.5);
        break;
    case AuthIcon::Info:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        p.setBrush(color);
        // Without the pen the dot's radius is exactly 1.2; the keyhole of Lock keeps its pen and
        // so comes out 0.95 larger.
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 7.6), 1.2, 1.2);
        break;
    case AuthIcon::Cancel:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(8.8, 8.8), QPointF(15.2, 15.2));
        p.drawLine(QPointF(15.2, 8.8), QPointF(8.8, 15.2));
        break;
    case AuthIcon::CheckCircle:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawPolyline(QPolygonF({{7.8, 12.4}, {10.8, 15.2}, {16.4, 9.2}}));
        break;
    }
}

} // namespace

QIcon authIcon(AuthIcon icon, const QColor &color, int size)
{
    // The callback refers to this call's parameters, so it must run before authIcon returns.
    return renderedIcon(size, [&](QPainter &p, const QRectF &box) {
        // Has to come before paint, whose coordinates are fixed to the grid.
        mapToIconGrid(p, box);
        paint(p, icon, color);
    });
}
