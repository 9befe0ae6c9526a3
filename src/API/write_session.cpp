#include "API/write_session.h"

#include "API/authorized_request.h"
#include "API/end_points.h"
#include "API/session_state.h"
#include "API/token.h"
#include "platform/server_address.h"

#include <stdexcept>

namespace api {

namespace {

QUrl addressOf(const QString &server) { return QUrl(server.trimmed(), QUrl::StrictMode); }

// The part of the path the server's requests are built on, without trailing
// slashes ("https://h/erp/" and "https://h/erp" are one server).
QString serverPath(const QUrl &server)
{
    QString path = server.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Whether `url` lies on `server`: the same server as the network sees it
// (http::serverOrigin), under the address's own path. The address is
// compared as the network reaches it, never as typed: the request's URL is
// the typed text read by QUrl, which writes scheme and host its own way.
bool onServer(const QUrl &url, const QUrl &server)
{
    const QString origin = http::serverOrigin(server);
    if (origin.isEmpty() || http::serverOrigin(url) != origin)
        return false;
    const QString base = serverPath(server);
    const QString path = url.path(QUrl::FullyEncoded);
    return path == base || path.startsWith(base + QLatin1Char('/'));
}

// `url`, which lies on `from`, put on `to` as if it had been built on `to`'s
// address: what follows `from`'s path goes after `to`'s, and the query
// stays, byte for byte, whatever the lengths of the two spellings.
QUrl movedTo(const QUrl &url, const QUrl &from, const QUrl &to)
{
    // Both paths without their trailing slashes: one address typed with it and
    // the other without must not leave "//" or glue the two paths together.
    const QString beyond = url.path(QUrl::FullyEncoded).mid(serverPath(from).size());
    QString movedPath = serverPath(to) + beyond;
    if (!movedPath.isEmpty() && !movedPath.startsWith(QLatin1Char('/')))
        movedPath.prepend(QLatin1Char('/'));
    QUrl moved = to.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    moved.setPath(movedPath, QUrl::StrictMode);
    if (url.hasQuery())
        moved.setQuery(url.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return moved;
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
    const QUrl its = addressOf(server());
    if (onServer(url, its))
        return url;
    const QUrl now = addressOf(EndPoints::baseURL.value_or(QString()));
    if (onServer(url, now))
        return movedTo(url, now, its);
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
