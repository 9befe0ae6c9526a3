/*
 * Draws line icons as vector strokes. invoiceIcon hands renderedIcon a callback that maps the icon
 * grid onto the target box, sets an outline pen and lets draw choose the strokes. The coordinates
 * run from 2 to 22 around a centre of 12, which leaves room for the pen's width.
 */
#include "views/Home/invoice/invoice_icons.h"

#include "shared/widgets/material_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Pen and brush come from the caller. With no default label, a compiler can warn of an icon
// without a case; such an icon would stay blank.
void draw(QPainter &p, InvoiceIcon icon)
{
    switch (icon) {
    case InvoiceIcon::Share:
        p.drawEllipse(QPointF(18, 5), 2.5, 2.5);
        p.drawEllipse(QPointF(6, 12), 2.5, 2.5);
        p.drawEllipse(QPointF(18, 19), 2.5, 2.5);
        // The links end on the rims, as (15.8, 6.2) lies about 2.5 from (18, 5); further in, they
        // would show inside the unfilled circle.
        p.drawLine(QPointF(8.2, 10.8), QPointF(15.8, 6.2));
        p.drawLine(QPointF(8.2, 13.2), QPointF(15.8, 17.8));
        break;
    case InvoiceIcon::Delete:
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        p.drawLine(QPointF(9, 6), QPointF(10, 3));
        p.drawLine(QPointF(10, 3), QPointF(14, 3));
        p.drawLine(QPointF(14, 3), QPointF(15, 6));
        p.drawRoundedRect(QRectF(6, 6, 12, 15), 1.5, 1.5);
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
        break;
    case InvoiceIcon::Add:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case InvoiceIcon::Save:
        p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
        p.drawRect(QRectF(8, 4, 8, 5));
        p.drawEllipse(QPointF(12, 15), 2.5, 2.5);
        break;
    case InvoiceIcon::Money:
        p.drawRoundedRect(QRectF(2, 6, 20, 12), 2, 2);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        // A point takes the pen's round cap and shows as a dot.
        p.drawPoint(QPointF(6, 12));
        p.drawPoint(QPointF(18, 12));
        break;
    case InvoiceIcon::Close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case InvoiceIcon::Search:
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
        break;
    case InvoiceIcon::Back:
        p.drawLine(QPointF(20, 12), QPointF(4, 12));
        p.drawLine(QPointF(4, 12), QPointF(10, 6));
        p.drawLine(QPointF(4, 12), QPointF(10, 18));
        break;
    case InvoiceIcon::PersonSearch:
        p.drawEllipse(QPointF(9, 7), 4, 4);
        // Angles are in sixteenths of a degree, so this is the upper half of the ellipse, from y
        // 19 up to 13.
        p.drawArc(QRectF(2, 13, 14, 12), 0, 180 * 16);
        p.drawEllipse(QPointF(17, 15), 3, 3);
        p.drawLine(QPointF(19.2, 17.2), QPointF(22, 20));
        break;
    case InvoiceIcon::Payments:
        p.drawRoundedRect(QRectF(5, 4, 16, 11), 1.5, 1.5);
        p.drawEllipse(QPointF(13, 9.5), 2.5, 2.5);
        p.drawLine(QPointF(3, 8), QPointF(3, 19));
        p.drawLine(QPointF(3, 19), QPointF(18, 19));
        break;
    case InvoiceIcon::PlaylistAdd:
        p.drawLine(QPointF(3, 6), QPointF(15, 6));
        p.drawLine(QPointF(3, 11), QPointF(15, 11));
        p.drawLine(QPointF(3, 16), QPointF(11, 16));
        p.drawLine(QPointF(18, 13), QPointF(18, 21));
        p.drawLine(QPointF(14, 17), QPointF(22, 17));
        break;
    case InvoiceIcon::Error:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7), QPointF(12, 13));
        p.drawPoint(QPointF(12, 16.5));
        break;
    }
}

} // namespace

QIcon invoiceIcon(InvoiceIcon icon, const QColor &color, int size)
{
    // Captured by value, so the callback does not depend on this call's arguments staying alive.
    return renderedIcon(size, [icon, color](QPainter &p, const QRectF &box) {
        p.save();
        mapToIconGrid(p, box);
        // The width is in grid units, so strokes scale with the icon.
        p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        draw(p, icon);
        p.restore();
    });
}
