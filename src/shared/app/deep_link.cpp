/*
 * Passes a link from one start of the program to a running one over a local socket, as a single
 * UTF-8 line. The sender connects, writes the line and waits for the hang-up; the receiver reads
 * it, closes the connection and emits linkReceived or streamError. Both sides take the path from
 * socketName(), so they meet only with the same effective user and the same runtime folder.
 */
#include "shared/app/deep_link.h"

#include <QDir>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <unistd.h>

namespace {
constexpr int maxLinkBytes = 8192;
int g_lineTimeoutMs = DeepLinkReceiver::kLineTimeoutMs;
} // namespace

void DeepLinkReceiver::setLineTimeoutForTests(int milliseconds)
{
    // Zero or less restores the 3000 ms default; connections already accepted keep the limit they
    // started with.
    g_lineTimeoutMs = milliseconds > 0 ? milliseconds : kLineTimeoutMs;
}

DeepLinkReceiver::DeepLinkReceiver(const QStringList &arguments, QObject *parent)
    : QObject(parent)
    , m_initial(linkFromArguments(arguments))
{
    // Applied when listen() creates the socket, so it has to be set before that.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // A peer that never ends its line must not hold the socket for ever.
            QTimer::singleShot(g_lineTimeoutMs, socket, [socket] {
                socket->abort();
                socket->deleteLater();
            });
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) {
                    // Without a newline the data stays buffered for the next readyRead; more than
                    // 8192 bytes without one ends the connection.
                    if (socket->bytesAvailable() > maxLinkBytes)
                        socket->abort();
                    return;
                }
                const QUrl link(QString::fromUtf8(socket->readLine(maxLinkBytes).trimmed()), QUrl::StrictMode);
                socket->disconnectFromServer();
                if (link.isValid())
                    emit linkReceived(link);
                else
                    emit streamError(QStringLiteral("invalid link"));
            });
        }
    });
}

std::optional<QUrl> DeepLinkReceiver::linkFromArguments(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QUrl url(arguments[i], QUrl::StrictMode);
        if (url.isValid() && url.scheme() == QLatin1String("quenfold"))
            return url;
    }
    return std::nullopt;
}

QString DeepLinkReceiver::socketName()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/quenfold-link-%1.sock").arg(::geteuid());
}

bool DeepLinkReceiver::listen(QString *error)
{
    const QString name = socketName();
    if (m_server.listen(name))
        return true;
    // A socket left by a program that ended: nobody answers on it.
    if (m_server.serverError() == QAbstractSocket::AddressInUseError) {
        // The probe tells a live instance from a leftover socket file: if something accepts within
        // 500 ms, the file stays and listen() fails.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (!probe.waitForConnected(500)) {
            QLocalServer::removeServer(name);
            if (m_server.listen(name))
                return true;
        }
    }
    if (error)
        *error = m_server.errorString();
    return false;
}

bool DeepLinkReceiver::forwardToRunningInstance(const QUrl &link)
{
    QLocalSocket socket;
    socket.connectToServer(socketName());
    if (!socket.waitForConnected(1000))
        return false;
    // Full encoding turns a line break inside the link into %0A, so the newline added here is the
    // only one.
    socket.write(link.toString(QUrl::FullyEncoded).toUtf8() + '\n');
    if (!socket.waitForBytesWritten(1000))
        return false;
    socket.waitForDisconnected(1000);
    return true;
}
