#pragma once
// Line icons of the navigation drawer, drawn as vectors on a 24-unit grid so
// they stay crisp at any size and take any colour.
#include <QColor>
#include <QIcon>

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

void paintDrawerGlyph(QPainter &painter, DrawerGlyph glyph, const QRectF &box, const QColor &color);
QIcon drawerIcon(DrawerGlyph glyph, const QColor &color, int size = 24);
