/*
 * Sends the payment service's requests and reduces each answer to a bool or a small result object,
 * turning failures into false or a message for the cashier. showYappyQR opens a device session,
 * keeps its token in POS::yappyToken and then asks for the code. The status and cancellation calls
 * come after it, as they need the transaction id it returns and the token it stored. Exceptions
 * are caught inside each call, so callers need to test only the result.
 */
#include "views/Home/order/sale/yappy_service.h"

#include "shared/format/failure_text.h"
#include "API/end_points.h"
#include "API/pos.h"
#include "API/yappy_requests.h"
#include "shared/current_log_message.h"
#include "views/Home/order/order_http.h"

#include <QUrl>
#include <stdexcept>

namespace {

// Reads a text two levels down, and gives none when either level is missing or has another type:
// {"body": {"hash": 5}} has no text at body, hash.
std::optional<QString> textAt(const Json &object, const char *outer, const char *inner)
{
    if (!object.is_object())
        return std::nullopt;
    const auto a = object.find(outer);
    if (a == object.end() || !a->is_object())
        return std::nullopt;
    const auto b = a->find(inner);
    if (b == a->end() || !b->is_string())
        return std::nullopt;
    return QString::fromStdString(b->get<std::string>());
}

// Entries are filed under showYappyQR, so this helper suits only that request.
void logError(const QString &text)
{
    CurrentLogMessage::add(text, QStringLiteral("showYappyQR"), QStringLiteral("ERROR"));
}

} // namespace

// The total is sent as given and is not worked out from the other amounts, so the caller must pass
// figures that agree.
Json yappyQrBody(const std::optional<QString> &orderId, double subTotal, double total, double tax)
{
    Json amounts = Json::object();
    amounts["sub_total"] = subTotal;
    amounts["tax"] = tax;
    amounts["tip"] = 0;
    amounts["discount"] = 0;
    amounts["total"] = total;
    Json inner = Json::object();
    inner["charge_amount"] = std::move(amounts);
    // Without an order number the key is left out altogether instead of being sent empty.
    if (orderId && !orderId->isEmpty())
        inner["order_id"] = orderId->toStdString();
    return Json{{"body", std::move(inner)}};
}

// Two requests in a row, the second made only if the first succeeded. Every road returns a result
// object: a failed one carries a message to show, while the details go to the log.
QCoro::Task<YappyQrResult> showYappyQR(std::optional<QString> orderId, double subTotal, double total, double tax)
{
    QString failure;
    try {
        // The same unit text serves as the device's id, name and user; an unset one is sent as
        // empty text.
        const QString unit = POS::yappyReceiptUnit.value_or(QString());
        const Json device{
            {"body",
             {{"device", {{"id", unit.toStdString()}, {"name", unit.toStdString()}, {"user", unit.toStdString()}}},
              {"group_id", POS::yappyGroup.value_or(QString()).toStdString()}}}};
        const QByteArray deviceBody = json::dump(device);
        const HttpResponse session = co_await yappyhttp::openDeviceSession(deviceBody);
        // Only 200 counts as success; other statuses end the request here, before any code is
        // asked for.
        if (session.status != 200) {
            logError(QStringLiteral("Error al abrir la caja de yappi: ") + session.logText());
            const YappyQrResult result{{"success", false}, {"message", "Error al abrir la caja de yappi."}};
            co_return result;
        }
        const Json sessionAnswer = json::parse(session.body);
        const auto token = textAt(sessionAnswer, "body", "token");
        // An answer without a token clears the stored one, so the token of an earlier session is
        // not carried into the next request.
        if (token)
            POS::yappyToken = *token;
        else
            POS::yappyToken.reset();

        const QByteArray qrBody = json::dump(yappyQrBody(orderId, subTotal, total, tax));
        const HttpResponse qr = co_await yappyhttp::requestQr(qrBody);
        if (qr.status != 200) {
            logError(QStringLiteral("Error al generar el QR de yappy: ") + qr.logText());
            const YappyQrResult result{{"success", false}, {"message", "Error al generar el QR de yappy."}};
            co_return result;
        }
        const Json answer = json::parse(qr.body);
        const auto hash = textAt(answer, "body", "hash");
        const auto transaction = textAt(answer, "body", "transactionId");
        // A code without both texts cannot be shown or followed: no transaction.
        if (!hash || hash->isEmpty() || !transaction || transaction->isEmpty()) {
            logError(QStringLiteral("Respuesta del QR de yappy sin hash o transacción"));
            const YappyQrResult result{{"success", false}, {"message", "No se pudo generar el QR"}};
            co_return result;
        }
        const YappyQrResult result{
            {"success", true}, {"hash", hash->toStdString()}, {"transactionId", transaction->toStdString()}};
        co_return result;
    } catch (...) {
        // The text must be taken inside the handler, since std::current_exception() is null once
        // it has been left.
        failure = orderhttp::errorText(std::current_exception());
    }
    // The whole failure goes to the log; the cashier reads a short description.
    logError(QStringLiteral("Excepción inesperada: ") + failure);
    const YappyQrResult result{
        {"success", false},
        {"message", (QStringLiteral("Excepción inesperada: ") + shortFailure(failure)).toStdString()}};
    co_return result;
}

