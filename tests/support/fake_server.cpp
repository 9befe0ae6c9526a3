/*
 * Runs a small HTTPS server on the loopback address that a test can steer while it works. Bytes
 * from a socket collect in m_buffers until a whole request is there; then onReadyRead() parses it,
 * handle() logs it and picks a handler, run() computes the answer and reply() writes it. Two
 * queues can interrupt that path: a held request stops before run(), a held answer stops between
 * its handler and reply(). Reading is driven by Qt signals, so an event loop must turn in the
 * server's thread. The FakeResponse factories only describe an answer, and reply() acts on the
 * fault, if one is set.
 */
#include "support/fake_server.h"

#include "support/test_ca.h"

#include "platform/clock.h"

#include <QFile>
#include <QLocale>
#include <QTimeZone>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <memory>

bool FakeRequest::hasQuery(const QString &name) const
{
    for (const auto &[k, v] : queryItems)
        if (k == name)
            return true;
    return false;
}

QString FakeRequest::query(const QString &name) const
{
    // The first of several equal names wins, and names compare case-sensitively. A missing name
    // and "name=" both read as empty here; hasQuery() tells them apart.
    for (const auto &[k, v] : queryItems)
        if (k == name)
            return v;
    return {};
}

QByteArray FakeRequest::header(const QByteArray &name) const { return headers.value(name.toLower()); }

Json FakeRequest::json() const { return json::parse(body); }

FakeResponse FakeResponse::json(const Json &value, int status) { return raw(status, json::dump(value)); }

FakeResponse FakeResponse::raw(int status, const QByteArray &body, const QByteArray &contentType)
{
    FakeResponse r;
    r.status = status;
    r.body = body;
    // An empty content type leaves the header out altogether, which is how unauthorized() gets its
    // bare answer.
    if (!contentType.isEmpty())
        r.headers.append({"Content-Type", contentType});
    return r;
}

FakeResponse FakeResponse::error(int status, const QString &title, const QString &detail)
{
    Json e = Json::object();
    // A null title becomes JSON null, while an empty but non-null one stays an empty string. The
    // detail key is left out when there is no text.
    e["title"] = title.isNull() ? Json(nullptr) : Json(title.toStdString());
    e["status"] = status;
    if (!detail.isEmpty())
        e["detail"] = detail.toStdString();
    return json(e, status);
}

FakeResponse FakeResponse::unauthorized() { return raw(401, {}, {}); }

FakeResponse FakeResponse::dropConnection()
{
    FakeResponse r;
    r.fault = Fault::DropConnection;
    return r;
}

FakeResponse FakeResponse::halfAnswer(const Json &value, int status)
{
    FakeResponse r = json(value, status);
    r.fault = Fault::HalfAnswer;
    return r;
}

FakeResponse FakeResponse::cutBody(const Json &value, int status)
{
    // The cut happens before reply() measures the body, so the HTTP framing stays valid and just
    // the JSON is broken: an 11-byte dump goes out as 5 bytes with Content-Length 5.
    const QByteArray whole = json::dump(value);
    return raw(status, whole.left(whole.size() / 2));
}

FakeResponse FakeResponse::htmlPage(int status)
{
    return raw(status, "<html><body><h1>Bad Gateway</h1></body></html>", "text/html");
}

FakeServer::FakeServer(QObject *parent)
    : QObject(parent)
{
    m_fallback = [](const FakeRequest &req) {
        return FakeResponse::error(404, QStringLiteral("Not Found"), QStringLiteral("No route for ") + req.path);
    };
}

FakeServer::~FakeServer() { stop(); }

bool FakeServer::start(quint16 port)
{
    const TestCa &ca = TestCa::shared();
    return startWith(ca.serverCertFile, ca.serverKeyFile, port);
}

