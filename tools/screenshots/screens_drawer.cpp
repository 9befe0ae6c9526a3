/*
 * Registers the menu drawer, the held tickets screen and the log console. signedInAs sets up a
 * cashier or a back-office session in shared values and writes the held tickets to the
 * preferences; the screens are built after it because they read that session. navigatorWithDrawer
 * then opens the drawer over the screen from a timer. The console shot needs no session and fills
 * the shared log instead.
 */
#include "screen_registry.h"

#include "API/pos.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "platform/preferences.h"
#include "shared/app/navigator.h"
#include "shared/current_log_message.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "views/Home/dashboard/dashboard_page.h"
#include "views/Home/order/held/held_ticket_page.h"
#include "views/Home/order/held/held_ticket_store.h"
#include "views/Home/order/sale/order_new_page.h"
#include "views/Home/settings/debug_page.h"

#include <QTimer>

namespace {

// Changes shared values and blocks until the ticket store has reloaded, so a screen built after it
// finds both the session and the tickets in place.
void signedInAs(bool pos)
{
    UserData::id = 100;
    UserData::name
        = pos ? QStringLiteral("María Fernández") : QStringLiteral("Gerente General de Operaciones Comerciales");
    UserData::rolName = pos ? QStringLiteral("Cajero") : QStringLiteral("Administrador");
    Token::organizationId = 11;
    UserData::organizations = {Json{{"id", 11}, {"name", "Tienda Central Panamá"}}};
    POS::isPOSMode = pos;
    POS::cPosID = pos ? std::optional<qint64>(1000000) : std::nullopt;
    POS::refundDocTypeID = 1000051;
    POS::docTypesComplete = {Json{{"id", "1000050"}, {"name", "Ticket de venta"}, {"DocSubTypeSO", "WR"}},
                             Json{{"id", "1000051"}, {"name", "Nota de crédito"}, {"DocSubTypeSO", "RM"}}};
    // Back office gets a third type, so its list of sale types is longer than the cashier's.
    if (!pos)
        POS::docTypesComplete << Json{{"id", "1000052"}, {"name", "Orden estándar"}, {"DocSubTypeSO", "SO"}};
    // Two held tickets in point-of-sale mode.
    Json list = Json::array();
    // Outside point-of-sale mode the list stays empty but is still written below, which clears the
    // two tickets an earlier shot may have left.
    if (pos)
        for (const char *id : {"1", "2"})
            list.push_back(Json{{"version", 1},
                                {"id", id},
                                {"createdAt", "2024-05-01T10:00:00.000"},
                                {"updatedAt", "2024-05-01T10:00:00.000"},
                                {"data", Json::object()}});
    Preferences::instance().setString(HeldTicketStore::_key(), QString::fromUtf8(json::dump(list)));
    // The store is refreshed after the write and waited for, or it could still hold the tickets of
    // the previous shot.
    async::waitFor(HeldTicketStore::instance().refresh());
}

QWidget *navigatorWithDrawer(bool pos)
{
    signedInAs(pos);
    auto *nav = new Navigator;
    // The document type id, 1000050, and its subtype WR are those of the first type signedInAs
    // registers.
    QWidget *screen = pos ? static_cast<QWidget *>(
                          new OrderNewPage(false, 1000050, QStringLiteral("Ticket de venta"), QStringLiteral("WR")))
                          : static_cast<QWidget *>(new DashboardPage);
    nav->push(screen);
    // Opened once events run, when the tool has shown the window and the screen has its size.
    QTimer::singleShot(0, nav, [screen] { MenuDrawer::openOver(screen); });
    return nav;
}

RegisterScreen drawerPos(
    "drawer_pos", [] { return navigatorWithDrawer(true); }, {1280, 800}, 250);
RegisterScreen drawerBackOffice(
    "drawer_backoffice", [] { return navigatorWithDrawer(false); }, {1280, 800}, 250);
RegisterScreen drawerSmall(
    "drawer_pos_small", [] { return navigatorWithDrawer(true); }, {800, 560}, 250);

// The held tickets screen over the two tickets of the signed-in terminal.
RegisterScreen heldTickets(
    "held_tickets",
    [] {
        signedInAs(true);
        auto *nav = new Navigator;
        nav->push(new HeldTicketPage);
        return nav;
    },
    {1280, 800}, 300);

RegisterScreen console("console", [] {
    // The log is shared and the factory runs four times, for two themes and two languages. Without
    // the clear, the last picture would show 16 entries instead of 4.
    CurrentLogMessage::log.clear();
    CurrentLogMessage::add(QStringLiteral("Inicio de sesión correcto"), QStringLiteral("usuarioAuth"));
    CurrentLogMessage::add(QStringLiteral("Sin configuración de factura electrónica"), QStringLiteral("loadFESession"),
                           QStringLiteral("WARN"));
    CurrentLogMessage::add(QStringLiteral("Error al cargar la configuración del POS: 500, {\"title\":null}"),
                           QStringLiteral("_loadPOSData"), QStringLiteral("ERROR"));
    CurrentLogMessage::add(QStringLiteral("Productos sincronizados: 300"), QStringLiteral("sync"));
    auto *nav = new Navigator;
    nav->push(new DebugPage);
    return nav;
});

} // namespace
