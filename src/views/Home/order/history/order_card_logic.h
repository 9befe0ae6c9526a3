#pragma once
// What the history cards, their menus and the order detail read from an
// order record: the return test, the action lists, the status table, the
// conversion targets and the per-line figures. Plain values, no widgets.
#include "platform/json.h"
#include "views/Home/order/tickets/my_order_print_generator.h"
#include "views/Home/order/order_record.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A return: doctypetarget's subtype (or its "id" when a map) is "RM", else
// its "id" equals the terminal's refund type.
bool isReturnOrder(const OrderRecord &order);

struct OrderFacts
{
    std::optional<qint64> id; // "id" as an integer
    bool completed = false; // "DocStatus" is "CO"
    bool isReturn = false;
    Json invoices = Json::array(); // "C_Invoice", empty when absent
    bool activeReturn = false; // not a return, "hasActiveReturn" exactly true
    double net = 0; // "TotalLines" as a decimal, 0 when unreadable
    double total = 0; // "GrandTotal" the same way
};
OrderFacts orderFacts(const OrderRecord &order);

// The card menu's values, in order ("printTicket", "printGiftInvoice",
// "duplicate", "convert", "docComplete", "refund", "arc").
QStringList orderMenuValues(const OrderRecord &order, bool posMode);
// The detail screen's actions ("share", "printTicket", "duplicate",
// "convert", "complete", "refund", "arc").
QStringList detailActionValues(const OrderRecord &order, bool posMode);

// One row of the conversion sheet.
struct ConvertTarget
{
    std::optional<qint64> id;
    QString name;
};
// The offered document types without return types, the refund type and the
// order's own type; `fallbackName` names an entry without any name.
QList<ConvertTarget> convertTargets(const OrderRecord &order, const QString &fallbackName);
// The same over a given list of document types.
QList<ConvertTarget> convertTargets(const OrderRecord &order, const QString &fallbackName, const QList<Json> &docTypes);

// The refund's order id: the first present of "id", "C_Order_ID" and
// "record_id", read as an integer.
std::optional<qint64> refundOrderId(const OrderRecord &order);
// The first invoice's "id" when it is an integer.
std::optional<qint64> firstInvoiceId(const OrderRecord &order);

// The gift receipt's ten words in the current language.
GiftInvoiceLabels giftInvoiceLabels();

enum class StatusGlyph { Draft, Completed, Closed, Voided, HourglassBottom, HourglassTop, Approved, Rejected, Unknown };
struct DocStatusStyle
{
    QString code;
    QString labelKey;
    StatusGlyph glyph = StatusGlyph::Unknown;
};
// The status table, in its fixed order; the colours are docStatusColor's.
const QList<DocStatusStyle> &docStatusStyles();
// The code's row; a code outside the table gets the code as label key and a
// flag.
DocStatusStyle docStatusStyle(const QString &code);

// A member of a map; null when the value is not a map or lacks the key.
const Json &recordMember(const Json &object, const char *key);
// The text of a value: strings as they are, numbers without a trailing ".0".
QString recordText(const Json &value);
// A member of a reference member ("bpartner" -> "name"), "" when absent.
QString referenceText(const OrderRecord &order, const char *reference, const char *key);
