/*
 * Each request follows one pattern: serviceUrl, then serviceHeaders, then the awaited HTTP call.
 * Both helpers throw on a missing value and run before the first co_await, so the failure surfaces
 * where the task is awaited. Keys, token and base address are read afresh for each request, so a
 * change applies from the next one on.
 */
#include "API/yappy_requests.h"

#include "API/end_points.h"
#include "API/pos.h"
#include "platform/http_client.h"
#include "platform/query.h"

#include <QUrl>
#include <stdexcept>

namespace yappyhttp {

namespace {

const QByteArray kJson = QByteArrayLiteral("application/json");
const QByteArray kJsonUtf8 = QByteArrayLiteral("application/json; charset=UTF-8");

HttpHeaders serviceHeaders(const QByteArray &contentType, bool withToken)
{
    // Unset and empty both count as missing; the dereferences below rely on this check.
    if (!POS::yappyApiKey || POS::yappyApiKey->isEmpty() || !POS::yappySecretKey || POS::yappySecretKey->isEmpty())
        throw std::runtime_error("faltan las llaves del servicio de pago");
    HttpHeaders headers{{QByteArrayLiteral("Content-Type"), contentType},
                        {QByteArrayLiteral("api-key"), POS::yappyApiKey->toUtf8()},
                        {QByteArrayLiteral("secret-key"), POS::yappySecretKey->toUtf8()}};
    // Only openDeviceSession passes false, so it alone goes out without a token.
    if (withToken) {
        if (!POS::yappyToken || POS::yappyToken->isEmpty())
            throw std::runtime_error("no hay sesión del dispositivo");
        headers.append({QByteArrayLiteral("authorization"), POS::yappyToken->toUtf8()});
    }
    return headers;
}

QUrl serviceUrl(const QString &address)
{
    // The base is tested on its own: transactionUrl adds a slash and the id, so an address built
    // without a base would still not be empty.
    if (!EndPoints::yappyBaseURL || EndPoints::yappyBaseURL->isEmpty())
        throw std::runtime_error("sin dirección del servicio de pago");
    return query::strictUrl(address);
}

} // namespace

QString transactionUrl(const QString &transactionId)
{
    // An id of a/b becomes a%2Fb, so a slash in it cannot add a path level.
    return EndPoints::yappyTransaction() + QLatin1Char('/')
        + QString::fromLatin1(QUrl::toPercentEncoding(transactionId));
}

// Both POSTs go out at most once: a second QR request is a second charge.
QCoro::Task<HttpResponse> openDeviceSession(QByteArray body)
{
    const QUrl url = serviceUrl(EndPoints::yappyDevice());
    const HttpHeaders headers = serviceHeaders(kJson, false);
    const HttpResponse result = co_await http::postOnce(url, headers, body);
    co_return result;
}

QCoro::Task<HttpResponse> requestQr(QByteArray body)
{
    const QUrl url = serviceUrl(EndPoints::yappyQRGeneratorDYN());
    const HttpHeaders headers = serviceHeaders(kJson, true);
    const HttpResponse result = co_await http::postOnce(url, headers, body);
    co_return result;
}

QCoro::Task<HttpResponse> transactionStatus(QString transactionId)
{
    const QUrl url = serviceUrl(transactionUrl(transactionId));
    const HttpHeaders headers = serviceHeaders(kJsonUtf8, true);
    const HttpResponse result = co_await http::get(url, headers);
    co_return result;
}

QCoro::Task<HttpResponse> cancelTransaction(QString transactionId)
{
    const QUrl url = serviceUrl(transactionUrl(transactionId));
    const HttpHeaders headers = serviceHeaders(kJsonUtf8, true);
    const QByteArray noBody;
    // As it is not a GET, sendRequest treats this as a write: Content-Length is 0 and the empty
    // body refuses a re-send.
    const HttpResponse result = co_await http::put(url, headers, noBody);
    co_return result;
}

} // namespace yappyhttp
