#pragma once
// An HTTPS server on 127.0.0.1 for tests and the demo: routes by method and
// path, canned or computed answers, a log of every request, and faults on
// demand (any status, a delay, a dropped connection, a half answer, a body
// cut short or a page in place of JSON, an answer trickled byte by byte).
#include "platform/http_client.h"
#include "platform/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QRegularExpression>
#include <QString>
#include <chrono>
#include <functional>

class QSslServer;
class QSslSocket;
class QTcpSocket;

struct FakeRequest
{
    QByteArray method;
    QString path; // decoded
    QString rawQuery; // as it came on the wire
    QList<QPair<QString, QString>> queryItems; // decoded, in order
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
    QRegularExpressionMatch match; // of a regex route

    bool hasQuery(const QString &name) const;
    QString query(const QString &name) const;
    QByteArray header(const QByteArray &name) const;
    Json json() const; // throws on malformed bodies
};

struct FakeResponse
{
    enum class Fault { None, DropConnection, HalfAnswer };

    int status = 200;
    HttpHeaders headers;
    QByteArray body;
    Fault fault = Fault::None;
    int delayMs = 0;
    int trickleMs = 0; // > 0: the body goes out one byte per this many ms

    // "application/json" without a charset, as the real server answers.
    static FakeResponse json(const Json &value, int status = 200);
    static FakeResponse raw(int status, const QByteArray &body, const QByteArray &contentType = "application/json");
    // The server's error object {"title", "status", "detail"}.
    static FakeResponse error(int status, const QString &title, const QString &detail = {});
    // A request without a valid token: bare 401, empty body.
    static FakeResponse unauthorized();
    // Reads the request, then closes the (kept-alive) connection without a
    // byte: the case where Qt's stack sends a request again by itself.
    static FakeResponse dropConnection();
    // Declares the whole body's length but sends only half of it, then closes.
    static FakeResponse halfAnswer(const Json &value, int status = 200);
    // A whole HTTP answer whose JSON body is cut in half (its length says so).
    static FakeResponse cutBody(const Json &value, int status = 200);
    // An HTML page where JSON was expected, as a proxy or gateway answers.
    static FakeResponse htmlPage(int status = 200);
    FakeResponse &after(int milliseconds)
    {
        delayMs = milliseconds;
        return *this;
    }
    FakeResponse &after(std::chrono::milliseconds delay) { return after(int(delay.count())); }
    FakeResponse &trickled(int millisecondsPerByte)
    {
        trickleMs = millisecondsPerByte;
        return *this;
    }
};

using FakeHandler = std::function<FakeResponse(const FakeRequest &)>;

class FakeServer : public QObject
{
    Q_OBJECT
public:
    explicit FakeServer(QObject *parent = nullptr);
    ~FakeServer() override;

    // Listens on 127.0.0.1 (port 0 picks a free one) with the shared test CA.
    bool start(quint16 port = 0);
    bool startWith(const QString &certFile, const QString &keyFile, quint16 port = 0);
    void stop();
    quint16 port() const;
    // New connections wait in the system's queue with their TLS handshake not
    // begun, so no request can come through them (a server that has read
    // nothing yet) until accepting resumes. Open connections go on.
    void pauseAccepting();
    void resumeAccepting();
    QString baseUrl() const; // "https://127.0.0.1:<port>"
    // The address as a user may type it: `spelling` with "%1" for the port
    // ("HTTPS://Localhost:%1"); baseUrl() for an empty one.
    QString baseUrlSpelled(const QString &spelling) const;

    // Routes: the newest matching route answers, so tests can override.
    void route(const QByteArray &method, const QString &path, FakeHandler handler);
    void routePrefix(const QByteArray &method, const QString &prefix, FakeHandler handler);
    void routeRegex(const QByteArray &method, const QString &pattern, FakeHandler handler);
    // Answers every request not matched by a route (404 by default).
    void setFallback(FakeHandler handler);

    // The server's clock: the application's test clock (Clock::now) moved
    // by a skew, so a test can run the server ahead of or behind the
    // terminal. Every answer carries it in its Date header (GMT).
    void setClockSkew(std::chrono::seconds skew) { m_clockSkew = skew; }
    QDateTime now() const;
    // How the server writes and reads date-times: the UTC instant followed
    // by "Z" (newer servers; the default) or its local wall clock followed
    // by a literal "Z" (older ones).
    void setLocalTimeConvention(bool local) { m_localTimeConvention = local; }
    bool localTimeConvention() const { return m_localTimeConvention; }
    // An instant as the server writes it, "yyyy-MM-ddTHH:mm:ssZ".
    QString timeText(const QDateTime &instant) const;
    QString nowText() const { return timeText(now()); }
    // A date-time text (or a date alone, at midnight) read as the server
    // reads it; invalid when it does not read.
    QDateTime instantOf(const QString &text) const;

    // Answers to `method` `path` wait, once computed, until the test lets
    // them go, so that a test decides the order in which the client meets
    // them. The rest of the server goes on.
    void holdAnswers(const QByteArray &method, const QString &path);
    int heldAnswerCount() const { return int(m_heldAnswers.size()); }
    // The path of the oldest waiting answer's request (empty when none waits).
    QString oldestHeldPath() const;
    // Lets the oldest waiting answer go (its Date is the server's clock now);
    // false when none waits.
    bool releaseOldestAnswer();

    // Requests to `method` `path` wait before the server runs them (nothing
    // of them is done yet: a write still on its way), until the test lets
    // them go. The rest of the server goes on.
    void holdRequests(const QByteArray &method, const QString &path);
    int heldRequestCount() const { return int(m_heldRequests.size()); }
    // Runs the oldest waiting request and answers it (or holds its answer);
    // false when none waits.
    bool releaseOldestRequest();
    // Holds no more requests or answers from now on (those already waiting
    // still wait for their release).
    void holdNothing();

    QList<FakeRequest> requests() const { return m_requests; }
    QList<FakeRequest> requestsTo(const QByteArray &method, const QString &path) const;
    int countTo(const QByteArray &method, const QString &path) const { return requestsTo(method, path).size(); }
    FakeRequest lastRequest() const;
    void clearRequests() { m_requests.clear(); }

signals:
    void requestReceived(const FakeRequest &request);

private:
    struct Route
    {
        QByteArray method;
        enum class Kind { Exact, Prefix, Regex } kind;
        QString path;
        QRegularExpression regex;
        FakeHandler handler;
    };
    struct Connection;

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void handle(QTcpSocket *socket, FakeRequest request);
    void run(QPointer<QTcpSocket> socket, const FakeRequest &request, const FakeHandler &handler);
    void reply(QPointer<QTcpSocket> socket, const FakeResponse &response);

    QSslServer *m_server = nullptr;
    QList<Route> m_routes;
    FakeHandler m_fallback;
    QList<FakeRequest> m_requests;
    QMap<QTcpSocket *, QByteArray> m_buffers;
    struct HeldAnswer
    {
        QString path;
        QPointer<QTcpSocket> socket;
        FakeResponse response;
    };

    QList<QPair<QByteArray, QString>> m_holds;
    QList<HeldAnswer> m_heldAnswers;
    struct HeldRequest
    {
        QPointer<QTcpSocket> socket;
        FakeRequest request;
        FakeHandler handler;
    };
    QList<QPair<QByteArray, QString>> m_requestHolds;
    QList<HeldRequest> m_heldRequests;
    std::chrono::seconds m_clockSkew{0};
    bool m_localTimeConvention = false;
};
