#pragma once
// The screens the drawer opens that live in other parts of the application,
// and the hooks its log-out runs. Each has a stand-in until its part exists;
// the application points them at the real screens at start-up.
#include "platform/json.h"

#include <QWidget>
#include <functional>
#include <vector>

struct DrawerDestinations
{
    std::function<QWidget *()> login;
    // Gets the "clients" list of the sign-in answer.
    std::function<QWidget *(const Json &clients)> config;
    std::function<QWidget *()> productList;
    std::function<QWidget *()> customerList;
    // Run in order by the log-out before anything is cleared: each stops a
    // background synchronisation and drops its memory.
    std::vector<std::function<void()>> stopSynchronisations;

    static DrawerDestinations &instance();
    // Puts the stand-ins back (tests).
    static void reset();
};
