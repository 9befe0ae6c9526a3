#pragma once
// The sign-in a write began under. A write of several requests (a product and
// then its price, a customer and its location and address, a batch of
// payments, an order's action and its read-back) sends every one of them to
// the server it began on, with the access token it began with, and keeps its
// records in that server's and client's list. A log-out, a change of role or
// client, another user or another server (SessionState::generation) never
// makes a later step of it go out as theirs, and never moves its records.
//
// A silent renewal of its own session's token is followed: the session has
// not ended. Once the session has ended a write renews nothing: a 401 is the
// step's own answer, and the write ends there as its steps done say.
#include "API/possibly_done_write.h"
#include "platform/http_response.h"
#include "platform/json.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace api {

class WriteSession
{
public:
    // The session signed in now: its server, token, client and generation.
    static WriteSession signedIn();

    // The list its records are kept in, whoever is signed in later.
    const WriteListOwner &list() const { return m_state->list; }
    const QString &server() const { return m_state->list.server; }
    // Whether the session it began in has ended since.
    bool ended() const;
    // Whether it began with an access token at all.
    bool hasToken() const { return m_state->authorization.has_value(); }

    // `url`, built from the server addresses as they are now, on this
    // write's server: as it is when it lies there, whatever the spelling of
    // the two addresses (case, a host's ASCII form, a default port, a
    // trailing slash); else moved there from the server in force, the rest
    // of its path and its query whole. Throws (nothing sent) when it names
    // neither: a request never goes to a server the write did not begin on.
    QUrl onItsServer(const QUrl &url) const;

    // Sends as authorizedSend does, with this write's token and on its
    // server: one renewal on a 401 while its session lasts, none after.
    QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, QByteArray contentType, QByteArray body = {}) const;
    QCoro::Task<HttpResponse> get(QUrl url, QByteArray contentType) const;
    QCoro::Task<HttpResponse> postJson(QUrl url, QByteArray contentType, Json body) const;
    QCoro::Task<HttpResponse> putJson(QUrl url, QByteArray contentType, Json body) const;

private:
    // Shared by the copies of one write: a renewal one step follows is
    // every later step's token.
    struct State
    {
        WriteListOwner list;
        std::optional<QString> authorization;
        quint64 generation = 0;
    };
    WriteSession() = default;
    static QCoro::Task<HttpResponse> sendAs(WriteSession session, QByteArray method, QUrl url,
                                            QByteArray contentType, QByteArray body);

    std::shared_ptr<State> m_state;
};

} // namespace api
