#pragma once
// What the drawer uses of other parts of the application: the held tickets,
// the open sale's auto-hold, the pre-authentication of a change of role, the
// cash-close start and what its log-out stops. The composition root fills
// it (wireMenuDrawer); unfilled, the drawer shows no held tickets and its
// actions do nothing beyond navigation.
#include "platform/json.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class MenuDrawer;

class DrawerServices : public QObject
{
    Q_OBJECT
public:
    static DrawerServices &instance();
    // Empties every hook (tests).
    static void reset();

    // How many held tickets exist, and a reload of them from the preferences.
    std::function<int()> heldTicketCount;
    std::function<QCoro::Task<>()> refreshHeldTickets;
    // The open sale's auto-hold, run before any navigation; absent when no
    // sale screen exists. Its task says false when the sale could not be held.
    std::function<std::function<QCoro::Task<bool>()>()> activeOrderSaver;
    // The sign-in answer ({"clients": ...}) for a change of role, or nothing.
    std::function<QCoro::Task<std::optional<Json>>(QString userName, QString password)> preAuth;
    // The "Close cash" entry.
    std::function<QCoro::Task<>(QPointer<MenuDrawer> drawer)> startCloseCash;
    // Run in order by the log-out before anything is cleared: each stops a
    // background synchronisation and drops its memory.
    std::vector<std::function<void()>> stopSynchronisations;

signals:
    // The held-ticket count changed; the composition root forwards it.
    void heldTicketCountChanged();
};
