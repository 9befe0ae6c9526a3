#pragma once
// The few line icons the shared widgets need, drawn as vectors so they stay
// crisp at any size and can take any colour.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QPointF>

#include <functional>

class QPainter;
class QRectF;

// Shared drawing primitives of the hand-drawn icon sets.

// Maps `painter` (antialiased) onto a 24-unit grid that fills the square `box`.
// The caller saves and restores the painter around it.
void mapToIconGrid(QPainter &painter, const QRectF &box);
// An icon holding 1x and 2x renderings of `paint`, which draws into a `size`
// square at the origin of a transparent pixmap.
QIcon renderedIcon(int size, const std::function<void(QPainter &, const QRectF &)> &paint);
// A gear with eight teeth round `centre` and a round hole, in the current pen.
// `toothSpan` is half the width of a tooth or gap, as a share of one step.
void drawGear(QPainter &painter, QPointF centre, qreal outer, qreal inner, qreal hole, qreal toothSpan);

enum class MaterialIcon {
    ChevronLeft,
    ChevronRight,
    Check,
    Undo,
    Document,
    Eye,
    EyeOff,
    Search,
    Sync,
    AddCircle,
    CheckCircle,
    CircleOutline,
    ArrowDropDown,
};

// Draws `icon` into `box` (a square) in `color`.
void paintMaterialIcon(QPainter &painter, MaterialIcon icon, const QRectF &box, const QColor &color);
QIcon materialIcon(MaterialIcon icon, const QColor &color, int size = 24);
// `icon` redrawn in one colour (its alpha kept), at `size` logical pixels.
QPixmap tintedPixmap(const QIcon &icon, int size, const QColor &color, qreal devicePixelRatio);
