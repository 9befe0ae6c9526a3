/*
 * Keeps the drawer's hooks in one process-wide object; a reset empties them but leaves the object
 * and its signal connections alive.
 */
#include "shared/menu_drawer/drawer_services.h"

DrawerServices &DrawerServices::instance()
{
    static DrawerServices services;
    return services;
}

void DrawerServices::reset()
{
    DrawerServices &s = instance();
    s.heldTicketCount = nullptr;
    s.refreshHeldTickets = nullptr;
    s.activeOrderSaver = nullptr;
    s.preAuth = nullptr;
    s.startCloseCash = nullptr;
    s.stopSynchronisations.clear();
}
