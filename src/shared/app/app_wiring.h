#pragma once
// The composition root: connects the parts of the application that do not
// know each other. The program and the end-to-end tests compose the
// application through wireApplicationScreens; a test that needs only the
// screens by name or the drawer's services calls the two parts alone.

class QWidget;

// Fills the routes (one line per screen another part opens) and the readers a
// screen takes from another room of its folder.
void registerApplicationRoutes();
// Fills the drawer's services (held tickets, auto-hold, change of role,
// cash-close start, synchronisation stops).
void wireMenuDrawer();
// Tells the server dialog what it must keep: the held sales and the payment
// batches that may be booked, and the booked orders, the server's working
// time and its clock's conventions that deciding them needs. Once per run.
void keepWaitingRecordsOnServerChange();
// Everything: keyboard behaviour, routes, drawer, session hooks, what the
// server dialog keeps, session end
// UI, print and share dialogs, the report layouts and the password warning.
void wireApplicationScreens();
// The program's window holds the open sale before it closes.
void holdOpenSaleOnClose(QWidget *window);

// The progress cards of the product and customer synchronisations, and their
// place in the navigator's overlay slots.
#include "shared/widgets/sync_progress_card.h"

class ProductSyncOverlay : public SyncProgressCard
{
public:
    explicit ProductSyncOverlay(QWidget *parent = nullptr);
};

class BPartnerSyncOverlay : public SyncProgressCard
{
public:
    explicit BPartnerSyncOverlay(QWidget *parent = nullptr);
};

// Puts both cards into the navigator's overlay slots.
void installSyncOverlays();
