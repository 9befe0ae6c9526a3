#include "shared/menu_drawer/drawer_icons.h"

#include <QPainter>
#include <QPainterPath>

#include "shared/widgets/material_icons.h"

void paintDrawerGlyph(QPainter &p, DrawerGlyph glyph, const QRectF &box, const QColor &color)
{
    p.save();
    mapToIconGrid(p, box);
    QPen pen(color, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case DrawerGlyph::menu:
        p.drawLine(QPointF(4, 7), QPointF(20, 7));
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        p.drawLine(QPointF(4, 17), QPointF(20, 17));
        break;
    case DrawerGlyph::business:
        p.drawRect(QRectF(4, 4, 9, 16));
        p.drawRect(QRectF(13, 9, 7, 11));
        for (qreal y : {7.5, 11.0, 14.5}) {
            p.drawPoint(QPointF(7, y));
            p.drawPoint(QPointF(10, y));
        }
        p.drawPoint(QPointF(16.5, 13));
        p.drawPoint(QPointF(16.5, 16.5));
        break;
    case DrawerGlyph::dashboard:
        p.drawRoundedRect(QRectF(4, 4, 7, 9), 1.2, 1.2);
        p.drawRoundedRect(QRectF(13, 4, 7, 5), 1.2, 1.2);
        p.drawRoundedRect(QRectF(4, 15, 7, 5), 1.2, 1.2);
        p.drawRoundedRect(QRectF(13, 11, 7, 9), 1.2, 1.2);
        break;
    case DrawerGlyph::payments:
        p.drawRoundedRect(QRectF(2.5, 6, 16, 10), 1.5, 1.5);
        p.drawEllipse(QPointF(10.5, 11), 2.4, 2.4);
        p.drawPolyline(QPolygonF({{6, 19}, {21.5, 19}, {21.5, 9.5}}));
        break;
    case DrawerGlyph::addCircle:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7.5), QPointF(12, 16.5));
        p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
        break;
    case DrawerGlyph::assignmentReturn: {
        p.drawRoundedRect(QRectF(4, 4, 16, 17), 1.5, 1.5);
        p.drawLine(QPointF(16, 12.5), QPointF(8, 12.5));
        p.drawPolyline(QPolygonF({{11, 9.5}, {8, 12.5}, {11, 15.5}}));
        break;
    }
    case DrawerGlyph::receiptLong: {
        QPainterPath path;
        path.moveTo(5, 3);
        for (int i = 0; i < 7; ++i)
            path.lineTo(5 + (i + 0.5) * 2, (i % 2 == 0) ? 4.5 : 3);
        path.lineTo(19, 3);
        path.lineTo(19, 21);
        path.lineTo(5, 21);
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(QPointF(8.5, 9), QPointF(15.5, 9));
        p.drawLine(QPointF(8.5, 13), QPointF(15.5, 13));
        p.drawLine(QPointF(8.5, 17), QPointF(13, 17));
        break;
    }
    case DrawerGlyph::pauseCircle:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(10, 8.5), QPointF(10, 15.5));
        p.drawLine(QPointF(14, 8.5), QPointF(14, 15.5));
        break;
    case DrawerGlyph::pointOfSale:
        p.drawRoundedRect(QRectF(6, 3, 12, 7), 1.2, 1.2);
        p.drawLine(QPointF(12, 10), QPointF(12, 12));
        p.drawRoundedRect(QRectF(3.5, 12, 17, 9), 1.5, 1.5);
        p.drawLine(QPointF(7, 16.5), QPointF(17, 16.5));
        break;
    case DrawerGlyph::history: {
        QPainterPath arc;
        arc.arcMoveTo(QRectF(4, 3.5, 17, 17), 200);
        arc.arcTo(QRectF(4, 3.5, 17, 17), 200, -330);
        p.drawPath(arc);
        p.drawPolyline(QPolygonF({{2, 12}, {4.4, 15}, {7.2, 12.3}}));
        p.drawPolyline(QPolygonF({{12.5, 8}, {12.5, 12.5}, {15.5, 14.5}}));
        break;
    }
    case DrawerGlyph::inventory:
        p.drawRect(QRectF(3, 4, 18, 5));
        p.drawPolyline(QPolygonF({{4.5, 9}, {4.5, 20}, {19.5, 20}, {19.5, 9}}));
        p.drawLine(QPointF(9.5, 13), QPointF(14.5, 13));
        break;
    case DrawerGlyph::people:
        p.drawEllipse(QPointF(9, 8), 3.2, 3.2);
        p.drawArc(QRectF(3, 13, 12, 10), 0, 180 * 16);
        p.drawEllipse(QPointF(16.5, 8.5), 2.6, 2.6);
        p.drawArc(QRectF(14.5, 13.5, 8, 8), 0, 110 * 16);
        break;
    case DrawerGlyph::settings:
        drawGear(p, QPointF(12, 12), 9.2, 7, 2.8, 0.3);
        break;
    case DrawerGlyph::manageAccounts:
        p.drawEllipse(QPointF(9, 7.5), 3.5, 3.5);
        p.drawPolyline(QPolygonF({{2.5, 20}, {2.5, 18}}));
        p.drawArc(QRectF(2.5, 13, 13, 11), 30 * 16, 150 * 16);
        pen.setWidthF(1.5);
        p.setPen(pen);
        drawGear(p, QPointF(17.5, 17), 4.4, 3.2, 1.2, 0.3);
        break;
    case DrawerGlyph::terminal:
        p.drawRoundedRect(QRectF(2.5, 4, 19, 16), 2, 2);
        p.drawPolyline(QPolygonF({{6.5, 9}, {9.5, 12}, {6.5, 15}}));
        p.drawLine(QPointF(12, 15), QPointF(17, 15));
        break;
    case DrawerGlyph::logout:
        p.drawPolyline(QPolygonF({{13, 4}, {5, 4}, {5, 20}, {13, 20}}));
        p.drawLine(QPointF(10, 12), QPointF(20.5, 12));
        p.drawPolyline(QPolygonF({{17, 8.5}, {20.5, 12}, {17, 15.5}}));
        break;
    }
    p.restore();
}

QIcon drawerIcon(DrawerGlyph glyph, const QColor &color, int size)
{
    return renderedIcon(size, [&](QPainter &p, const QRectF &box) { paintDrawerGlyph(p, glyph, box, color); });
}
