/*
 * Finds the orders that have an active return, by two routes whose results are joined: return
 * orders that name the order as their source, and credit notes that correct one of its invoices.
 * The check for a single order wraps it as a list of one and takes the same path. Credit notes are
 * recognised by document types read from the server and kept in file-level state for the current
 * server, client and role. An HTTP status other than 200 throws, so a failed read is not taken for
 * "no return".
 */
#include "views/Home/order/history/active_return_check.h"

#include "API/end_points.h"
#include "API/server_read.h"
#include "API/pos.h"
#include "API/token.h"
#include "platform/json_read.h"
#include "shared/current_log_message.h"
#include "views/Home/order/order_http.h"

#include <QHash>
#include <QMap>
#include <algorithm>
#include <stdexcept>
#include <type_traits>

namespace {

const QString kTag = QStringLiteral("fetchActiveReturnOrderIds");

// The key and the set belong together: both are replaced after a successful read, and a failed one
// leaves the former pair in place.
std::optional<QString> s_returnDocTypeCacheKey;
std::optional<QSet<qint64>> s_returnDocTypeCache;

// An absent part is written as "null", so client 11 without a role ends in "|11|null". The branch
// on the type has to be "if constexpr", because QString::number does not compile for a QString.
QString scopeText()
{
    auto part = [](const auto &value) -> QString {
        if (!value)
            return QStringLiteral("null");
        if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, QString>)
            return *value;
        else
            return QString::number(*value);
    };
    return part(EndPoints::baseURL) + QLatin1Char('|') + part(Token::clientId) + QLatin1Char('|') + part(Token::roleId);
}

// The row's "id", or else the reference under `fallbackKey`.
std::optional<qint64> idOrReference(const Json &row, const char *fallbackKey)
{
    if (!row.is_object())
        return std::nullopt;
    // An "id" that is present but gives no reference does not end the search; the fallback key is
    // still tried.
    if (row.contains("id"))
        if (const auto id = json::referenceId(row["id"]))
            return id;
    const auto it = row.find(fallbackKey);
    return it == row.end() ? std::nullopt : json::referenceId(*it);
}

// For Ref_Order_ID with 5 and 9 this gives "Ref_Order_ID eq 5 or Ref_Order_ID eq 9". An empty list
// gives an empty text, which is no valid condition, so the callers leave before that case.
QString joinTerms(const QString &column, const QList<qint64> &ids)
{
    QStringList terms;
    for (qint64 id : ids)
        terms << column + QStringLiteral(" eq ") + QString::number(id);
    return terms.join(QStringLiteral(" or "));
}

