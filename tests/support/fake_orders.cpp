/*
 * Books sales orders sent as JSON into the fake's tables and works out their totals. createOrder
 * turns the references of the request into stored ids, stamps the server's own columns, prices the
 * lines and has orderTotals sum them; then it stores the order first, because its lines and
 * payments carry the new order id. The fake's tables are the shared state, and install has to run
 * before a booking so that they exist and the reference columns lead to the right table.
 * invoiceLineOf and linesOfOrder give callers the stored lines in the form that invoicing needs.
 */
#include "support/fake_orders.h"

#include "support/fake_idempiere.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace fakeorders {

namespace {

// Anything but a JSON string, null included, becomes an empty QString, so callers can compare the
// result without checking the type first.
QString qs(const Json &v) { return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString(); }

// A reference of the request ({"id": n}, {"identifier": text} or a plain
// value) as a column value the fake stores; nullopt when it names nothing.
std::optional<Json> resolve(FakeIdempiere &fake, const QString &column, const Json &value)
{
    // Only objects are treated as references; plain numbers, texts and null go into the column
    // unchanged.
    if (!value.is_object())
        return value;
    // "id" wins when both keys are present, and it is not looked up here: createOrder checks only
    // that the partner exists.
    if (value.contains("id"))
        return value["id"];
    if (!value.contains("identifier"))
        return std::nullopt;
    const QString wanted = qs(value["identifier"]);
    // The column name alone selects the table searched, so a column named differently from its
    // table, such as "SalesRep_ID", depends on the mapping made in install.
    const QString table = fake.referenceTable(column);
    // The record of that identifier (its name), as the server looks it up;
    // the order then carries that identifier back.
    for (const Json &row : fake.records(table))
        if (qs(row.value("Name", Json())) == wanted)
            return row["id"];
    // Without one, a document type is also known by its subtype's name
    // ("POS Order"): a leniency of the fake.
    for (const Json &row : fake.records(table)) {
        // The subtype has to be stored as an object with an "identifier"; a bare code does not
        // match here.
        const Json subtype = row.value("DocSubTypeSO", Json());
        if (subtype.is_object() && qs(subtype.value("identifier", Json())) == wanted)
            return row["id"];
    }
    // The standard price list is the default sales one.
    if (table == QLatin1String("M_PriceList"))
        for (const Json &row : fake.records(table))
            if (row.value("IsSOPriceList", false) == true)
                return row["id"];
    // Callers turn this into a 400 that refuses the whole request, instead of storing an order
    // with a reference left out.
    return std::nullopt;
}

// Missing or non-numeric values count as zero, so a line without a price gets a net amount of 0.
double num(const Json &v) { return v.is_number() ? v.get<double>() : 0.0; }
// Half up on the decimal value, as the server's decimals round: 1.005 is
// 1.01 although its nearest double lies a hair below.
double orderCents(double x) { return std::round(x * 100.0 + (x < 0 ? -1e-9 : 1e-9)) / 100.0; }

FakeResponse refuse(const QString &detail) { return FakeResponse::error(400, QStringLiteral("Bad Request"), detail); }

// The server numbers a document from its type's sequence and moves the
// sequence on; types without one get a running number.
QString nextDocumentNo(FakeIdempiere &fake, const Json &docTypeId)
{
    // The path runs from the document type to its sequence record; a gap at any step falls through
    // to the running number below.
    if (const auto type = json::integer(docTypeId)) {
        const Json doctype = fake.record("C_DocType", *type);
        const auto sequenceId
            = doctype.is_object() ? json::referenceId(doctype.value("DocNoSequence_ID", Json())) : std::nullopt;
        const Json sequence = sequenceId ? fake.record("AD_Sequence", *sequenceId) : Json();
        if (sequence.is_object() && sequence.value("CurrentNext", Json()).is_number_integer()) {
            // With "CurrentNext" at 500 this order gets "500" and the sequence is left at 501 for
            // the next one.
            const qint64 next = sequence["CurrentNext"].get<qint64>();
            fake.update("AD_Sequence", *sequenceId, {{"CurrentNext", next + 1}});
            return QString::number(next);
        }
    }
    // With three orders stored the next number is 100004.
    return QString::number(100000 + fake.records("C_Order").size() + 1);
}

} // namespace

