/*
 * Reads one customer's completed sales invoices from the server and reduces each raw record to a
 * flat object whose debt is worked out here from its allocation lines. Control passes from the
 * sign-in step to a paged read, whose decode step rejects malformed answers, and then to
 * normalisation, which drops invoices with nothing left to pay. The server time taken from the
 * answers travels beside the list. A failure during the read is logged and rethrown, so a caller
 * gets the whole list or an exception.
 */
#include "views/Home/invoice/open_invoices.h"

#include "API/authorized_request.h"
#include "API/end_points.h"
#include "API/paged_read.h"
#include "API/server_read.h"
#include "platform/json_read.h"
#include "platform/server_clock.h"
#include "platform/query.h"
#include "shared/current_log_message.h"
#include "views/Auth/sign_in.h"
#include "views/Home/invoice/invoice_allocation.h"
#include "views/Home/invoice/invoice_payment_errors.h"

#include <memory>

namespace invoicepay {

using json::member;

namespace {

const QString kOpenInvoicesTag = QStringLiteral("fetchCompletedCustomerInvoices");

// One page of the invoice query: a JSON object whose "records", when
// present, is a list.
Json decodeInvoicePage(const HttpResponse &response)
{
    const Json page = serverread::decodeUtf8(response);
    // Without this check an answer that is a bare list or text would pass as a page with no
    // records, since find on a non-object gives end().
    if (!page.is_object())
        throw InvoicePaymentException(QStringLiteral("La respuesta de facturas no es un objeto JSON."));
    const auto records = page.find("records");
    if (records != page.end() && !records->is_array())
        throw InvoicePaymentException(QStringLiteral("La respuesta de facturas no trae una lista de registros."));
    return page;
}

// The product reference may be an expanded object or a bare value. An object supplies both id and
// label; a bare value becomes productId itself and leaves the name null, which _cleanIdentifier
// turns into "Producto".
Json invoiceLine(const Json &line)
{
    const Json product = member(line, "M_Product_ID");
    Json name;
    if (product.is_object()) {
        // The first key that is not null wins, even when its text is blank.
        for (const char *key : {"identifier", "Name", "name"}) {
            const Json candidate = member(product, key);
            if (!candidate.is_null()) {
                name = candidate;
                break;
            }
        }
    }
    Json out = Json::object();
    out["id"] = member(line, "id");
    out["productId"] = product.is_object() ? member(product, "id") : product;
    out["productName"] = _cleanIdentifier(name).toStdString();
    out["quantity"] = _asDouble(member(line, "QtyEntered"));
    out["price"] = _asDouble(member(line, "PriceEntered"));
    return out;
}

} // namespace

QCoro::Task<OpenInvoicesRead> readOpenCustomerInvoices(qint64 customerId, ScreenContext context)
{
    co_await usuarioAuth(context);
    try {
        // The filter narrows by customer, kind and status only. What is still owed depends on the
        // expanded allocation lines, so paid invoices are fetched too and dropped after
        // normalising.
        query::Url base(EndPoints::cInvoice());
        base.filter(QStringLiteral("IsSOTrx eq true and C_BPartner_ID eq %1 and DocStatus eq 'CO'").arg(customerId))
            .expand(QStringLiteral("C_InvoiceLine($select=M_Product_ID,QtyEntered,PriceEntered),"
                                   "C_AllocationLine($select=Amount)"))
            .select(QStringLiteral("DocumentNo,Description,GrandTotal,AD_Client_ID,AD_Org_ID,C_Currency_ID"));
        // The server cuts every answer to one page of its own size: read them
        // all, or a customer with many invoices would lose the older ones.
        const serverread::PageFetch fetch
            = [](QUrl url) { return api::authorizedGet(std::move(url), serverread::contentTypeUtf8); };
        // The first answer's Date: every page was read from then on.
        auto firstAnswerAt = std::make_shared<QDateTime>();
        // The shared pointer lets this coroutine see what the decoder's copies write. Once a valid
        // Date is held, later pages leave it alone: with pages answered at 10:00:00 and 10:00:04
        // it stays 10:00:00.
        const serverread::PageDecode decode = [firstAnswerAt](const HttpResponse &response) {
            if (!firstAnswerAt->isValid())
                *firstAnswerAt = ServerClock::parseHttpDate(response.header("Date"));
            return decodeInvoicePage(response);
        };
        const serverread::AllPages all = co_await serverread::readAllPages(base, fetch, decode);
        // Checked before the records are touched, so a read that broke off on a later page cannot
        // turn into a shorter list that looks complete.
        if (all.failed)
            throw InvoicePaymentException(QStringLiteral("Error al cargar facturas: %1").arg(all.failed->status));
        OpenInvoicesRead read;
        read.invoices = normalizeOutstandingCustomerInvoices(all.records);
        read.answeredServerAt = *firstAnswerAt;
        co_return read;
    } catch (const std::exception &failure) {
        CurrentLogMessage::add(QStringLiteral("Excepción al obtener facturas del tercero: ") + failureText(failure),
                               kOpenInvoicesTag, QStringLiteral("ERROR"));
        throw;
    }
}

QCoro::Task<QList<OpenInvoiceRecord>> fetchCompletedCustomerInvoices(qint64 customerId, ScreenContext context)
{
    const OpenInvoicesRead read = co_await readOpenCustomerInvoices(customerId, std::move(context));
    QList<OpenInvoiceRecord> invoices = read.invoices;
    co_return invoices;
}

// Anything but a list gives an empty result, and entries that are not objects are skipped; the
// rest keep their order.
QList<OpenInvoiceRecord> normalizeOutstandingCustomerInvoices(const Json &records)
{
    QList<OpenInvoiceRecord> out;
    if (!records.is_array())
        return out;
    for (const Json &record : records) {
        if (!record.is_object())
            continue;
        OpenInvoiceRecord invoice = normalizeCompletedCustomerInvoice(record);
        // Compares the rounded debt, so a remainder that rounding takes to zero counts as paid.
        if (invoice["outstandingDebt"].get<double>() > 0)
            out.append(std::move(invoice));
    }
    return out;
}

// Derives the debt from the allocations. A GrandTotal of 100 with allocations of 30 and 25 gives
// totalPaid 55, outstandingDebt 45 and paymentProgress 0.55.
OpenInvoiceRecord normalizeCompletedCustomerInvoice(const Json &record)
{
    const Json id = member(record, "id");
    const Json documentNo = member(record, "DocumentNo");
    const double grandTotal = _roundMoney(_asDouble(member(record, "GrandTotal")));
    double paidSum = 0;
    const Json allocations = member(record, "C_AllocationLine");
    if (allocations.is_array()) {
        for (const Json &allocation : allocations) {
            if (allocation.is_object())
                paidSum += _asDouble(member(allocation, "Amount"));
        }
    }
    // Rounded once after adding up, so that rounding differences of single allocations do not pile
    // up.
    const double totalPaid = _roundMoney(paidSum);
    // An overpaid invoice owes nothing rather than a negative sum: 100 less 120 gives -20, raised
    // to 0, and the caller's filter then drops it.
    const double outstanding = std::max(0.0, _roundMoney(grandTotal - totalPaid));
    // A total of zero or less has no meaningful share and would divide by zero, so it gets 0. The
    // clamp holds 120 / 100 at 1 and a negative paid sum at 0.
    const double progress = grandTotal > 0 ? std::clamp(totalPaid / grandTotal, 0.0, 1.0) : 0.0;
    Json lines = Json::array();
    const Json invoiceLines = member(record, "C_InvoiceLine");
    if (invoiceLines.is_array()) {
        for (const Json &line : invoiceLines) {
            if (line.is_object())
                lines.push_back(invoiceLine(line));
        }
    }

    OpenInvoiceRecord out = Json::object();
    out["id"] = id;
    out["clientId"] = json::intOrNull(_lookupInt(member(record, "AD_Client_ID")));
    out["organizationId"] = json::intOrNull(_lookupInt(member(record, "AD_Org_ID")));
    out["currencyId"] = json::intOrNull(_lookupInt(member(record, "C_Currency_ID")));
    // Only a null number falls back to the id; an empty DocumentNo stays empty.
    out["documentNo"] = (documentNo.is_null() ? json::textOrEmpty(id) : json::textOrEmpty(documentNo)).toStdString();
    out["description"] = json::textOrEmpty(member(record, "Description")).trimmed().toStdString();
    out["grandTotal"] = grandTotal;
    out["totalPaid"] = totalPaid;
    out["outstandingDebt"] = outstanding;
    out["paymentProgress"] = progress;
    out["lines"] = std::move(lines);
    return out;
}

// Text without an underscore comes back trimmed and otherwise unchanged. Otherwise the first piece
// goes and the rest are joined with spaces: "1000__Mesa" splits into "1000", "" and "Mesa", joins
// to " Mesa" and is trimmed to "Mesa".
QString _cleanIdentifier(const Json &value)
{
    const QString text = json::textOrEmpty(value).trimmed();
    if (text.isEmpty())
        return QStringLiteral("Producto");
    const QStringList pieces = text.split(QLatin1Char('_'));
    if (pieces.size() < 2)
        return text;
    const QString rest = pieces.mid(1).join(QLatin1Char(' ')).trimmed();
    // "1000_" names no product.
    return rest.isEmpty() ? QStringLiteral("Producto") : rest;
}

} // namespace invoicepay
