#include "platform/http_client.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QCoro/QCoroNetworkReply>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

HttpConnectionError::HttpConnectionError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

HttpTransportError::HttpTransportError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

HttpTimeoutError::HttpTimeoutError(const QString &message, bool requestSent)
    : HttpConnectionError(message)
    , m_requestSent(requestSent)
{}

HttpNoAnswerError::HttpNoAnswerError(const QString &message)
    : HttpConnectionError(message)
{}

HttpInsecureAddressError::HttpInsecureAddressError(const QString &message)
    : HttpTransportError(message)
{}

HttpAnswerTooLargeError::HttpAnswerTooLargeError(const QString &message)
    : HttpTransportError(message)
{}

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QString HttpResponse::utf8() const { return QString::fromUtf8(body); }

QString HttpResponse::text() const { return http::decodeByCharset(body, header("Content-Type")); }

Json HttpResponse::json() const { return json::parse(body); }

QString HttpResponse::logText() const { return http::bodyForLog(text()); }

namespace {

QString g_extraCaFile;
bool g_extraCaFileSet = false;
std::optional<std::chrono::milliseconds> g_transferTimeout;
std::optional<std::chrono::milliseconds> g_requestDeadline;
qint64 g_maxAnswerBytes = HttpSettings::kDefaultMaxAnswerBytes;

// Deleted from the event loop: a reply may end inside one of its own signals.
struct LaterDeleter
{
    void operator()(QNetworkReply *reply) const
    {
        if (reply)
            reply->deleteLater();
    }
};

// One per thread: QNetworkAccessManager is not thread-safe.
thread_local std::unique_ptr<QNetworkAccessManager> t_manager;
// Managers whose connections were opened under an older CA (a connection
// keeps the CA it started with): kept for the requests still on them.
thread_local std::vector<std::unique_ptr<QNetworkAccessManager>> t_retiredManagers;

// The writes' own managers while their requests are under way (see
// sendRequest), so that endManagers reaches them too.
thread_local std::vector<QPointer<QNetworkAccessManager>> t_writeManagers;
thread_local bool t_endingWithApplication = false;

// Every manager runs a network thread of its own, which must be gone before
// the application object is: QCoreApplication::notifyInternal2 checks the
// application pointer and then reads it again, so an event that thread
// delivers while ~QCoreApplication clears the pointer reads null (at quit,
// when the server closes a kept-alive connection). A post routine runs in
// the application's destructor while the pointer is still set; deleting a
// manager stops its thread and waits for it. A request still under way then
// goes with its manager, and its coroutine is never resumed.
void endManagers()
{
    t_manager.reset();
    t_retiredManagers.clear();
    const std::vector<QPointer<QNetworkAccessManager>> writes = std::move(t_writeManagers);
    t_writeManagers.clear();
    for (const QPointer<QNetworkAccessManager> &write : writes)
        delete write.data();
    t_endingWithApplication = false;
}

// The managers of the application's thread end with the application; those
// of another thread end with that thread.
void endManagersWithApplication()
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (t_endingWithApplication || !app || app->thread() != QThread::currentThread())
        return;
    qAddPostRoutine(endManagers);
    t_endingWithApplication = true;
}

QNetworkAccessManager &manager()
{
    if (!t_manager) {
        t_manager = std::make_unique<QNetworkAccessManager>();
        t_manager->setAutoDeleteReplies(false);
        endManagersWithApplication();
    }
    return *t_manager;
}

// A manager of its own for one write (see sendRequest).
QNetworkAccessManager *writeManager()
{
    std::erase_if(t_writeManagers, [](const QPointer<QNetworkAccessManager> &m) { return m.isNull(); });
    auto *made = new QNetworkAccessManager;
    made->setAutoDeleteReplies(false);
    t_writeManagers.emplace_back(made);
    endManagersWithApplication();
    return made;
}

QList<QSslCertificate> readExtraCa(const QString &caFile)
{
    QFile file(caFile);
    if (caFile.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return QSslCertificate::fromData(file.readAll(), QSsl::Pem);
}

// The extra CA as last read, per thread; reading it once per path keeps
// requests cheap.
struct ExtraCa
{
    bool loaded = false;
    QString path;
    QList<QSslCertificate> certificates;
    QSslConfiguration config;
};
thread_local ExtraCa t_extraCa;

void takeExtraCa(const QString &caFile, const QList<QSslCertificate> &certificates)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // addCaCertificates() would switch off the system roots: keep them.
    if (!certificates.isEmpty())
        config.setCaCertificates(QSslConfiguration::systemCaCertificates() + certificates);
    t_extraCa = ExtraCa{true, caFile, certificates, config};
}

