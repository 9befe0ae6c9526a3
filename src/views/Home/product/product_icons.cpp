/*
 * Draws the product icons as strokes on a 24 by 24 grid scaled to the asked size. productIcon
 * gives renderedIcon a painting callback, and draw picks the shapes for the icon inside it.
 */
#include "views/Home/product/product_icons.h"

#include <QPainter>
#include <QPainterPath>

#include "shared/widgets/material_icons.h"

namespace {

void draw(QPainter &p, ProductIcon icon, qreal s, const QColor &color)
{
    // The line is two grid units wide: 2 pixels at size 24, 4 at size 48.
    QPen pen(color, s / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const qreal u = s / 24.0;
    // Maps grid units to pixels: at size 48 a unit is 2, so pt(4, 9) is (8, 18). Radii do not pass
    // through here and are multiplied by u themselves.
    auto pt = [u](qreal x, qreal y) { return QPointF(x * u, y * u); };
    // Without a default branch, the compiler can warn about an icon that has no drawing.
    switch (icon) {
    case ProductIcon::Inventory: {
        // a box with its lid
        p.drawRect(QRectF(pt(4, 9), pt(20, 20)));
        p.drawRect(QRectF(pt(3, 4), pt(21, 9)));
        p.drawLine(pt(10, 13), pt(14, 13));
        break;
    }
    case ProductIcon::Money: {
        p.drawRoundedRect(QRectF(pt(2, 6), pt(22, 18)), 2 * u, 2 * u);
        p.drawEllipse(pt(12, 12), 3 * u, 3 * u);
        break;
    }
    case ProductIcon::Stock: {
        p.drawLine(pt(4, 20), pt(20, 20));
        // Three bars of 8, 12 and 16 units rise from the base line at y = 20.
        p.drawRect(QRectF(pt(5, 12), pt(9, 20)));
        p.drawRect(QRectF(pt(10, 8), pt(14, 20)));
        p.drawRect(QRectF(pt(15, 4), pt(19, 20)));
        break;
    }
    case ProductIcon::Chevron:
        p.drawPolyline(QPolygonF{pt(9, 6), pt(15, 12), pt(9, 18)});
        break;
    case ProductIcon::Plus:
        p.drawLine(pt(12, 5), pt(12, 19));
        p.drawLine(pt(5, 12), pt(19, 12));
        break;
    case ProductIcon::Category: {
        p.drawPolygon(QPolygonF{pt(12, 3), pt(17, 11), pt(7, 11)});
        p.drawEllipse(pt(17, 17), 3.5 * u, 3.5 * u);
        p.drawRect(QRectF(pt(3.5, 13.5), pt(10.5, 20.5)));
        break;
    }
    case ProductIcon::Tune: {
        p.drawLine(pt(3, 6), pt(21, 6));
        p.drawLine(pt(3, 12), pt(21, 12));
        p.drawLine(pt(3, 18), pt(21, 18));
        // The brush is set after the lines, for the knobs alone.
        p.setBrush(color);
        p.drawEllipse(pt(8, 6), 2 * u, 2 * u);
        p.drawEllipse(pt(16, 12), 2 * u, 2 * u);
        p.drawEllipse(pt(10, 18), 2 * u, 2 * u);
        break;
    }
    case ProductIcon::Stop:
        p.drawEllipse(pt(12, 12), 9 * u, 9 * u);
        // Filled from here on, so the ring above stays hollow and the square is solid.
        p.setBrush(color);
        p.drawRect(QRectF(pt(9, 9), pt(15, 15)));
        break;
    case ProductIcon::Back:
        p.drawLine(pt(5, 12), pt(19, 12));
        p.drawPolyline(QPolygonF{pt(11, 6), pt(5, 12), pt(11, 18)});
        break;
    case ProductIcon::Help: {
        p.drawEllipse(pt(12, 12), 9 * u, 9 * u);
        QPainterPath path;
        path.moveTo(pt(9.5, 9.5));
        // Two curves form the hook: over the top from left to right, then down to the middle. It
        // is drawn before the brush is set, because drawPath would fill even an open path.
        path.cubicTo(pt(9.5, 6.5), pt(14.5, 6.5), pt(14.5, 9.5));
        path.cubicTo(pt(14.5, 11.5), pt(12, 11.5), pt(12, 14));
        p.drawPath(path);
        p.setBrush(color);
        p.drawEllipse(pt(12, 17), 0.8 * u, 0.8 * u);
        break;
    }
    case ProductIcon::Close:
        p.drawLine(pt(6, 6), pt(18, 18));
        p.drawLine(pt(18, 6), pt(6, 18));
        break;
    }
}

} // namespace

QIcon productIcon(ProductIcon icon, const QColor &color, int size)
{
    // The captures are references, so the callback must run before renderedIcon returns.
    return renderedIcon(size, [&](QPainter &p, const QRectF &) {
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, icon, size, color);
    });
}
