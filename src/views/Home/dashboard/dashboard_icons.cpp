/*
 * Draws the line icons from a few painter strokes instead of image files. dashIcon hands
 * renderedIcon a callback that maps the painter to the icon grid, sets a round pen without a fill
 * and calls draw, which picks the strokes for the requested icon. The shapes depend on that pen
 * and mapping being set first, and their coordinates are grid units with y growing downwards.
 */
#include "views/Home/dashboard/dashboard_icons.h"

#include "shared/widgets/material_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Uses the pen and brush it finds and sets neither. The switch has no default, so an enumerator
// without a case would draw nothing.
void draw(QPainter &p, DashIcon icon)
{
    switch (icon) {
    case DashIcon::List:
        for (int y : {6, 12, 18}) {
            // With the round-capped pen a point comes out as a dot as wide as the stroke, which
            // makes the bullet of the row.
            p.drawPoint(QPointF(4, y));
            p.drawLine(QPointF(8, y), QPointF(20, y));
        }
        break;
    case DashIcon::Today:
    case DashIcon::Calendar:
        p.drawRoundedRect(QRectF(3, 5, 18, 16), 2, 2);
        p.drawLine(QPointF(3, 10), QPointF(21, 10));
        p.drawLine(QPointF(8, 3), QPointF(8, 7));
        p.drawLine(QPointF(16, 3), QPointF(16, 7));
        // The brush is off for the outlines, so the day mark that sets Today apart from Calendar
        // is filled directly in the pen's colour.
        if (icon == DashIcon::Today)
            p.fillRect(QRectF(7, 13, 4, 4), p.pen().color());
        break;
    case DashIcon::Refresh: {
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This
        // one starts at 60 degrees and sweeps 300, which leaves the gap at the upper right, where
        // the arrow head goes.
        p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 300 * 16);
        QPainterPath head;
        head.moveTo(20, 3);
        head.lineTo(20, 9);
        head.lineTo(14, 9);
        p.drawPath(head);
        break;
    }
    case DashIcon::Stats:
        p.drawLine(QPointF(3, 21), QPointF(21, 21));
        // Top plus height is 21 for the three bars (12+9, 6+15, 9+12), so they stand on the base
        // line; a change of height needs the matching change of top.
        p.drawRect(QRectF(5, 12, 3, 9));
        p.drawRect(QRectF(11, 6, 3, 15));
        p.drawRect(QRectF(17, 9, 3, 12));
        break;
    case DashIcon::AddCart: {
        // One open path: handle, basket side, bottom and rim. The plus sign drawn below is centred
        // in the basket at (13.5, 11).
        QPainterPath cart;
        cart.moveTo(2, 4);
        cart.lineTo(5, 4);
        cart.lineTo(8, 15);
        cart.lineTo(19, 15);
        cart.lineTo(21, 7);
        cart.lineTo(6, 7);
        p.drawPath(cart);
        p.drawEllipse(QPointF(9, 19), 1.5, 1.5);
        p.drawEllipse(QPointF(17, 19), 1.5, 1.5);
        p.drawLine(QPointF(13.5, 8.5), QPointF(13.5, 13.5));
        p.drawLine(QPointF(11, 11), QPointF(16, 11));
        break;
    }
    case DashIcon::Warning: {
        QPainterPath tri;
        tri.moveTo(12, 3);
        tri.lineTo(22, 20);
        tri.lineTo(2, 20);
        // Closing the path gives the last corner the pen's round join, where two loose ends would
        // just meet.
        tri.closeSubpath();
        p.drawPath(tri);
        p.drawLine(QPointF(12, 9), QPointF(12, 14));
        p.drawPoint(QPointF(12, 17));
        break;
    }
    case DashIcon::Terminal:
        p.drawRoundedRect(QRectF(4, 3, 16, 18), 2, 2);
        p.drawRect(QRectF(7, 6, 10, 5));
        for (int x : {8, 12, 16})
            for (int y : {14, 18})
                p.drawPoint(QPointF(x, y));
        break;
    case DashIcon::Person:
        p.drawEllipse(QPointF(12, 8), 4, 4);
        // Half of an ellipse whose box reaches down to y 28. Just the upper half is drawn, from
        // (20, 21) over (12, 14) to (4, 21), so the shoulders stay inside the grid.
        p.drawArc(QRectF(4, 14, 16, 14), 0, 180 * 16);
        break;
    case DashIcon::Badge:
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        p.drawEllipse(QPointF(9, 11), 2, 2);
        p.drawLine(QPointF(14, 10), QPointF(18, 10));
        p.drawLine(QPointF(14, 14), QPointF(18, 14));
        break;
    case DashIcon::Clock:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7), QPointF(12, 12));
        p.drawLine(QPointF(12, 12), QPointF(16, 14));
        break;
    case DashIcon::Wallet:
        p.drawRoundedRect(QRectF(3, 6, 18, 14), 2, 2);
        // Its right edge, 14+7, falls on the wallet's own edge at 3+18.
        p.drawRect(QRectF(14, 11, 7, 4));
        break;
    case DashIcon::Printer:
        p.drawRect(QRectF(7, 3, 10, 5));
        p.drawRoundedRect(QRectF(3, 8, 18, 9), 2, 2);
        p.drawRect(QRectF(7, 14, 10, 7));
        break;
    case DashIcon::Receipt: {
        QPainterPath r;
        r.moveTo(5, 2);
        r.lineTo(19, 2);
        r.lineTo(19, 22);
        // The bottom edge alternates between y 22 and 20, which gives the torn-paper zigzag.
        r.lineTo(16, 20);
        r.lineTo(12, 22);
        r.lineTo(8, 20);
        r.lineTo(5, 22);
        r.closeSubpath();
        p.drawPath(r);
        for (int y : {7, 11, 15})
            p.drawLine(QPointF(8, y), QPointF(16, y));
        break;
    }
    case DashIcon::Padlock:
        p.drawRoundedRect(QRectF(5, 10, 14, 11), 2, 2);
        // The half arc ends at y 9 on both sides, at x 8 and 16; the two short lines carry it down
        // to the body's top at y 10.
        p.drawArc(QRectF(8, 3, 8, 12), 0, 180 * 16);
        p.drawLine(QPointF(8, 9), QPointF(8, 10));
        p.drawLine(QPointF(16, 9), QPointF(16, 10));
        break;
    case DashIcon::Flag:
        p.drawLine(QPointF(5, 3), QPointF(5, 21));
        p.drawRect(QRectF(5, 4, 14, 9));
        break;
    case DashIcon::Pencil:
        p.drawRect(QRectF(4, 3, 13, 18));
        p.drawLine(QPointF(10, 17), QPointF(20, 7));
        break;
    case DashIcon::CheckCircle:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawPolyline(QPolygonF({QPointF(8, 12), QPointF(11, 15), QPointF(16, 9)}));
        break;
    case DashIcon::Circle:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        break;
    case DashIcon::CrossCircle:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(9, 9), QPointF(15, 15));
        p.drawLine(QPointF(15, 9), QPointF(9, 15));
        break;
    case DashIcon::Hourglass:
        // A single stroke whose two diagonals cross at the centre (12, 12) and so form both glass
        // halves.
        p.drawPolyline(QPolygonF({QPointF(6, 3), QPointF(18, 3), QPointF(6, 21), QPointF(18, 21), QPointF(6, 3)}));
        break;
    case DashIcon::ThumbUp:
        p.drawRect(QRectF(3, 10, 4, 11));
        p.drawPolyline(QPolygonF({QPointF(7, 10), QPointF(11, 3), QPointF(13, 4), QPointF(12, 9), QPointF(20, 9),
                                  QPointF(18, 21), QPointF(7, 21)}));
        break;
    case DashIcon::ThumbDown:
        // The thumb-up shape mirrored top to bottom, with each y replaced by 24 - y (3 becomes 21,
        // 9 becomes 15). A change to one of the two needs the same change in the other.
        p.drawRect(QRectF(3, 3, 4, 11));
        p.drawPolyline(QPolygonF({QPointF(7, 14), QPointF(11, 21), QPointF(13, 20), QPointF(12, 15), QPointF(20, 15),
                                  QPointF(18, 3), QPointF(7, 3)}));
        break;
    case DashIcon::Chevron:
        p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(15, 12), QPointF(9, 18)}));
        break;
    }
}

} // namespace

QIcon dashIcon(DashIcon icon, const QColor &color, int size)
{
    // The icon and colour are captured by value, so the callback does not depend on this call's
    // arguments still existing when it runs.
    return renderedIcon(size, [icon, color](QPainter &p, const QRectF &box) {
        p.save();
        mapToIconGrid(p, box);
        // The width is not cosmetic, so it scales with the painter's transform and keeps its
        // proportion to the shapes at other sizes.
        QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        // Without this, a brush already on the painter would fill the rectangles, ellipses and
        // even the open paths.
        p.setBrush(Qt::NoBrush);
        draw(p, icon);
        p.restore();
    });
}