QSslConfiguration sslConfiguration()
{
    const QString caFile = HttpSettings::extraCaFile();
    if (!t_extraCa.loaded || caFile != t_extraCa.path)
        takeExtraCa(caFile, readExtraCa(caFile));
    return t_extraCa.config;
}

// After a failed handshake: the CA file may hold a new CA by now (a demo
// server started afresh, a shop's renewed CA). True when it was taken.
bool rereadExtraCa()
{
    const QString caFile = HttpSettings::extraCaFile();
    const QList<QSslCertificate> certificates = readExtraCa(caFile);
    if (certificates.isEmpty()
        || (t_extraCa.loaded && t_extraCa.path == caFile && certificates == t_extraCa.certificates))
        return false;
    takeExtraCa(caFile, certificates);
    if (t_manager)
        t_retiredManagers.push_back(std::move(t_manager));
    return true;
}

bool isConnectionLevel(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError: return true;
    default: return false;
    }
}

// A request body that can be read once: when the network layer wants to
// start it again (to re-send the request) the reset is refused, and the
// request fails instead of reaching the server a second time. An empty body
// is never read, and the network layer resets a body only to send the
// request again: an empty one refuses every reset.
class ReadOnceBody : public QIODevice
{
public:
    ReadOnceBody(QByteArray data, QObject *parent)
        : QIODevice(parent)
        , m_data(std::move(data))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 size() const override { return m_data.size(); }
    qint64 bytesAvailable() const override { return m_data.size() - m_read; }
    bool atEnd() const override { return m_read >= m_data.size(); }
    bool reset() override { return m_read == 0 && !m_data.isEmpty(); }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 n = std::min<qint64>(max, m_data.size() - m_read);
        if (n <= 0)
            return m_read >= m_data.size() ? -1 : 0;
        std::memcpy(out, m_data.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

struct LaterObjectDeleter
{
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

QCoro::Task<HttpResponse> sendRequest(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body,
                                      bool caReread = false);

} // namespace

namespace http {

QString decodeByCharset(const QByteArray &bytes, const QByteArray &contentType)
{
    QByteArray charset;
    for (QByteArray part : contentType.split(';')) {
        part = part.trimmed();
        if (part.toLower().startsWith("charset=")) {
            charset = part.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(bytes);
    if (!utf8.hasError())
        return decoded;
    return QString::fromLatin1(bytes);
}

bool isSecureServerAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString serverOrigin(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    QUrl origin;
    origin.setScheme(scheme);
    // The encoded host is the ASCII (ACE) form, in lower case.
    origin.setHost(url.host(QUrl::FullyEncoded).toLower());
    if (const int port = url.port(defaultPort); port != defaultPort)
        origin.setPort(port);
    return origin.toString(QUrl::FullyEncoded);
}

QString bodyForLog(const QString &body)
{
    if (body.size() <= kLogBodyChars)
        return body;
    return body.left(kLogBodyChars) + QStringLiteral("… [%1 caracteres más]").arg(body.size() - kLogBodyChars);
}

QString urlRefusal(const QUrl &url)
{
    if (url.isEmpty())
        return QStringLiteral("la dirección está vacía");
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return QStringLiteral("no es una URL válida: ") + url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    return {};
}

QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body)
{
    return sendRequest(std::move(method), std::move(url), std::move(headers), std::move(body));
}

QCoro::Task<HttpResponse> postOnce(QUrl url, HttpHeaders headers, QByteArray body)
{
    return sendRequest("POST", std::move(url), std::move(headers), std::move(body));
}

bool sentWithoutAnswer(const std::exception &failure)
{
    if (const auto *timeout = dynamic_cast<const HttpTimeoutError *>(&failure))
        return timeout->requestSent();
    return dynamic_cast<const HttpNoAnswerError *>(&failure) != nullptr;
}

bool writeMayHaveRun(const std::exception &failure)
{
    return sentWithoutAnswer(failure) || dynamic_cast<const HttpAnswerTooLargeError *>(&failure) != nullptr;
}

bool sentWithoutAnswer(std::exception_ptr failure)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return sentWithoutAnswer(e);
    } catch (...) {
        return false;
    }
}

} // namespace http

namespace {

QCoro::Task<HttpResponse> sendRequest(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body, bool caReread)
{
    using http::isSecureServerAddress;
    using http::urlRefusal;
    if (const QString refusal = urlRefusal(url); !refusal.isEmpty())
        throw HttpTransportError(QStringLiteral("%1: %2").arg(QString::fromLatin1(method), refusal));
    const QString where = QString::fromLatin1(method) + QLatin1Char(' ') + url.toDisplayString(QUrl::RemoveQuery);
    if (!isSecureServerAddress(url))
        throw HttpInsecureAddressError(where + QStringLiteral(": solo se admite https (http solo hacia este equipo)"));

    QNetworkRequest request(url);
    request.setSslConfiguration(sslConfiguration());
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // A redirect to another host would carry the password or the token there.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);

    // Declared before the reply so it goes after it.
    std::unique_ptr<QNetworkAccessManager, LaterObjectDeleter> ownManager;
    std::unique_ptr<QNetworkReply, LaterDeleter> reply;
    // Only a read may be sent again: every write runs again on the server.
    const bool once = method != "GET";
    if (once) {
        // A connection of its own: no idle connection that the server already
        // closed, which is the one case where a re-send would be harmless.
        ownManager.reset(writeManager());
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto *device = new ReadOnceBody(body, ownManager.get());
        if (method == "POST")
            reply.reset(ownManager->post(request, device));
        else if (method == "PUT")
            reply.reset(ownManager->put(request, device));
        else
            reply.reset(ownManager->sendCustomRequest(request, method, device));
    } else {
        reply.reset(manager().get(request));
    }

    // The time-out counts from the last byte that moved either way; the
    // deadline from the start, so a peer that trickles a byte now and then
    // still ends; the cap stops reading a runaway answer. All abort from the
    // event loop.
    struct Watch
    {
        bool requestSent = false;
        bool timedOut = false;
        bool pastDeadline = false;
        bool tooLarge = false;
    };
    auto watch = std::make_shared<Watch>();
    QNetworkReply *raw = reply.get();
    auto abortLater = [raw] { QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection); };
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setInterval(HttpSettings::transferTimeout());
    QObject::connect(timer.get(), &QTimer::timeout, raw, [watch, abortLater] {
        watch->timedOut = true;
        abortLater();
    });
    QTimer *t = timer.get();
    auto activity = [t] { t->start(); };
    const qint64 cap = HttpSettings::maxAnswerBytes();
    QObject::connect(raw, &QNetworkReply::requestSent, t, [watch, activity] {
        watch->requestSent = true;
        activity();
    });
    QObject::connect(raw, &QNetworkReply::uploadProgress, t, activity);
    QObject::connect(raw, &QNetworkReply::downloadProgress, t,
                     [watch, abortLater, activity, cap](qint64 received, qint64 total) {
                         activity();
                         if (!watch->tooLarge && (received > cap || total > cap)) {
                             watch->tooLarge = true;
                             abortLater();
                         }
                     });
    auto deadline = std::make_unique<QTimer>();
    deadline->setSingleShot(true);
    deadline->setInterval(HttpSettings::requestDeadline());
    QObject::connect(deadline.get(), &QTimer::timeout, raw, [watch, abortLater] {
        watch->timedOut = true;
        watch->pastDeadline = true;
        abortLater();
    });
    timer->start();
    deadline->start();

