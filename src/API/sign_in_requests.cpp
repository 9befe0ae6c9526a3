/*
 * Sends the requests of a sign-in and returns each answer unjudged. requestToken carries only the
 * credentials body, preAuthorizedGet uses the pre-authentication token, and signInGet uses the
 * access token and also drops its outcome when the session generation has moved on.
 */
#include "API/sign_in_requests.h"

#include "API/end_points.h"
#include "API/server_read.h"
#include "API/session_state.h"
#include "API/token.h"
#include "platform/http_client.h"
#include "platform/query.h"

#include <optional>

namespace signinhttp {

void throwIfSessionEnded(quint64 generation)
{
    if (SessionState::generation() != generation)
        throw SessionEndedMeanwhile{};
}

QCoro::Task<HttpResponse> requestToken(Json body)
{
    const QUrl url = query::strictUrl(EndPoints::postUserAuth());
    const HttpHeaders headers{{"Content-Type", serverread::contentTypeJson}};
    const HttpResponse result = co_await http::postJson(url, headers, body);
    co_return result;
}

QCoro::Task<HttpResponse> preAuthorizedGet(QUrl url, QByteArray contentType)
{
    const HttpHeaders headers = serverread::headers(contentType, Token::preAuthorization);
    const HttpResponse result = co_await http::get(url, headers);
    co_return result;
}

QCoro::Task<HttpResponse> signInGet(QUrl url, QByteArray contentType)
{
    // Remembered before the co_await, since the counter can move while the request is out; read
    // afterwards, it would match itself.
    const quint64 session = SessionState::generation();
    const HttpHeaders headers = serverread::headers(contentType, Token::authorization);
    std::optional<HttpResponse> result;
    try {
        result = co_await http::get(url, headers);
    } catch (...) {
        // A failure of an ended session's read is no failure of the next one
        // (a connection failure would end that one).
        throwIfSessionEnded(session);
        throw;
    }
    // A late success is dropped just like a late failure, before the caller can store any of it.
    throwIfSessionEnded(session);
    const HttpResponse answer = std::move(*result);
    co_return answer;
}

} // namespace signinhttp
