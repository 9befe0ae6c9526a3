#pragma once
// The state of the login screen and what it does without widgets: the four
// loads at start, the sign-in, the remember switch, the language choice and
// the server settings.
#include "platform/json.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

class LoginPageState : public QObject
{
    Q_OBJECT
public:
    explicit LoginPageState(QObject *parent = nullptr);

    // The four loads of a new screen: server settings, remembered user,
    // saved language, version.
    void start();

    bool signingIn() const { return m_signingIn; }
    bool configurationLoaded() const { return m_configurationLoaded; }
    bool remember() const { return m_remember; }
    QString version() const { return m_version; }
    QString serverAddress() const { return m_serverAddress; }
    QString terminal() const { return m_terminal; }
    // The registration link is offered only in back-office mode.
    bool showsRegistration() const;

    void setServerAddress(const QString &text) { m_serverAddress = text; }
    void setTerminal(const QString &text) { m_terminal = text; }
    // Changes only the screen's state; stored at the next sign-in.
    void setRemember(bool on);
    // Switches the language at once; stored when the switch is on.
    void chooseLanguage(const QString &code);

    // The sign-in with the typed texts (trimmed): the clients of the
    // pre-authentication, or nothing when it failed.
    QCoro::Task<std::optional<QList<Json>>> _funcionLogin(QString userName, QString password);
    // Stores the trimmed server settings and applies them.
    void _saveConfig();
    enum class ServerDialogOutcome {
        Saved,
        NotAServerAddress, // refused before anything was cleared or stored
        NotWritten, // the file did not take the write: nothing changed
    };
    // The server dialog's confirmation: clears the preferences store but for
    // the sales and payments that may be booked and what deciding them needs
    // (ServerChangeKeep), and stores the server settings, in one write; only
    // once the file took it are the settings applied. An address that is no
    // server URL is refused: nothing is cleared or stored. A write the file
    // does not take leaves the store, in memory and on disk, and the settings
    // in force as they were.
    ServerDialogOutcome confirmServerDialog();
    // Whether the last confirmation kept sales or payments that wait.
    bool keptWaitingRecords() const { return m_keptWaitingRecords; }
    // The server dialog closed without confirming: its edits are dropped, so
    // it opens again, and the next sign-in stores, the settings in force.
    void cancelServerDialog();

    // Whether `address` (trimmed) can be a server's base URL; the rule of
    // the HTTP layer, checked before anything is stored or sent.
    static bool isServerAddress(const QString &address);

    // The terminal text read as a whole number (none when empty or not one).
    static std::optional<qint64> terminalId(const QString &text);

signals:
    void changed();

private:
    void setSigningIn(bool on);
    // The two halves of _saveConfig: the trimmed settings into the store,
    // and into force (the server address and the terminal of the session).
    void storeServerSettings();
    void applyServerSettings();

    bool m_signingIn = false;
    bool m_configurationLoaded = false;
    bool m_remember = false;
    bool m_keptWaitingRecords = false;
    QString m_version;
    QString m_serverAddress;
    QString m_terminal;
    // What the last start or stored settings put in force.
    QString m_addressInForce;
    QString m_terminalInForce;
};
