#pragma once
// HTTP over QNetworkAccessManager with co_await. Every HTTP status comes back
// as an HttpResponse; failures without an HTTP answer are thrown, and
// connection-level ones (refused, DNS, TLS handshake, reset, time-out) are
// told apart because several callers end the session only on those.
// Every request is https (or http to this machine), follows redirects only
// within its own origin, has a transfer time-out, an overall deadline and a
// cap on the answer. Every request but a GET goes out at most once (see
// postOnce): the server runs each write it receives again.
#include "platform/json.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <chrono>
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
    // text() cut for a log line (see http::bodyForLog).
    QString logText() const;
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

// The peer went silent for the transfer time-out. A connection failure like
// any other, except that requestSent() tells whether the whole request (its
// body included) had gone out: then the server may have acted on it, and a
// write must be treated as possibly done ("sent, no answer").
class HttpTimeoutError : public HttpConnectionError
{
public:
    HttpTimeoutError(const QString &message, bool requestSent);
    bool requestSent() const { return m_requestSent; }

private:
    bool m_requestSent;
};

// The whole request went out and the connection ended before any answer:
// the server may have acted on it, so a write counts as possibly done.
class HttpNoAnswerError : public HttpConnectionError
{
public:
    explicit HttpNoAnswerError(const QString &message);
};

// Refused before anything was sent: an address that would carry the password
// or the token in clear.
class HttpInsecureAddressError : public HttpTransportError
{
public:
    explicit HttpInsecureAddressError(const QString &message);
};

// The answer grew past HttpSettings::maxAnswerBytes(); it was cut off.
class HttpAnswerTooLargeError : public HttpTransportError
{
public:
    explicit HttpAnswerTooLargeError(const QString &message);
};

namespace http {

// Why a request to `url` is refused before any connection is tried, or an
// empty text when it may go: it must be an absolute URL with a host (an
// empty address, one without a scheme or free text is no server).
QString urlRefusal(const QUrl &url);

// Sends the request; a refused URL throws HttpTransportError at once. Any
// method but GET is sent as postOnce sends its POST.
QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, HttpHeaders headers,
                               QByteArray body = {});
QCoro::Task<HttpResponse> get(const QUrl &url, const HttpHeaders &headers = {});
QCoro::Task<HttpResponse> post(const QUrl &url, const HttpHeaders &headers, const QByteArray &body);
QCoro::Task<HttpResponse> put(const QUrl &url, const HttpHeaders &headers, const QByteArray &body);

// A POST that goes out at most once. Qt sends a request again by itself when
// its connection drops before the answer, which would repeat a write the
// server already did; here the request gets a connection of its own and a
// body that cannot be read a second time. Lost after it was sent:
// HttpNoAnswerError (HttpTimeoutError with requestSent() when it went silent).
QCoro::Task<HttpResponse> postOnce(QUrl url, HttpHeaders headers, QByteArray body);

// True for a failure after the whole request went out and before its answer
// arrived whole ("sent, no answer"): a write may have been done, so the
// caller reads the server's state before it offers to send it again.
bool sentWithoutAnswer(const std::exception &failure);

// Convenience for JSON bodies.
QCoro::Task<HttpResponse> postJson(const QUrl &url, const HttpHeaders &headers, const Json &body);
QCoro::Task<HttpResponse> putJson(const QUrl &url, const HttpHeaders &headers, const Json &body);

// Decodes bytes by a Content-Type value (see HttpResponse::text).
QString decodeByCharset(const QByteArray &bytes, const QByteArray &contentType);

// Only https may carry the password and the token; plain http is allowed to
// this machine alone (127.0.0.1, ::1, localhost) for local testing.
bool isSecureServerAddress(const QUrl &url);

// A body as it goes into a log line: at most kLogBodyChars characters, the
// cut marked, so a huge error page is neither logged whole nor kept.
inline constexpr int kLogBodyChars = 2048;
QString bodyForLog(const QString &body);

} // namespace http

// Process-wide HTTP settings: extra trusted CAs (added to the system roots,
// never in their place). Read from the setting or QUENFOLD_EXTRA_CA_FILE.
class HttpSettings
{
public:
    static void setExtraCaFile(const QString &path);
    static QString extraCaFile();

    // How long a request may go without any byte moving before it fails as a
    // time-out: QUENFOLD_HTTP_TIMEOUT_SECONDS, else 60 s.
    static void setTransferTimeout(std::chrono::milliseconds timeout);
    static std::chrono::milliseconds transferTimeout();

    // How long a request may take in all, however its bytes trickle in,
    // before it fails as a time-out: QUENFOLD_HTTP_DEADLINE_SECONDS, else
    // 5 minutes.
    static void setRequestDeadline(std::chrono::milliseconds deadline);
    static std::chrono::milliseconds requestDeadline();

    // The largest answer read; a bigger one is cut off with an error.
    static constexpr qint64 kDefaultMaxAnswerBytes = 32 * 1024 * 1024;
    static void setMaxAnswerBytes(qint64 bytes);
    static qint64 maxAnswerBytes();
};
