/*
 * Plays the server's batch endpoint for invoice payments on top of the in-memory tables, and sets
 * up the tables, lists, document types and invoices it works on. A batch runs in two passes: each
 * operation is first checked and planned with a fixed id, and records are inserted only once the
 * whole batch has passed, so a refusal needs no rollback. Aliases carry the ids of earlier
 * operations into later bodies, so payments must come before the traces and allocations that name
 * them. The knobs object is shared by the caller and the routes: it holds the id and document
 * counters, and its switches turn a normal reply into a refusal, a damaged answer or a lost one.
 */
#include "support/fake_invoice_payments.h"

#include <QDateTime>
#include <QMap>
#include <QRegularExpression>
#include <cmath>
#include <vector>

namespace {

// Text is returned without JSON quotes and null becomes an empty string. Other values are dumped,
// so the number 12 gives "12" and an object gives its JSON text.
QString jsonText(const Json &v)
{
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_null())
        return {};
    return QString::fromStdString(v.dump());
}

// Takes an id in any of the shapes a body or a stored record may use: a reference object, a number
// or numeric text. {"id": 7}, 7 and "7" all give 7. Null, a missing id or other text gives 0,
// which the callers then look up like any other id.
qint64 refIdOf(const Json &value)
{
    if (value.is_object())
        return refIdOf(value.value("id", Json()));
    if (value.is_number())
        return qint64(value.get<double>());
    bool ok = false;
    const qint64 n = jsonText(value).toLongLong(&ok);
    return ok ? n : 0;
}

// Amounts are compared as whole cents, so sums of lines match exactly where doubles might not.
// Rounding matters: 19.99 * 100 is slightly below 1999 as a double, and a plain cast would give
// 1998. Text that is not a number counts as 0.
qint64 centsOf(const Json &value)
{
    double d = 0;
    if (value.is_number())
        d = value.get<double>();
    else
        d = jsonText(value).toDouble();
    return qint64(std::llround(d * 100.0));
}

// The code of a list column, whether it comes as a list value object or as the bare code: {"id":
// "CO"} and "CO" both give "CO".
QString code(const Json &value) { return value.is_object() ? jsonText(value.value("id", Json())) : jsonText(value); }

// A refused operation of the batch.
struct OperationFailure
{
    // The status shown in the entry of the refused operation. The batch as a whole answers 400,
    // even when this is 404.
    int status;
    QString title;
    QString detail;
};

// "@alias$.id@" texts replaced by the ids made under those aliases; a text
// that is only the reference becomes the number.
Json resolveAliases(const Json &value, const QMap<QString, qint64> &ids)
{
    static const QRegularExpression reference(QStringLiteral("@([A-Za-z0-9_]+)\\$\\.id@"));
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            out[it.key()] = resolveAliases(*it, ids);
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json &v : value)
            out.push_back(resolveAliases(v, ids));
        return out;
    }
    if (!value.is_string())
        return value;
    const QString text = jsonText(value);
    const QRegularExpressionMatch whole = reference.match(text);
    // The match must cover the whole text. With pay = 1000001, "@pay$.id@" becomes the number
    // 1000001, fit for an "_ID" column, while "Ref @pay$.id@" goes on to the replacement below and
    // stays text, "Ref 1000001".
    if (whole.hasMatch() && whole.capturedLength() == text.size()) {
        if (!ids.contains(whole.captured(1)))
            throw OperationFailure{400, QStringLiteral("Bad Request"),
                                   QStringLiteral("Unknown response alias: ") + whole.captured(1)};
        return ids.value(whole.captured(1));
    }
    QString out = text;
    QRegularExpressionMatchIterator it = reference.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (!ids.contains(m.captured(1)))
            throw OperationFailure{400, QStringLiteral("Bad Request"),
                                   QStringLiteral("Unknown response alias: ") + m.captured(1)};
        // Replaces each occurrence of this alias at once. A later match of the same alias then
        // finds nothing left to replace, which does no harm, as matching runs over the unchanged
        // `text`.
        out.replace(m.captured(0), QString::number(ids.value(m.captured(1))));
    }
    return out.toStdString();
}

