#include "API/write_session.h"

#include "API/authorized_request.h"
#include "API/end_points.h"
#include "API/session_state.h"
#include "API/token.h"

#include <stdexcept>

namespace api {

namespace {

// Whether `url` lies on `server`: its text starts with it, followed by a path,
// a query or nothing ("https://a" is not the server of "https://a:8443/...").
bool onServer(const QString &url, const QString &server)
{
    if (server.isEmpty() || !url.startsWith(server))
        return false;
    if (url.size() == server.size())
        return true;
    const QChar next = url.at(server.size());
    return next == QLatin1Char('/') || next == QLatin1Char('?');
}

} // namespace

WriteSession WriteSession::signedIn()
{
    WriteSession session;
    session.m_state = std::make_shared<State>();
    session.m_state->list = WriteListOwner::signedIn();
    session.m_state->authorization = Token::authorization;
    session.m_state->generation = SessionState::generation();
    return session;
}

bool WriteSession::ended() const { return SessionState::generation() != m_state->generation; }

QUrl WriteSession::onItsServer(const QUrl &url) const
{
    const QString text = url.toString(QUrl::FullyEncoded);
    if (onServer(text, server()))
        return url;
    const QString now = EndPoints::baseURL.value_or(QString());
    if (onServer(text, now))
        return QUrl(server() + text.mid(now.size()), QUrl::StrictMode);
    throw std::runtime_error("la dirección no es del servidor de esta escritura");
}

QCoro::Task<HttpResponse> WriteSession::send(QByteArray method, QUrl url, QByteArray contentType,
                                             QByteArray body) const
{
    // The frame keeps its own copy: the caller may drop this one before the
    // answer.
    return sendAs(*this, std::move(method), std::move(url), std::move(contentType), std::move(body));
}

QCoro::Task<HttpResponse> WriteSession::sendAs(WriteSession session, QByteArray method, QUrl url,
                                               QByteArray contentType, QByteArray body)
{
    if (!session.m_state->authorization)
        throw std::runtime_error("sin valor de autorización");
    const QUrl target = session.onItsServer(url);
    const QString used = *session.m_state->authorization;
    QCoro::Task<AuthorizedAnswer> sending =
        sendUnderSession(method, target, contentType, body, used, session.m_state->generation);
    const AuthorizedAnswer answer = co_await std::move(sending);
    // The renewed token is every later step's.
    session.m_state->authorization = answer.authorization;
    co_return answer.response;
}

QCoro::Task<HttpResponse> WriteSession::get(QUrl url, QByteArray contentType) const
{
    return send("GET", std::move(url), std::move(contentType));
}

QCoro::Task<HttpResponse> WriteSession::postJson(QUrl url, QByteArray contentType, Json body) const
{
    return send("POST", std::move(url), std::move(contentType), json::dump(body));
}

QCoro::Task<HttpResponse> WriteSession::putJson(QUrl url, QByteArray contentType, Json body) const
{
    return send("PUT", std::move(url), std::move(contentType), json::dump(body));
}

} // namespace api