FakeResponse createOrder(FakeIdempiere &fake, const FakeRequest &request)
{
    // The session comes first because its client, organisation and user are stamped on the records
    // below.
    const auto session = fake.sessionOf(request);
    if (!session)
        return FakeResponse::unauthorized();
    const auto body = json::tryParse(request.body);
    if (!body || !body->is_object())
        return refuse(QStringLiteral("The body is not a JSON object"));

    Json columns = Json::object();
    for (auto it = body->begin(); it != body->end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        // These keys are not order columns: the two lists become records of their own tables, and
        // "doc-action" decides "DocStatus".
        if (key == QLatin1String("order-line") || key == QLatin1String("pos-payment")
            || key == QLatin1String("doc-action"))
            continue;
        const auto value = resolve(fake, key, *it);
        if (!value)
            return refuse(QStringLiteral("Unknown identifier for ") + key);
        columns[it.key()] = *value;
    }
    // The partner is checked after resolving, so it may be sent as an id or by name, but its
    // record has to exist.
    const auto partner = json::integer(columns.value("C_BPartner_ID", Json()));
    if (!partner || !fake.record("C_BPartner", *partner).is_object())
        return refuse(QStringLiteral("C_BPartner_ID is mandatory"));
    for (const Json &location : fake.records("C_BPartner_Location"))
        if (json::refId(location, "C_BPartner_ID") == partner) {
            // The first stored location of the partner becomes the billing one and replaces a
            // value sent in the request; the user below is chosen the same way.
            columns["Bill_Location_ID"] = location["id"];
            break;
        }
    for (const Json &user : fake.records("AD_User"))
        if (json::refId(user, "C_BPartner_ID") == partner) {
            columns["Bill_User_ID"] = user["id"];
            break;
        }
    columns["Bill_BPartner_ID"] = *partner;
    const QString action = qs(body->value("doc-action", Json()));
    // Only the action "CO" completes the order; any other or none leaves it a draft.
    columns["DocStatus"] = action == QLatin1String("CO") ? "CO" : "DR";
    columns["DocumentNo"] = nextDocumentNo(fake, columns.value("C_DocTypeTarget_ID", Json())).toStdString();
    // The server's clock and its way of writing time stamps; the order date
    // is its local calendar date.
    const QDateTime now = fake.server().now();
    columns["DateOrdered"] = now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    columns["Created"] = columns["Updated"] = fake.server().timeText(now).toStdString();
    columns["AD_Client_ID"] = session->clientId;
    // An organisation named by the request is kept; the session's fills in when it is absent or
    // null.
    if (!columns.contains("AD_Org_ID") || columns["AD_Org_ID"].is_null())
        columns["AD_Org_ID"] = session->organizationId;
    columns["IsActive"] = true;
    // The server stamps who created the record.
    columns["CreatedBy"] = session->userId;

    // An absent list counts as an empty one, while a value of another kind, null included, is
    // refused below.
    const Json lines = body->value("order-line", Json::array());
    const Json payments = body->value("pos-payment", Json::array());
    if (!lines.is_array() || !payments.is_array())
        return refuse(QStringLiteral("order-line and pos-payment must be lists"));

    // Lines are collected before anything is inserted: the order's totals need all of them, and
    // their records need the order id that exists only after the insert.
    std::vector<Json> lineColumns;
    int seq = 0;
    for (const Json &line : lines) {
        if (!line.is_object())
            return refuse(QStringLiteral("Rows of order-line must be objects"));
        Json c = Json::object();
        for (auto it = line.begin(); it != line.end(); ++it) {
            const auto value = resolve(fake, QString::fromStdString(it.key()), *it);
            if (!value)
                return refuse(QStringLiteral("Unknown identifier in order-line"));
            c[it.key()] = *value;
        }
        // Each net amount is rounded on its own before it is summed: 3 units at 1.335 give 4.005,
        // stored as 4.01.
        const double net = orderCents(num(c.value("PriceActual", Json())) * num(c.value("QtyOrdered", Json())));
        c["LineNetAmt"] = net;
        const double list = num(c.value("PriceList", Json()));
        const double price = num(c.value("PriceActual", Json()));
        // The discount is a percentage of the list price: list 20 and price 15 give 25. Without a
        // positive list price it is 0, which avoids dividing by zero.
        c["Discount"] = list > 0 ? orderCents((list - price) / list * 100.0) : 0.0;
        // Lines are numbered 10, 20, 30 in request order, replacing a number sent by the client;
        // linesOfOrder sorts by this.
        c["Line"] = (++seq) * 10;
        // Each line is stamped one second after the previous one, so sorting by creation time also
        // keeps the request order.
        c["Created"] = fake.server().timeText(now.addSecs(seq)).toStdString();
        lineColumns.push_back(std::move(c));
    }
    const OrderTotals totals = orderTotals(fake, lineColumns, json::integer(columns.value("M_PriceList_ID", Json())));
    columns["TotalLines"] = totals.totalLines;
    columns["GrandTotal"] = totals.grandTotal;
    const qint64 orderId = fake.insert("C_Order", columns);

    for (Json &c : lineColumns) {
        c["C_Order_ID"] = orderId;
        c["AD_Client_ID"] = session->clientId;
        // Taken from the order's columns, not from the session, so lines follow an organisation
        // that the request named.
        c["AD_Org_ID"] = columns["AD_Org_ID"];
        c["IsActive"] = true;
        fake.insert("C_OrderLine", c);
    }
    for (const Json &payment : payments) {
        if (!payment.is_object())
            return refuse(QStringLiteral("Rows of pos-payment must be objects"));
        Json c = Json::object();
        for (auto it = payment.begin(); it != payment.end(); ++it) {
            const auto value = resolve(fake, QString::fromStdString(it.key()), *it);
            if (!value)
                return refuse(QStringLiteral("Unknown identifier in pos-payment"));
            c[it.key()] = *value;
        }
        c["C_Order_ID"] = orderId;
        c["AD_Client_ID"] = session->clientId;
        c["IsActive"] = true;
        fake.insert("C_POSPayment", c);
    }
    // The answer is the record read back from the table, so it holds the stamped columns and
    // totals as stored.
    return FakeResponse::json(fake.record("C_Order", orderId), 201);
}

