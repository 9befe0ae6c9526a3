#pragma once
// Requests that carry the access token. The server ends a token after its
// own lifetime, whatever our 40-minute reuse says, and then answers a bare
// 401. On that 401 the token time stamp is cleared, the user is signed in
// again once (shared by every call that meets a 401 meanwhile) and the
// request is sent once more with the new token. A second 401 goes back to
// the caller as its own failure; no status ends the session. A request sent
// in a session that has ended since (SessionState::generation) keeps its 401.
//
// Not for the sign-in itself: the pre-authentication, the role, organisation
// and warehouse lists and the reads of a full sign-in go through
// API/sign_in_requests.h (a renewal waiting on itself would never end).
#include "platform/http_response.h"
#include "platform/json.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>

#include <functional>

namespace api {

// The silent full sign-in that renews an ended token (forced, with the typed
// credentials); true when it succeeded. The sign-in functions install it, so
// this layer never reaches up to them.
using TokenRenewer = std::function<QCoro::Task<bool>()>;
void setTokenRenewer(TokenRenewer renewer);

// Sends with "Content-Type": contentType and "Authorization":
// Token::authorization. Throws when no authorization is set, and whatever
// the HTTP layer throws; the answer comes back as the HTTP layer gave it.
// A POST goes out at most once (http::postOnce); a 401 ran nothing on the
// server, so its one repeat after the renewal is safe for a write too.
QCoro::Task<HttpResponse> authorizedSend(QByteArray method, QUrl url, QByteArray contentType, QByteArray body = {});

QCoro::Task<HttpResponse> authorizedGet(QUrl url, QByteArray contentType);
QCoro::Task<HttpResponse> authorizedPostJson(QUrl url, QByteArray contentType, Json body);
QCoro::Task<HttpResponse> authorizedPutJson(QUrl url, QByteArray contentType, Json body);

// What a request under one session got, and the token it went out with last
// (a renewed one, after a 401 of the session's own token).
struct AuthorizedAnswer
{
    HttpResponse response;
    QString authorization;
};
// The road of every request above and of a write's own session
// (API/write_session.h): sends with `authorization`; on a 401 while the
// session `generation` lasts, renews once and sends once more with the new
// token; after it has ended, the 401 is the answer.
QCoro::Task<AuthorizedAnswer> sendUnderSession(QByteArray method, QUrl url, QByteArray contentType, QByteArray body,
                                               QString authorization, quint64 generation);

// Signs in again after a 401. Calls that arrive while a renewal runs wait for
// it and share its result. True when a new token is in place.
QCoro::Task<bool> renewAccessToken();

// How many renewals were started in this run (for tests and the console).
int renewalCount();

} // namespace api