// What the invoice still owes, in centsOf, from its completed allocations.
qint64 openCents(FakeIdempiere &fake, qint64 invoiceId)
{
    const Json invoice = fake.record(QStringLiteral("C_Invoice"), invoiceId);
    qint64 open = centsOf(invoice.value("GrandTotal", Json(0)));
    for (const Json &line : fake.records(QStringLiteral("C_AllocationLine"))) {
        // A line without an IsActive column counts as active.
        if (refIdOf(line.value("C_Invoice_ID", Json())) == invoiceId && line.value("IsActive", true) != false)
            open -= centsOf(line.value("Amount", Json(0)));
    }
    return open;
}

// An operation that passed its checks and waits for the second pass. The children stay apart from
// the columns because they go into a table of their own.
struct Planned
{
    QString table;
    Json columns; // with "id" fixed
    QList<Json> children; // C_AllocationLine rows
};

// Takes the columns by value, so the caller's body keeps its keys. A key that is not there is
// skipped.
Json without(Json columns, std::initializer_list<const char *> keys)
{
    for (const char *k : keys)
        columns.erase(k);
    return columns;
}

} // namespace

// Runs one batch and returns its entries, its status and whether the records were kept. The
// counters in `knobs` move forward even when the batch is refused, so a later batch does not reuse
// the ids or document numbers it took.
FakeBatchOutcome runFakeInvoicePaymentBatch(FakeIdempiere &fake, FakeInvoicePaymentKnobs &knobs, const Json &operations,
                                            const std::optional<FakeSession> &session)
{
    FakeBatchOutcome outcome;
    QMap<QString, qint64> aliasIds;
    QMap<qint64, qint64> paymentCents; // planned payments of this batch
    std::vector<Planned> planned;
    std::optional<std::pair<int, OperationFailure>> failure;

    // Fills in the client and organization only where the body leaves them out: from the session,
    // or client 1000000 and no organization when there is none. IsActive is overwritten whatever
    // the body says.
    auto stamp = [&](Json columns) {
        if (!columns.contains("AD_Client_ID"))
            columns["AD_Client_ID"] = session ? session->clientId : 1000000;
        if (!columns.contains("AD_Org_ID") && session)
            columns["AD_Org_ID"] = session->organizationId;
        columns["IsActive"] = true;
        return columns;
    };

    // Anything but an array runs as an empty batch.
    const Json ops = operations.is_array() ? operations : Json::array();
    // Stops at the first refusal, so later operations are neither checked nor shown in the
    // entries.
    for (size_t k = 0; k < ops.size() && !failure; ++k) {
        const int index = int(k);
        try {
            // Tested before the operation is read, so the forced refusal wins over a fault in the
            // body and takes no id.
            if (knobs.failAt == index)
                throw OperationFailure{knobs.failStatus, QStringLiteral("Error"), knobs.failDetail};
            const Json &op = ops[k];
            const QString path = jsonText(op.value("path", Json()));
            const QString alias = jsonText(op.value("responseAlias", Json()));
            // Only aliases of earlier operations are known here. A missing body becomes an empty
            // object and is judged by the checks of its path.
            const Json body = resolveAliases(op.value("body", Json::object()), aliasIds);
            if (!body.is_object())
                throw OperationFailure{400, QStringLiteral("Bad Request"),
                                       QStringLiteral("The body is not a JSON object")};
            // An id no record of the table holds yet.
            auto freshId = [&](const char *table) {
                // The counter moves on with each try. This also keeps two operations of one batch
                // apart, since neither record is stored yet and the lookup alone would not see the
                // other.
                qint64 id = knobs.nextId++;
                while (!fake.record(QString::fromLatin1(table), id).is_null())
                    id = knobs.nextId++;
                return id;
            };
            // The table only decides where the id must be free. An unknown path falls through to
            // the last choice here and is refused with 404 by the final else below.
            const char *table = path == QLatin1String("v1/windows/payment-and-receipt") ? "C_Payment"
                : path == QLatin1String("v1/models/QVR_POSPaymentTrace")                ? "QVR_POSPaymentTrace"
                                                                                        : "C_AllocationHdr";
            const qint64 id = freshId(table);
            Planned p;
            if (path == QLatin1String("v1/windows/payment-and-receipt")) {
                const qint64 amount = centsOf(body.value("PayAmt", Json(0)));
                if (amount <= 0)
                    throw OperationFailure{400, QStringLiteral("Bad Request"),
                                           QStringLiteral("PayAmt must be positive")};
                if (fake.record(QStringLiteral("C_BPartner"), refIdOf(body.value("C_BPartner_ID", Json()))).is_null())
                    throw OperationFailure{404, QStringLiteral("Not Found"),
                                           QStringLiteral("Unknown business partner")};
                p.table = QStringLiteral("C_Payment");
                p.columns = stamp(without(body, {"doc-action", "id"}));
                // Stored as the bare code, even if the client sent a list value object. The number
                // below is padded to five digits: 7 gives PAG-00007.
                p.columns["TenderType"] = code(body.value("TenderType", Json())).toStdString();
                p.columns["IsReceipt"] = true;
                p.columns["DocStatus"] = "CO";
                p.columns["DocumentNo"]
                    = QStringLiteral("PAG-%1").arg(knobs.nextDocumentNo++, 5, 10, QLatin1Char('0')).toStdString();
                // Remembered for the allocation check: a header later in the batch must cover this
                // amount to the cent.
                paymentCents.insert(id, amount);
            } else if (path == QLatin1String("v1/models/QVR_POSPaymentTrace")) {
                const qint64 payment = refIdOf(body.value("C_Payment_ID", Json()));
                // The payment may be one planned earlier in this batch or one already stored; a
                // planned one is not in the table yet and is found only in paymentCents.
                if (!paymentCents.contains(payment) && fake.record(QStringLiteral("C_Payment"), payment).is_null())
                    throw OperationFailure{404, QStringLiteral("Not Found"), QStringLiteral("Unknown payment")};
                p.table = QStringLiteral("QVR_POSPaymentTrace");
                p.columns = stamp(without(body, {"id"}));
            } else if (path == QLatin1String("v1/models/C_AllocationHdr")) {
                const Json lines = body.value("C_AllocationLine", Json::array());
                // Sums per payment and per invoice, because one payment may be split over several
                // lines and one invoice may be settled by several payments.
                QMap<qint64, qint64> byPayment;
                QMap<qint64, qint64> byInvoice;
                for (const Json &line : lines) {
                    const qint64 payment = refIdOf(line.value("C_Payment_ID", Json()));
                    const qint64 invoice = refIdOf(line.value("C_Invoice_ID", Json()));
                    const qint64 amount = centsOf(line.value("Amount", Json(0)));
                    // Stricter than the trace: a payment stored by an earlier batch is refused
                    // here, only those of this batch may be allocated.
                    if (!paymentCents.contains(payment))
                        throw OperationFailure{400, QStringLiteral("Bad Request"),
                                               QStringLiteral("Allocation line of an unknown payment")};
                    const Json inv = fake.record(QStringLiteral("C_Invoice"), invoice);
                    if (inv.is_null() || code(inv.value("DocStatus", Json())) != QLatin1String("CO"))
                        throw OperationFailure{400, QStringLiteral("Bad Request"),
                                               QStringLiteral("Allocation line of an invoice that is not completed")};
                    byPayment[payment] += amount;
                    byInvoice[invoice] += amount;
                }
                // Walks the planned payments, not the lines, so a payment that no line names is
                // found too: its sum reads as 0 and differs from its positive amount. A payment of
                // 50.00 passes with lines of 30.00 and 20.00, and fails if they add up to 49.99.
                for (auto it = paymentCents.begin(); it != paymentCents.end(); ++it) {
                    if (byPayment.value(it.key()) != it.value())
                        throw OperationFailure{
                            400, QStringLiteral("Bad Request"),
                            QStringLiteral("Allocation does not match the amount of payment %1").arg(it.key())};
                }
                // Compares the sum of the lines, not each one. With 60.00 open, lines of 25.00 and
                // 40.00 are refused together though each would fit alone; exactly 60.00 passes.
                for (auto it = byInvoice.begin(); it != byInvoice.end(); ++it) {
                    if (it.value() > openCents(fake, it.key()))
                        throw OperationFailure{
                            400, QStringLiteral("Bad Request"),
                            QStringLiteral("Allocation exceeds the open amount of invoice %1").arg(it.key())};
                }
                p.table = QStringLiteral("C_AllocationHdr");
                p.columns = stamp(without(body, {"doc-action", "id", "C_AllocationLine"}));
                p.columns["DocStatus"] = "CO";
                p.columns["DocumentNo"]
                    = QStringLiteral("ASG-%1").arg(knobs.nextDocumentNo++, 5, 10, QLatin1Char('0')).toStdString();
                for (const Json &line : lines) {
                    Json child = stamp(without(line, {"id"}));
                    // The header's id is already fixed, so the link can be set before either
                    // record exists.
                    child["C_AllocationHdr_ID"] = id;
                    p.children.append(child);
                }
            } else {
                throw OperationFailure{404, QStringLiteral("Not Found"), QStringLiteral("Unknown path: ") + path};
            }
            // Set after the body's own "id" was removed, so the server's choice holds. insert()
            // takes an "id" among the columns as the record's id, which keeps the ids already
            // handed out through aliases true.
            p.columns["id"] = id;
            // A second apart per record, so "Created desc" lists batches newest first.
            p.columns["Created"] = QDateTime::currentDateTimeUtc()
                                       .addSecs(knobs.nextDocumentNo)
                                       .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"))
                                       .toStdString();
            // Registered only after the checks passed, so an operation cannot refer to its own
            // alias. Using an alias again makes later references point to the newer record.
            if (!alias.isEmpty())
                aliasIds.insert(alias, id);
            planned.push_back(std::move(p));
        } catch (const OperationFailure &f) {
            // The refused operation never reached `planned`, so that list holds just the
            // operations before it.
            failure = std::make_pair(index, f);
        }
    }

    // The entries as the server shows the records it made.
    auto entryFor = [&](size_t k, const Json &record) {
        Json body = record;
        if (knobs.idsAsFloats && body.contains("id"))
            body["id"] = double(body["id"].get<qint64>());
        if (knobs.withoutIdAt == int(k))
            body.erase("id");
        if (knobs.draftAt == int(k))
            body["DocStatus"] = FakeIdempiere::listValue(QStringLiteral("DocStatus"), QStringLiteral("DR"),
                                                         QStringLiteral("Drafted"));
        Json entry = Json::object();
        entry["statusCode"] = knobs.statusCodeAsText ? Json("201") : Json(201);
        entry["body"] = std::move(body);
        return entry;
    };

    if (failure) {
        // Nothing is kept; the entries show what ran before the refusal.
        for (size_t k = 0; k < planned.size(); ++k) {
            Json shown = planned[k].columns;
            outcome.entries.push_back(entryFor(k, shown));
        }
        // The refusal comes last in the list. If the third operation fails with 404, the entries
        // are two with the usual status code and one with 404, while the batch status is 400.
        Json error = {{"title", failure->second.title.toStdString()},
                      {"status", failure->second.status},
                      {"detail", failure->second.detail.toStdString()}};
        outcome.entries.push_back({{"statusCode", failure->second.status}, {"body", error}});
        outcome.status = 400;
        outcome.committed = false;
        return outcome;
    }

    // With one of these knobs set the batch passes its checks but stores nothing, and the reply is
    // built from the planned columns. A test can thus tell a faulty answer without records from
    // one whose records were kept.
    const bool undo = knobs.draftAt || knobs.withoutIdAt || knobs.serverErrorWithValidReply
        || knobs.replyShape != FakeInvoicePaymentKnobs::ReplyShape::List;
    for (size_t k = 0; k < planned.size(); ++k) {
        const Planned &p = planned[k];
        Json record;
        if (undo) {
            record = p.columns;
        } else {
            // Inserted in batch order, the header before its lines, so that a record exists by the
            // time another refers to it.
            const qint64 id = fake.insert(p.table, p.columns);
            for (const Json &child : p.children)
                fake.insert(QStringLiteral("C_AllocationLine"), child);
            // Read back so that the entry shows what the server stored, with references and list
            // values in their full shape instead of the plain planned columns.
            record = fake.record(p.table, id);
            // Taken out and added again below, after the lines, so that it stays the last key if
            // Json keeps the order of insertion.
            record.erase("model-name");
            if (!p.children.empty()) {
                Json lines = Json::array();
                // The lines are read back as well, since they received their own ids on insert. A
                // header without lines gets no such key.
                for (const Json &line : fake.records(QStringLiteral("C_AllocationLine"))) {
                    if (refIdOf(line.value("C_AllocationHdr_ID", Json())) == id)
                        lines.push_back(line);
                }
                record["C_AllocationLine"] = std::move(lines);
            }
            record["model-name"] = p.table.toLower().toStdString();
        }
        outcome.entries.push_back(entryFor(k, record));
    }
    outcome.committed = !undo;
    if (outcome.committed)
        ++knobs.committedBatches;
    // The server error wins over createdStatus. The entries are the same as for a good answer;
    // only the status differs.
    outcome.status = knobs.serverErrorWithValidReply ? 500 : knobs.createdStatus ? 201 : 200;
    return outcome;
}

