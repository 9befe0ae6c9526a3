#pragma once
// The sign-in's own requests. They fetch or first use a token, so they cannot
// go through the authorised request: a 401 here is the sign-in's answer, and
// a renewal waiting on itself would never end.
#include "platform/http_response.h"
#include "platform/json.h"

#include <QByteArray>
#include <QUrl>
#include <QCoro/QCoroTask>

namespace signinhttp {

// POST of the credentials (and the chosen client, role, organisation and
// warehouse) to the token end point; no token is sent.
QCoro::Task<HttpResponse> requestToken(Json body);

// A read with the pre-authentication token (roles, organisations,
// warehouses). Throws when there is none.
QCoro::Task<HttpResponse> preAuthorizedGet(QUrl url, QByteArray contentType);

// A read of the sign-in with the token it has just received, never renewed.
// Throws when there is none.
QCoro::Task<HttpResponse> signInGet(QUrl url, QByteArray contentType);

} // namespace signinhttp
