#pragma once
// What the navigation drawer lists for the signed-in user's mode: plain data,
// built from the session values, so the table can be checked without widgets.
#include "platform/json.h"
#include "shared/menu_drawer/drawer_icons.h"

#include <QList>
#include <QString>
#include <optional>

enum class DrawerAction {
    none,
    dashboard,
    invoicePayment,
    newOrder,
    docTypeOrder,
    myOrders,
    heldTickets,
    closeCash,
    myCloseCashs,
    products,
    customers,
    settings,
    changeRole,
    console,
    logout,
};

// One document type offered for a new order.
struct DocTypeChoice
{
    bool isRefund = false;
    std::optional<qint64> id;
    std::optional<QString> name;
    std::optional<QString> docSubTypeSO;
    QString label;
};

// `docType` is one element of the document-type list ({"id", "name", "DocSubTypeSO"}).
DocTypeChoice docTypeChoice(const Json &docType, std::optional<qint64> refundDocTypeId);

// A colour an entry takes instead of the default, named by what it marks;
// the drawer draws it in the theme's shade of it.
enum class DrawerTint {
    none,
    returnType, // the red accent of a return document type
    leave,      // the red of the log-out
};

struct DrawerItem
{
    bool isSection = false;
    QString sectionTitle; // fixed text of a section title
    DrawerAction action = DrawerAction::none;
    QString labelKey; // text key, or empty for a document type
    int count = -1; // shown as " (n)" after the label when >= 0
    DrawerGlyph glyph = DrawerGlyph::dashboard;
    DrawerTint iconTint = DrawerTint::none;
    DrawerTint labelTint = DrawerTint::none;
    std::optional<DocTypeChoice> docType;

    // The label in the current language.
    QString label() const;
    // Entries that react while the drawer is busy.
    bool ignoresBusy() const { return action == DrawerAction::changeRole || action == DrawerAction::logout; }
};

struct DrawerInputs
{
    bool isPOSMode = false;
    QList<Json> docTypes;
    std::optional<qint64> refundDocTypeId;
    int heldTicketCount = 0;

    // The values of the signed-in session and the held-ticket count.
    static DrawerInputs fromSession(int heldTicketCount);
};

// The scrolling list, top to bottom (log-out is drawn apart, below it).
QList<DrawerItem> drawerItems(const DrawerInputs &inputs);
DrawerItem logoutItem();
