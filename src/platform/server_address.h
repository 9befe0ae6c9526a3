#pragma once
// Which server addresses a request may go to; screens check an address the
// user typed before it is used.
#include <QString>
#include <QUrl>

namespace http {

// Why a request to `url` is refused before any connection is tried, or an
// empty text when it may go: it must be an absolute URL with a host (an
// empty address, one without a scheme or free text is no server).
QString urlRefusal(const QUrl &url);

// Only https may carry the password and the token; plain http is allowed to
// this machine alone (127.0.0.1, ::1, localhost) for local testing.
bool isSecureServerAddress(const QUrl &url);

} // namespace http
