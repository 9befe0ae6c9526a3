/*
 * Fits fonts to a width, paints soft shadows and blends colours; the functions keep no state, and
 * paintSoftShadow restores the painter it is given.
 */
#include "shared/widgets/paint_helpers.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

QFont fitFontToWidth(QFont font, const QString &text, qreal width)
{
    const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
    if (natural <= width || natural <= 0 || width <= 0)
        return font;
    // Text 200 wide in a width of 150 gives 0.75, so 16 pixels become 12. The floors of 6 pixels
    // and 5 points mean very long text can still overflow.
    const qreal factor = width / natural;
    // pixelSize() is -1 for a font sized in points, so the unit the font was set in is kept.
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(6, int(font.pixelSize() * factor)));
    else
        font.setPointSizeF(std::max(5.0, font.pointSizeF() * factor));
    return font;
}

void paintSoftShadow(QPainter &p, const QRectF &box, qreal radius, const QColor &color, QPointF offset, int spread)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Concentric rounded boxes, each a little fainter, give a cheap blur.
    for (int i = spread; i >= 1; --i) {
        QColor c = color;
        // The rings' shares add up to the colour's own alpha: with a spread of 6 they run from
        // about 0.05 outermost to 0.29 innermost, and their sum is 1.
        c.setAlphaF(color.alphaF() * (1.0 - qreal(i) / (spread + 1)) / spread * 2.0);
        p.setBrush(c);
        const QRectF r = box.translated(offset).adjusted(-i, -i, i, i);
        p.drawRoundedRect(r, radius + i, radius + i);
    }
    p.restore();
}

QColor mixColors(const QColor &from, const QColor &to, qreal t)
{
    const auto lerp = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                            lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}