// Returns the knobs the routes read at each request, so a test can change them between requests.
// Call it once the fake exists and before the invoices are added, as the tables and list columns
// must be known first.
std::shared_ptr<FakeInvoicePaymentKnobs> installInvoicePaymentRoutes(FakeIdempiere &fake)
{
    auto knobs = std::make_shared<FakeInvoicePaymentKnobs>();
    for (const char *t :
         {"C_Invoice", "C_InvoiceLine", "C_Payment", "C_AllocationHdr", "C_AllocationLine", "QVR_POSPaymentTrace",
          "C_DocType", "C_BankAccount", "C_POSTenderType", "C_BPartner", "C_POS", "AD_User", "C_Currency"}) {
        // A table that is already declared is left alone, so rows a test has put in stay.
        if (!fake.hasTable(QString::fromLatin1(t)))
            fake.declareTable(QString::fromLatin1(t));
    }
    // Without this the column would point to a table named after it, "SalesRep".
    fake.setReferenceTable(QStringLiteral("SalesRep_ID"), QStringLiteral("AD_User"));
    fake.setListColumn(QStringLiteral("DocBaseType"),
                       {{"SOO", "Sales Order"},
                        {"ARI", "AR Invoice"},
                        {"ARC", "AR Credit Memo"},
                        {"ARR", "AR Receipt"},
                        {"CMA", "Payment Allocation"}});
    fake.setListColumn(QStringLiteral("DocStatus"),
                       {{"DR", "Drafted"}, {"CO", "Completed"}, {"VO", "Voided"}, {"CL", "Closed"}});
    fake.setListColumn(QStringLiteral("TenderType"),
                       {{"X", "Efectivo"},
                        {"K", "Tarjeta"},
                        {"Y", "Yappy"},
                        {"R", "Descuento jubilado"},
                        {"G", "Descuento global"},
                        {"A", "Débito directo"},
                        {"C", "Tarjeta de crédito"}});
    // Comes after the list columns, so that the codes of the inserted types are shaped as list
    // values. One receipt type and one allocation type are then active.
    setFakeInvoicePaymentDocTypes(fake, 1, 1);

    FakeIdempiere *f = &fake;
    // The routes keep the knobs for as long as the server lives.
    std::shared_ptr<FakeInvoicePaymentKnobs> held = knobs;
    fake.server().route("POST", QStringLiteral("/api/v1/batch"), [f, held](const FakeRequest &request) {
        const auto &k = held;
        const auto session = f->sessionOf(request);
        if (!k || (f->authRequired() && !session))
            return FakeResponse::unauthorized();
        const auto body = json::tryParse(request.body);
        if (!body || !body->is_array())
            return FakeResponse::error(400, QStringLiteral("Bad Request"),
                                       QStringLiteral("The body is not a JSON array"));
        const FakeBatchOutcome outcome = runFakeInvoicePaymentBatch(*f, *k, *body, session);
        // Checked right after the run and before its status, so the client gets no answer whether
        // the batch was stored or refused.
        if (k->dropAfterCommit)
            return FakeResponse::dropConnection();
        // A refusal keeps its own answer; the reply shapes below apply only to a batch that passed
        // its checks.
        if (outcome.status == 400)
            return FakeResponse::json(outcome.entries, 400);
        // This shape and the next also kept the run above from storing anything.
        if (k->replyShape == FakeInvoicePaymentKnobs::ReplyShape::Empty)
            return FakeResponse::raw(200, QByteArray());
        if (k->replyShape == FakeInvoicePaymentKnobs::ReplyShape::NotList)
            return FakeResponse::json(Json{{"message", "batch ejecutado"}}, 200);
        // Here the records are stored and only the reply is damaged, so a client that sends the
        // batch again would pay twice. The status is 200 even when createdStatus is set.
        if (outcome.committed && k->committedReply != FakeInvoicePaymentKnobs::CommittedReply::Whole) {
            Json entries = outcome.entries;
            switch (k->committedReply) {
            case FakeInvoicePaymentKnobs::CommittedReply::EmptyList: entries = Json::array(); break;
            case FakeInvoicePaymentKnobs::CommittedReply::EmptyEntry: entries = Json::array({Json::object()}); break;
            case FakeInvoicePaymentKnobs::CommittedReply::LastMissing: entries.erase(entries.size() - 1); break;
            case FakeInvoicePaymentKnobs::CommittedReply::WithoutStatus: entries.back().erase("statusCode"); break;
            case FakeInvoicePaymentKnobs::CommittedReply::Whole: break;
            }
            return FakeResponse::json(entries, 200);
        }
        return FakeResponse::json(outcome.entries, outcome.status);
    });
    // Newer than the generic routes, so it answers first. The table name is captured, though it is
    // fixed, because genericModelsGet reads the table from the first capture.
    fake.server().routeRegex(
        "GET", QStringLiteral("/api/v1/models/(QVR_POSPaymentTrace)"), [f, held](const FakeRequest &request) {
            const auto &k = held;
            if (k && k->tracesNotFound)
                return FakeResponse::error(404, QStringLiteral("Invalid table name"),
                                           QStringLiteral("No match found for table name: QVR_POSPaymentTrace"));
            return f->genericModelsGet(request);
        });
    fake.server().routeRegex(
        "GET", QStringLiteral("/api/v1/models/(C_BankAccount)/([^/]+)"), [f, held](const FakeRequest &request) {
            // The generic read runs first, with its sign-in check and query options; an answer
            // other than 200 passes through unchanged.
            FakeResponse response = f->genericModelGetOne(request);
            const auto &k = held;
            if (!k || response.status != 200 || k->bankCurrency == FakeInvoicePaymentKnobs::BankCurrency::Reference)
                return response;
            Json account = json::parse(response.body);
            if (k->bankCurrency == FakeInvoicePaymentKnobs::BankCurrency::Absent)
                account.erase("C_Currency_ID");
            else if (account.contains("C_Currency_ID"))
                account["C_Currency_ID"] = refIdOf(account["C_Currency_ID"]);
            return FakeResponse::json(account, 200);
        });
    return knobs;
}

