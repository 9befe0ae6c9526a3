#include "shared/menu_drawer/session_cleanup.h"

#include "API/session_state.h"
#include "shared/menu_drawer/drawer_destinations.h"

void cleanSessionData()
{
    for (const auto &stop : DrawerDestinations::instance().stopSynchronisations)
        if (stop)
            stop();
    SessionState::logOut();
}
