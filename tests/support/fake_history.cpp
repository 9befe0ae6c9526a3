/*
 * Builds a sales history on the fake server and answers the document processes that act on it. The
 * constructor prepares tables, references and document types, then installs routes and a read hook
 * that hold a pointer to this object, so it must live as long as the server handles requests. The
 * routes check the session first and apply refusals before they change a table. An answer reaches
 * knobs.deliver only after the process has done its work, and the knobs are read at each request,
 * so a test may change them in between.
 */
#include "support/fake_history.h"

#include "support/fake_orders.h"

#include <cmath>

namespace {

std::string historyStd(const QString &text) { return text.toStdString(); }

// Kept apart from processAnswer because knobs.deliver takes the bare map and not a finished
// response.
Json processAnswerBody(const QString &summary, bool isError)
{
    return Json{{"summary", historyStd(summary)}, {"isError", isError}, {"logs", Json::array()}};
}

FakeResponse processAnswer(const QString &summary, bool isError, int status = 200)
{
    return FakeResponse::json(processAnswerBody(summary, isError), status);
}

// Finds the first stored row whose `column` refers to `id`. It matches the object form only, which
// is what insert makes of a whole number in an "_ID" column. No match gives 0, so callers use the
// result as a condition.
qint64 firstRowOf(FakeIdempiere &fake, const QString &table, const char *column, qint64 id)
{
    for (const Json &row : fake.records(table)) {
        const Json ref = row.value(column, Json());
        if (ref.is_object() && ref.value("id", Json()) == Json(id))
            return row.value("id", qint64(0));
    }
    return 0;
}

} // namespace

FakeHistory::FakeHistory(FakeIdempiere &fake)
    : m_fake(fake)
{
    for (const char *t : {"C_Order", "C_OrderLine", "C_Invoice", "C_InvoiceLine", "C_POSPayment"})
        if (!fake.hasTable(QString::fromLatin1(t)))
            fake.declareTable(QString::fromLatin1(t));
    // Dropping "_ID" from these column names does not give the table they point to, so the targets
    // are named before a row that uses them is stored.
    fake.setReferenceTable("Ref_Order_ID", "C_Order");
    fake.setReferenceTable("RelatedInvoice_ID", "C_Invoice");

    // Sales-side document types carry IsSOTrx, as on the real server.
    for (const Json &type : fake.records("C_DocType")) {
        // The base type may be a plain code or a list value with the code in "id".
        Json base = type.value("DocBaseType", Json());
        if (base.is_object())
            base = base.value("id", Json());
        // A type that already has "IsSOTrx" keeps its value, and types inserted after this
        // constructor are not touched.
        if ((base == Json("ARC") || base == Json("ARI") || base == Json("SOO")) && !type.contains("IsSOTrx"))
            fake.update("C_DocType", type["id"].get<qint64>(), {{"IsSOTrx", true}});
    }

    // The server holds one such hook, so this assignment replaces a handler set earlier.
    fake.onModelsAnswer = [this](const QString &table, Json &answer) {
        if (knobs.dropRowCount && table.compare(QLatin1String("C_Order"), Qt::CaseInsensitive) == 0)
            answer.erase("row-count");
    };

    FakeServer &server = fake.server();
    const QString processes = QStringLiteral("/api/v1/processes/");
    server.route("POST", processes + "orderexecutedocaction", [this](const FakeRequest &request) {
        if (!m_fake.sessionOf(request))
            return FakeResponse::unauthorized();
        // A status of 500 or more fails before the order is read, so the order keeps its status. A
        // lower value is used further down, on answers given after the order was looked up.
        if (knobs.completeStatus >= 500)
            return FakeResponse::error(knobs.completeStatus, QStringLiteral("Internal Server Error"),
                                       QStringLiteral("Process failed"));
        if (knobs.completeIsError)
            return processAnswer(QStringLiteral("No se puede completar: período cerrado"), true);
        const Json body = request.json();
        const qint64 id = body.value("C_Order_ID", qint64(0));
        const Json order = m_fake.record("C_Order", id);
        if (!order.is_object())
            return processAnswer(QStringLiteral("Orden no encontrada"), true, knobs.completeStatus);
        const Json status = order.value("DocStatus", Json());
        // Only a draft moves to "CO". An order in another status is left as it is and still gets
        // the success answer, so completing twice is harmless to the row.
        if (status.is_object() && status.value("id", Json()) == Json("DR"))
            m_fake.update("C_Order", id, {{"DocStatus", "CO"}});
        // The order is already updated here: however the answer is delivered, the change stands.
        // When set, this also takes the place of completeStatus.
        if (knobs.deliver)
            return knobs.deliver(processAnswerBody(QStringLiteral("Documento completado"), false));
        return processAnswer(QStringLiteral("Documento completado"), false, knobs.completeStatus);
    });
    server.route("POST", processes + "qvr-invoicecreatecreditmemo", [this](const FakeRequest &request) {
        if (!m_fake.sessionOf(request))
            return FakeResponse::unauthorized();
        if (knobs.creditMemoIsError)
            return processAnswer(QStringLiteral("La factura ya tiene nota de crédito"), true);
        // The note is stored before the answer is delivered. Each request makes a new note, even
        // for the same invoice; the refusal for an invoice that already has one comes from the
        // knob alone.
        if (!createCreditNote(request.json()))
            return processAnswer(QStringLiteral("Factura no encontrada"), true);
        if (knobs.deliver)
            return knobs.deliver(processAnswerBody(QStringLiteral("Nota de crédito creada"), false));
        return processAnswer(QStringLiteral("Nota de crédito creada"), false);
    });
    server.route("POST", processes + "factelecsyncinvoice", [this](const FakeRequest &request) {
        if (!m_fake.sessionOf(request))
            return FakeResponse::unauthorized();
        if (knobs.deliver)
            return knobs.deliver(processAnswerBody(QStringLiteral("Factura sincronizada"), false));
        return processAnswer(QStringLiteral("Factura sincronizada"), false);
    });
}

