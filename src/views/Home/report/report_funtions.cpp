#include "views/Home/report/report_funtions.h"

#include "platform/json_read.h"
#include "shared/format/failure_text.h"
#include "API/authorized_request.h"
#include "API/end_points.h"
#include "API/server_read.h"
#include "API/write_answer.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/query.h"
#include "platform/server_clock.h"
#include "shared/current_log_message.h"
#include "views/Auth/sign_in.h"

namespace {

const QString closeCashLogLevel = QStringLiteral("ERROR");

// The close's own writes and draft read name JSON without a charset; the
// list and detail reads ask for UTF-8.
const QByteArray kJsonType = QByteArrayLiteral("application/json");
const QByteArray kCloseCashReadType = QByteArrayLiteral("application/json; charset=UTF-8");

ActionResult succeeded() { return Json{{"success", true}}; }

ActionResult succeededWith(const char *key, const Json &value)
{
    Json out{{"success", true}};
    out[key] = value;
    return out;
}

ActionResult failedWithRecord(qint64 id, const QString &message)
{
    return Json{{"success", false}, {"Record_ID", id}, {"message", message.toStdString()}};
}

Json idMap(const Json &id) { return Json{{"id", id}}; }

Json oneColumn(const char *key, const Json &value)
{
    Json out = Json::object();
    out[key] = value;
    return out;
}

ActionResult failed(const QString &message) { return Json{{"success", false}, {"message", message.toStdString()}}; }

// The request went out and its answer was lost: the server may have done
// the write, so the caller reads the server's state before offering again.
ActionResult failedWith(const std::exception &e)
{
    ActionResult out = failed(QStringLiteral("Excepción inesperada: ") + shortFailure(QString::fromUtf8(e.what())));
    if (http::sentWithoutAnswer(e))
        out["possiblySent"] = true;
    return out;
}

// The write went out and its answer cannot be read (a proxy's 502/504, a
// page, a cut or empty body): the server may have done it.
ActionResult failedPossiblyDone(const QString &message)
{
    ActionResult out = failed(message);
    out["possiblySent"] = true;
    return out;
}

QString apiDateOrEmpty(const QString &text)
{
    try {
        return formatCloseCashDateForApi(text);
    } catch (const std::exception &) {
        return {};
    }
}

// The time stamp of the record a write's answer carries, so the server's
// time convention is learned from it.
void learnClock(const QUrl &url, const HttpResponse &r, const Json &record, const char *stampKey)
{
    ServerClock::learnFromWrite(url, r, record.is_object() ? json::text(record, stampKey) : QString());
}

qint64 countOrZero(const Json &row, const char *key)
{
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return 0;
    return json::integer(*it).value_or(0);
}

Json valueOrNull(const Json &row, const char *key)
{
    const auto it = row.find(key);
    return it == row.end() ? Json(nullptr) : *it;
}

QUrl closeCashUrl(const QString &filter)
{
    return query::Url(EndPoints::qvrCloseCash())
        .filter(filter)
        .orderBy(QStringLiteral("DateTrx desc"))
        .expand(QStringLiteral("QVR_CloseCash_Line"))
        .url();
}

// The PUT of one close's columns, shared by re-dating and completion.
QCoro::Task<ActionResult> putCloseCash(qint64 closeId, Json body, QString tag)
{
    try {
        const QUrl url = query::strictUrl(EndPoints::qvrCloseCash() + QLatin1Char('/') + QString::number(closeId));
        const HttpResponse r = co_await api::authorizedPutJson(url, kJsonType, body);
        const api::WriteVerdict verdict = api::writeVerdict(r);
        if (r.status == 200 && verdict == api::WriteVerdict::Done) {
            learnClock(url, r, json::tryParse(r.body).value_or(Json()), "Updated");
            const ActionResult result = succeeded();
            co_return result;
        }
        CurrentLogMessage::add(QStringLiteral("Error al cerrar el cierre de caja: ") + r.utf8(), tag, closeCashLogLevel);
        const QString message = QStringLiteral("Error al cerrar el cierre de caja.");
        if (verdict == api::WriteVerdict::NotSaved) {
            const ActionResult result = failed(message);
            co_return result;
        }
        const ActionResult result = failedPossiblyDone(message);
        co_return result;
    } catch (const std::exception &e) {
        CurrentLogMessage::add(QStringLiteral("Excepción general: ") + QString::fromUtf8(e.what()), tag, closeCashLogLevel);
        const ActionResult result = failedWith(e);
        co_return result;
    }
}

QCoro::Task<ActionResult> putDateTrx(qint64 closeId, QString localText)
{
    const QString tag = QStringLiteral("updateCloseCashDateTrx");
    QString date;
    try {
        date = formatCloseCashDateForApi(localText);
    } catch (const std::exception &e) {
        CurrentLogMessage::add(QStringLiteral("Excepción general: ") + QString::fromUtf8(e.what()), tag, closeCashLogLevel);
        const ActionResult result
            = failed(QStringLiteral("Excepción inesperada: ") + shortFailure(QString::fromUtf8(e.what())));
        co_return result;
    }
    const Json body = oneColumn("DateTrx", date.toStdString());
    const ActionResult result = co_await putCloseCash(closeId, body, tag);
    co_return result;
}

} // namespace

