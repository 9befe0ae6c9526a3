#include "platform/http_client.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QCoro/QCoroNetworkReply>
#include <memory>

HttpConnectionError::HttpConnectionError(const QString &message)
    : std::runtime_error(message.toStdString()) {}

HttpTransportError::HttpTransportError(const QString &message)
    : std::runtime_error(message.toStdString()) {}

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

namespace {

QString g_extraCaFile;
bool g_extraCaFileSet = false;

// Deleted from the event loop: a reply may end inside one of its own signals.
struct LaterDeleter
{
    void operator()(QNetworkReply *reply) const
    {
        if (reply)
            reply->deleteLater();
    }
};

QNetworkAccessManager &manager()
{
    // One per thread: QNetworkAccessManager is not thread-safe.
    thread_local std::unique_ptr<QNetworkAccessManager> nam;
    if (!nam) {
        nam = std::make_unique<QNetworkAccessManager>();
        nam->setAutoDeleteReplies(false);
    }
    return *nam;
}

QSslConfiguration loadSslConfiguration(const QString &caFile)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    if (!caFile.isEmpty()) {
        QFile file(caFile);
        if (file.open(QIODevice::ReadOnly)) {
            const auto extra = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
            if (!extra.isEmpty()) {
                // addCaCertificates() would switch off the system roots: keep them.
                config.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
            }
        }
    }
    return config;
}

QSslConfiguration sslConfiguration()
{
    // Reading the CA file once per path keeps requests cheap.
    thread_local QString cachedPath;
    thread_local QSslConfiguration cached;
    thread_local bool loaded = false;
    const QString caFile = HttpSettings::extraCaFile();
    if (!loaded || caFile != cachedPath) {
        cached = loadSslConfiguration(caFile);
        cachedPath = caFile;
        loaded = true;
    }
    return cached;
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
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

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

QString urlRefusal(const QUrl &url)
{
    if (url.isEmpty())
        return QStringLiteral("la dirección está vacía");
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return QStringLiteral("no es una URL válida: ") + url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    return {};
}

QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, HttpHeaders headers,
                               QByteArray body)
{
    if (const QString refusal = urlRefusal(url); !refusal.isEmpty())
        throw HttpTransportError(QStringLiteral("%1: %2").arg(QString::fromLatin1(method), refusal));
    QNetworkRequest request(url);
    request.setSslConfiguration(sslConfiguration());
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);

    std::unique_ptr<QNetworkReply, LaterDeleter> reply;
    if (method == "GET")
        reply.reset(manager().get(request));
    else if (method == "POST")
        reply.reset(manager().post(request, body));
    else if (method == "PUT")
        reply.reset(manager().put(request, body));
    else
        reply.reset(manager().sendCustomRequest(request, method, body));

    co_await reply.get();

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttr.isValid()) {
        const QString message = QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(method), url.toDisplayString(QUrl::RemoveQuery), reply->errorString());
        if (isConnectionLevel(reply->error()))
            throw HttpConnectionError(message);
        throw HttpTransportError(message);
    }
    // A reset in the middle of the body still carries the status: treat a
    // truncated answer as the transport failure it is.
    if (reply->error() == QNetworkReply::RemoteHostClosedError)
        throw HttpConnectionError(reply->errorString());

    HttpResponse response;
    response.status = statusAttr.toInt();
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.append(pair);
    response.body = reply->readAll();
    co_return response;
}

QCoro::Task<HttpResponse> get(const QUrl &url, const HttpHeaders &headers)
{
    return send("GET", url, headers);
}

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
