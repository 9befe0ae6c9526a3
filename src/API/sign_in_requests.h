#pragma once
// The sign-in's own requests. They fetch or first use a token, so they cannot
// go through the authorised request: a 401 here is the sign-in's answer, and
// a renewal waiting on itself would never end.
#include "platform/http_response.h"
#include "platform/json.h"

#include <QByteArray>
#include <QUrl>
#include <QtGlobal>
#include <QCoro/QCoroTask>

namespace signinhttp {

// The session a sign-in began in (SessionState::generation) ended while it
// awaited an answer: a log-out, another choice, another user. The sign-in
// stops there, and nothing of its answer or of a read after it is set: the
// token, user, mode and user record in place by then are the next session's.
// No std::exception on purpose: each sign-in read's own handler (log the
// failure and go on, or clear what it was loading) lets it pass on its way
// out, so none of them runs for the ended session. The sign-in catches it.
struct SessionEndedMeanwhile
{};

// Throws SessionEndedMeanwhile when the session `generation` has ended.
void throwIfSessionEnded(quint64 generation);

// POST of the credentials (and the chosen client, role, organisation and
// warehouse) to the token end point; no token is sent.
QCoro::Task<HttpResponse> requestToken(Json body);

// A read with the pre-authentication token (roles, organisations,
// warehouses). Throws when there is none.
QCoro::Task<HttpResponse> preAuthorizedGet(QUrl url, QByteArray contentType);

// A read of the sign-in with the token it has just received, never renewed.
// Throws when there is none, and SessionEndedMeanwhile when the session it
// was sent in ended before its answer (or its failure) arrived.
QCoro::Task<HttpResponse> signInGet(QUrl url, QByteArray contentType);

} // namespace signinhttp
