#include "API/authorized_request.h"

#include "API/server_read.h"
#include "API/session_state.h"
#include "API/token.h"
#include "platform/async.h"
#include "platform/http_client.h"
#include "platform/server_clock.h"

#include <memory>
#include <optional>

namespace api {

namespace {

struct Renewal
{
    // The session it renews: one that ended meanwhile renews nothing (the
    // sign-in drops its answer), and a call of the next session starts its own.
    quint64 generation = 0;
    bool finished = false;
    bool renewed = false;
    async::TaskDone notifier;
};

std::shared_ptr<Renewal> g_running;

TokenRenewer &tokenRenewer()
{
    static TokenRenewer renewer;
    return renewer;
}
int g_renewals = 0;

QCoro::Task<HttpResponse> sendWith(const QByteArray &method, const QUrl &url, const QByteArray &contentType,
                                   const QByteArray &body, const QString &authorization)
{
    HttpHeaders headers{{"Content-Type", contentType}, {"Authorization", authorization.toUtf8()}};
    // A POST creates something (an order, a batch, a credit note, a close):
    // it goes out at most once, never re-sent by the network stack.
    if (method == "POST") {
        HttpResponse created = co_await http::postOnce(url, headers, body);
        ServerClock::observe(url, created);
        co_return created;
    }
    HttpResponse response = co_await http::send(method, url, headers, body);
    ServerClock::observe(url, response);
    co_return response;
}

} // namespace

QCoro::Task<bool> renewAccessToken()
{
    if (auto running = g_running; running && running->generation == SessionState::generation()) {
        if (!running->finished)
            co_await qCoro(&running->notifier, &async::TaskDone::done);
        co_return running->renewed;
    }
    auto renewal = std::make_shared<Renewal>();
    renewal->generation = SessionState::generation();
    g_running = renewal;
    ++g_renewals;
    try {
        const TokenRenewer renewer = tokenRenewer();
        if (renewer) {
            QCoro::Task<bool> signIn = renewer();
            renewal->renewed = co_await std::move(signIn);
        }
    } catch (...) {
        renewal->renewed = false;
    }
    renewal->finished = true;
    if (g_running == renewal)
        g_running.reset();
    emit renewal->notifier.done();
    co_return renewal->renewed;
}

void setTokenRenewer(TokenRenewer renewer) { tokenRenewer() = std::move(renewer); }

int renewalCount() { return g_renewals; }

QCoro::Task<AuthorizedAnswer> sendUnderSession(QByteArray method, QUrl url, QByteArray contentType, QByteArray body,
                                               QString authorization, quint64 generation)
{
    AuthorizedAnswer out;
    out.authorization = authorization;
    out.response = co_await sendWith(method, url, contentType, body, authorization);
    if (out.response.status != 401)
        co_return out;
    // A request of a session that has ended (a screen left at a log-out or a
    // change of role) neither signs the next one in again nor goes out under
    // its token: its 401 is its own answer.
    if (SessionState::generation() != generation)
        co_return out;
    // Another call may have renewed the token while this one was under way.
    // A sign-in that got a token but failed a later read still renews it.
    if (Token::authorization == authorization)
        co_await renewAccessToken();
    if (SessionState::generation() != generation || !Token::authorization || *Token::authorization == authorization)
        co_return out;
    out.authorization = *Token::authorization;
    out.response = co_await sendWith(method, url, contentType, body, out.authorization);
    co_return out;
}

QCoro::Task<HttpResponse> authorizedSend(QByteArray method, QUrl url, QByteArray contentType, QByteArray body)
{
    if (!Token::authorization)
        throw std::runtime_error("sin valor de autorización");
    const QString used = *Token::authorization;
    const quint64 session = SessionState::generation();
    QCoro::Task<AuthorizedAnswer> sending = sendUnderSession(method, url, contentType, body, used, session);
    const AuthorizedAnswer answer = co_await std::move(sending);
    co_return answer.response;
}

QCoro::Task<HttpResponse> authorizedGet(QUrl url, QByteArray contentType)
{
    return authorizedSend("GET", std::move(url), std::move(contentType));
}

QCoro::Task<HttpResponse> authorizedPostJson(QUrl url, QByteArray contentType, Json body)
{
    return authorizedSend("POST", std::move(url), std::move(contentType), json::dump(body));
}

QCoro::Task<HttpResponse> authorizedPutJson(QUrl url, QByteArray contentType, Json body)
{
    return authorizedSend("PUT", std::move(url), std::move(contentType), json::dump(body));
}

} // namespace api
