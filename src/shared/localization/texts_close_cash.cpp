/*
 * Supplies the filter labels, empty-list notices, print question and load error of the cash
 * closes, once in Spanish and once in English under matching keys.
 */
#include "shared/localization/text_tables.h"

// The cash-close list and detail.
namespace {
// errorNoRecords and closeCashListFailed must stay distinct: the first reports that nothing was
// found, the second that the list could not be loaded and that a retry may help.
const TextEntry closeCashEs[] = {
    {"onlyMyRecords", "Solo Mis Registros"},
    {"terminal", "Terminal"},
    {"closeCashFrom", "Desde"},
    {"closeCashUntil", "Hasta"},
    {"orders", "Órdenes"},
    {"errorNoRecords", "No se encontraron registros."},
    {"paymentMethods", "Métodos de pago"},
    {"noData", "No hay datos disponibles"},
    {"confirmPrintTicket", "Confirmar imprimir"},
    {"printTicketMessage", "¿Desea imprimir?"},
    {"closeCashListFailed", "No se pudieron cargar los cierres de caja. Revise la conexión y pulse Reintentar."},
};
// closeCashListFailed quotes the button as "Retry", the English wording of the retry key in the
// catalogue slice; the two have to change together.
const TextEntry closeCashEn[] = {
    {"onlyMyRecords", "Only My Records"},
    {"terminal", "Terminal"},
    {"closeCashFrom", "From"},
    {"closeCashUntil", "Until"},
    {"orders", "Orders"},
    {"errorNoRecords", "No records found."},
    {"paymentMethods", "Payment methods"},
    {"noData", "No data available"},
    {"confirmPrintTicket", "Confirm print"},
    {"printTicketMessage", "Do you want to print?"},
    {"closeCashListFailed", "The cash closes could not be loaded. Check the connection and press Retry."},
};
} // namespace

QUENFOLD_TEXT_SLICE(closeCash)
