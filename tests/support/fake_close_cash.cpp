/*
 * Imitates the server side of a cash close: storing closes, calculating their totals and answering
 * the routes for them. A client creates a close through the POST route, calls the process route
 * with its id, and reads the result back with GET. The process handler passes the work to
 * recalculateFakeCloseCash, which derives the figures from the orders, order lines, taxes and
 * payments in the FakeIdempiere tables and writes them into the close and its lines. The returned
 * knobs are shared with the handlers, so a changed setting applies from the next request.
 */
#include "support/fake_close_cash.h"

#include <QDateTime>
#include <QMap>
#include <QRegularExpression>

#include <cmath>

namespace {

QString textOf(const Json &v) { return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString(); }

// Gives 0 for a missing or unreadable reference, which callers treat as no record.
qint64 refOf(const Json &rec, const char *key)
{
    const auto it = rec.find(key);
    if (it == rec.end())
        return 0;
    return json::referenceId(*it).value_or(0);
}

// Accepts a list value in both shapes a record may hold: the plain text "CO" or an object such as
// {"id": "CO"}. Anything else gives an empty text.
QString codeOf(const Json &rec, const char *key)
{
    const auto it = rec.find(key);
    if (it == rec.end())
        return {};
    if (it->is_object())
        return textOf(it->value("id", Json()));
    return textOf(*it);
}

// A missing amount counts as 0, so sums need no checks of their own.
double amountOf(const Json &rec, const char *key) { return json::number(rec, key).value_or(0.0); }

double cents(double x) { return std::round(x * 100.0) / 100.0; }

// A return material order (its document type's subtype "RM"); orders
// seeded with a negative total count as returns too.
bool isReturn(const FakeIdempiere &fake, const Json &order)
{
    // Either document type is enough to make the order a return; the sign of the total matters
    // only when neither says so.
    for (const char *key : {"C_DocTypeTarget_ID", "C_DocType_ID"})
        if (const qint64 type = refOf(order, key))
            if (codeOf(fake.record(QStringLiteral("C_DocType"), type), "DocSubTypeSO") == QLatin1String("RM"))
                return true;
    return amountOf(order, "GrandTotal") < 0;
}

// The net amount of the order's lines whose tax rate is 0.
double exemptOf(const FakeIdempiere &fake, qint64 orderId)
{
    double exempt = 0;
    for (const Json &line : fake.records(QStringLiteral("C_OrderLine"))) {
        if (refOf(line, "C_Order_ID") != orderId || line.value("IsActive", true) == false)
            continue;
        const Json tax = fake.record(QStringLiteral("C_Tax"), refOf(line, "C_Tax_ID"));
        // The record check comes first because amountOf reads a missing rate as 0, and a line
        // whose tax cannot be found must not pass for exempt.
        if (tax.is_object() && amountOf(tax, "Rate") == 0)
            exempt += amountOf(line, "LineNetAmt");
    }
    return exempt;
}

// Sums of one kind of order, kept unrounded until they are stored. The arguments are magnitudes: a
// grand total of 107 with lines of 100, of which 20 are exempt, adds 80 to base, 7 to tax, 20 to
// exempt and 107 to total.
struct Totals
{
    int count = 0;
    double base = 0, tax = 0, exempt = 0, total = 0;
    void add(double grand, double lines, double exemptAmount)
    {
        ++count;
        total += grand;
        exempt += exemptAmount;
        base += lines - exemptAmount;
        tax += grand - lines;
    }
};

} // namespace

qint64 addFakeCloseCash(FakeIdempiere &fake, const Json &columns)
{
    return fake.insert(QStringLiteral("QVR_CloseCash"), columns);
}

void addFakeCloseCashLine(FakeIdempiere &fake, qint64 closeId, qint64 tenderTypeId, double amount)
{
    fake.insert(QStringLiteral("QVR_CloseCash_Line"),
                {{"QVR_CloseCash_ID", closeId}, {"C_POSTenderType_ID", tenderTypeId}, {"PayAmt", amount}});
}