bool FakeHistory::createCreditNote(const Json &body)
{
    const qint64 invoiceId = body.value("C_Invoice_ID", qint64(0));
    const Json invoice = m_fake.record("C_Invoice", invoiceId);
    if (!invoice.is_object())
        return false;
    // The number comes from the counter that addOrder uses too: on a fresh object the first note
    // is NC-5001 and an unnamed order after it is 5002.
    Json credit = {{"IsSOTrx", true},
                   {"DocStatus", "CO"},
                   {"RelatedInvoice_ID", invoiceId},
                   {"DocumentNo", historyStd(QStringLiteral("NC-%1").arg(++m_documentNo))}};
    // The invoice holds full reference objects; only their ids are passed on, and a reference the
    // invoice lacks is left out.
    for (const char *column : {"AD_Client_ID", "AD_Org_ID", "C_BPartner_ID"})
        if (const Json ref = invoice.value(column, Json()); ref.is_object())
            credit[column] = ref["id"];
    // The whole total is taken over with its sign unchanged, and the note gets no lines.
    credit["GrandTotal"] = invoice.value("GrandTotal", 0.0);
    // The request's document type and date are used only when they have the expected JSON kind;
    // otherwise the column stays unset.
    if (body.value("C_DocType_ID", Json()).is_number_integer())
        credit["C_DocType_ID"] = body["C_DocType_ID"];
    if (body.value("DateInvoiced", Json()).is_string())
        credit["DateInvoiced"] = body["DateInvoiced"];
    m_fake.insert("C_Invoice", credit);
    return true;
}