// A QSet has no fixed order; sorting makes the same ids give the same filter text.
QList<qint64> sorted(const QSet<qint64> &set)
{
    QList<qint64> list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

void resetReturnDocTypeCacheForTests()
{
    s_returnDocTypeCacheKey.reset();
    s_returnDocTypeCache.reset();
}

// Takes the bare code or an object with the code as its "id". A status that is missing or not text
// counts as active, so an unreadable row is reported as a return instead of being passed over.
bool _isActiveReturnStatus(const Json &status)
{
    const Json code = status.is_object() ? json::member(status, "id") : status;
    if (!code.is_string())
        return true;
    const std::string c = code.get<std::string>();
    return c != "VO" && c != "RE";
}

bool _isReturnOrderRecord(const Json &row)
{
    const Json doctype = json::member(row, "C_DocTypeTarget_ID");
    // The type must be an object, not a bare reference, which is why the order query expands
    // C_DocTypeTarget_ID. Without that expansion no row would count as a return.
    if (!doctype.is_object())
        return false;
    const Json subtype = json::member(doctype, "DocSubTypeSO");
    const Json code = subtype.is_object() ? json::member(subtype, "id") : subtype;
    if (code.is_string() && code.get<std::string>() == "RM")
        return true;
    // The terminal's refund type counts as a return type too, whatever its subtype. It is compared
    // only when set, so an unset one matches no row.
    return POS::refundDocTypeID && json::referenceId(json::member(doctype, "id")) == POS::refundDocTypeID;
}

QCoro::Task<QSet<qint64>> fetchReturnInvoiceDocTypeIds()
{
    // Taken before the request: if the session changes during the wait, the answer is still stored
    // under the scope that asked for it.
    const QString scope = scopeText();
    // An empty set is a hit as well, so a server without such document types is not asked again in
    // the same scope.
    if (s_returnDocTypeCacheKey == scope && s_returnDocTypeCache) {
        // A copy: the cache itself must never be moved out by the return.
        QSet<qint64> cached = *s_returnDocTypeCache;
        co_return cached;
    }
    const QUrl url = orderhttp::model(QStringLiteral("C_DocType"))
                         .select(QStringLiteral("C_DocType_ID,DocBaseType"))
                         .filter(QStringLiteral("DocBaseType eq 'ARC' and IsSOTrx eq true"))
                         .url();
    const HttpResponse r = co_await api::authorizedGet(url, orderhttp::kJsonUtf8);
    if (r.status != 200)
        throw std::runtime_error(QStringLiteral("No se pudieron consultar los tipos de documento de devolución (%1).")
                                     .arg(r.status)
                                     .toStdString());
    QSet<qint64> ids;
    const Json rows = serverread::strictRecords(orderhttp::decode(r), serverread::AbsentRecords::Empty);
    for (const Json &row : rows)
        if (const auto id = idOrReference(row, "C_DocType_ID"))
            ids.insert(*id);
    s_returnDocTypeCacheKey = scope;
    s_returnDocTypeCache = ids;
    co_return ids;
}

QCoro::Task<QSet<qint64>> _fetchReferencedReturnOrderIds(QSet<qint64> orderIds)
{
    QSet<qint64> found;
    // Without ids the filter would be a bare "()", so no request is made.
    if (orderIds.isEmpty())
        co_return found;
    const QString filter
        = QLatin1Char('(') + joinTerms(QStringLiteral("Ref_Order_ID"), sorted(orderIds)) + QLatin1Char(')');
    qint64 skip = 0;
    // Reads pages of up to 100 rows. With a row-count of 250 and full pages, skip goes 0, 100, 200
    // and then 250, where the loop ends.
    while (true) {
        const QUrl url = orderhttp::model(QStringLiteral("C_Order"))
                             .top(100)
                             .skip(skip)
                             .expand(QStringLiteral("C_DocTypeTarget_ID"))
                             .filter(filter)
                             .url();
        const HttpResponse r = co_await api::authorizedGet(url, orderhttp::kJsonUtf8);
        if (r.status != 200) {
            CurrentLogMessage::add(QStringLiteral("Validación de órdenes de devolución %1: ").arg(r.status) + r.utf8(),
                                   kTag, QStringLiteral("ERROR"));
            throw std::runtime_error(
                QStringLiteral("No se pudieron validar las órdenes de devolución (%1).").arg(r.status).toStdString());
        }
        const Json page = orderhttp::decode(r);
        const Json rows = serverread::strictRecords(page, serverread::AbsentRecords::Empty);
        qint64 total = qint64(rows.size());
        if (const auto count = json::integer(json::member(page, "row-count")))
            total = *count;
        for (const Json &row : rows) {
            if (!row.is_object())
                continue;
            const auto source = json::referenceId(json::member(row, "Ref_Order_ID"));
            // The source is needed to tell which of the asked orders the row belongs to; a row
            // naming none of them adds nothing.
            if (!source || !orderIds.contains(*source))
                continue;
            // Both tests are made here on the row, since the filter asks for the source order
            // alone. Several returns of one order leave a single entry.
            if (_isReturnOrderRecord(row) && _isActiveReturnStatus(json::member(row, "DocStatus")))
                found.insert(*source);
        }
        // Ends the loop even when row-count promises more rows; skip would otherwise stay where it
        // is and the same page would be asked for without end.
        if (rows.empty())
            break;
        // Moves on by the rows received, not by 100, so a server that hands out shorter pages does
        // not cause rows to be skipped.
        skip += qint64(rows.size());
        if (skip >= total)
            break;
    }
    co_return found;
}

QCoro::Task<QSet<qint64>> fetchActiveReturnOrderIds(QList<Json> orders)
{
    QSet<qint64> ids;
    for (const Json &order : orders)
        if (const auto id = idOrReference(order, "C_Order_ID"))
            ids.insert(*id);
    // Orders without a usable id were dropped above; when none is left, the answer is empty
    // without any request.
    if (ids.isEmpty()) {
        const QSet<qint64> result;
        co_return result;
    }

    const QSet<qint64> returnDocTypes = co_await fetchReturnInvoiceDocTypeIds();
    QSet<qint64> result = co_await _fetchReferencedReturnOrderIds(ids);

    // Leads from an invoice back to its order, because a credit note names the invoice and not the
    // order. The map keeps its keys sorted, which gives the filter a steady order as well. An
    // invoice listed under two orders would count for the later one.
    QMap<qint64, qint64> invoiceToOrder;
    for (const Json &order : orders) {
        const auto orderId = idOrReference(order, "C_Order_ID");
        const Json invoices = json::member(order, "C_Invoice");
        if (!orderId || !invoices.is_array())
            continue;
        for (const Json &invoice : invoices) {
            if (!invoice.is_object())
                continue;
            // An order's invoices can include its credit notes. They are left out here so that the
            // next query looks only for corrections of the other invoices.
            const auto docType = json::referenceId(json::member(invoice, "C_DocType_ID"));
            if (docType && returnDocTypes.contains(*docType))
                continue; // a credit note itself
            if (const auto invoiceId = idOrReference(invoice, "C_Invoice_ID"))
                invoiceToOrder[*invoiceId] = *orderId;
        }
    }
    // With no invoice left to look up, what the return orders showed is the whole answer.
    if (invoiceToOrder.isEmpty())
        co_return result;

    const QString filter
        = QLatin1Char('(') + joinTerms(QStringLiteral("RelatedInvoice_ID"), invoiceToOrder.keys()) + QLatin1Char(')');
    const QUrl url = orderhttp::model(QStringLiteral("C_Invoice"))
                         .select(QStringLiteral("RelatedInvoice_ID,DocStatus,C_DocType_ID"))
                         .filter(filter)
                         .url();
    const HttpResponse r = co_await api::authorizedGet(url, orderhttp::kJsonUtf8);
    if (r.status != 200) {
        CurrentLogMessage::add(QStringLiteral("Validación de devoluciones %1: ").arg(r.status) + r.utf8(), kTag,
                               QStringLiteral("ERROR"));
        throw std::runtime_error(
            QStringLiteral("No se pudo validar si la factura tiene devoluciones (%1).").arg(r.status).toStdString());
    }
    const Json noteRows = serverread::strictRecords(orderhttp::decode(r), serverread::AbsentRecords::Empty);
    for (const Json &row : noteRows) {
        if (!row.is_object())
            continue;
        const auto related = json::referenceId(json::member(row, "RelatedInvoice_ID"));
        // For example, with invoice 70 mapped to order 12, an active credit note whose
        // RelatedInvoice_ID is 70 adds 12 to the result.
        if (!related || !invoiceToOrder.contains(*related))
            continue;
        const auto docType = json::referenceId(json::member(row, "C_DocType_ID"));
        if (!docType)
            continue;
        // The query selects by related invoice alone, so a related document of another type also
        // comes back and is passed over here.
        if (returnDocTypes.contains(*docType) && _isActiveReturnStatus(json::member(row, "DocStatus")))
            result.insert(invoiceToOrder.value(*related));
    }
    co_return result;
}

QCoro::Task<bool> hasActiveReturnForOrder(qint64 orderId, Json invoices)
{
    // An empty list is read as "not known", not as "no invoices", and the invoices are fetched. If
    // the server has none either, the check goes on with the return orders.
    if (!invoices.is_array() || invoices.empty()) {
        const QUrl url = orderhttp::model(QStringLiteral("C_Invoice"))
                             .select(QStringLiteral("C_Invoice_ID,RelatedInvoice_ID,DocStatus,C_DocType_ID"))
                             .filter(QStringLiteral("C_Order_ID eq ") + QString::number(orderId))
                             .url();
        const HttpResponse r = co_await api::authorizedGet(url, orderhttp::kJsonUtf8);
        if (r.status != 200)
            throw std::runtime_error(
                QStringLiteral("No se pudieron consultar las facturas de la orden (%1).").arg(r.status).toStdString());
        invoices = serverread::strictRecords(orderhttp::decode(r), serverread::AbsentRecords::Empty);
    }
    // Builds the form fetchActiveReturnOrderIds expects. The order number goes under "id", which
    // idOrReference tries first, so the final lookup is made with the same number.
    Json single = Json::object();
    single["id"] = orderId;
    single["C_Invoice"] = invoices;
    QList<Json> orders;
    orders.append(std::move(single));
    const QSet<qint64> ids = co_await fetchActiveReturnOrderIds(std::move(orders));
    co_return ids.contains(orderId);
}