bool FakeServer::startWith(const QString &certFile, const QString &keyFile, quint16 port)
{
    QFile cf(certFile), kf(keyFile);
    if (!cf.open(QIODevice::ReadOnly) || !kf.open(QIODevice::ReadOnly))
        return false;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(cf.readAll(), QSsl::Pem));
    // The key is read as an elliptic-curve key in PEM form; a key of another algorithm would load
    // as a null key.
    config.setPrivateKey(QSslKey(kf.readAll(), QSsl::Ec, QSsl::Pem));
    config.setPeerVerifyMode(QSslSocket::VerifyNone);

    m_server = new QSslServer(this);
    m_server->setSslConfiguration(config);
    // This signal comes once a socket is in the pending queue, which is what onNewConnection()
    // drains. newConnection may come before the socket has been queued.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &FakeServer::onNewConnection);
    return m_server->listen(QHostAddress::LocalHost, port);
}

void FakeServer::stop()
{
    if (!m_server)
        return;
    m_server->close();
    // keys() returns a copy, and the loop needs one: abort() emits disconnected at once, and the
    // handler connected in onNewConnection() removes the socket from m_buffers meanwhile.
    for (auto *socket : m_buffers.keys())
        socket->abort();
    m_buffers.clear();
    // Sockets handed out by the server are its children and die with it. Answers still held or
    // delayed keep only a QPointer, which turns null, so reply() skips them.
    delete m_server;
    m_server = nullptr;
}

quint16 FakeServer::port() const { return m_server ? m_server->serverPort() : 0; }

void FakeServer::pauseAccepting()
{
    if (m_server)
        m_server->pauseAccepting();
}

void FakeServer::resumeAccepting()
{
    if (m_server)
        m_server->resumeAccepting();
}

QString FakeServer::baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(port()); }

QString FakeServer::baseUrlSpelled(const QString &spelling) const
{
    return spelling.isEmpty() ? baseUrl() : spelling.arg(port());
}

void FakeServer::route(const QByteArray &method, const QString &path, FakeHandler handler)
{
    // Prepending puts the newest route first, and handle() stops at the first match. This order is
    // what lets a later route override an earlier one, whatever their kinds.
    m_routes.prepend({method, Route::Kind::Exact, path, {}, std::move(handler)});
}

void FakeServer::routePrefix(const QByteArray &method, const QString &prefix, FakeHandler handler)
{
    m_routes.prepend({method, Route::Kind::Prefix, prefix, {}, std::move(handler)});
}

void FakeServer::routeRegex(const QByteArray &method, const QString &pattern, FakeHandler handler)
{
    // The anchors make the pattern cover the whole path. A pattern with alternatives at its top
    // level needs its own group, since "^a|b$" ties each alternative to one end only.
    m_routes.prepend({method, Route::Kind::Regex, {}, QRegularExpression("^" + pattern + "$"), std::move(handler)});
}

void FakeServer::setFallback(FakeHandler handler) { m_fallback = std::move(handler); }

QList<FakeRequest> FakeServer::requestsTo(const QByteArray &method, const QString &path) const
{
    QList<FakeRequest> out;
    // Compares the decoded path without its query, so "/x?a=1" and "/x?a=2" both count as "/x".
    for (const auto &r : m_requests)
        if (r.method == method && r.path == path)
            out.append(r);
    return out;
}

QDateTime FakeServer::now() const { return Clock::now().toUTC().addSecs(m_clockSkew.count()); }

