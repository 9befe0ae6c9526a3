/*
 * Turns session values into the rows of the navigation drawer as plain data, with no widgets
 * involved. DrawerInputs::fromSession takes a snapshot of the session, and drawerItems derives the
 * ordered list from that snapshot alone, so equal inputs give equal rows. Each document type
 * passes through docTypeChoice, which reads loosely typed JSON and decides whether the row is a
 * return. Text is resolved late, in DrawerItem::label, so the rows themselves hold mostly text
 * keys.
 */
#include "shared/menu_drawer/drawer_entries.h"

#include "API/pos.h"
#include "shared/localization/localization.h"

namespace {

std::optional<QString> textUnlessNull(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    return json::textOf(value);
}

// The result points into `map` and is valid only as long as that object lives unchanged; a
// non-object or an absent key gives null.
const Json *findMember(const Json &map, const char *key)
{
    if (!map.is_object())
        return nullptr;
    auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

DrawerItem entry(DrawerAction action, const char *key, DrawerGlyph glyph)
{
    DrawerItem item;
    item.action = action;
    item.labelKey = QString::fromLatin1(key);
    item.glyph = glyph;
    return item;
}

DrawerItem section(const char *title)
{
    DrawerItem item;
    item.isSection = true;
    item.sectionTitle = QString::fromUtf8(title);
    return item;
}

} // namespace

// Reads each field on its own, so a missing or null member leaves just that field empty. For
// {"id": "12", "name": null, "Name": "Factura"} the id is 12, name stays empty and the label is
// "Factura".
DocTypeChoice docTypeChoice(const Json &docType, std::optional<qint64> refundDocTypeId)
{
    DocTypeChoice choice;
    if (const Json *id = findMember(docType, "id")) {
        if (id->is_number_integer()) {
            choice.id = id->get<qint64>();
        } else if (const auto text = textUnlessNull(*id)) {
            bool ok = false;
            // Ids may arrive as text: " 12 " gives 12, while "12a" fails the conversion and leaves
            // the id empty.
            const qint64 parsed = text->trimmed().toLongLong(&ok);
            if (ok)
                choice.id = parsed;
        }
    }
    if (const Json *sub = findMember(docType, "DocSubTypeSO"))
        choice.docSubTypeSO = textUnlessNull(*sub);
    if (const Json *name = findMember(docType, "name"))
        choice.name = textUnlessNull(*name);

    // Either sign is enough: the subtype "RM", or an id equal to the session's refund type. Both
    // ids must be present, otherwise two empty ones would count as a match.
    choice.isRefund = choice.docSubTypeSO == QStringLiteral("RM")
        || (choice.id && refundDocTypeId && *choice.id == *refundDocTypeId);

    if (choice.name) {
        choice.label = *choice.name;
    } else if (const Json *upper = findMember(docType, "Name"); upper && !upper->is_null()) {
        choice.label = textUnlessNull(*upper).value_or(QString());
    } else {
        choice.label = QStringLiteral("Documento");
    }
    return choice;
}

QString DrawerItem::label() const
{
    if (isSection)
        return sectionTitle;
    QString text = docType ? docType->label : tx(labelKey);
    // Zero would still be shown, as " (0)"; only the default of -1 hides the number. A count of 3
    // gives "label (3)".
    if (count >= 0)
        text += QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
    return text;
}

DrawerInputs DrawerInputs::fromSession(int heldTicketCount)
{
    DrawerInputs in;
    in.isPOSMode = POS::isPOSMode;
    in.docTypes = POS::docTypesComplete;
    in.refundDocTypeId = POS::refundDocTypeID;
    in.heldTicketCount = heldTicketCount;
    return in;
}

QList<DrawerItem> drawerItems(const DrawerInputs &in)
{
    QList<DrawerItem> items;
    items << entry(DrawerAction::dashboard, "dashboard", DrawerGlyph::dashboard);
    items << section("OPERACIONES COMERCIALES");
    if (in.isPOSMode)
        items << entry(DrawerAction::invoicePayment, "invoicePayment", DrawerGlyph::payments);
    // Without document types a single generic order entry stands in, so a new order can be started
    // either way.
    if (in.docTypes.isEmpty()) {
        items << entry(DrawerAction::newOrder, "newOrder", DrawerGlyph::addCircle);
    } else {
        for (const Json &docType : in.docTypes) {
            DrawerItem item;
            item.action = DrawerAction::docTypeOrder;
            item.docType = docTypeChoice(docType, in.refundDocTypeId);
            if (item.docType->isRefund) {
                item.glyph = DrawerGlyph::assignmentReturn;
                item.iconTint = DrawerTint::returnType;
            } else {
                item.glyph = DrawerGlyph::addCircle;
            }
            items << item;
        }
    }
    items << entry(DrawerAction::myOrders, "myOrders", DrawerGlyph::receiptLong);
    // The row is left out at zero, so the list changes length with the count and has to be
    // rebuilt, not just relabelled.
    if (in.heldTicketCount > 0) {
        DrawerItem held = entry(DrawerAction::heldTickets, "heldTickets", DrawerGlyph::pauseCircle);
        held.count = in.heldTicketCount;
        items << held;
    }
    if (in.isPOSMode) {
        items << section("PUNTO DE VENTA");
        items << entry(DrawerAction::closeCash, "closeCash", DrawerGlyph::pointOfSale);
        items << entry(DrawerAction::myCloseCashs, "mycloseCashs", DrawerGlyph::history);
    }
    items << section("CATÁLOGOS");
    items << entry(DrawerAction::products, "products", DrawerGlyph::inventory);
    items << entry(DrawerAction::customers, "customers", DrawerGlyph::people);
    items << section("SISTEMA");
    items << entry(DrawerAction::settings, "settings", DrawerGlyph::settings);
    items << entry(DrawerAction::changeRole, "changeRole", DrawerGlyph::manageAccounts);
    items << entry(DrawerAction::console, "console", DrawerGlyph::terminal);
    return items;
}

DrawerItem logoutItem()
{
    DrawerItem item = entry(DrawerAction::logout, "logout", DrawerGlyph::logout);
    item.iconTint = DrawerTint::leave;
    item.labelTint = DrawerTint::leave;
    return item;
}