// False means only that the payment is not known to have arrived: it may be pending, refused, or
// the request may have failed. The polling session therefore just asks again on its next tick.
QCoro::Task<bool> checkYappyStatus(QString transactionId)
{
    QString failure;
    try {
        const HttpResponse r = co_await yappyhttp::transactionStatus(transactionId);
        if (r.status != 200) {
            orderhttp::printLine(QStringLiteral("Error al verificar el estado de Yappy: ") + r.logText());
            co_return false;
        }
        const Json answer = orderhttp::decode(r);
        // A missing status reads as empty text, which is printed below as a failed transaction.
        const QString status = textAt(answer, "body", "status").value_or(QString());
        if (status == QLatin1String("COMPLETED"))
            co_return true;
        // PENDING is the expected answer while the customer has yet to pay, so it is not printed
        // on each poll.
        if (status != QLatin1String("PENDING"))
            orderhttp::printLine(QStringLiteral("Transacción fallida o cancelada: ") + status);
        co_return false;
    } catch (...) {
        failure = orderhttp::errorText(std::current_exception());
    }
    orderhttp::printLine(QStringLiteral("Error de red en checkYappyStatus: ") + failure);
    co_return false;
}

// A false result mixes refusals with request failures, which is why the QR dialog checks the
// status again before it reports a cancellation.
QCoro::Task<bool> cancelYappyTransaction(QString transactionId)
{
    QString failure;
    try {
        const HttpResponse r = co_await yappyhttp::cancelTransaction(transactionId);
        if (r.status != 200) {
            orderhttp::printLine(QStringLiteral("Operacion para cancelar transacion fallida: ") + r.logText());
            co_return false;
        }
        const Json answer = orderhttp::decode(r);
        const QString code = textAt(answer, "status", "code").value_or(QString());
        // Logged before the code is judged, so refused cancellations leave their code in the log
        // as well.
        CurrentLogMessage::add(QStringLiteral("Status de la cancelación: ") + code,
                               QStringLiteral("cancelYappyTransaction"), QStringLiteral("INFO"));
        // Either code counts as confirmed; an answer without a code gives empty text and falls
        // through to false.
        if (code == QLatin1String("YP-0000") || code == QLatin1String("YP-0016"))
            co_return true;
        orderhttp::printLine(QStringLiteral("Operacion para cancelar transacion fallida: ") + r.logText());
        co_return false;
    } catch (...) {
        failure = orderhttp::errorText(std::current_exception());
    }
    orderhttp::printLine(QStringLiteral("Error de red en cancelYappyTransaction: ") + failure);
    co_return false;
}