    co_await raw;
    timer->stop();
    deadline->stop();

    // Refused at the handshake, the request never reached the server: with a
    // new CA in the CA file it goes once more, under that CA.
    if (reply->error() == QNetworkReply::SslHandshakeFailedError && !caReread && rereadExtraCa()) {
        const bool reread = true;
        HttpResponse again = co_await sendRequest(method, url, headers, body, reread);
        co_return again;
    }

    if (watch->tooLarge)
        throw HttpAnswerTooLargeError(where + QStringLiteral(": respuesta de más de %1 bytes").arg(cap));
    if (watch->timedOut) {
        QString why;
        if (watch->pastDeadline)
            why = QStringLiteral(" (plazo de %1 s vencido)").arg(HttpSettings::requestDeadline().count() / 1000.0);
        QString stage = QStringLiteral(": sin conexión a tiempo");
        if (watch->requestSent) {
            stage = QStringLiteral(": enviado, sin respuesta a tiempo");
        }
        throw HttpTimeoutError(where + stage + why, watch->requestSent);
    }

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool closedInBody = statusAttr.isValid() && reply->error() == QNetworkReply::RemoteHostClosedError;
    // A write's 2xx status is the server's answer that it did the write,
    // whatever became of the body: one cut by a closed connection comes back
    // with its status and the piece that arrived, an answer that cannot be
    // read (done, never to be sent again), not a write without an answer.
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    const bool cutSuccess = once && closedInBody && status >= 200 && status < 300;
    if (once && !cutSuccess && reply->error() != QNetworkReply::NoError
        && (reply->error() == QNetworkReply::ContentReSendError
            || (watch->requestSent && (!statusAttr.isValid() || closedInBody))))
        throw HttpNoAnswerError(where + QStringLiteral(": enviado, sin respuesta (") + reply->errorString()
                                + QLatin1Char(')'));
    if (!statusAttr.isValid()) {
        const QString message = where + QStringLiteral(": ") + reply->errorString();
        if (isConnectionLevel(reply->error()))
            throw HttpConnectionError(message);
        throw HttpTransportError(message);
    }
    // A read reset in the middle of the body still carries the status: treat
    // the truncated answer as the transport failure it is (the read may go
    // again).
    if (closedInBody && !cutSuccess)
        throw HttpConnectionError(reply->errorString());

