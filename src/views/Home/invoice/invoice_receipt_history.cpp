/*
 * Rebuilds the receipts of past invoice payments from the server's completed allocation documents.
 * One page of headers is read with its lines; the distinct invoice, payment and customer ids in
 * those lines are then fetched in chunks, together with the trace records of the payments. The
 * fetched records are put into copies of the lines, and each header is turned into a receipt from
 * its traced payments alone. The customer, document and own-movements criteria are tested last, on
 * the finished receipts. A page can therefore hold fewer receipts than headers read, or none,
 * while its rowCount still counts headers.
 */
#include "views/Home/invoice/invoice_receipt_history.h"

#include "API/authorized_request.h"
#include "API/end_points.h"
#include "API/server_read.h"
#include "API/user_data.h"
#include "platform/json_read.h"
#include "platform/query.h"
#include "views/Auth/sign_in.h"
#include "views/Home/invoice/invoice_allocation.h"
#include "views/Home/invoice/invoice_payment_batch.h"
#include "views/Home/invoice/invoice_payment_configuration.h"
#include "views/Home/invoice/invoice_payment_errors.h"

namespace invoicepay {

using json::member;

namespace {

// The id of a fetched record or a reference map, else of the value itself.
std::optional<qint64> trimmedReferenceId(const Json &value)
{
    // Both forms occur, because enrich leaves a reference as it was when no record was fetched for
    // it: {"id": 7} and a bare 7 both stand for 7.
    return value.is_object() ? _asInt(member(value, "id")) : _asInt(value);
}

// Gives an empty list for anything that is not an array, and leaves out entries that are not
// objects. Callers can loop over a missing or odd field without checks of their own.
QList<Json> objectsIn(const Json &list)
{
    QList<Json> out;
    if (!list.is_array())
        return out;
    for (const Json &entry : list) {
        if (entry.is_object())
            out.append(entry);
    }
    return out;
}

// Distinct readable ids of one column over every line of every header,
// first occurrence first.
QList<qint64> distinctIds(const QList<Json> &headers, const char *column)
{
    // The set answers whether an id was met before, the list keeps the order: ids 5, 3, 5 over the
    // lines give 5, 3.
    QList<qint64> ids;
    QSet<qint64> seen;
    for (const Json &header : headers) {
        for (const Json &line : objectsIn(member(header, "C_AllocationLine"))) {
            const std::optional<qint64> id = _lookupInt(member(line, column));
            if (id && !seen.contains(*id)) {
                seen.insert(*id);
                ids.append(*id);
            }
        }
    }
    return ids;
}

// Gives the inside of an "in (...)" filter, such as "5,3". The callers pass chunks of at least one
// id, since their loops do not run for an empty list.
QString joinedIds(const QList<qint64> &ids)
{
    QStringList parts;
    parts.reserve(ids.size());
    for (const qint64 id : ids)
        parts.append(QString::number(id));
    return parts.join(QLatin1Char(','));
}

// A line's reference replaced by the fetched record, when there is one.
void enrich(Json &line, const char *column, const QHash<qint64, Json> &records)
{
    // Without a readable id or a fetched record the line keeps its original reference, and the
    // receipt is then built from whatever that holds. The line is changed in place, so callers
    // pass a copy.
    const std::optional<qint64> id = _lookupInt(member(line, column));
    if (!id)
        return;
    const auto it = records.constFind(*id);
    if (it != records.constEnd())
        line[column] = *it;
}

// Searches the whole list each time, which is fine for the few ids within one receipt.
template<typename T>
void addOnce(QList<T> &ordered, const T &value)
{
    if (!ordered.contains(value))
        ordered.append(value);
}

// The count is given separately, because a page without receipts may lie in the middle of a longer
// history.
PagedResult<InvoicePaymentReceipt> emptyPage(qint64 rowCount)
{
    PagedResult<InvoicePaymentReceipt> page;
    page.rowCount = rowCount;
    return page;
}

// The criteria are combined with "and", and an empty text matches everything. Texts are compared
// as lower-case parts: the customer text may be found in the name or the tax id, the document text
// in the receipt's own number or in that of one of its invoices.
bool matchesCriteria(const InvoicePaymentReceipt &receipt, const HistorySearchCriteria &criteria)
{
    const QString customer = criteria.customerText().trimmed().toLower();
    if (!customer.isEmpty() && !receipt.customerName.toLower().contains(customer)
        && !receipt.customerTaxId.toLower().contains(customer))
        return false;
    const QString document = criteria.documentText().trimmed().toLower();
    if (!document.isEmpty() && !receipt.displayDocumentNo().toLower().contains(document)) {
        bool anyInvoice = false;
        for (const InvoicePaymentReceiptInvoice &invoice : receipt.invoices)
            anyInvoice = anyInvoice || invoice.documentNo.toLower().contains(document);
        if (!anyInvoice)
            return false;
    }
    // A receipt without a traced representative (0) is nobody's.
    if (criteria.onlyMyMovements() && (!UserData::id || receipt.salesRepId != *UserData::id))
        return false;
    return true;
}

} // namespace

// The first key with a value that is not null decides, even when its text is empty; the fallback
// serves only when none of the keys has one. The order matters for objects with several keys:
// {"identifier": "A", "DocumentNo": "10"} gives "A".
QString _lookupLabel(const Json &value, const QString &fallback)
{
    if (!value.is_object())
        return fallback;
    for (const char *key : {"Name", "name", "identifier", "DocumentNo"}) {
        const Json candidate = member(value, key);
        if (!candidate.is_null())
            return json::textOrEmpty(candidate);
    }
    return fallback;
}

// Reads the records in groups of at most kIdsPerRead ids, which keeps each request's filter short;
// with a limit of 100, 250 ids would take three reads. No ids means no request and an empty
// result. A failed read raises and discards what earlier groups brought, while an id the server
// does not return is simply absent from the result. The parameters are taken by value because the
// coroutine still needs them after it has been suspended.
QCoro::Task<QHash<qint64, Json>> _fetchRecordsByIds(QString url, QString keyColumn, QList<qint64> ids, QString select,
                                                    std::optional<QString> expand)
{
    QHash<qint64, Json> byId;
    for (qsizetype start = 0; start < ids.size(); start += kIdsPerRead) {
        const QList<qint64> chunk = ids.mid(start, kIdsPerRead);
        query::Url target(url);
        target.filter(keyColumn + QStringLiteral(" in (") + joinedIds(chunk) + QLatin1Char(')')).select(select);
        if (expand)
            target.expand(*expand);
        const QUrl chunkUrl = target.url();
        const HttpResponse response = co_await api::authorizedGet(chunkUrl, serverread::contentTypeUtf8);
        if (response.status != 200)
            throw InvoicePaymentException(QStringLiteral("No se pudieron cargar registros relacionados de %1 (%2).")
                                              .arg(keyColumn)
                                              .arg(response.status));
        const Json page = serverread::decodeUtf8(response);
        // Stored under the record's own "id", the value enrich looks up. Records without a
        // readable id are skipped.
        for (const Json &record : objectsIn(serverread::records(page))) {
            if (const std::optional<qint64> id = _asInt(member(record, "id")))
                byId.insert(*id, record);
        }
    }
    co_return byId;
}

// Works in two passes. The first keeps the lines whose payment has a trace, and without such a
// line there is no receipt; the second gathers invoices, payments, customer, representative and
// point of sale from the lines kept. The lines may be enriched or still hold plain references;
// missing details then fall back to ids or standard texts, and amounts to 0.
std::optional<InvoicePaymentReceipt> _normalizeHistoricalReceipt(const Json &header,
                                                                 const QHash<qint64, Json> &tracesByPayment)
{
    QList<Json> lines;
    for (const Json &line : objectsIn(member(header, "C_AllocationLine"))) {
        const std::optional<qint64> paymentId = _lookupInt(member(line, "C_Payment_ID"));
        if (paymentId && tracesByPayment.contains(*paymentId))
            lines.append(line);
    }
    if (lines.isEmpty())
        return std::nullopt;

    // QHash has no order of its own, so the lists beside the maps remember in which order the
    // invoices and payments first appeared.
    QList<qint64> invoiceOrder;
    QHash<qint64, InvoicePaymentReceiptInvoice> invoices;
    QList<qint64> paymentOrder;
    QHash<qint64, InvoicePaymentReceiptPayment> payments;
    QList<qint64> salesRepIds;
    QList<qint64> posIds;
    qint64 customerId = 0;
    QString customerName;
    QString customerTaxId;
    QString salesRepName;
    QString posName;

    for (const Json &line : lines) {
        const Json invoiceValue = member(line, "C_Invoice_ID");
        if (const std::optional<qint64> invoiceId = trimmedReferenceId(invoiceValue)) {
            InvoicePaymentReceiptInvoice entry;
            entry.id = *invoiceId;
            entry.documentNo = _lookupLabel(invoiceValue, QString::number(*invoiceId));
            entry.originalAmount = invoiceValue.is_object() ? _asDouble(member(invoiceValue, "GrandTotal")) : 0.0;
            // An invoice settled by several payments has a line for each, and their amounts are
            // added: lines of 30 and 20.50 give first 30, then 50.50. The entry is rebuilt for
            // each line, so the sum so far has to be fetched before it is replaced.
            const double before = invoices.contains(*invoiceId) ? invoices[*invoiceId].appliedAmount : 0.0;
            entry.appliedAmount = _roundMoney(before + _asDouble(member(line, "Amount")));
            addOnce(invoiceOrder, *invoiceId);
            invoices.insert(*invoiceId, entry);
        }

        const Json customerValue = member(line, "C_BPartner_ID");
        if (const std::optional<qint64> id = trimmedReferenceId(customerValue))
            customerId = *id;
        // The name found so far is passed as the fallback, so a line without a label does not
        // erase it. Of several labelled lines the last one counts.
        customerName = _lookupLabel(customerValue, customerName);
        if (customerValue.is_object() && !member(customerValue, "TaxID").is_null())
            customerTaxId = json::textOrEmpty(member(customerValue, "TaxID"));

        const Json paymentValue = member(line, "C_Payment_ID");
        const std::optional<qint64> paymentId = trimmedReferenceId(paymentValue);
        // A payment spread over several invoices appears on several lines but is listed once. The
        // invoice and customer parts have to stand above this jump, or the amounts of the later
        // lines would be lost.
        if (!paymentId || payments.contains(*paymentId))
            continue;
        const Json trace = tracesByPayment.value(*paymentId);
        const Json rep = member(trace, "SalesRep_ID");
        if (const std::optional<qint64> repId = trimmedReferenceId(rep))
            addOnce(salesRepIds, *repId);
        salesRepName = _lookupLabel(rep, salesRepName);
        const Json pos = member(trace, "C_POS_ID");
        if (const std::optional<qint64> posId = trimmedReferenceId(pos))
            addOnce(posIds, *posId);
        posName = _lookupLabel(pos, posName);

        InvoicePaymentReceiptPayment payment;
        payment.id = *paymentId;
        payment.documentNo = _lookupLabel(paymentValue, QString::number(*paymentId));
        // The method's name is looked for in three steps: the label of C_POSTenderType_ID, then
        // the identifier of TenderType, then "Pago".
        QString methodFallback = QStringLiteral("Pago");
        const Json tenderIdentifier = member(member(paymentValue, "TenderType"), "identifier");
        if (paymentValue.is_object() && !tenderIdentifier.is_null())
            methodFallback = json::textOrEmpty(tenderIdentifier);
        payment.methodName = _lookupLabel(member(paymentValue, "C_POSTenderType_ID"), methodFallback);
        // This is the amount of the whole payment, not the line's share of it, which is why the
        // payment must be counted once. It is 0 when the payment is only a bare reference.
        payment.amount = paymentValue.is_object() ? _asDouble(member(paymentValue, "PayAmt")) : 0.0;
        paymentOrder.append(*paymentId);
        payments.insert(*paymentId, payment);
    }
    // Traced lines alone are not enough: a receipt needs at least one readable invoice and one
    // readable payment.
    if (invoiceOrder.isEmpty() || paymentOrder.isEmpty())
        return std::nullopt;

    InvoicePaymentReceipt receipt;
    receipt.allocationId = _asInt(member(header, "id")).value_or(0);
    receipt.documentNo = _optionalText(member(header, "DocumentNo"));
    // A missing or unreadable creation time becomes the start of 1970 in UTC, so the receipt's
    // date is valid in either case.
    QDateTime created
        = QDateTime::fromString(json::textOrEmpty(member(header, "Created")).trimmed(), Qt::ISODateWithMs);
    if (!created.isValid())
        created = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    receipt.date = created;
    receipt.customerId = customerId;
    receipt.customerName = customerName.isEmpty() ? QStringLiteral("Cliente") : customerName;
    receipt.customerTaxId = customerTaxId;
    // The value 0 stands for no representative, and matchesCriteria relies on it when only the
    // user's own movements are wanted.
    receipt.salesRepId = salesRepIds.isEmpty() ? 0 : salesRepIds.first();
    receipt.salesRepName = salesRepName.isEmpty() ? QStringLiteral("Sin representante") : salesRepName;
    if (!posIds.isEmpty())
        receipt.posId = posIds.first();
    receipt.posName = posName;
    for (const qint64 id : invoiceOrder)
        receipt.invoices.append(invoices.value(id));
    for (const qint64 id : paymentOrder)
        receipt.payments.append(payments.value(id));
    // Set when the payments of one allocation are traced to different representatives or points of
    // sale. The receipt has room for one id of each and carries the first.
    receipt.hasTraceConflict = salesRepIds.size() > 1 || posIds.size() > 1;
    return receipt;
}

QCoro::Task<PagedResult<InvoicePaymentReceipt>>
fetchInvoicePaymentReceiptsPage(ScreenContext context, HistorySearchCriteria criteria, qint64 skip)
{
    co_await usuarioAuth(context);
    // Receipts exist only as completed documents.
    if (criteria.docStatus() && criteria.docStatus()->trimmed() != QStringLiteral("CO")) {
        // Any other requested status gives an empty page without reading documents. When no status
        // is set, the search goes on.
        PagedResult<InvoicePaymentReceipt> none = emptyPage(0);
        co_return none;
    }

    const QString allocationFilter = QStringLiteral("DocBaseType eq 'CMA'");
    const qint64 allocationType = co_await _fetchUniqueDocTypeId(allocationFilter);
    // Organisation and document type are filtered by the server, so they are reflected in its row
    // count, unlike the criteria tested at the end.
    QString filter
        = QStringLiteral("DocStatus eq 'CO' and IsManual eq true and C_DocType_ID eq %1").arg(allocationType);
    if (criteria.organizationId())
        filter += QStringLiteral(" and AD_Org_ID eq %1").arg(*criteria.organizationId());
    query::Url headerQuery(EndPoints::cAllocationHdr());
    // Newest first. The skip value counts allocation headers, not the receipts handed back, so
    // paging by the number of receipts received would read some headers again.
    headerQuery.top(kReceiptPageSize)
        .skip(skip)
        .filter(filter)
        .orderBy(QStringLiteral("Created desc"))
        .expand(QStringLiteral("C_AllocationLine"));
    const QUrl headerUrl = headerQuery.url();
    const HttpResponse headerResponse = co_await api::authorizedGet(headerUrl, serverread::contentTypeUtf8);
    if (headerResponse.status != 200)
        throw InvoicePaymentException(
            QStringLiteral("No se pudo cargar el historial de pagos (%1).").arg(headerResponse.status));
    const Json headerPage = serverread::decodeUtf8(headerResponse);
    const QList<Json> headers = objectsIn(member(headerPage, "records"));
    // Without a count from the server, the number of headers on this page is used.
    const qint64 rowCount = _asInt(member(headerPage, "row-count")).value_or(headers.size());

    // When no line names a payment there can be no receipt, so the remaining reads are left out.
    // The row count is kept, since other pages may still have some.
    const QList<qint64> paymentIds = distinctIds(headers, "C_Payment_ID");
    if (paymentIds.isEmpty()) {
        PagedResult<InvoicePaymentReceipt> none = emptyPage(rowCount);
        co_return none;
    }
    const QList<qint64> invoiceIds = distinctIds(headers, "C_Invoice_ID");
    const QList<qint64> customerIds = distinctIds(headers, "C_BPartner_ID");

    // Every argument named ("Coroutine rules" in ARCHITECTURE.md).
    const QString invoiceUrl = EndPoints::cInvoice();
    const QString invoiceKey = QStringLiteral("C_Invoice_ID");
    // The selected columns are those the normalizer reads. A receipt field taken from another
    // column needs that column added here as well.
    const QString invoiceSelect = QStringLiteral("DocumentNo,GrandTotal,C_BPartner_ID");
    const std::optional<QString> noExpand;
    const QHash<qint64, Json> invoices
        = co_await _fetchRecordsByIds(invoiceUrl, invoiceKey, invoiceIds, invoiceSelect, noExpand);
    const QString paymentUrl = EndPoints::cPayment();
    const QString paymentKey = QStringLiteral("C_Payment_ID");
    const QString paymentSelect = QStringLiteral("DocumentNo,PayAmt,TenderType,C_POSTenderType_ID,C_BPartner_ID");
    // Expanded so that the payment carries the method's record, in which _lookupLabel finds the
    // name.
    const std::optional<QString> paymentExpand = QStringLiteral("C_POSTenderType_ID");
    const QHash<qint64, Json> payments
        = co_await _fetchRecordsByIds(paymentUrl, paymentKey, paymentIds, paymentSelect, paymentExpand);
    const QString customerUrl = EndPoints::cBPartner();
    const QString customerKey = QStringLiteral("C_BPartner_ID");
    const QString customerSelect = QStringLiteral("Name,TaxID");
    const QHash<qint64, Json> customers
        = co_await _fetchRecordsByIds(customerUrl, customerKey, customerIds, customerSelect, noExpand);

    // Traces are read in a loop of their own because they are looked up by payment instead of by
    // their own id, and because a 404 has a meaning here where _fetchRecordsByIds would raise.
    QList<Json> traces;
    for (qsizetype start = 0; start < paymentIds.size(); start += kIdsPerRead) {
        const QList<qint64> chunk = paymentIds.mid(start, kIdsPerRead);
        query::Url traceQuery(EndPoints::qvrPOSPaymentTrace());
        traceQuery.filter(QStringLiteral("C_Payment_ID in (") + joinedIds(chunk) + QLatin1Char(')'))
            .expand(QStringLiteral("C_Payment_ID,SalesRep_ID,C_POS_ID"));
        const QUrl traceUrl = traceQuery.url();
        const HttpResponse traceResponse = co_await api::authorizedGet(traceUrl, serverread::contentTypeUtf8);
        // A server without the trace table has no receipts of ours.
        if (traceResponse.status == 404) {
            PagedResult<InvoicePaymentReceipt> none = emptyPage(0);
            co_return none;
        }
        if (traceResponse.status != 200)
            throw InvoicePaymentException(
                QStringLiteral("No se pudieron cargar las trazas de pagos (%1).").arg(traceResponse.status));
        const Json tracePage = serverread::decodeUtf8(traceResponse);
        traces.append(objectsIn(member(tracePage, "records")));
    }
    // Should a payment have several traces, the one read last is kept.
    QHash<qint64, Json> tracesByPayment;
    for (const Json &trace : traces) {
        if (const std::optional<qint64> paymentId = _lookupInt(member(trace, "C_Payment_ID")))
            tracesByPayment.insert(*paymentId, trace);
    }

    PagedResult<InvoicePaymentReceipt> page;
    page.rowCount = rowCount;
    for (const Json &header : headers) {
        // Header and lines are copied before the records are put in, so the headers as read stay
        // unchanged.
        Json enriched = header;
        Json lines = Json::array();
        for (Json line : objectsIn(member(header, "C_AllocationLine"))) {
            enrich(line, "C_Invoice_ID", invoices);
            enrich(line, "C_Payment_ID", payments);
            enrich(line, "C_BPartner_ID", customers);
            lines.push_back(std::move(line));
        }
        enriched["C_AllocationLine"] = std::move(lines);
        // Gives none for an allocation without a traced payment; such a header is left out of the
        // page but stays in rowCount.
        const std::optional<InvoicePaymentReceipt> receipt = _normalizeHistoricalReceipt(enriched, tracesByPayment);
        if (receipt && matchesCriteria(*receipt, criteria))
            page.records.append(*receipt);
    }
    co_return page;
}

} // namespace invoicepay
