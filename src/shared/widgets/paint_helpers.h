#pragma once
// Small drawing helpers shared by the widgets.
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// `font` made smaller, when needed, so that `text` fits `width` on one line.
QFont fitFontToWidth(QFont font, const QString &text, qreal width);
// A soft shadow under a rounded box, offset down and to the right.
void paintSoftShadow(QPainter &painter, const QRectF &box, qreal radius, const QColor &color, QPointF offset = {2, 3},
                     int spread = 6);
// A colour between `from` and `to` at `t` (0..1), alpha included.
QColor mixColors(const QColor &from, const QColor &to, qreal t);
