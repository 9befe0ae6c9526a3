#include "views/Home/report/report_funtions.h"

#include "API/end_points.h"
#include "API/server_read.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/query.h"
#include "shared/current_log_message.h"
#include "views/Auth/sign_in.h"

#include <cstdio>

namespace {

const QString levelError = QStringLiteral("ERROR");

void consoleLine(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

HttpHeaders jsonHeaders()
{
    return serverread::headers(serverread::contentTypeJson, Token::authorization);
}

HttpHeaders readHeaders()
{
    return serverread::headers(serverread::contentTypeUtf8, Token::authorization);
}

QString failureText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

ActionResult succeeded()
{
    return Json{{"success", true}};
}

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

Json idMap(const Json &id)
{
    return Json{{"id", id}};
}

Json oneColumn(const char *key, const Json &value)
{
    Json out = Json::object();
    out[key] = value;
    return out;
}

ActionResult failed(const QString &message)
{
    return Json{{"success", false}, {"message", message.toStdString()}};
}

Json reference(const Json &row, const char *key)
{
    const auto it = row.find(key);
    if (it == row.end() || !it->is_object())
        return Json{{"id", nullptr}, {"name", nullptr}};
    Json out{{"id", nullptr}, {"name", nullptr}};
    if (const auto id = it->find("id"); id != it->end())
        out["id"] = *id;
    if (const auto name = it->find("identifier"); name != it->end())
        out["name"] = *name;
    return out;
}

qint64 countOf(const Json &row, const char *key)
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

QUrl modelUrl(const QString &filter)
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
        const HttpResponse r = co_await http::putJson(url, jsonHeaders(), body);
        if (r.status == 200)
            co_return succeeded();
        CurrentLogMessage::add(QStringLiteral("Error al cerrar el cierre de caja: ") + r.utf8(), tag, levelError);
        co_return failed(QStringLiteral("Error al cerrar el cierre de caja."));
    } catch (const std::exception &e) {
        CurrentLogMessage::add(QStringLiteral("Excepción general: ") + failureText(e), tag, levelError);
        co_return failed(QStringLiteral("Excepción inesperada: ") + failureText(e));
    }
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
                {"TotalOrders", countOf(row, "QVR_QtyOrder") + countOf(row, "QVR_QtyRefund")},
                {"C_POS_ID", reference(row, "C_POS_ID")},
                {"SalesRep_ID", reference(row, "SalesRep_ID")},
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
    return Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QCoro::Task<std::optional<qint64>> currentCloseCash()
{
    const QString filter = QStringLiteral("DocStatus eq 'DR' and SalesRep_ID eq ") +
                           (UserData::id ? QString::number(*UserData::id) : QStringLiteral("null"));
    const QUrl url = query::Url(EndPoints::qvrCloseCash()).filter(filter).url();
    // A failure of the request itself reaches the caller.
    const HttpResponse r = co_await http::get(url, jsonHeaders());
    if (r.status != 200) {
        consoleLine(QStringLiteral("Error al verificar usuario: %1, %2").arg(r.status).arg(r.utf8()));
        co_return std::nullopt;
    }
    const Json page = serverread::decodeUtf8(r);
    const Json rows = serverread::records(page);
    if (rows.empty())
        co_return std::nullopt;
    co_return json::integer(rows.at(0), "id");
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
        body["C_POS_ID"] = idMap(terminalId ? Json(*terminalId) : Json(nullptr));
        body["DateTrx"] = date.toStdString();
        const HttpResponse r = co_await http::postJson(query::strictUrl(EndPoints::qvrCloseCash()), jsonHeaders(), body);
        if (r.status != 201) {
            CurrentLogMessage::add(QStringLiteral("Error al crear y completar el cierre de caja: ") + r.utf8(), tag,
                                   levelError);
            co_return failed(QStringLiteral("Error al crear y completar el cierre de caja."));
        }
        const Json created = serverread::decodeUtf8(r);
        const std::optional<qint64> id = created.is_object() ? json::integer(created, "id") : std::nullopt;
        if (!id)
            co_return failed(QStringLiteral("El servidor creó el cierre sin devolver su identificador."));
        const ActionResult recalculated = co_await refreshCloseCash(*id);
        if (json::boolean(recalculated, "success"))
            co_return succeededWith("Record_ID", *id);
        QString message = json::text(recalculated, "message");
        if (message.isEmpty())
            message = QStringLiteral("El cierre fue creado, pero no se pudo calcular.");
        co_return failedWithRecord(*id, message);
    } catch (const std::exception &e) {
        CurrentLogMessage::add(QStringLiteral("Excepción general: ") + failureText(e), tag, levelError);
        co_return failed(QStringLiteral("Excepción inesperada: ") + failureText(e));
    }
}

