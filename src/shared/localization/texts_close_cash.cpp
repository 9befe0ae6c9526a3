#include "shared/localization/text_tables.h"

// The cash-close list and detail.
namespace {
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
};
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
};
} // namespace

QUENFOLD_TEXT_SLICE(closeCash)
