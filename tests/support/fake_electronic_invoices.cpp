/*
 * Stores invoices for orders, each with an authorised response log that points to it. The optional
 * hook listens to the server's request signal instead of owning a route, so it adds a missing
 * invoice but gives no answer itself. Both the hook and direct callers go through
 * addElectronicInvoice, which fills the invoice from the order, then adds lines, payment
 * allocation and log. An order that is not on the server yields just the bare invoice and its log.
 */
#include "support/fake_electronic_invoices.h"

#include "support/fake_orders.h"

#include <QRegularExpression>
#include <cmath>

void installFakeElectronicInvoices(FakeIdempiere &fake, bool autoInvoice)
{
    if (!fake.hasTable(QStringLiteral("C_Invoice")))
        fake.declareTable(QStringLiteral("C_Invoice"));
    if (!fake.hasTable(QStringLiteral("C_InvoiceLine")))
        fake.declareTable(QStringLiteral("C_InvoiceLine"));
    if (!fake.hasTable(QStringLiteral("FE_InvoiceResponseLog")))
        fake.declareTable(QStringLiteral("FE_InvoiceResponseLog"));
    if (!autoInvoice)
        return;
    QObject::connect(&fake.server(), &FakeServer::requestReceived, &fake, [&fake](const FakeRequest &request) {
        if (request.method != "GET" || request.path != QLatin1String("/api/v1/models/C_Invoice"))
            return;
        // The filter must be one order comparison and nothing else: "C_Order_ID eq 1000123"
        // captures 1000123, while the same text followed by " and IsActive eq true" does not match
        // and adds no invoice.
        static const QRegularExpression byOrder(QStringLiteral("^C_Order_ID eq (\\d+)$"));
        const auto m = byOrder.match(request.query(QStringLiteral("$filter")).trimmed());
        if (!m.hasMatch())
            return;
        const qint64 orderId = m.captured(1).toLongLong();
        const Json order = fake.record(QStringLiteral("C_Order"), orderId);
        if (!order.is_object())
            return;
        // The status may be a plain code or a list value with the code in "id"; both forms count.
        const Json status = order.value("DocStatus", Json());
        const bool completed = (status.is_object() && status.value("id", Json()) == "CO") || status == "CO";
        if (!completed)
            return;
        // One existing invoice of the order, in either reference form, ends the hook, so repeated
        // reads do not add a second one.
        for (const Json &invoice : fake.records(QStringLiteral("C_Invoice"))) {
            const Json ref = invoice.value("C_Order_ID", Json());
            if ((ref.is_object() && ref.value("id", Json()) == orderId) || ref == orderId)
                return;
        }
        const QString number = QString::fromStdString(order.value("DocumentNo", std::string("0")));
        addElectronicInvoice(fake, orderId, number,
                             QStringLiteral("https://fe.demo.example/consulta?cufe=FE0120000") + number);
    });
}

namespace {

// The invoice of a completed order, as the server makes it: the order's
// customer, totals and lines, paid by what the till took for the order.
void invoiceTheOrder(const Json &order, Json &invoice)
{
    // Just the id is copied; insert builds the full reference again for the invoice's column.
    for (const char *column : {"AD_Client_ID", "AD_Org_ID", "C_BPartner_ID", "Bill_Location_ID"})
        if (const auto id = json::refId(order, column))
            invoice[column] = *id;
    for (const char *column : {"TotalLines", "GrandTotal"})
        if (order.contains(column))
            invoice[column] = order[column];
    if (order.contains("DateOrdered"))
        invoice["DateInvoiced"] = order["DateOrdered"];
    invoice["DocStatus"] = "CO";
    invoice["C_Currency_ID"] = 100;
    invoice["IsActive"] = true;
}

void addInvoiceLinesAndPayment(FakeIdempiere &fake, const Json &order, qint64 invoiceId)
{
    const qint64 orderId = json::integer(order, "id").value_or(0);
    for (const Json &line : fakeorders::linesOfOrder(fake, orderId)) {
        Json row = fakeorders::invoiceLineOf(line);
        row["C_Invoice_ID"] = invoiceId;
        if (const auto org = json::refId(order, "AD_Org_ID"))
            row["AD_Org_ID"] = *org;
        fake.insert(QStringLiteral("C_InvoiceLine"), row);
    }
    // The invoice lines are stored by now; a server without the allocation table skips only the
    // payment part.
    if (!fake.hasTable(QStringLiteral("C_AllocationLine")))
        return;
    double paid = 0;
    // A payment without "IsActive" counts as active; one switched off is left out of the sum.
    for (const Json &payment : fake.records(QStringLiteral("C_POSPayment")))
        if (json::refId(payment, "C_Order_ID") == orderId && payment.value("IsActive", true) != false)
            paid += json::number(payment, "PayAmt").value_or(0);
    // A sum of zero or less makes no allocation, so the invoice of an unpaid order has none.
    if (paid <= 0)
        return;
    // Not manual: the till's own allocation, no receipt of the invoice payments.
    const qint64 header = fake.insert(QStringLiteral("C_AllocationHdr"),
                                      {{"AD_Org_ID", json::refId(order, "AD_Org_ID").value_or(0)},
                                       {"DocStatus", "CO"},
                                       {"IsManual", false},
                                       {"IsActive", true}});
    // Adding doubles leaves small remainders, such as 0.1 + 0.2 = 0.30000000000000004; rounding to
    // cents stores 0.3.
    fake.insert(QStringLiteral("C_AllocationLine"),
                {{"C_AllocationHdr_ID", header},
                 {"C_Invoice_ID", invoiceId},
                 {"C_BPartner_ID", json::refId(order, "C_BPartner_ID").value_or(0)},
                 {"Amount", std::round(paid * 100.0) / 100.0},
                 {"AD_Org_ID", json::refId(order, "AD_Org_ID").value_or(0)},
                 {"IsActive", true}});
}

} // namespace

qint64 addElectronicInvoice(FakeIdempiere &fake, qint64 orderId, const QString &documentNo, const QString &qrUrl,
                            qint64 logId)
{
    Json invoice{{"C_Order_ID", orderId},
                 {"DocumentNo", documentNo.toStdString()},
                 {"FE_FiscalInvoiceNumber", documentNo.toStdString()},
                 {"IsSOTrx", true}};
    const Json order = fake.record(QStringLiteral("C_Order"), orderId);
    if (order.is_object())
        invoiceTheOrder(order, invoice);
    // The lines, the allocation and the log all refer to this id, so the invoice has to be
    // inserted before them, with the order's columns already in place.
    const qint64 invoiceId = fake.insert(QStringLiteral("C_Invoice"), invoice);
    if (order.is_object())
        addInvoiceLinesAndPayment(fake, order, invoiceId);
    const std::string cufe = "FE012000000" + documentNo.toStdString() + "2024";
    // "200" is the code of an authorised invoice.
    Json log{{"C_Invoice_ID", invoiceId},
             {"FE_ResponseCode", "200"},
             {"FE_ResponseMessage", "Autorizado el uso de la Factura Electrónica"},
             {"FE_ResponseCUFE", cufe},
             {"FE_NroProtocoloAutorizacion", "2024" + documentNo.toStdString()},
             {"FE_ResponseQR", qrUrl.toStdString()}};
    // Insert takes a given "id" as it is and moves the table's next id past it; without one the
    // table numbers the row itself.
    if (logId > 0)
        log["id"] = logId;
    fake.insert(QStringLiteral("FE_InvoiceResponseLog"), log);
    return invoiceId;
}