QString FakeServer::timeText(const QDateTime &instant) const
{
    const QDateTime shown = m_localTimeConvention ? instant.toLocalTime() : instant.toUTC();
    // The "Z" is literal text in both conventions. At UTC-5 the instant 15:00 UTC is written
    // "15:00:00Z" by default and "10:00:00Z" in the local convention; instantOf() undoes this only
    // under the same setting.
    return shown.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QDateTime FakeServer::instantOf(const QString &text) const
{
    QString t = text.trimmed();
    if (t.endsWith(QLatin1Char('Z')))
        t.chop(1);
    t.replace(QLatin1Char(' '), QLatin1Char('T'));
    const QDate date = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    // Ten characters are a date alone and mean midnight. Otherwise eight characters from index 11
    // are the time, so "2024-12-14 10:30:00.250Z" reads as 10:30:00 and the fraction is dropped.
    const QTime time = t.size() == 10 ? QTime(0, 0) : QTime::fromString(t.mid(11, 8), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return {};
    return m_localTimeConvention ? QDateTime(date, time, Qt::LocalTime) : QDateTime(date, time, QTimeZone::utc());
}

FakeRequest FakeServer::lastRequest() const { return m_requests.isEmpty() ? FakeRequest{} : m_requests.last(); }

void FakeServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // An entry in m_buffers marks the socket as live. It must exist before readyRead arrives,
        // because onReadyRead() ignores a socket without one.
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeServer::onReadyRead(QTcpSocket *socket)
{
    if (!m_buffers.contains(socket))
        return;
    m_buffers[socket] += socket->readAll();
    // Answering may drop the connection, and its buffer with it: look the
    // buffer up again for every request.
    while (m_buffers.contains(socket)) {
        QByteArray &buffer = m_buffers[socket];
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        // TCP may deliver a request in pieces. An incomplete head stays in the buffer, and the
        // next readyRead parses it again from the start.
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        FakeRequest req;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() < 2) {
            socket->abort();
            return;
        }
        req.method = requestLine[0];
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                req.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        // Only Content-Length tells where the body ends; a missing or unreadable one counts as 0.
        // With a head of 100 bytes and a length of 20, the request is complete at 124 bytes.
        const qsizetype length = req.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        req.body = buffer.mid(headerEnd + 4, length);
        // The request leaves the buffer before it is handled, since handling may remove the buffer
        // itself. What remains is the start of the next request on this connection, taken up by
        // the next turn of the loop.
        buffer.remove(0, headerEnd + 4 + length);

        const QByteArray target = requestLine[1];
        // The target is split at "?", "&" and "=" while still encoded, so an encoded separator
        // such as "%26" stays part of its name or value.
        const qsizetype q = target.indexOf('?');
        req.path = QUrl::fromPercentEncoding(q < 0 ? target : target.left(q));
        if (q >= 0) {
            req.rawQuery = QString::fromLatin1(target.mid(q + 1));
            for (const QByteArray &pair : target.mid(q + 1).split('&')) {
                if (pair.isEmpty())
                    continue;
                const qsizetype eq = pair.indexOf('=');
                QByteArray name = eq < 0 ? pair : pair.left(eq);
                QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
                // Form decoding, as servers do: "+" is a space.
                name.replace('+', ' ');
                // This has to come before percent-decoding, so that an encoded plus survives:
                // "a%2Bb+c" becomes "a+b c".
                value.replace('+', ' ');
                req.queryItems.append({QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value)});
            }
        }
        handle(socket, std::move(req));
    }
}

void FakeServer::handle(QTcpSocket *socket, FakeRequest request)
{
    FakeHandler handler = m_fallback;
    for (const Route &r : m_routes) {
        if (r.method != request.method)
            continue;
        bool matched = false;
        switch (r.kind) {
        case Route::Kind::Exact: matched = r.path == request.path; break;
        case Route::Kind::Prefix: matched = request.path.startsWith(r.path); break;
        case Route::Kind::Regex: {
            auto m = r.regex.match(request.path);
            matched = m.hasMatch();
            // The handler reads its captured groups from the request, so the match has to travel
            // with it.
            if (matched)
                request.match = m;
            break;
        }
        }
        if (matched) {
            handler = r.handler;
            break;
        }
    }
    // Logged before any hold or handler, so a held request already counts in requestsTo() and
    // lastRequest().
    m_requests.append(request);
    emit requestReceived(request);
    QPointer<QTcpSocket> guard(socket);
    if (m_requestHolds.contains(qMakePair(request.method, request.path))) {
        // The handler is chosen on arrival and stored with the request. Routes added while it
        // waits do not change who answers it.
        m_heldRequests.append(HeldRequest{guard, request, handler});
        return;
    }
    run(guard, request, handler);
}

