#pragma once
// The named ways the signed-in state is cleared. Each clears exactly what it
// names; everything else keeps its value until the next sign-in overwrites it.
#include "platform/json.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>
#include <optional>

// What Continue on the choice screen makes the session: the ids, and the
// names and organisations the screen read for them. Until Continue the
// screen keeps them to itself, so leaving it changes nothing.
struct SessionChoice
{
    qint64 clientId = 0;
    qint64 roleId = 0;
    qint64 organizationId = 0;
    std::optional<QString> clientName;
    std::optional<QString> roleName;
    // Each {"id", "name"}.
    QList<Json> organizations;
};

class SessionState
{
public:
    SessionState() = delete;

    // Continue on the choice screen, before signing in again: the choice's
    // ids, client and role names and organisations become the session's.
    static void continueChoice(const SessionChoice &choice);
    // The ids alone; the names and organisations are left unknown.
    static void continueChoice(qint64 clientId, qint64 roleId, qint64 organizationId);
    // Each load of the point-of-sale configuration, once its terminal read has
    // answered (a renewed sign-in keeps the values meanwhile).
    static void clearForPOSLoad();
    // The state part of the session end after a connection failure (the
    // token time stamp is removed by the caller).
    static void endAfterConnectionFailure();
    // Menu log-out and failed change of role.
    static void logOut();
    // Second press of back on the dashboard.
    static void dashboardBackTwice();
    // End of a password change: the typed password goes too, the user name stays.
    static void passwordChanged();

    // Counts the session's ends and new choices of the run (each named way
    // above but the configuration load). Work begun in one session that ends
    // in another only says how it ended: it asks nothing over the screens of
    // the next one (the login screen, another role's).
    static quint64 generation();

private:
    static void clearConfiguration();
    static void nextGeneration();
    static void announceEnd();
};

// Says each of those ends and new choices, once its state is cleared: what
// the session that ended showed (a warning about its password) goes with it.
class SessionEnds : public QObject
{
    Q_OBJECT
public:
    static SessionEnds &instance();

signals:
    void ended();
};
