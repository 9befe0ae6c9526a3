/*
 * Draws icons as strokes and fills on a 24-unit grid and turns them into pixmaps. `materialIcon`
 * wraps `paintMaterialIcon` in a callback for `renderedIcon`, which runs it once per pixel
 * density; `paintMaterialIcon` maps the grid between save and restore, so the coordinates in its
 * cases are grid units. `tintedPixmap` goes the other way and recolours the pixels of an icon that
 * already exists.
 */
#include "shared/widgets/material_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

void mapToIconGrid(QPainter &p, const QRectF &box)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The move comes before the scaling, so the offset stays in the caller's units. A box 48 wide
    // gives s = 2, and grid point (12, 12) lands 24 units in from its corner. Only the width is
    // read, hence the square box.
    p.translate(box.topLeft());
    const qreal s = box.width() / 24.0;
    p.scale(s, s);
}

QIcon renderedIcon(int size, const std::function<void(QPainter &, const QRectF &)> &paint)
{
    QIcon out;
    for (qreal dpr : {1.0, 2.0}) {
        // Size 24 at ratio 2.0 makes 48 by 48 device pixels, yet `paint` still draws in 0 to 24,
        // because the ratio set on the pixmap scales its painter.
        QPixmap pm(QSize(size, size) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(p, QRectF(0, 0, size, size));
        p.end();
        out.addPixmap(pm);
    }
    return out;
}

void drawGear(QPainter &p, QPointF c, qreal outer, qreal inner, qreal hole, qreal toothSpan)
{
    QPainterPath path;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        // Sixteen steps of 22.5 degrees, the even ones teeth and the odd ones gaps. With
        // `toothSpan` 0.3, tooth 0 spans -6.75 to 6.75 degrees and gap 1 spans 15.75 to 29.25; the
        // line between them is the flank. At 0.5 the flanks become radial.
        const qreal a0 = (i - toothSpan) * M_PI / teeth;
        const qreal a1 = (i + toothSpan) * M_PI / teeth;
        const qreal r = (i % 2 == 0) ? outer : inner;
        const QPointF p0 = c + QPointF(r * qCos(a0), r * qSin(a0));
        const QPointF p1 = c + QPointF(r * qCos(a1), r * qSin(a1));
        if (i == 0)
            path.moveTo(p0);
        else
            path.lineTo(p0);
        path.lineTo(p1);
    }
    path.closeSubpath();
    p.drawPath(path);
    // A separate ellipse, not a part of the path: a brush set on the painter would fill it rather
    // than leave it open.
    p.drawEllipse(c, hole, hole);
}

void paintMaterialIcon(QPainter &p, MaterialIcon icon, const QRectF &box, const QColor &color)
{
    p.save();
    mapToIconGrid(p, box);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case MaterialIcon::ChevronLeft:
        p.drawPolyline(QPolygonF({{14.5, 6}, {8.5, 12}, {14.5, 18}}));
        break;
    case MaterialIcon::ChevronRight:
        p.drawPolyline(QPolygonF({{9.5, 6}, {15.5, 12}, {9.5, 18}}));
        break;
    case MaterialIcon::Check:
        pen.setWidthF(2.6);
        p.setPen(pen);
        p.drawPolyline(QPolygonF({{5, 12.5}, {10, 17.5}, {19.5, 7}}));
        break;
    case MaterialIcon::Undo: {
        QPainterPath arc;
        arc.moveTo(5, 10);
        arc.lineTo(14, 10);
        arc.cubicTo(17.9, 10, 20, 12.5, 20, 15);
        arc.cubicTo(20, 17.5, 17.9, 20, 14, 20);
        arc.lineTo(10, 20);
        p.drawPath(arc);
        p.drawPolyline(QPolygonF({{9, 6}, {5, 10}, {9, 14}}));
        break;
    }
    case MaterialIcon::Document: {
        QPainterPath page;
        page.moveTo(6, 3);
        page.lineTo(14, 3);
        page.lineTo(19, 8);
        page.lineTo(19, 21);
        page.lineTo(6, 21);
        page.closeSubpath();
        p.drawPath(page);
        p.drawPolyline(QPolygonF({{14, 3}, {14, 8}, {19, 8}}));
        pen.setWidthF(1.6);
        p.setPen(pen);
        p.drawLine(QPointF(9, 13), QPointF(16, 13));
        p.drawLine(QPointF(9, 17), QPointF(16, 17));
        break;
    }
    case MaterialIcon::Eye:
    case MaterialIcon::EyeOff: {
        QPainterPath eye;
        eye.moveTo(2, 12);
        eye.cubicTo(5, 6, 9, 5, 12, 5);
        eye.cubicTo(15, 5, 19, 6, 22, 12);
        eye.cubicTo(19, 18, 15, 19, 12, 19);
        eye.cubicTo(9, 19, 5, 18, 2, 12);
        p.drawPath(eye);
        p.drawEllipse(QPointF(12, 12), 3.2, 3.2);
        if (icon == MaterialIcon::EyeOff)
            p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        break;
    }
    case MaterialIcon::Search:
        p.drawEllipse(QPointF(10, 10), 6, 6);
        pen.setWidthF(2.4);
        p.setPen(pen);
        p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
        break;
    case MaterialIcon::Sync: {
        QRectF ring(5, 5, 14, 14);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: these
        // run 30 to 180 and 210 to 360, with 30-degree gaps between them.
        p.drawArc(ring, 30 * 16, 150 * 16);
        p.drawArc(ring, 210 * 16, 150 * 16);
        // arrow heads at the ends of the two arcs
        p.drawPolyline(QPolygonF({{15.5, 3.2}, {18.4, 7.5}, {13.5, 8.6}}));
        p.drawPolyline(QPolygonF({{8.5, 20.8}, {5.6, 16.5}, {10.5, 15.4}}));
        break;
    }
    case MaterialIcon::AddCircle:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 8), QPointF(12, 16));
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        break;
    case MaterialIcon::CheckCircle: {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        // Clear erases along the stroke whatever the pen's colour, so the tick is a transparent
        // cut in the disc. It also erases anything painted there before, so the target should be a
        // transparent pixmap such as `renderedIcon` supplies.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        QPen cut(Qt::black, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(cut);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({{7.5, 12.3}, {10.8, 15.6}, {16.8, 9}}));
        break;
    }
    case MaterialIcon::CircleOutline:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        break;
    case MaterialIcon::ArrowDropDown:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygonF({{7, 10}, {17, 10}, {12, 15}}));
        break;
    }
    p.restore();
}

QIcon materialIcon(MaterialIcon icon, const QColor &color, int size)
{
    // Capturing by reference works because `renderedIcon` calls `paint` before it returns and
    // keeps no copy.
    return renderedIcon(size, [&](QPainter &p, const QRectF &box) { paintMaterialIcon(p, icon, box, color); });
}

QPixmap tintedPixmap(const QIcon &icon, int size, const QColor &color, qreal devicePixelRatio)
{
    QPixmap pm = icon.pixmap(QSize(size, size), devicePixelRatio);
    if (pm.isNull())
        return pm;
    QPainter p(&pm);
    // SourceIn scales the new colour by the alpha already there, so soft edges stay soft and empty
    // pixels stay empty.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pm.rect(), color);
    return pm;
}
