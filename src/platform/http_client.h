#pragma once
// HTTP over QNetworkAccessManager with co_await. Every HTTP status comes back
// as an HttpResponse; failures without an HTTP answer are thrown, and
// connection-level ones (refused, DNS, TLS handshake, reset) are told apart
// because several callers end the session only on those.
#include "platform/json.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <stdexcept>

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpResponse
{
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
    // The body as UTF-8.
    QString utf8() const;
    // The body by the declared character set; with none declared, UTF-8 when
    // the bytes are valid UTF-8 (the server sends UTF-8 without saying so),
    // else Latin-1.
    QString text() const;
    // Parses the body as JSON; throws on malformed input.
    Json json() const;
};

// No HTTP answer at all: the peer could not be reached or talked to.
class HttpConnectionError : public std::runtime_error
{
public:
    explicit HttpConnectionError(const QString &message);
};

// Any other failure without an HTTP status (protocol error, cancelled, ...).
class HttpTransportError : public std::runtime_error
{
public:
    explicit HttpTransportError(const QString &message);
};

namespace http {

// Why a request to `url` is refused before any connection is tried, or an
// empty text when it may go: it must be an absolute URL with a host (an
// empty address, one without a scheme or free text is no server).
QString urlRefusal(const QUrl &url);

// Sends the request; a refused URL throws HttpTransportError at once.
QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, HttpHeaders headers,
                               QByteArray body = {});
QCoro::Task<HttpResponse> get(const QUrl &url, const HttpHeaders &headers = {});
QCoro::Task<HttpResponse> post(const QUrl &url, const HttpHeaders &headers, const QByteArray &body);
QCoro::Task<HttpResponse> put(const QUrl &url, const HttpHeaders &headers, const QByteArray &body);

// Convenience for JSON bodies.
QCoro::Task<HttpResponse> postJson(const QUrl &url, const HttpHeaders &headers, const Json &body);
QCoro::Task<HttpResponse> putJson(const QUrl &url, const HttpHeaders &headers, const Json &body);

// Decodes bytes by a Content-Type value (see HttpResponse::text).
QString decodeByCharset(const QByteArray &bytes, const QByteArray &contentType);

} // namespace http

// Process-wide HTTP settings: extra trusted CAs (added to the system roots,
// never in their place). Read from the setting or QUENFOLD_EXTRA_CA_FILE.
class HttpSettings
{
public:
    static void setExtraCaFile(const QString &path);
    static QString extraCaFile();
};