// Works out the period first, then the sums, and then writes the close and its lines. An unknown
// id changes nothing. The period has an open start and a closed end: with closes at 12:00 and
// 18:00, an order made at exactly 12:00 belongs to the first and is not counted twice.
void recalculateFakeCloseCash(FakeIdempiere &fake, qint64 closeId)
{
    const Json close = fake.record(QStringLiteral("QVR_CloseCash"), closeId);
    if (close.is_null())
        return;
    const FakeServer &server = fake.server();
    const qint64 rep = refOf(close, "SalesRep_ID");
    // Without a readable date the period has no end.
    const QDateTime until = server.instantOf(textOf(close.value("DateTrx", Json())));
    // The close starts where the representative's last completed close ended.
    QDateTime from;
    for (const Json &other : fake.records(QStringLiteral("QVR_CloseCash"))) {
        if (other.value("id", Json(0)) == closeId || refOf(other, "SalesRep_ID") != rep
            || codeOf(other, "DocStatus") != QLatin1String("CO"))
            continue;
        const QDateTime end = server.instantOf(textOf(other.value("DateTrx", Json())));
        // Keeps the latest end that is not after this close, so recalculating an older close is
        // not disturbed by newer ones. If none is found, the period has no start.
        if (end.isValid() && (!from.isValid() || end > from) && (!until.isValid() || end <= until))
            from = end;
    }
    // The representative's completed orders created in (from, until]: sales
    // and returns apart, and what each tender took from the orders' own
    // point-of-sale payments (a return pays back).
    Totals sales, returns;
    QMap<qint64, double> byTender;
    for (const Json &o : fake.records(QStringLiteral("C_Order"))) {
        const QString status = codeOf(o, "DocStatus");
        if (refOf(o, "SalesRep_ID") != rep || (status != QLatin1String("CO") && status != QLatin1String("CL")))
            continue;
        QString created = textOf(o.value("Created", Json()));
        if (created.isEmpty())
            created = textOf(o.value("DateOrdered", Json()));
        const QDateTime at = server.instantOf(created);
        // An order whose time cannot be read is left out, since it cannot be placed in a period.
        if (!at.isValid() || (from.isValid() && at <= from) || (until.isValid() && at > until))
            continue;
        const qint64 orderId = refOf(o, "id");
        const bool refund = isReturn(fake, o);
        // Returns may be stored with positive or negative totals, so the sign is dropped here and
        // the refund flag alone decides the side.
        const double grand = std::fabs(amountOf(o, "GrandTotal"));
        // Without TotalLines the lines equal the grand total, and the order adds no tax.
        const double lines = o.contains("TotalLines") ? std::fabs(amountOf(o, "TotalLines")) : grand;
        (refund ? returns : sales).add(grand, lines, std::fabs(exemptOf(fake, orderId)));
        for (const Json &payment : fake.records(QStringLiteral("C_POSPayment")))
            if (refOf(payment, "C_Order_ID") == orderId && payment.value("IsActive", true) != false)
                byTender[refOf(payment, "C_POSTenderType_ID")] += (refund ? -1 : 1) * amountOf(payment, "PayAmt");
    }
    // Refund figures are stored as negatives, and GrandTotal is what remains: sales of 107 and
    // returns of 10.70 give a TotalRefund of -10.70 and a GrandTotal of 96.30.
    fake.update(QStringLiteral("QVR_CloseCash"), closeId,
                {{"DateFrom", from.isValid() ? Json(server.timeText(from).toStdString()) : Json(nullptr)},
                 {"QVR_QtyOrder", sales.count},
                 {"QVR_QtyRefund", returns.count},
                 {"QVR_TaxBaseAmt", cents(sales.base)},
                 {"QVR_TaxAmt", cents(sales.tax)},
                 {"QVR_TotalExemptOrders", cents(sales.exempt)},
                 {"QVR_TotalOrders", cents(sales.total)},
                 {"QVR_TaxBaseAmtRefund", -cents(returns.base)},
                 {"QVR_TaxAmtRefund", -cents(returns.tax)},
                 {"QVR_TotalExemptRefund", -cents(returns.exempt)},
                 {"QVR_TotalRefund", -cents(returns.total)},
                 {"GrandTotal", cents(sales.total - returns.total)}});
    // Earlier lines are switched off before new ones are added, so a repeated calculation leaves
    // one active set. In the reverse order the new lines would be switched off too.
    for (const Json &line : fake.records(QStringLiteral("QVR_CloseCash_Line")))
        if (refOf(line, "QVR_CloseCash_ID") == closeId)
            fake.update(QStringLiteral("QVR_CloseCash_Line"), line.value("id", Json(0)).get<qint64>(),
                        {{"IsActive", false}});
    // One line per tender, by ascending id. Payments that name no tender were summed under key 0
    // and get no line.
    for (auto it = byTender.cbegin(); it != byTender.cend(); ++it)
        if (it.key() > 0)
            addFakeCloseCashLine(fake, closeId, it.key(), cents(it.value()));
}

