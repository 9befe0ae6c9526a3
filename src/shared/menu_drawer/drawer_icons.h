#pragma once
// The pictures of the navigation drawer's entries, drawn with the Material
// icons of the same names.
#include <QColor>
#include <QIcon>
#include <QString>

class QPainter;
class QRectF;

enum class DrawerGlyph {
    menu,
    business,
    dashboard,
    payments,
    addCircle,
    assignmentReturn,
    receiptLong,
    pauseCircle,
    pointOfSale,
    history,
    inventory,
    people,
    settings,
    manageAccounts,
    terminal,
    logout,
};

// The Material icon name of `glyph`.
QString drawerIconName(DrawerGlyph glyph);
void paintDrawerGlyph(QPainter &painter, DrawerGlyph glyph, const QRectF &box, const QColor &color);
QIcon drawerIcon(DrawerGlyph glyph, const QColor &color, int size = 24);
