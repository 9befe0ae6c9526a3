#pragma once
// The deep-link receiver. The desktop file declares the "quenfold" URL scheme,
// so a link starts the program with the link as an argument; a second start
// while the program runs hands its link to the running one over a local
// socket private to the user and exits.
#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <optional>

class DeepLinkReceiver : public QObject
{
    Q_OBJECT
public:
    explicit DeepLinkReceiver(const QStringList &arguments, QObject *parent = nullptr);

    // The link the program was started with, when there is one.
    std::optional<QUrl> initialLink() const { return m_initial; }
    // Starts listening for links of later starts; false (with `error`) when
    // the socket cannot be made.
    bool listen(QString *error = nullptr);

    // The first argument that is a link of our scheme.
    static std::optional<QUrl> linkFromArguments(const QStringList &arguments);
    // Sends `link` to a running instance; true when one took it.
    static bool forwardToRunningInstance(const QUrl &link);
    // The socket path: in the user's runtime folder, the user's own.
    static QString socketName();

    // A connection that has not sent its line by then is closed.
    static constexpr int kLineTimeoutMs = 3000;
    static void setLineTimeoutForTests(int milliseconds);

signals:
    void linkReceived(const QUrl &link);
    void streamError(const QString &error);

private:
    std::optional<QUrl> m_initial;
    QLocalServer m_server;
};