void FakeServer::run(QPointer<QTcpSocket> guard, const FakeRequest &request, const FakeHandler &handler)
{
    FakeResponse response;
    try {
        // A handler may throw, for example from FakeRequest::json() on a malformed body; the
        // client then gets a 500 with the exception's text as its detail.
        response = handler(request);
    } catch (const std::exception &e) {
        response = FakeResponse::error(500, QStringLiteral("Internal Server Error"), QString::fromUtf8(e.what()));
    }
    // The handler has already run here, so its effects on the server's state stand even while the
    // client waits. A held answer loses its delayMs, because releaseOldestAnswer() calls reply()
    // directly.
    if (m_holds.contains(qMakePair(request.method, request.path))) {
        m_heldAnswers.append(HeldAnswer{request.path, guard, response});
        return;
    }
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, this, [this, guard, response] { reply(guard, response); });
    else
        reply(guard, response);
}

void FakeServer::holdAnswers(const QByteArray &method, const QString &path) { m_holds.append({method, path}); }

void FakeServer::holdRequests(const QByteArray &method, const QString &path) { m_requestHolds.append({method, path}); }

bool FakeServer::releaseOldestRequest()
{
    if (m_heldRequests.isEmpty())
        return false;
    const HeldRequest held = m_heldRequests.takeFirst();
    run(held.socket, held.request, held.handler);
    return true;
}

void FakeServer::holdNothing()
{
    m_holds.clear();
    m_requestHolds.clear();
}

QString FakeServer::oldestHeldPath() const
{
    return m_heldAnswers.isEmpty() ? QString() : m_heldAnswers.constFirst().path;
}

bool FakeServer::releaseOldestAnswer()
{
    if (m_heldAnswers.isEmpty())
        return false;
    const HeldAnswer held = m_heldAnswers.takeFirst();
    reply(held.socket, held.response);
    return true;
}

void FakeServer::reply(QPointer<QTcpSocket> socket, const FakeResponse &response)
{
    if (!socket)
        return;
    if (response.fault == FakeResponse::Fault::DropConnection) {
        socket->abort();
        return;
    }
    QByteArray out
        = "HTTP/1.1 " + QByteArray::number(response.status) + " " + (response.status < 400 ? "OK" : "Error") + "\r\n";
    bool dated = false;
    for (const auto &[name, value] : response.headers) {
        out += name + ": " + value + "\r\n";
        // A Date set by the handler, in any letter case, replaces the one from the server's clock.
        dated = dated || name.compare("Date", Qt::CaseInsensitive) == 0;
    }
    if (!dated)
        out += "Date: " + QLocale::c().toString(now(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1()
            + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    if (response.fault == FakeResponse::Fault::HalfAnswer) {
        // Content-Length above already promised the whole body: of 11 bytes, 5 are sent. The flush
        // and the short wait let them leave first, since abort() discards whatever is still
        // unsent.
        out += response.body.left(response.body.size() / 2);
        socket->write(out);
        socket->flush();
        QTimer::singleShot(20, socket, [socket] {
            if (socket)
                socket->abort();
        });
        return;
    }
    if (response.trickleMs > 0) {
        socket->write(out);
        // The timer belongs to the socket and ends with it. The head goes out at once, then one
        // byte per tick, so 500 bytes at 10 ms take about five seconds.
        auto *timer = new QTimer(socket.data());
        auto sent = std::make_shared<qsizetype>(0);
        // The ticks come after this call has returned, so they need their own copy of the body and
        // a shared counter, not references to locals.
        const QByteArray body = response.body;
        connect(timer, &QTimer::timeout, socket.data(), [socket, timer, sent, body] {
            if (*sent >= body.size()) {
                timer->deleteLater();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
        });
        timer->start(response.trickleMs);
        return;
    }
    out += response.body;
    socket->write(out);
}
