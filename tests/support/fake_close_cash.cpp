#include "support/fake_close_cash.h"

#include <QDateTime>
#include <QMap>

namespace {

QString timeText(const Json &v)
{
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

// Dates sent with a literal "Z" are local wall-clock times; compare the text.
QString comparable(const QString &t)
{
    QString s = t;
    s.replace(QLatin1Char(' '), QLatin1Char('T'));
    if (s.endsWith(QLatin1Char('Z')))
        s.chop(1);
    if (s.size() == 10)
        s += QStringLiteral("T00:00:00");
    return s;
}

qint64 refOf(const Json &rec, const char *key)
{
    const auto it = rec.find(key);
    if (it == rec.end())
        return 0;
    if (it->is_object())
        return it->value("id", Json(0)).is_number_integer() ? it->value("id", Json(0)).get<qint64>() : 0;
    return it->is_number_integer() ? it->get<qint64>() : 0;
}

QString codeOf(const Json &rec, const char *key)
{
    const auto it = rec.find(key);
    if (it == rec.end())
        return {};
    if (it->is_object())
        return timeText(it->value("id", Json()));
    return timeText(*it);
}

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

void recalculateFakeCloseCash(FakeIdempiere &fake, qint64 closeId)
{
    const Json close = fake.record(QStringLiteral("QVR_CloseCash"), closeId);
    if (close.is_null())
        return;
    const qint64 rep = refOf(close, "SalesRep_ID");
    const QString until = comparable(timeText(close.value("DateTrx", Json())));
    // The close starts where the representative's last completed close ended.
    QString from;
    for (const Json &other : fake.records(QStringLiteral("QVR_CloseCash"))) {
        if (other.value("id", Json(0)) == closeId || refOf(other, "SalesRep_ID") != rep ||
            codeOf(other, "DocStatus") != QLatin1String("CO"))
            continue;
        const QString end = comparable(timeText(other.value("DateTrx", Json())));
        if (end > from && end <= until)
            from = end;
    }
    int orders = 0, refunds = 0;
    double base = 0, tax = 0, total = 0, refundTotal = 0;
    QMap<qint64, double> byTender;
    for (const Json &o : fake.records(QStringLiteral("C_Order"))) {
        if (refOf(o, "SalesRep_ID") != rep)
            continue;
        const QString at = comparable(timeText(o.value("DateOrdered", Json())));
        if (at.isEmpty() || (!from.isEmpty() && at <= from) || (!until.isEmpty() && at > until))
            continue;
        const double grand = o.value("GrandTotal", Json(0.0)).get<double>();
        const double lines = o.value("TotalLines", Json(grand)).get<double>();
        if (grand < 0) {
            ++refunds;
            refundTotal += grand;
        } else {
            ++orders;
            total += grand;
            base += lines;
            tax += grand - lines;
        }
        const qint64 tender = refOf(o, "C_POSTenderType_ID");
        byTender[tender] += grand;
    }
    fake.update(QStringLiteral("QVR_CloseCash"), closeId,
                {{"DateFrom", from.isEmpty() ? Json(nullptr) : Json((from + QLatin1Char('Z')).toStdString())},
                 {"QVR_QtyOrder", orders},
                 {"QVR_QtyRefund", refunds},
                 {"QVR_TaxBaseAmt", base},
                 {"QVR_TaxAmt", tax},
                 {"QVR_TotalExemptOrders", 0.0},
                 {"QVR_TotalOrders", total},
                 {"QVR_TotalRefund", refundTotal},
                 {"GrandTotal", total + refundTotal}});
    for (const Json &line : fake.records(QStringLiteral("QVR_CloseCash_Line")))
        if (refOf(line, "QVR_CloseCash_ID") == closeId)
            fake.update(QStringLiteral("QVR_CloseCash_Line"), line.value("id", Json(0)).get<qint64>(), {{"IsActive", false}});
    for (auto it = byTender.cbegin(); it != byTender.cend(); ++it)
        if (it.key() > 0)
            addFakeCloseCashLine(fake, closeId, it.key(), it.value());
}

std::shared_ptr<FakeCloseCashKnobs> installCloseCashRoutes(FakeIdempiere &fake)
{
    auto knobs = std::make_shared<FakeCloseCashKnobs>();
    for (const char *t : {"QVR_CloseCash", "QVR_CloseCash_Line"})
        if (!fake.hasTable(QString::fromLatin1(t)))
            fake.declareTable(QString::fromLatin1(t));
    fake.setReferenceTable(QStringLiteral("SalesRep_ID"), QStringLiteral("AD_User"));
    fake.setReferenceTable(QStringLiteral("CreatedBy"), QStringLiteral("AD_User"));
    fake.setListColumn(QStringLiteral("DocStatus"), {{"DR", "Drafted"}, {"CO", "Completed"}, {"VO", "Voided"}, {"CL", "Closed"}});

    FakeIdempiere *f = &fake;
    fake.server().route("POST", QStringLiteral("/api/v1/processes/qvr_closecash_process"), [f, knobs](const FakeRequest &r) {
        if (knobs->processServerError)
            return FakeResponse::raw(500, QByteArray("<html>Internal Server Error</html>"), "text/html");
        if (knobs->processIsError) {
            Json answer{{"isError", true}, {"logs", knobs->processLogs}};
            answer["summary"] = knobs->processSummary.toStdString();
            return FakeResponse::json(answer);
        }
        const auto body = json::tryParse(r.body);
        const qint64 id = body && body->is_object() ? body->value("QVR_CloseCash_ID", Json(0)).get<qint64>() : 0;
        if (id <= 0 || f->record(QStringLiteral("QVR_CloseCash"), id).is_null())
            return FakeResponse::json(Json{{"isError", true}, {"summary", "Cierre no encontrado"}});
        recalculateFakeCloseCash(*f, id);
        return FakeResponse::json(Json{{"isError", false}, {"summary", "Cierre de caja calculado"}, {"logs", Json::array()}});
    });
    // A create may answer without "id" (knob); otherwise the generic route.
    fake.server().route("POST", QStringLiteral("/api/v1/models/QVR_CloseCash"), [f, knobs](const FakeRequest &r) {
        const auto body = json::tryParse(r.body);
        if (!body || !body->is_object())
            return FakeResponse::error(400, QStringLiteral("Bad Request"), QStringLiteral("Invalid body"));
        Json columns = *body;
        for (auto it = columns.begin(); it != columns.end(); ++it)
            if (it->is_object() && it->contains("id"))
                *it = (*it)["id"];
        if (!columns.contains("DocStatus"))
            columns["DocStatus"] = "DR";
        const qint64 id = f->insert(QStringLiteral("QVR_CloseCash"), columns);
        Json saved = f->record(QStringLiteral("QVR_CloseCash"), id);
        if (knobs->createWithoutId)
            saved.erase("id");
        return FakeResponse::json(saved, 201);
    });
    return knobs;
}