    HttpResponse response;
    response.status = status;
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.append(pair);
    response.body = reply->readAll();
    co_return response;
}

} // namespace

namespace http {

QCoro::Task<HttpResponse> get(const QUrl &url, const HttpHeaders &headers) { return send("GET", url, headers); }

QCoro::Task<HttpResponse> post(const QUrl &url, const HttpHeaders &headers, const QByteArray &body)
{
    return send("POST", url, headers, body);
}

QCoro::Task<HttpResponse> put(const QUrl &url, const HttpHeaders &headers, const QByteArray &body)
{
    return send("PUT", url, headers, body);
}

QCoro::Task<HttpResponse> postJson(const QUrl &url, const HttpHeaders &headers, const Json &body)
{
    return send("POST", url, headers, json::dump(body));
}

QCoro::Task<HttpResponse> putJson(const QUrl &url, const HttpHeaders &headers, const Json &body)
{
    return send("PUT", url, headers, json::dump(body));
}

} // namespace http

void HttpSettings::setExtraCaFile(const QString &path)
{
    g_extraCaFile = path;
    g_extraCaFileSet = true;
}

QString HttpSettings::extraCaFile()
{
    if (g_extraCaFileSet)
        return g_extraCaFile;
    return qEnvironmentVariable("QUENFOLD_EXTRA_CA_FILE");
}

void HttpSettings::setTransferTimeout(std::chrono::milliseconds timeout) { g_transferTimeout = timeout; }

namespace {

// A duration set in the program, else a positive count of seconds from the
// environment, else the default.
std::chrono::milliseconds durationSetting(const std::optional<std::chrono::milliseconds> &set, const char *variable,
                                          std::chrono::milliseconds fallback)
{
    if (set)
        return *set;
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue(variable, &ok);
    if (ok && seconds > 0)
        return std::chrono::seconds(seconds);
    return fallback;
}

} // namespace

std::chrono::milliseconds HttpSettings::transferTimeout()
{
    return durationSetting(g_transferTimeout, "QUENFOLD_HTTP_TIMEOUT_SECONDS", std::chrono::seconds(60));
}

void HttpSettings::setRequestDeadline(std::chrono::milliseconds deadline) { g_requestDeadline = deadline; }

std::chrono::milliseconds HttpSettings::requestDeadline()
{
    return durationSetting(g_requestDeadline, "QUENFOLD_HTTP_DEADLINE_SECONDS", std::chrono::minutes(5));
}

void HttpSettings::setMaxAnswerBytes(qint64 bytes) { g_maxAnswerBytes = bytes > 0 ? bytes : kDefaultMaxAnswerBytes; }

qint64 HttpSettings::maxAnswerBytes() { return g_maxAnswerBytes; }
