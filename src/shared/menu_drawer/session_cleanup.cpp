/*
 * Runs the registered stop callbacks, skipping empty ones, before the session state is cleared.
 */
#include "shared/menu_drawer/session_cleanup.h"

#include "API/session_state.h"
#include "shared/menu_drawer/drawer_services.h"

void cleanSessionData()
{
    for (const auto &stop : DrawerServices::instance().stopSynchronisations)
        if (stop)
            stop();
    SessionState::logOut();
}
