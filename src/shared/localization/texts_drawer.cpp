/*
 * Names the destinations of the navigation menu and a few texts of the screens behind it, in
 * Spanish and English with matching keys. Some entries are menu labels and others are titles,
 * questions or empty-state notices, so the length that suits one does not suit all.
 */
#include "shared/localization/text_tables.h"

// The navigation drawer, its log-out question and the screens it opens.
namespace {
// logout is the action, whereas confirmLogout and logoutMessage are the heading and the question
// put before it; keep the three in step when one is reworded.
const TextEntry drawerEs[] = {
    {"dashboard", "Dashboard"},
    {"invoicePayment", "Pago a Factura"},
    {"newOrder", "Nueva Orden"},
    {"myOrders", "Mis órdenes"},
    {"heldTickets", "Tickets en espera"},
    {"closeCash", "Cerrar Caja"},
    {"mycloseCashs", "Mis Cierres de Caja"},
    {"settings", "Configuración"},
    {"changeRole", "Cambiar Rol"},
    {"console", "Consola"},
    {"logout", "Cerrar sesión"},
    {"confirmLogout", "Confirmar cierre de sesión"},
    {"logoutMessage", "¿Está seguro de que desea cerrar sesión?"},
    {"heldTicketSaved", "El ticket fue puesto en espera."},
    {"menu", "Menú"},
    {"clearLog", "Limpiar"},
    {"consoleEmpty", "No hay mensajes en el registro."},
    {"orgSettingsTitle", "Organización"},
    {"changePasswordTitle", "Cambiar contraseña"},
};
// dashboard has the same wording in both languages and is still listed twice, which keeps the key
// sets equal.
const TextEntry drawerEn[] = {
    {"dashboard", "Dashboard"},
    {"invoicePayment", "Invoice Payment"},
    {"newOrder", "New Order"},
    {"myOrders", "My orders"},
    {"heldTickets", "Held tickets"},
    {"closeCash", "Close Cash"},
    {"mycloseCashs", "My Close Cashs"},
    {"settings", "Settings"},
    {"changeRole", "Change Role"},
    {"console", "Console"},
    {"logout", "Logout"},
    {"confirmLogout", "Confirm Logout"},
    {"logoutMessage", "Are you sure you want to logout?"},
    {"heldTicketSaved", "The ticket was placed on hold."},
    {"menu", "Menu"},
    {"clearLog", "Clear"},
    {"consoleEmpty", "The log has no messages."},
    {"orgSettingsTitle", "Organisation"},
    {"changePasswordTitle", "Change password"},
};
} // namespace

QUENFOLD_TEXT_SLICE(drawer)