QCoro::Task<ActionResult> refreshCloseCash(qint64 closeId)
{
    const QString tag = QStringLiteral("refreshCloseCash");
    try {
        const HttpResponse r = co_await http::postJson(query::strictUrl(Processes::qvrCloseCashProcess()), jsonHeaders(),
                                                       oneColumn("QVR_CloseCash_ID", closeId));
        std::optional<Json> answer;
        {
            // Bytes that are not UTF-8 JSON, or JSON that is not a map, give no answer.
            const QString text = QString::fromUtf8(r.body);
            if (auto parsed = json::tryParse(text.toUtf8()); parsed && parsed->is_object())
                answer = std::move(*parsed);
        }
        const bool isError = answer && json::boolean(*answer, "isError");
        if (r.status != 200 || isError) {
            const QString fallback = r.status == 200
                                         ? QStringLiteral("El proceso no pudo calcular el cierre de caja.")
                                         : QStringLiteral("Error al ejecutar el proceso de cierre de caja (HTTP %1).").arg(r.status);
            const QString message = _processErrorMessage(answer, fallback);
            CurrentLogMessage::add(QStringLiteral("Error al actualizar el cierre de caja: ") + r.utf8(), tag, levelError);
            co_return failed(message);
        }
        Json summary = nullptr;
        if (answer) {
            if (const auto s = answer->find("summary"); s != answer->end())
                summary = *s;
        }
        co_return succeededWith("message", summary);
    } catch (const std::exception &e) {
        CurrentLogMessage::add(QStringLiteral("Excepción general: ") + failureText(e), tag, levelError);
        co_return failed(QStringLiteral("Excepción inesperada: ") + failureText(e));
    }
}

QCoro::Task<ActionResult> updateCloseCashDateTrx(qint64 closeId)
{
    QString date;
    try {
        date = formatCloseCashDateForApi(closeCashNowText());
    } catch (const std::exception &e) {
        CurrentLogMessage::add(QStringLiteral("Excepción general: ") + failureText(e),
                               QStringLiteral("updateCloseCashDateTrx"), levelError);
        co_return failed(QStringLiteral("Excepción inesperada: ") + failureText(e));
    }
    co_return co_await putCloseCash(closeId, oneColumn("DateTrx", date.toStdString()), QStringLiteral("updateCloseCashDateTrx"));
}

QCoro::Task<ActionResult> updateCloseCashStatus(qint64 closeId)
{
    // The close is completed by this write alone: no document action runs.
    Json body = Json::object();
    body["DocStatus"] = std::string("CO");
    body["Processed"] = true;
    co_return co_await putCloseCash(closeId, std::move(body), QStringLiteral("updateCloseCashStatus"));
}

QCoro::Task<QList<CloseCashRow>> fetchRecords(ScreenContext context, bool onlyMine)
{
    QList<CloseCashRow> rows;
    try {
        co_await usuarioAuth(context);
        const QString filter = onlyMine ? QStringLiteral("SalesRep_ID eq ") +
                                              (UserData::id ? QString::number(*UserData::id) : QStringLiteral("null"))
                                        : QString();
        const HttpResponse r = co_await http::get(modelUrl(filter), readHeaders());
        if (r.status != 200) {
            consoleLine(QStringLiteral("Error al obtener Cierre de cajas: ") + r.utf8());
            co_return rows;
        }
        const Json page = serverread::decodeUtf8(r);
        for (const Json &row : serverread::records(page))
            if (row.is_object())
                rows.append(closeCashRowFromServer(row));
    } catch (const std::exception &e) {
        consoleLine(QStringLiteral("Error de red en fetchRecords: ") + failureText(e));
        rows.clear();
    }
    co_return rows;
}

QCoro::Task<std::optional<CloseCashRecord>> fetchCloseCash(qint64 closeId, ScreenContext context)
{
    try {
        co_await usuarioAuth(context);
        const HttpResponse r = co_await http::get(modelUrl(QStringLiteral("id eq ") + QString::number(closeId)), readHeaders());
        if (r.status != 200) {
            consoleLine(QStringLiteral("Error al obtener detalle Cierre de caja: ") + r.utf8());
            co_return std::nullopt;
        }
        const Json page = serverread::decodeUtf8(r);
        const Json rows = serverread::records(page);
        if (rows.empty())
            co_return std::nullopt;
        co_return closeCashRecordFromServer(rows.at(0));
    } catch (const std::exception &e) {
        consoleLine(QStringLiteral("Error de red en fetchCloseCashDetailById: ") + failureText(e));
    }
    co_return std::nullopt;
}
