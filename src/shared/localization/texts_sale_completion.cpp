#include "shared/localization/text_tables.h"

// Texts of the sale's completion, the QR payment, the held tickets and the
// order detail opened after a back-office sale.
namespace {
const TextEntry saleCompletionEs[] = {
    {"confirmCompleteCreditNote", "¿Está seguro de que desea {action} la nota de crédito?"},
    {"confirmCompleteOrder", "¿Está seguro de que desea {action} la orden?"},
    {"returnAlreadyExists", "Esta orden ya tiene una devolución activa."},
    {"returnValidationError", "No se pudo verificar el estado de la devolución. Intente nuevamente."},
    {"errorCompleteOrder", "Error al completar la orden"},
    {"saleSellerRequired", "Seleccione un vendedor antes de procesar."},
    {"saleSentCheckFailed",
     "No se pudo comprobar si la orden ya llegó al servidor. Intente nuevamente; no se envió nada."},
    {"change", "Vuelto"},
    {"close", "Cerrar"},
    {"cancelYappyTransaction", "¿Cancelar Transacción Yappy?"},
    {"heldTicketsLoadError", "No se pudieron cargar los tickets en espera."},
    {"noHeldTickets", "No hay tickets en espera."},
    {"deleteHeldTicket", "Eliminar ticket en espera"},
    {"deleteHeldTicketMessage", "¿Está seguro de que desea eliminar permanentemente este ticket en espera?"},
    {"deleteCannotBeUndone", "Esta acción no se puede deshacer."},
    {"resumeHeldTicket", "Reanudar"},
    {"heldTicketProducts", "{count} productos"},
    {"heldTicketProduct", "{count} producto"},
    {"paymentMethod", "Método de pago"},
    {"orderDetail", "Detalle de la orden"},
    {"orderDocumentNo", "Orden N.º {number}"},
    {"orderCustomer", "Cliente"},
    {"orderDate", "Fecha"},
    {"orderStatus", "Estado"},
};
const TextEntry saleCompletionEn[] = {
    {"confirmCompleteCreditNote", "Are you sure you want to {action} the credit note?"},
    {"confirmCompleteOrder", "Are you sure you want to {action} the order?"},
    {"returnAlreadyExists", "This order already has an active return."},
    {"returnValidationError", "The return status could not be verified. Please try again."},
    {"errorCompleteOrder", "Error completing order"},
    {"saleSellerRequired", "Select a seller before processing."},
    {"saleSentCheckFailed",
     "Could not check whether the order already reached the server. Please try again; nothing was sent."},
    {"change", "Change"},
    {"close", "Close"},
    {"cancelYappyTransaction", "Cancel Yappy Transaction?"},
    {"heldTicketsLoadError", "Held tickets could not be loaded."},
    {"noHeldTickets", "There are no held tickets."},
    {"deleteHeldTicket", "Delete held ticket"},
    {"deleteHeldTicketMessage", "Are you sure you want to permanently delete this held ticket?"},
    {"deleteCannotBeUndone", "This action cannot be undone."},
    {"resumeHeldTicket", "Resume"},
    {"heldTicketProducts", "{count} products"},
    {"heldTicketProduct", "{count} product"},
    {"paymentMethod", "Payment method"},
    {"orderDetail", "Order detail"},
    {"orderDocumentNo", "Order No. {number}"},
    {"orderCustomer", "Customer"},
    {"orderDate", "Date"},
    {"orderStatus", "Status"},
};
} // namespace

QUENFOLD_TEXT_SLICE(saleCompletion)
