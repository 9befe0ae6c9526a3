/*
 * Maps each drawer glyph to an icon name and hands that name to the shared icon code, either to
 * paint straight into a painter or to build a QIcon. Both ways go through drawerIconName, so they
 * cannot disagree.
 */
#include "shared/menu_drawer/drawer_icons.h"

#include "shared/icons/icon.h"

QString drawerIconName(DrawerGlyph glyph)
{
    switch (glyph) {
    case DrawerGlyph::menu: return QStringLiteral("menu");
    case DrawerGlyph::business: return QStringLiteral("business");
    case DrawerGlyph::dashboard: return QStringLiteral("dashboard");
    case DrawerGlyph::payments: return QStringLiteral("payments");
    case DrawerGlyph::addCircle: return QStringLiteral("add_circle");
    case DrawerGlyph::assignmentReturn: return QStringLiteral("assignment_return");
    case DrawerGlyph::receiptLong: return QStringLiteral("receipt_long");
    case DrawerGlyph::pauseCircle: return QStringLiteral("pause_circle");
    case DrawerGlyph::pointOfSale: return QStringLiteral("point_of_sale");
    case DrawerGlyph::history: return QStringLiteral("history");
    case DrawerGlyph::inventory: return QStringLiteral("inventory");
    case DrawerGlyph::people: return QStringLiteral("people");
    case DrawerGlyph::settings: return QStringLiteral("settings");
    case DrawerGlyph::manageAccounts: return QStringLiteral("manage_accounts");
    case DrawerGlyph::terminal: return QStringLiteral("terminal");
    case DrawerGlyph::logout: return QStringLiteral("logout");
    }
    // The switch has no default case: a value outside the enum, or an enumerator added without a
    // case of its own, ends here and shows the menu icon.
    return QStringLiteral("menu");
}

void paintDrawerGlyph(QPainter &painter, DrawerGlyph glyph, const QRectF &box, const QColor &color)
{
    icons::paint(painter, drawerIconName(glyph), box, color);
}

QIcon drawerIcon(DrawerGlyph glyph, const QColor &color, int size)
{
    return icons::icon(drawerIconName(glyph), color, size);
}