CloseCashRow closeCashRowFromServer(const Json &row)
{
    Json status = nullptr;
    if (const auto it = row.find("DocStatus"); it != row.end()) {
        if (it->is_object()) {
            if (const auto id = it->find("id"); id != it->end())
                status = *id;
        } else if (it->is_string()) {
            status = *it;
        }
    }
    return Json{{"id", valueOrNull(row, "id")},
                {"DateFrom", valueOrNull(row, "DateFrom")},
                {"DateTrx", valueOrNull(row, "DateTrx")},
                {"GrandTotal", valueOrNull(row, "GrandTotal")},
                {"TotalOrders", countOrZero(row, "QVR_QtyOrder") + countOrZero(row, "QVR_QtyRefund")},
                {"C_POS_ID", json::referenceIdAndName(row, "C_POS_ID")},
                {"SalesRep_ID", json::referenceIdAndName(row, "SalesRep_ID")},
                {"DocStatus", status}};
}

QString _processErrorMessage(const std::optional<Json> &answer, const QString &fallback)
{
    if (!answer || !answer->is_object())
        return fallback;
    auto textOf = [](const Json &v) -> QString {
        if (v.is_null())
            return {};
        return json::textOf(v).trimmed();
    };
    for (const char *key : {"summary", "message", "error"}) {
        const auto it = answer->find(key);
        if (it == answer->end())
            continue;
        const QString t = textOf(*it);
        if (!t.isEmpty())
            return t;
    }
    const auto logs = answer->find("logs");
    if (logs != answer->end() && logs->is_array()) {
        for (auto entry = logs->rbegin(); entry != logs->rend(); ++entry) {
            if (!entry->is_object())
                continue;
            for (const char *key : {"message", "msg", "summary"}) {
                const auto it = entry->find(key);
                if (it == entry->end())
                    continue;
                const QString t = textOf(*it);
                if (!t.isEmpty())
                    return t;
            }
        }
    }
    return fallback;
}