FakeResponse bookAsAnotherTill(FakeIdempiere &fake, const Json &body, const QByteArray &authorization)
{
    // The request is built by hand and passed straight to createOrder, so a test's wrapper around
    // the route does not act on it. The header key is lower case, and the authorization must
    // belong to an open session or the answer is unauthorized.
    FakeRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/api/v1/windows/sales-order");
    request.headers.insert("authorization", authorization);
    request.body = json::dump(body);
    return createOrder(fake, request);
}

OrderTotals orderTotals(const FakeIdempiere &fake, const std::vector<Json> &lines, std::optional<qint64> priceListId)
{
    const Json priceList = priceListId ? fake.record("M_PriceList", *priceListId) : Json();
    // Without a price list, or when its record is not found, prices count as net and tax is added
    // on top.
    const bool taxIncluded = priceList.is_object() && priceList.value("IsTaxIncluded", false) == true;
    // The tax of an amount: on top of it, or inside it (amount - amount / (1 + rate)).
    const auto taxOf = [taxIncluded](double amount, double rate) {
        // At 19 %, an amount of 11.90 with tax included holds 1.90 of tax, while a net 10.00 gets
        // 1.90 added.
        return taxIncluded ? orderCents(amount - amount / (1 + rate / 100.0)) : orderCents(amount * rate / 100.0);
    };
    // Both ways of taxing are gathered side by side, the net base and the sum of taxes rounded per
    // line; documentLevel picks one at the end.
    struct TaxSum
    {
        qint64 id = 0;
        double rate = 0;
        bool documentLevel = true;
        double base = 0;
        double lineTaxes = 0;
    };
    std::vector<TaxSum> taxes; // in the order the lines name them; lines without a tax are untaxed
    double totalLines = 0;
    for (const Json &line : lines) {
        const double net = num(line.value("LineNetAmt", Json()));
        // Untaxed lines still count towards the total; only the tax part below is skipped for
        // them.
        totalLines += net;
        const auto taxId = json::integer(line.value("C_Tax_ID", Json()));
        if (!taxId)
            continue;
        auto it = std::find_if(taxes.begin(), taxes.end(), [&](const TaxSum &t) { return t.id == *taxId; });
        if (it == taxes.end()) {
            const Json record = fake.record("C_Tax", *taxId);
            TaxSum sum;
            sum.id = *taxId;
            sum.rate = json::number(record, "Rate").value_or(0);
            // Only an explicit false turns on per-line rounding; a tax whose record is not found
            // counts as document level with rate 0.
            sum.documentLevel = !record.is_object() || record.value("IsDocumentLevel", true) != false;
            taxes.push_back(sum);
            // The push may have moved the vector's storage, so the old iterator cannot be used and
            // is taken again from the end.
            it = taxes.end() - 1;
        }
        it->base += net;
        it->lineTaxes += taxOf(net, it->rate);
    }
    OrderTotals out;
    out.totalLines = orderCents(totalLines);
    double tax = 0;
    // The two ways can differ by cents: two lines of 0.03 at 19 % give 0.01 on the sum 0.06, but
    // 0.01 + 0.01 = 0.02 when rounded per line.
    for (const TaxSum &sum : taxes)
        tax += sum.documentLevel ? taxOf(orderCents(sum.base), sum.rate) : sum.lineTaxes;
    out.taxTotal = orderCents(tax);
    // The tax total is still reported when prices include tax, but it is not added a second time.
    out.grandTotal = taxIncluded ? out.totalLines : orderCents(out.totalLines + out.taxTotal);
    return out;
}

