#pragma once
// What a request gives back: the answer with its status, or one of the
// failures that had no HTTP answer. Feature code includes this header; the
// requests themselves are made in API/ (platform/http_client.h).
#include "platform/json.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <exception>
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

// The whole request went out and the connection ended before any answer,
// or in the middle of one whose status was no 2xx: the server may have acted
// on it, so a write counts as possibly done.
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

// True for a failure after the whole request went out and before its answer
// arrived whole ("sent, no answer"): a write may have been done, so the
// caller reads the server's state before it offers to send it again.
bool sentWithoutAnswer(const std::exception &failure);
// The same for a caught failure of any kind (false for none).
bool sentWithoutAnswer(std::exception_ptr failure);
// A write that went out whole and then failed without an answer, or with one
// too large to read: the server may have done it.
bool writeMayHaveRun(const std::exception &failure);

} // namespace http