QString closeCashNowText()
{
    // The server sums the orders it stamped up to this time: its clock, not
    // the terminal's, decides which are in.
    return ServerClock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QCoro::Task<std::optional<qint64>> currentCloseCash()
{
    QString salesRep = QStringLiteral("null");
    if (UserData::id) {
        salesRep = QString::number(*UserData::id);
    }
    const QString filter = QStringLiteral("DocStatus eq 'DR' and SalesRep_ID eq ") + salesRep;
    const QUrl url = query::Url(EndPoints::qvrCloseCash()).filter(filter).url();
    // A failure of the request itself reaches the caller.
    const HttpResponse r = co_await api::authorizedGet(url, kJsonType);
    // A refused or unreadable answer says nothing about the draft: taking it
    // as "no draft" would create a second close.
    if (r.status != 200) {
        CurrentLogMessage::console(QStringLiteral("Error al verificar usuario: %1, %2").arg(r.status).arg(r.utf8()));
        throw CloseCashLookupError(QStringLiteral("(HTTP %1).").arg(r.status));
    }
    // Only a page whose rows are closes with an id tells; a list, a
    // "records" that is no list or a row without an id is unreadable.
    Json rows;
    try {
        rows = serverread::strictRecords(serverread::decodeUtf8(r), serverread::AbsentRecords::EmptyUnlessNull);
    } catch (const std::exception &) {
        throw CloseCashLookupError(QStringLiteral("(respuesta ilegible)."));
    }
    for (const Json &row : rows)
        if (!row.is_object())
            throw CloseCashLookupError(QStringLiteral("(respuesta ilegible)."));
    if (rows.empty())
        co_return std::nullopt;
    const std::optional<qint64> id = json::integerIdOf(rows.at(0));
    if (!id || *id < 1)
        throw CloseCashLookupError(QStringLiteral("(respuesta ilegible)."));
    co_return id;
}

QCoro::Task<ActionResult> postNewCloseCash(ScreenContext context, QString dateText, std::optional<qint64> salesRepId,
                                           std::optional<qint64> terminalId)
{
    const QString tag = QStringLiteral("postNewCloseCash");
    try {
        co_await usuarioAuth(context);
        const QString date = formatCloseCashDateForApi(dateText);
        Json body = Json::object();
        if (salesRepId)
            body["SalesRep_ID"] = idMap(*salesRepId);
        // The server fails on a reference to no terminal: without one the key stays out.
        if (terminalId)
            body["C_POS_ID"] = idMap(*terminalId);
        body["DateTrx"] = date.toStdString();
        const QUrl url = query::strictUrl(EndPoints::qvrCloseCash());
        const HttpResponse r = co_await api::authorizedPostJson(url, kJsonType, body);
        const api::WriteVerdict verdict = api::writeVerdict(r);
        if (r.status != 201 || verdict != api::WriteVerdict::Done) {
            CurrentLogMessage::add(QStringLiteral("Error al crear y completar el cierre de caja: ") + r.utf8(), tag,
                                   closeCashLogLevel);
            const QString message = QStringLiteral("Error al crear y completar el cierre de caja.");
            // Without the server's own answer the close may exist: the caller
            // reads the draft again before it offers to create one.
            if (verdict == api::WriteVerdict::NotSaved) {
                const ActionResult result = failed(message);
                co_return result;
            }
            const ActionResult result = failedPossiblyDone(message);
            co_return result;
        }
        const Json created = serverread::decodeUtf8(r);
        learnClock(url, r, created, "Created");
        const std::optional<qint64> id = created.is_object() ? json::integer(created, "id") : std::nullopt;
        if (!id) {
            const ActionResult result
                = failed(QStringLiteral("El servidor creó el cierre sin devolver su identificador."));
            co_return result;
        }
        // The answer taught the server's time convention only now: the date
        // went out in the other one and is written again before the process
        // sums up to it.
        if (formatCloseCashDateForApi(dateText) != date) {
            const ActionResult redated = co_await putDateTrx(*id, dateText);
            if (!json::boolean(redated, "success")) {
                ActionResult out = redated;
                out["Record_ID"] = *id;
                co_return out;
            }
        }
        const ActionResult recalculated = co_await refreshCloseCash(*id);
        if (json::boolean(recalculated, "success")) {
            const ActionResult result = succeededWith("Record_ID", *id);
            co_return result;
        }
        QString message = json::text(recalculated, "message");
        if (message.isEmpty())
            message = QStringLiteral("El cierre fue creado, pero no se pudo calcular.");
        ActionResult out = failedWithRecord(*id, message);
        if (json::boolean(recalculated, "possiblySent"))
            out["possiblySent"] = true;
        co_return out;
    } catch (const std::exception &e) {
        CurrentLogMessage::add(QStringLiteral("Excepción general: ") + QString::fromUtf8(e.what()), tag, closeCashLogLevel);
        const ActionResult result = failedWith(e);
        co_return result;
    }
}

QCoro::Task<ActionResult> refreshCloseCash(qint64 closeId)
{
    const QString tag = QStringLiteral("refreshCloseCash");
    try {
        const QUrl url = query::strictUrl(Processes::qvrCloseCashProcess());
        const Json body = oneColumn("QVR_CloseCash_ID", closeId);
        const HttpResponse r = co_await api::authorizedPostJson(url, kJsonType, body);
        std::optional<Json> answer;
        {
            // Bytes that are not UTF-8 JSON, or JSON that is not a map, give no answer.
            const QString text = QString::fromUtf8(r.body);
            if (auto parsed = json::tryParse(text.toUtf8()); parsed && parsed->is_object())
                answer = std::move(*parsed);
        }
        // The process ran only when its answer says "isError": false in so
        // many words; it did not run only when it says true or the server
        // refused it with its own error. Anything else may have run.
        const api::WriteVerdict verdict = api::writeVerdict(r);
        api::ProcessVerdict ran = api::ProcessVerdict::Unreadable;
        if (r.status == 200 && answer)
            ran = api::processVerdict(*answer);
        if (ran == api::ProcessVerdict::Succeeded) {
            Json summary = nullptr;
            if (const auto s = answer->find("summary"); s != answer->end())
                summary = *s;
            const ActionResult result = succeededWith("message", summary);
            co_return result;
        }
        QString fallback = QStringLiteral("El proceso no pudo calcular el cierre de caja.");
        if (r.status != 200)
            fallback = QStringLiteral("Error al ejecutar el proceso de cierre de caja (HTTP %1).").arg(r.status);
        // An answer that cannot be read has no message of the process's own.
        QString message = fallback;
        if (ran == api::ProcessVerdict::Failed || r.status != 200)
            message = _processErrorMessage(answer, fallback);
        CurrentLogMessage::add(QStringLiteral("Error al actualizar el cierre de caja: ") + r.utf8(), tag,
                               closeCashLogLevel);
        if (ran == api::ProcessVerdict::Failed || verdict == api::WriteVerdict::NotSaved) {
            const ActionResult result = failed(message);
            co_return result;
        }
        const ActionResult result = failedPossiblyDone(message);
        co_return result;
    } catch (const std::exception &e) {
        CurrentLogMessage::add(QStringLiteral("Excepción general: ") + QString::fromUtf8(e.what()), tag, closeCashLogLevel);
        const ActionResult result = failedWith(e);
        co_return result;
    }
}

QCoro::Task<ActionResult> updateCloseCashDateTrx(qint64 closeId)
{
    const QString now = closeCashNowText();
    const QString sent = apiDateOrEmpty(now);
    ActionResult result = co_await putDateTrx(closeId, now);
    // The answer taught the server's time convention only now: write the
    // date again in it.
    if (json::boolean(result, "success") && apiDateOrEmpty(now) != sent)
        result = co_await putDateTrx(closeId, now);
    co_return result;
}

QCoro::Task<ActionResult> updateCloseCashStatus(qint64 closeId)
{
    // The close is completed by this write alone: no document action runs.
    Json body = Json::object();
    body["DocStatus"] = std::string("CO");
    body["Processed"] = true;
    const QString tag = QStringLiteral("updateCloseCashStatus");
    const ActionResult result = co_await putCloseCash(closeId, std::move(body), tag);
    co_return result;
}

QCoro::Task<CloseCashRowsRead> fetchRecords(ScreenContext context, bool onlyMine)
{
    CloseCashRowsRead read;
    try {
        co_await usuarioAuth(context);
        QString filter;
        if (onlyMine) {
            QString salesRep = QStringLiteral("null");
            if (UserData::id) {
                salesRep = QString::number(*UserData::id);
            }
            filter = QStringLiteral("SalesRep_ID eq ") + salesRep;
        }
        const QUrl url = closeCashUrl(filter);
        const HttpResponse r = co_await api::authorizedGet(url, kCloseCashReadType);
        if (r.status != 200) {
            CurrentLogMessage::console(QStringLiteral("Error al obtener Cierre de cajas: ") + r.utf8());
            read.failed = true;
            co_return read;
        }
        const Json page = serverread::decodeUtf8(r);
        const Json rows = serverread::strictRecords(page, serverread::AbsentRecords::EmptyUnlessNull);
        for (const Json &row : rows) {
            if (!row.is_object())
                throw std::runtime_error("un cierre de la lista no es un objeto");
            read.rows.append(closeCashRowFromServer(row));
        }
    } catch (const std::exception &e) {
        CurrentLogMessage::console(QStringLiteral("Error de red en fetchRecords: ") + QString::fromUtf8(e.what()));
        read.rows.clear();
        read.failed = true;
    }
    co_return read;
}

QCoro::Task<std::optional<CloseCashRecord>> fetchCloseCash(qint64 closeId, ScreenContext context)
{
    try {
        co_await usuarioAuth(context);
        // Older servers refuse "id" in a filter; the key column works on all.
        const QString filter = QStringLiteral("QVR_CloseCash_ID eq ") + QString::number(closeId);
        const QUrl url = closeCashUrl(filter);
        const HttpResponse r = co_await api::authorizedGet(url, kCloseCashReadType);
        if (r.status != 200) {
            CurrentLogMessage::console(QStringLiteral("Error al obtener detalle Cierre de caja: ") + r.utf8());
            co_return std::nullopt;
        }
        const Json page = serverread::decodeUtf8(r);
        const Json rows = serverread::records(page);
        if (rows.empty())
            co_return std::nullopt;
        const std::optional<CloseCashRecord> result = closeCashRecordFromServer(rows.at(0));
        co_return result;
    } catch (const std::exception &e) {
        CurrentLogMessage::console(QStringLiteral("Error de red en fetchCloseCashDetailById: ")
                                   + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}