Json invoiceLineOf(const Json &orderLine)
{
    // Built from an explicit list of columns, so the order line's own id and its "C_Order_ID" are
    // not carried over.
    Json line = Json::object();
    for (const char *column : {"M_Product_ID", "C_Charge_ID", "C_Tax_ID", "Line"})
        if (const auto id = json::refId(orderLine, column))
            line[column] = *id;
    for (const char *column : {"QtyEntered", "PriceEntered", "PriceActual", "PriceList", "LineNetAmt", "Description"})
        if (orderLine.contains(column))
            line[column] = orderLine[column];
    if (orderLine.contains("QtyOrdered"))
        line["QtyInvoiced"] = orderLine["QtyOrdered"];
    // These fallbacks read the invoice line, so they have to come after the copies above; entered
    // values sent with the order win over them.
    if (!line.contains("QtyEntered") && line.contains("QtyInvoiced"))
        line["QtyEntered"] = line["QtyInvoiced"];
    if (!line.contains("PriceEntered") && line.contains("PriceActual"))
        line["PriceEntered"] = line["PriceActual"];
    line["IsActive"] = true;
    return line;
}

std::vector<Json> linesOfOrder(const FakeIdempiere &fake, qint64 orderId)
{
    std::vector<Json> lines;
    for (const Json &line : fake.records(QStringLiteral("C_OrderLine")))
        if (json::refId(line, "C_Order_ID") == orderId && line.value("IsActive", true) != false)
            lines.push_back(line);
    // The sort is stable, so lines with the same number keep the table's order; a line without a
    // number counts as 0.
    std::stable_sort(lines.begin(), lines.end(), [](const Json &a, const Json &b) {
        return json::number(a, "Line").value_or(0) < json::number(b, "Line").value_or(0);
    });
    return lines;
}

void install(FakeIdempiere &fake)
{
    // Tables that already exist are skipped, so this can follow another helper that declared some
    // of them.
    for (const char *t :
         {"C_Order", "C_OrderLine", "C_POSPayment", "C_Invoice", "AD_Sequence", "AD_Document_Action_Access"})
        if (!fake.hasTable(QString::fromLatin1(t)))
            fake.declareTable(QString::fromLatin1(t));
    fake.setReferenceTable("C_DocTypeTarget_ID", "C_DocType");
    fake.setReferenceTable("SalesRep_ID", "AD_User");
    fake.setReferenceTable("Bill_Location_ID", "C_BPartner_Location");
    fake.setReferenceTable("Bill_BPartner_ID", "C_BPartner");
    fake.setReferenceTable("Bill_User_ID", "AD_User");
    fake.setReferenceTable("Ref_Order_ID", "C_Order");
    fake.setReferenceTable("RelatedInvoice_ID", "C_Invoice");
    fake.setReferenceTable("DocNoSequence_ID", "AD_Sequence");
    fake.setReferenceTable("AD_Ref_List_ID", "AD_Ref_List");
    // The route keeps this pointer, so the fake has to outlive every request served through it.
    FakeIdempiere *f = &fake;
    fake.server().route("POST", QStringLiteral("/api/v1/windows/sales-order"),
                        [f](const FakeRequest &request) { return createOrder(*f, request); });
}

} // namespace fakeorders
