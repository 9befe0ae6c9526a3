#pragma once
// The few line icons the shared widgets need, drawn as vectors so they stay
// crisp at any size and can take any colour.
#include <QColor>
#include <QIcon>
#include <QPixmap>

class QPainter;
class QRectF;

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
