#pragma once
// HTTP over QNetworkAccessManager with co_await. Every HTTP status comes back
// as an HttpResponse; failures without an HTTP answer are thrown, and
// connection-level ones (refused, DNS, TLS handshake, reset, time-out) are
// told apart because several callers end the session only on those.
// Every request is https (or http to this machine), follows redirects only
// within its own origin, has a transfer time-out, an overall deadline and a
// cap on the answer. Every request but a GET goes out at most once (see
// postOnce): the server runs each write it receives again.
//
// Only API/ and platform/ include this header: every request that carries the
// access token goes through the authorised request in API/, and feature code
// sees answers through platform/http_response.h alone.
#include "platform/http_response.h"
#include "platform/http_settings.h"
#include "platform/json.h"
#include "platform/server_address.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>

namespace http {

// Sends the request; a refused URL throws HttpTransportError at once. Any
// method but GET is sent as postOnce sends its POST.
QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body = {});
QCoro::Task<HttpResponse> get(const QUrl &url, const HttpHeaders &headers = {});
QCoro::Task<HttpResponse> post(const QUrl &url, const HttpHeaders &headers, const QByteArray &body);
QCoro::Task<HttpResponse> put(const QUrl &url, const HttpHeaders &headers, const QByteArray &body);

// A POST that goes out at most once. Qt sends a request again by itself when
// its connection drops before the answer, which would repeat a write the
// server already did; here the request gets a connection of its own and a
// body that cannot be read a second time. Lost after it was sent:
// HttpNoAnswerError (HttpTimeoutError with requestSent() when it went silent).
// A 2xx status is an answer: a body that a closed connection then cuts
// comes back as that status with the part that arrived (a 2xx that cannot be
// read: the write was done), not as a write without an answer.
QCoro::Task<HttpResponse> postOnce(QUrl url, HttpHeaders headers, QByteArray body);

// Convenience for JSON bodies.
QCoro::Task<HttpResponse> postJson(const QUrl &url, const HttpHeaders &headers, const Json &body);
QCoro::Task<HttpResponse> putJson(const QUrl &url, const HttpHeaders &headers, const Json &body);

// Decodes bytes by a Content-Type value (see HttpResponse::text).
QString decodeByCharset(const QByteArray &bytes, const QByteArray &contentType);

// A body as it goes into a log line: at most kLogBodyChars characters, the
// cut marked, so a huge error page is neither logged whole nor kept.
inline constexpr int kLogBodyChars = 2048;
QString bodyForLog(const QString &body);

} // namespace http