// Brings the number of active document types to the wanted counts. It can be called again at any
// time: types are added or switched off, not deleted, and 0 leaves none active.
void setFakeInvoicePaymentDocTypes(FakeIdempiere &fake, int receiptTypes, int allocationTypes)
{
    auto apply = [&](const QString &base, bool salesSide, int wanted, const QString &name) {
        QList<qint64> ids;
        for (const Json &type : fake.records(QStringLiteral("C_DocType"))) {
            if (code(type.value("DocBaseType", Json())) == base)
                ids.append(refIdOf(type.value("id", Json())));
        }
        // The number in the name comes from the list before the new id is added: with two types
        // present, the next one is "Recibo de cliente 3".
        while (ids.size() < wanted)
            ids.append(fake.insert(QStringLiteral("C_DocType"),
                                   {{"AD_Client_ID", 1000000},
                                    {"Name", QStringLiteral("%1 %2").arg(name).arg(ids.size() + 1).toStdString()},
                                    {"DocBaseType", base.toStdString()},
                                    {"IsSOTrx", salesSide},
                                    {"IsActive", true}}));
        // The first `wanted` types are active and the rest inactive. With three types and 1
        // wanted, the first stays on and the other two go off; a later call with 2 switches the
        // second on again.
        for (int i = 0; i < ids.size(); ++i) {
            Json change = {{"IsActive", i < wanted}};
            // Existing receipt types are put on the sales side as well. For allocation types the
            // column is not touched.
            if (salesSide)
                change["IsSOTrx"] = true;
            fake.update(QStringLiteral("C_DocType"), ids[i], change);
        }
    };
    apply(QStringLiteral("ARR"), true, receiptTypes, QStringLiteral("Recibo de cliente"));
    apply(QStringLiteral("CMA"), false, allocationTypes, QStringLiteral("Asignación de pagos"));
}

