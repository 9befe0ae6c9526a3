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

// The server `url` reaches, as the network sees it: scheme and host in lower
// case, a host with non-ASCII letters in its ASCII form, an IPv4 address as
// QUrl reads it, the scheme's default port left out, no user information.
// Two spellings of one server give one text ("HTTPS://Erp.example:443" and
// "https://erp.example"); empty for a URL without a host.
QString serverOrigin(const QUrl &url);

} // namespace http
