/*
 * Turns a loosely typed order record into plain facts, action lists and conversion choices. Values
 * go through recordMember and then recordText or a parser, so a missing or mistyped member mostly
 * ends as empty text, zero or no value. orderFacts gathers the state once, with isReturnOrder
 * deciding the return flag, and both action lists start from it. The functions keep no state, but
 * the return test and the conversion list read the POS globals, so their answers depend on what is
 * loaded there.
 */
#include "views/Home/order/history/order_card_logic.h"

#include "API/pos.h"
#include "platform/json_read.h"
#include "shared/localization/localization.h"

#include <cmath>

namespace {

// A value read as text and parsed as an integer ("12", 12, 12.0).
std::optional<qint64> integerFromText(const Json &value)
{
    // Numbers skip the text route: recordText writes the double 1e15 as "1e+15", which toLongLong
    // refuses.
    if (value.is_number())
        return json::referenceId(value);
    bool ok = false;
    // Null, "" and "abc" all fail here, so an unreadable id is told apart from 0.
    const qint64 parsed = recordText(value).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

double decimalFromText(const Json &value)
{
    bool ok = false;
    const double parsed = recordText(value).trimmed().toDouble(&ok);
    return ok && std::isfinite(parsed) ? parsed : 0.0;
}

} // namespace

const Json &recordMember(const Json &object, const char *key) { return json::member(object, key); }

QString recordText(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // The order of the number tests matters. Unsigned comes first because it also passes the
    // integer test, and a huge one would turn negative; integers precede doubles, whose 15 digits
    // would cut long ids.
    if (value.is_number_unsigned())
        return QString::number(value.get<quint64>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 reads "0.3".
    if (value.is_number())
        return QString::number(value.get<double>(), 'g', 15);
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

QString referenceText(const OrderRecord &order, const char *reference, const char *key)
{
    return recordText(recordMember(recordMember(order, reference), key));
}

bool isReturnOrder(const OrderRecord &order)
{
    const Json &target = recordMember(order, "doctypetarget");
    // A copy, because an object is replaced by its own id; "RM" and {"id": "RM"} then compare
    // alike.
    Json subtype = recordMember(target, "subtype");
    if (subtype.is_object())
        subtype = recordMember(subtype, "id");
    if (recordText(subtype) == QLatin1String("RM"))
        return true;
    const Json &id = recordMember(target, "id");
    // Without the second test an unset refund type would equal an unreadable id, both being empty
    // optionals, and the order would pass for a return.
    if (id.is_null() || !POS::refundDocTypeID)
        return false;
    return integerFromText(id) == POS::refundDocTypeID;
}

OrderFacts orderFacts(const OrderRecord &order)
{
    OrderFacts facts;
    facts.id = integerFromText(recordMember(order, "id"));
    facts.completed = recordText(recordMember(order, "DocStatus")) == QLatin1String("CO");
    facts.isReturn = isReturnOrder(order);
    const Json &invoices = recordMember(order, "C_Invoice");
    facts.invoices = invoices.is_array() ? invoices : Json::array();
    const Json &flag = recordMember(order, "hasActiveReturn");
    // The type is tested first because get<bool> throws on other types; the text "true" or the
    // number 1 counts as no active return.
    facts.activeReturn = !facts.isReturn && flag.is_boolean() && flag.get<bool>();
    facts.net = decimalFromText(recordMember(order, "TotalLines"));
    facts.total = decimalFromText(recordMember(order, "GrandTotal"));
    return facts;
}

QStringList orderMenuValues(const OrderRecord &order, bool posMode)
{
    const OrderFacts f = orderFacts(order);
    // A completed order without an invoice still offers the gift receipt, but no refund or arc.
    const bool returnable = f.completed && !f.isReturn && !f.activeReturn && !f.invoices.empty();
    QStringList values{QStringLiteral("printTicket")};
    if (f.completed && !f.isReturn && !f.activeReturn)
        values << QStringLiteral("printGiftInvoice");
    values << QStringLiteral("duplicate") << QStringLiteral("convert");
    if (recordText(recordMember(order, "DocStatus")) == QLatin1String("DR"))
        values << QStringLiteral("docComplete");
    if (returnable)
        values << (posMode ? QStringLiteral("refund") : QStringLiteral("arc"));
    return values;
}

QStringList detailActionValues(const OrderRecord &order, bool posMode)
{
    const OrderFacts f = orderFacts(order);
    // These strings are matched by OrderDetailPage::runAction. Completing is "complete" here but
    // "docComplete" in the card menu.
    QStringList values{QStringLiteral("share"), QStringLiteral("printTicket"), QStringLiteral("duplicate"),
                       QStringLiteral("convert")};
    if (recordText(recordMember(order, "DocStatus")) == QLatin1String("DR"))
        values << QStringLiteral("complete");
    if (f.completed && !f.isReturn && !f.activeReturn && !f.invoices.empty())
        values << (posMode ? QStringLiteral("refund") : QStringLiteral("arc"));
    return values;
}

QList<ConvertTarget> convertTargets(const OrderRecord &order, const QString &fallbackName)
{
    return convertTargets(order, fallbackName, POS::docTypesComplete);
}

QList<ConvertTarget> convertTargets(const OrderRecord &order, const QString &fallbackName, const QList<Json> &docTypes)
{
    const std::optional<qint64> own = integerFromText(recordMember(recordMember(order, "doctypetarget"), "id"));
    QList<ConvertTarget> targets;
    for (const Json &entry : docTypes) {
        const std::optional<qint64> id = integerFromText(recordMember(entry, "id"));
        if (recordText(recordMember(entry, "DocSubTypeSO")) == QLatin1String("RM"))
            continue;
        // An entry without a readable id cannot match either type, so it stays in the list with an
        // empty id.
        if (id && ((POS::refundDocTypeID && *id == *POS::refundDocTypeID) || (own && *id == *own)))
            continue;
        QString name = recordText(recordMember(entry, "name"));
        if (name.isEmpty())
            name = recordText(recordMember(entry, "Name"));
        if (name.isEmpty())
            name = fallbackName;
        targets.append({id, name});
    }
    return targets;
}

std::optional<qint64> refundOrderId(const OrderRecord &order)
{
    for (const char *key : {"id", "C_Order_ID", "record_id"}) {
        // The first non-null key decides: an "id" of "abc" gives nothing, even when "C_Order_ID"
        // is readable.
        const Json &value = recordMember(order, key);
        if (!value.is_null())
            return integerFromText(value);
    }
    return std::nullopt;
}

std::optional<qint64> firstInvoiceId(const OrderRecord &order)
{
    const Json &invoices = recordMember(order, "C_Invoice");
    if (!invoices.is_array() || invoices.empty())
        return std::nullopt;
    const Json &id = recordMember(invoices.front(), "id");
    if (id.is_number())
        return json::referenceId(id);
    return std::nullopt;
}

GiftInvoiceLabels giftInvoiceLabels()
{
    // Filled by position, so the order must follow the fields of GiftInvoiceLabels.
    return {tx(QStringLiteral("giftInvoice")),    tx(QStringLiteral("orderNumber")),
            tx(QStringLiteral("dateLabel")),      tx(QStringLiteral("servedBy")),
            tx(QStringLiteral("identification")), tx(QStringLiteral("customer")),
            tx(QStringLiteral("address")),        tx(QStringLiteral("phoneLabel")),
            tx(QStringLiteral("product")),        tx(QStringLiteral("giftQuantityShort"))};
}

const QList<DocStatusStyle> &docStatusStyles()
{
    // Built on the first call and kept until the program ends, so returned references stay valid.
    static const QList<DocStatusStyle> table{
        {QStringLiteral("DR"), QStringLiteral("statusDraft"), StatusGlyph::Draft},
        {QStringLiteral("CO"), QStringLiteral("statusCompleted"), StatusGlyph::Completed},
        {QStringLiteral("CL"), QStringLiteral("statusClosed"), StatusGlyph::Closed},
        {QStringLiteral("VO"), QStringLiteral("statusVoided"), StatusGlyph::Voided},
        {QStringLiteral("IP"), QStringLiteral("statusInProgress"), StatusGlyph::HourglassBottom},
        {QStringLiteral("PR"), QStringLiteral("statusPrepared"), StatusGlyph::HourglassBottom},
        {QStringLiteral("WC"), QStringLiteral("statusWaitingCompletion"), StatusGlyph::HourglassTop},
        {QStringLiteral("AP"), QStringLiteral("statusApproved"), StatusGlyph::Approved},
        {QStringLiteral("RJ"), QStringLiteral("statusRejected"), StatusGlyph::Rejected},
    };
    return table;
}

DocStatusStyle docStatusStyle(const QString &code)
{
    for (const DocStatusStyle &row : docStatusStyles())
        if (row.code == code)
            return row;
    return {code, code, StatusGlyph::Unknown};
}