// Must be called before the client uses these routes. The handlers keep a plain pointer to the
// fake, which therefore has to outlive them.
std::shared_ptr<FakeCloseCashKnobs> installCloseCashRoutes(FakeIdempiere &fake)
{
    auto knobs = std::make_shared<FakeCloseCashKnobs>();
    // Tables that exist already are left as they are, along with any closes seeded in them.
    for (const char *t : {"QVR_CloseCash", "QVR_CloseCash_Line"})
        if (!fake.hasTable(QString::fromLatin1(t)))
            fake.declareTable(QString::fromLatin1(t));
    fake.setReferenceTable(QStringLiteral("SalesRep_ID"), QStringLiteral("AD_User"));
    fake.setReferenceTable(QStringLiteral("CreatedBy"), QStringLiteral("AD_User"));
    fake.setListColumn(QStringLiteral("DocStatus"),
                       {{"DR", "Drafted"}, {"CO", "Completed"}, {"VO", "Voided"}, {"CL", "Closed"}});

    FakeIdempiere *f = &fake;
    fake.server().route(
        "POST", QStringLiteral("/api/v1/processes/qvr_closecash_process"), [f, knobs](const FakeRequest &r) {
            // An ended or unknown token gets the bare 401, as on every route of the server.
            if (f->authRequired() && !f->sessionOf(r))
                return FakeResponse::unauthorized();
            if (knobs->processServerError)
                return FakeResponse::raw(500, QByteArray("<html>Internal Server Error</html>"), "text/html");
            // Reports a failure inside a normal JSON answer, unlike the HTML error above, and
            // leaves the close uncalculated.
            if (knobs->processIsError) {
                Json answer{{"isError", true}, {"logs", knobs->processLogs}};
                answer["summary"] = knobs->processSummary.toStdString();
                return FakeResponse::json(answer);
            }
            const auto body = json::tryParse(r.body);
            // A body that is missing, is not an object or lacks the id gives 0, which is answered
            // as a close that was not found.
            const qint64 id = body && body->is_object() ? body->value("QVR_CloseCash_ID", Json(0)).get<qint64>() : 0;
            if (id <= 0 || f->record(QStringLiteral("QVR_CloseCash"), id).is_null())
                return FakeResponse::json(Json{{"isError", true}, {"summary", "Cierre no encontrado"}});
            // Runs before the answer is sent, so a client that reads the close next finds the new
            // figures.
            recalculateFakeCloseCash(*f, id);
            return FakeResponse::json(
                Json{{"isError", false}, {"summary", "Cierre de caja calculado"}, {"logs", Json::array()}});
        });
    fake.server().routeRegex("GET", QStringLiteral("/api/v1/models/(QVR_CloseCash)"), [f, knobs](const FakeRequest &r) {
        // Matches a lower-case id standing on its own, as in "id eq 5" or "(id eq 5", but not
        // "QVR_CloseCash_ID eq 5", where the name goes on to the left.
        static const QRegularExpression idColumn(QStringLiteral("(^|[^\\w])id\\s+eq\\b"));
        if (knobs->refuseIdInFilter && idColumn.match(r.query(QStringLiteral("$filter"))).hasMatch())
            return FakeResponse::error(400, QStringLiteral("Bad Request"), QStringLiteral("Invalid column: id"));
        return f->genericModelsGet(r);
    });
    // A create may answer without "id" (knob); otherwise the generic route.
    fake.server().route("POST", QStringLiteral("/api/v1/models/QVR_CloseCash"), [f, knobs](const FakeRequest &r) {
        if (f->authRequired() && !f->sessionOf(r))
            return FakeResponse::unauthorized();
        const auto body = json::tryParse(r.body);
        if (!body || !body->is_object())
            return FakeResponse::error(400, QStringLiteral("Bad Request"), QStringLiteral("Invalid body"));
        Json columns = *body;
        // Turns references into plain values before storing: {"id": 5} becomes 5. Objects without
        // an id and plain values stay as sent. A null id ends the request here, before anything
        // has been inserted.
        for (auto it = columns.begin(); it != columns.end(); ++it) {
            if (!it->is_object() || !it->contains("id"))
                continue;
            // The real server fails on a reference to nothing.
            if ((*it)["id"].is_null())
                return FakeResponse::error(500, QStringLiteral("Internal Server Error"),
                                           QStringLiteral("No record for ") + QString::fromStdString(it.key()));
            *it = (*it)["id"];
        }
        // A close sent without a status starts as a draft, so it does not serve as the start of
        // another close's period until it is completed.
        if (!columns.contains("DocStatus"))
            columns["DocStatus"] = "DR";
        columns["Created"] = columns["Updated"] = f->server().nowText().toStdString();
        const qint64 id = f->insert(QStringLiteral("QVR_CloseCash"), columns);
        Json saved = f->record(QStringLiteral("QVR_CloseCash"), id);
        // Removes the id from the answer alone; the stored record keeps it and can still be found
        // by a query.
        if (knobs->createWithoutId)
            saved.erase("id");
        return FakeResponse::json(saved, 201);
    });
    return knobs;
}
