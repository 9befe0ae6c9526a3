#pragma once
// The state of the choice of company, role and organisation: the lists, the
// per-screen caches, the chosen ids and names, the busy and remember flags,
// and the steps that follow a choice. The screen it belongs to is the
// context of its server reads. Nothing here touches the running session:
// the choice becomes the session's only through Continue (`choice()`).
#include "API/session_state.h"
#include "platform/json.h"
#include "shared/session_ui.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class ConfigPageState : public QObject
{
    Q_OBJECT
public:
    // `context` is the screen; `isShown` tells whether it is still shown.
    ConfigPageState(ScreenContext context, std::function<bool()> isShown, QObject *parent = nullptr);

    // Loads the clients (choosing a single one) and restores the remembered
    // choice of the current user name.
    void open(const QList<Json> &clientList);

    QCoro::Task<> clientStep(std::optional<qint64> clientId);
    QCoro::Task<> roleStep(std::optional<qint64> roleId);
    void organizationStep(std::optional<qint64> organizationId);
    QCoro::Task<> restoreRememberedChoice();

    void setRemember(bool on);
    // True when client, role and organisation are all chosen.
    bool choiceComplete() const;
    // The whole choice, for Continue; nothing while it is incomplete.
    std::optional<SessionChoice> choice() const;
    // Writes the four remembered entries of the current user name.
    void rememberChoice() const;

    bool busy() const { return m_busy > 0; }
    void beginBusy();
    void endBusy();
    bool remember() const { return m_remember; }
    std::optional<qint64> chosenClient() const { return m_client; }
    std::optional<qint64> chosenRole() const { return m_role; }
    std::optional<qint64> chosenOrganization() const { return m_organization; }
    const QList<Json> &clients() const { return m_clients; }
    const QList<Json> &roles() const { return m_roles; }
    const QList<Json> &organizations() const { return m_organizations; }

    // The preference keys of the remembered choice of `user` (trimmed).
    static QString clientKey(const QString &user) { return QStringLiteral("clientId_") + user; }
    static QString roleKey(const QString &user) { return QStringLiteral("roleId_") + user; }
    static QString organizationKey(const QString &user) { return QStringLiteral("organizationId_") + user; }
    static QString roleNameKey(const QString &user) { return QStringLiteral("roleName_") + user; }

signals:
    void changed();

private:
    bool shown() const { return m_isShown(); }

    ScreenContext m_context;
    std::function<bool()> m_isShown;
    int m_busy = 0;
    bool m_remember = false;
    std::optional<qint64> m_client;
    std::optional<qint64> m_role;
    std::optional<qint64> m_organization;
    // The names of the chosen client and role, as the lists (or, for the
    // role, the remembered choice) give them.
    std::optional<QString> m_clientName;
    std::optional<QString> m_roleName;
    QList<Json> m_clients;
    QList<Json> m_roles;
    QList<Json> m_organizations;
    QMap<qint64, QList<Json>> m_roleCache;
    QMap<QString, QList<Json>> m_organizationCache;
};
