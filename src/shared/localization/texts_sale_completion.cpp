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
    {"saleLockedWhileSent",
     "Esta venta se envió sin una respuesta legible del servidor: no se puede cambiar hasta comprobar si quedó "
     "registrada. Pulse Procesar para comprobarla."},
    {"saleSentNoticeLocked",
     "Venta enviada hace {elapsed} sin respuesta legible del servidor. El carrito queda bloqueado hasta comprobar si "
     "el servidor la registró: pulse Procesar para buscarla."},
    {"saleSentNoticeChecking", "Comprobando si el servidor registró la venta enviada hace {elapsed}…"},
    {"saleSentNoticeWaiting",
     "La venta enviada hace {elapsed} aún no aparece en el servidor, que puede seguir trabajando en ella. No se "
     "enviará de nuevo mientras pueda llegar: pulse Procesar para buscarla otra vez."},
    {"saleSentNoticeBookedNotFound",
     "El servidor registró la venta enviada hace {elapsed}, pero no se encontró. No se enviará de nuevo: pulse "
     "Reintentar para buscarla otra vez."},
    {"saleSentStillChecking",
     "La venta se está comprobando ({elapsed}): aún no aparece en el servidor y no se enviará de nuevo mientras pueda "
     "llegar."},
    {"saleSentBookedNotFound", "El servidor registró la venta, pero no se encontró. No se enviará de nuevo."},
    {"saleSentChooseTitle", "¿Cuál es la venta enviada?"},
    {"saleSentChooseText",
     "El servidor tiene órdenes iguales a la venta enviada sin respuesta. Tome la que es esta venta, o envíela de "
     "nuevo si ninguna lo es."},
    {"saleSentChooseTextNoSend",
     "El servidor tiene órdenes iguales a la venta enviada sin respuesta. Tome la que es esta venta; todavía no se "
     "puede enviar de nuevo."},
    {"saleSentCandidate", "N.º {number} · {time} · {total}"},
    {"saleSentTake", "Tomar"},
    {"saleSentSendAgain", "Enviar de nuevo"},
    {"retrySentCheck", "Reintentar"},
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
    {"saleLockedWhileSent",
     "This sale was sent without a readable answer from the server: it cannot change until it is checked whether "
     "it was booked. Press Process to check it."},
    {"saleSentNoticeLocked",
     "Sale sent {elapsed} ago without a readable answer from the server. The cart stays locked until it is checked "
     "whether the server booked it: press Process to look for it."},
    {"saleSentNoticeChecking", "Checking whether the server booked the sale sent {elapsed} ago…"},
    {"saleSentNoticeWaiting",
     "The sale sent {elapsed} ago does not show on the server yet, which may still be working on it. It will not be "
     "sent again while it may still arrive: press Process to look for it again."},
    {"saleSentNoticeBookedNotFound",
     "The server booked the sale sent {elapsed} ago, but it was not found. It will not be sent again: press Retry "
     "to look for it again."},
    {"saleSentStillChecking",
     "The sale is being checked ({elapsed}): it does not show on the server yet and will not be sent again while it "
     "may still arrive."},
    {"saleSentBookedNotFound", "The server booked the sale, but it was not found. It will not be sent again."},
    {"saleSentChooseTitle", "Which order is the sale sent?"},
    {"saleSentChooseText",
     "The server has orders like the sale sent without an answer. Take the one that is this sale, or send it again "
     "if none is."},
    {"saleSentChooseTextNoSend",
     "The server has orders like the sale sent without an answer. Take the one that is this sale; it cannot be sent "
     "again yet."},
    {"saleSentCandidate", "No. {number} · {time} · {total}"},
    {"saleSentTake", "Take"},
    {"saleSentSendAgain", "Send again"},
    {"retrySentCheck", "Retry"},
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
