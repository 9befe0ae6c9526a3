#pragma once
// The application's icons: Google's Material icons (Apache-2.0), vendored as
// SVG files under resources/icons/material/ (the licence beside them) and
// drawn in any colour at any size. Add an icon by copying its SVG there and
// listing it in resources/icons.qrc; ask for it by its Material name.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace icons {

// The icon `name` ("menu", "check_circle", ...) in `color`, with 1x and 2x
// renderings of a `size` square. An unknown name gives an empty icon.
QIcon icon(const QString &name, const QColor &color, int size = 24);
// One rendering, `size` logical pixels at `devicePixelRatio`; cached.
QPixmap pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio = 1.0);
// Draws the icon into `box` (a square) with `painter`.
void paint(QPainter &painter, const QString &name, const QRectF &box, const QColor &color);
// Whether an SVG for `name` is vendored.
bool exists(const QString &name);

} // namespace icons

// `icon` redrawn in one colour (its alpha kept), at `size` logical pixels.
QPixmap tintedPixmap(const QIcon &icon, int size, const QColor &color, qreal devicePixelRatio);