qint64 FakeHistory::addOrder(const FakeHistoryOrder &o)
{
    std::vector<Json> lines;
    for (Json line : o.lines) {
        // A net amount the caller gives is kept. Otherwise it is rounded to cents: 3 at 0.333 is
        // 0.999, which becomes 99.9, then 100, then 1.00.
        const double qty = line.value("QtyOrdered", 1.0);
        const double price = line.value("PriceActual", 0.0);
        if (!line.contains("LineNetAmt"))
            line["LineNetAmt"] = std::round(qty * price * 100) / 100;
        lines.push_back(std::move(line));
    }
    // Taxed as the server taxes a new order.
    const fakeorders::OrderTotals totals = fakeorders::orderTotals(m_fake, lines);
    // The argument of value_or is evaluated even when the order brings its own number, so the
    // counter moves with each order: after one named order, the next unnamed one is 5002.
    const QString documentNo = o.documentNo.value_or(QString::number(++m_documentNo));
    // `created` serves twice: whole as the time stamp, and its first ten characters, "yyyy-MM-dd",
    // as the order date.
    Json columns = {{"AD_Client_ID", o.clientId},
                    {"AD_Org_ID", o.organizationId},
                    {"IsSOTrx", true},
                    {"IsActive", true},
                    {"DocumentNo", historyStd(documentNo)},
                    {"DocStatus", historyStd(o.docStatus)},
                    {"C_BPartner_ID", o.customerId},
                    {"SalesRep_ID", o.salesRepUserId},
                    {"C_DocTypeTarget_ID", o.docTypeId},
                    {"C_DocType_ID", o.docTypeId},
                    {"Created", historyStd(o.created)},
                    {"DateOrdered", historyStd(o.created.left(10))},
                    {"TotalLines", totals.totalLines},
                    {"GrandTotal", totals.grandTotal}};
    // A customer without a location or a user gives 0, and the column is then left out instead of
    // pointing to a row that does not exist.
    if (const qint64 location = firstRowOf(m_fake, "C_BPartner_Location", "C_BPartner_ID", o.customerId))
        columns["Bill_Location_ID"] = location;
    if (const qint64 user = firstRowOf(m_fake, "AD_User", "C_BPartner_ID", o.customerId))
        columns["Bill_User_ID"] = user;
    if (o.refOrderId)
        columns["Ref_Order_ID"] = *o.refOrderId;
    const qint64 id = m_fake.insert("C_Order", columns);
    // Lines are numbered 10, 20, 30 in the order given. The order's id, time, organization and
    // active flag replace whatever the line's own map held for them.
    int lineNo = 10;
    for (Json line : lines) {
        line["C_Order_ID"] = id;
        line["Line"] = lineNo;
        line["Created"] = historyStd(o.created);
        line["AD_Org_ID"] = o.organizationId;
        line["IsActive"] = true;
        lineNo += 10;
        m_fake.insert("C_OrderLine", line);
    }
    if (o.invoiced)
        m_fake.insert("C_Invoice",
                      {{"AD_Client_ID", o.clientId},
                       {"AD_Org_ID", o.organizationId},
                       {"C_Order_ID", id},
                       {"C_BPartner_ID", o.customerId},
                       {"DocStatus", "CO"},
                       {"IsSOTrx", true},
                       {"IsActive", true},
                       {"DocumentNo", historyStd(QStringLiteral("F-") + documentNo)},
                       {"TotalLines", totals.totalLines},
                       {"GrandTotal", totals.grandTotal},
                       // Every invoice the server keeps has its currency (the shop's).
                       {"C_Currency_ID", 100},
                       {"DateInvoiced", historyStd(o.created.left(10))}});
    // The invoice carries the order's lines.
    if (const qint64 invoiceId = o.invoiced ? firstRowOf(m_fake, "C_Invoice", "C_Order_ID", id) : 0)
        for (const Json &line : fakeorders::linesOfOrder(m_fake, id)) {
            // Made from the stored order lines and not from `o.lines`, so the columns set above
            // are included.
            Json invoiceLine = fakeorders::invoiceLineOf(line);
            invoiceLine["C_Invoice_ID"] = invoiceId;
            invoiceLine["AD_Client_ID"] = o.clientId;
            invoiceLine["AD_Org_ID"] = o.organizationId;
            m_fake.insert("C_InvoiceLine", invoiceLine);
        }
    for (const FakeHistoryPayment &p : o.payments)
        m_fake.insert("C_POSPayment",
                      {{"AD_Org_ID", o.organizationId},
                       {"C_Order_ID", id},
                       {"IsActive", true},
                       {"C_POSTenderType_ID", p.tenderTypeId},
                       {"PayAmt", p.amount}});
    return id;
}

// With "Ana" and 2 the names are "Ana 001" and "Ana 002", the tax ids 9-700 and 9-701, the values
// C9000 and C9001. The numbering starts again at each call, so customers of two calls share tax
// ids and values.
QList<qint64> FakeHistory::addCustomersNamed(const QString &text, int count)
{
    QList<qint64> ids;
    for (int i = 0; i < count; ++i)
        ids << m_fake.insert("C_BPartner",
                             {{"AD_Client_ID", 1000000},
                              {"AD_Org_ID", 0},
                              {"IsActive", true},
                              {"IsCustomer", true},
                              {"Name", historyStd(QStringLiteral("%1 %2").arg(text).arg(i + 1, 3, 10, QLatin1Char('0')))},
                              {"TaxID", historyStd(QStringLiteral("9-%1").arg(700 + i))},
                              {"Value", historyStd(QStringLiteral("C%1").arg(9000 + i))}});
    return ids;
}