// Stores an invoice with its lines and, if given, amounts already paid, and returns its id. The
// document number and description are left out of the record when not set, which is how the server
// shows a null column.
qint64 addFakeCustomerInvoice(FakeIdempiere &fake, const FakeCustomerInvoice &invoice)
{
    Json columns = {{"AD_Client_ID", invoice.clientId},    {"AD_Org_ID", invoice.organizationId},
                    {"C_BPartner_ID", invoice.customerId}, {"C_Currency_ID", invoice.currencyId},
                    {"GrandTotal", invoice.grandTotal},    {"DocStatus", invoice.docStatus.toStdString()},
                    {"IsSOTrx", invoice.salesSide},        {"IsActive", true}};
    if (invoice.documentNo)
        columns["DocumentNo"] = invoice.documentNo->toStdString();
    if (invoice.description)
        columns["Description"] = invoice.description->toStdString();
    const qint64 id = fake.insert(QStringLiteral("C_Invoice"), columns);
    for (const Json &line : invoice.lines) {
        Json row = line;
        // Overrides whatever the given line holds, so that it belongs to this invoice and its
        // client and organization.
        row["C_Invoice_ID"] = id;
        row["AD_Client_ID"] = invoice.clientId;
        row["AD_Org_ID"] = invoice.organizationId;
        fake.insert(QStringLiteral("C_InvoiceLine"), row);
    }
    // These lines lower what openCents finds: a total of 100.00 with paid amounts 30.00 and 20.00
    // leaves 5000 cents for a batch. They name no payment.
    if (!invoice.paidAmounts.isEmpty()) {
        // An allocation made elsewhere (not manual, so no receipt of ours).
        const qint64 header = fake.insert(QStringLiteral("C_AllocationHdr"),
                                          {{"AD_Client_ID", invoice.clientId},
                                           {"AD_Org_ID", invoice.organizationId},
                                           {"DocStatus", "CO"},
                                           {"IsManual", false},
                                           {"IsActive", true}});
        for (const double amount : invoice.paidAmounts)
            fake.insert(QStringLiteral("C_AllocationLine"),
                        {{"C_AllocationHdr_ID", header},
                         {"C_Invoice_ID", id},
                         {"C_BPartner_ID", invoice.customerId},
                         {"Amount", amount},
                         {"AD_Org_ID", invoice.organizationId},
                         {"IsActive", true}});
    }
    return id;
}
