/*
 * Paints the history icons as strokes on a small fixed grid, with coordinates from 2 to 22.
 * historyIcon hands renderedIcon a callback that maps the grid onto the target box, sets one pen
 * for every icon and lets draw add the strokes of the chosen one.
 */
#include "views/Home/order/history_icons.h"

#include "shared/widgets/material_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Relies on the caller for the grid mapping, the pen and the empty brush, which keeps closed
// shapes as outlines. There is no default case, so an icon added to the enum draws nothing until
// it gets its own.
void draw(QPainter &p, HistoryIcon icon)
{
    switch (icon) {
    case HistoryIcon::Gift:
        p.drawRect(QRectF(4, 10, 16, 11));
        p.drawRect(QRectF(3, 7, 18, 3));
        p.drawLine(QPointF(12, 7), QPointF(12, 21));
        p.drawEllipse(QRectF(7, 3, 5, 4));
        p.drawEllipse(QRectF(12, 3, 5, 4));
        break;
    case HistoryIcon::Copy:
        p.drawRoundedRect(QRectF(8, 7, 12, 14), 2, 2);
        // Only the left and top edges of the rear sheet are drawn, as the front one would cover
        // the rest.
        p.drawPolyline(QPolygonF({QPointF(4, 17), QPointF(4, 3), QPointF(15, 3)}));
        break;
    case HistoryIcon::Transform:
        p.drawPolyline(QPolygonF({QPointF(4, 9), QPointF(18, 9)}));
        p.drawPolyline(QPolygonF({QPointF(14, 5), QPointF(18, 9), QPointF(14, 13)}));
        p.drawPolyline(QPolygonF({QPointF(20, 15), QPointF(6, 15)}));
        p.drawPolyline(QPolygonF({QPointF(10, 11), QPointF(6, 15), QPointF(10, 19)}));
        break;
    case HistoryIcon::Pin:
    case HistoryIcon::PinOutline: {
        QPainterPath head;
        head.moveTo(8, 3);
        head.lineTo(16, 3);
        head.lineTo(15, 10);
        head.lineTo(18, 14);
        head.lineTo(6, 14);
        head.lineTo(9, 10);
        head.closeSubpath();
        // The brush is empty, so the solid pin is filled explicitly in the pen's colour; the
        // outline and needle below are common to both pins.
        if (icon == HistoryIcon::Pin)
            p.fillPath(head, p.pen().color());
        p.drawPath(head);
        p.drawLine(QPointF(12, 14), QPointF(12, 21));
        break;
    }
    case HistoryIcon::Restart: {
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // This one starts at the top, (12, 5), and sweeps 270 degrees by the left and bottom,
        // leaving the upper right quarter open; the arrow's tip sits on its start.
        p.drawArc(QRectF(4, 5, 16, 16), 90 * 16, 270 * 16);
        p.drawPolyline(QPolygonF({QPointF(9, 2), QPointF(12, 5), QPointF(9, 8)}));
        break;
    }
    case HistoryIcon::Info:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        // The round cap turns a single point into a dot as wide as the pen.
        p.drawPoint(QPointF(12, 7.5));
        break;
    case HistoryIcon::More:
        // Each dot is a ring of radius 1.2 under a 1.8 pen, so ink covers 0.3 to 2.1 from the
        // centre and it looks almost solid.
        for (int y : {5, 12, 19})
            p.drawEllipse(QPointF(12, y), 1.2, 1.2);
        break;
    case HistoryIcon::Share:
        p.drawPolyline(QPolygonF({QPointF(8, 10), QPointF(4, 10), QPointF(4, 21), QPointF(20, 21), QPointF(20, 10),
                                  QPointF(16, 10)}));
        p.drawLine(QPointF(12, 3), QPointF(12, 15));
        p.drawPolyline(QPolygonF({QPointF(8, 7), QPointF(12, 3), QPointF(16, 7)}));
        break;
    case HistoryIcon::ArrowDown:
        p.drawLine(QPointF(12, 4), QPointF(12, 20));
        p.drawPolyline(QPolygonF({QPointF(6, 14), QPointF(12, 20), QPointF(18, 14)}));
        break;
    case HistoryIcon::Filter:
        p.drawPolygon(QPolygonF({QPointF(3, 4), QPointF(21, 4), QPointF(14, 12), QPointF(14, 20), QPointF(10, 18),
                                 QPointF(10, 12)}));
        break;
    case HistoryIcon::Error:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(12, 7), QPointF(12, 13));
        p.drawPoint(QPointF(12, 16.5));
        break;
    case HistoryIcon::Close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case HistoryIcon::Payments:
        p.drawRoundedRect(QRectF(2, 6, 17, 11), 1.5, 1.5);
        p.drawEllipse(QPointF(10.5, 11.5), 2.5, 2.5);
        p.drawPolyline(QPolygonF({QPointF(5, 20), QPointF(22, 20), QPointF(22, 9)}));
        break;
    case HistoryIcon::Undo:
        p.drawPolyline(QPolygonF({QPointF(8, 5), QPointF(4, 9), QPointF(8, 13)}));
        // The negative span runs clockwise, from the top (12, 9) round the right side to the
        // bottom (12, 20). The line below joins the top to the arrow's tip.
        p.drawArc(QRectF(4, 9, 16, 11), 90 * 16, -180 * 16);
        p.drawLine(QPointF(4, 9), QPointF(12, 9));
        break;
    case HistoryIcon::Check:
        p.drawPolyline(QPolygonF({QPointF(4, 12), QPointF(10, 18), QPointF(20, 6)}));
        break;
    }
}

} // namespace

QIcon historyIcon(HistoryIcon icon, const QColor &color, int size)
{
    // Icon and colour are captured by value, so the callback holds no reference to this function's
    // arguments.
    return renderedIcon(size, [icon, color](QPainter &p, const QRectF &box) {
        p.save();
        mapToIconGrid(p, box);
        p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        draw(p, icon);
        p.restore();
    });
}
