/*
 * Supplies the wording that follows one sale or return from the question before completing it,
 * through sending, to its place among the held tickets. The texts keep two doubtful outcomes
 * apart: with no answer the order is looked for before anything is sent again, while with an
 * unreadable answer it is not sent again at all. In both cases the cart is described as locked,
 * because the server may already have booked the order. Most situations have one text for a sale
 * and a twin for a return. Callers choose the key that fits the state and fill in the placeholders
 * in braces.
 */
#include "shared/localization/text_tables.h"

// Texts of the sale's completion, the QR payment, the held tickets and the
// order detail opened after a back-office sale.
namespace {
// Placeholders must keep the same spelling in both languages. {elapsed} is a bare duration, since
// the text around it already says "hace" or "ago": "5 min" gives "enviada hace 5 min" in a notice
// and "(5 min)" in the StillChecking texts. {action} stands after "desea", so it takes an
// infinitive such as "completar". {message} in the RefusedKeptHeld texts is followed by a space
// and a new sentence, so it must bring its own full stop. A few keys that start with sale or
// heldTicket, such as saleSentNoticeOtherReturn and heldTicketOtherReturnMessage, speak of a
// return and have no return twin.
const TextEntry saleCompletionEs[] = {
    {"confirmCompleteCreditNote", "¿Está seguro de que desea {action} la nota de crédito?"},
    {"confirmCompleteOrder", "¿Está seguro de que desea {action} la orden?"},
    {"returnAlreadyExists", "Esta orden ya tiene una devolución activa."},
    {"returnValidationError", "No se pudo verificar el estado de la devolución. Intente nuevamente."},
    {"saleOtherReturnWaiting",
     "Otra devolución de esta orden espera la respuesta del servidor y aún puede quedar registrada: no se envió "
     "nada. Pulse Procesar de nuevo cuando esa devolución se haya resuelto."},
    {"errorCompleteOrder", "Error al completar la orden"},
    {"saleSellerRequired", "Seleccione un vendedor antes de procesar."},
    {"saleSentCheckFailed",
     "No se pudo comprobar si la orden ya llegó al servidor. Intente nuevamente; no se envió nada."},
    {"saleBookedScreenLeft", "Orden {documentNo} registrada: está en Mis órdenes."},
    {"saleSentNoAnswer",
     "El servidor no respondió: la venta puede haber quedado registrada. Se comprobará antes de enviar nada de "
     "nuevo; pulse Procesar para buscarla."},
    {"returnSentNoAnswer",
     "El servidor no respondió: la devolución puede haber quedado registrada. Se comprobará antes de enviar nada "
     "de nuevo; pulse Procesar para buscarla."},
    {"saleSentUnreadable",
     "El servidor respondió, pero su respuesta no se pudo leer: la venta puede haber quedado registrada y no se "
     "enviará de nuevo. Pulse Procesar para buscarla."},
    {"returnSentUnreadable",
     "El servidor respondió, pero su respuesta no se pudo leer: la devolución puede haber quedado registrada y no "
     "se enviará de nuevo. Pulse Procesar para buscarla."},
    {"saleNotStoredNotSent", "No se pudo guardar la venta en este equipo antes de enviarla: no se envió nada."},
    {"saleRefusedKeptHeld", "{message} La venta no se registró y espera en Tickets en espera."},
    {"returnRefusedKeptHeld", "{message} La devolución no se registró y espera en Tickets en espera."},
    {"saleLockedWhileSending", "La venta se está enviando: no se puede cambiar hasta que el servidor responda."},
    {"returnLockedWhileSending", "La devolución se está enviando: no se puede cambiar hasta que el servidor responda."},
    {"saleLockedWhileSent",
     "El servidor no respondió a esta venta y puede haberla registrado: no se puede cambiar hasta comprobarlo. "
     "Pulse Procesar para buscarla."},
    {"returnLockedWhileSent",
     "El servidor no respondió a esta devolución y puede haberla registrado: no se puede cambiar hasta "
     "comprobarlo. Pulse Procesar para buscarla."},
    {"saleLockedWhileUnreadable",
     "El servidor respondió a esta venta, pero su respuesta no se pudo leer: puede estar registrada y no se puede "
     "cambiar hasta comprobarlo. Pulse Procesar para buscarla."},
    {"returnLockedWhileUnreadable",
     "El servidor respondió a esta devolución, pero su respuesta no se pudo leer: puede estar registrada y no se "
     "puede cambiar hasta comprobarlo. Pulse Procesar para buscarla."},
    {"saleSentNoticeLocked",
     "El servidor no respondió a la venta enviada hace {elapsed}: puede haber quedado registrada. El carrito queda "
     "bloqueado y se comprobará antes de enviar nada de nuevo: pulse Procesar para buscarla."},
    {"returnSentNoticeLocked",
     "El servidor no respondió a la devolución enviada hace {elapsed}: puede haber quedado registrada. El carrito "
     "queda bloqueado y se comprobará antes de enviar nada de nuevo: pulse Procesar para buscarla."},
    {"saleSentNoticeUnreadable",
     "El servidor respondió a la venta enviada hace {elapsed}, pero su respuesta no se pudo leer: puede haber quedado "
     "registrada. El carrito queda bloqueado y no se enviará de nuevo: pulse Procesar para buscarla."},
    {"returnSentNoticeUnreadable",
     "El servidor respondió a la devolución enviada hace {elapsed}, pero su respuesta no se pudo leer: puede haber "
     "quedado registrada. El carrito queda bloqueado y no se enviará de nuevo: pulse Procesar para buscarla."},
    {"saleSentNoticeOtherReturn",
     "Esta orden ya tiene otra devolución activa: esta devolución, enviada hace {elapsed} sin respuesta, no se envió "
     "de nuevo. Puede eliminarla en los tickets en espera."},
    {"saleSentNoticeChecking", "Comprobando si el servidor registró la venta enviada hace {elapsed}…"},
    {"returnSentNoticeChecking", "Comprobando si el servidor registró la devolución enviada hace {elapsed}…"},
    {"saleSentNoticeWaiting",
     "La venta enviada hace {elapsed} aún no aparece en el servidor, que puede seguir trabajando en ella. No se "
     "enviará de nuevo mientras pueda llegar: pulse Procesar para buscarla otra vez."},
    {"returnSentNoticeWaiting",
     "La devolución enviada hace {elapsed} aún no aparece en el servidor, que puede seguir trabajando en ella. No "
     "se enviará de nuevo mientras pueda llegar: pulse Procesar para buscarla otra vez."},
    {"saleSentNoticeBookedNotFound",
     "El servidor respondió a la venta enviada hace {elapsed}, pero su respuesta no se pudo leer y la venta no se "
     "encontró. No se enviará de nuevo: pulse Reintentar para buscarla otra vez."},
    {"returnSentNoticeBookedNotFound",
     "El servidor respondió a la devolución enviada hace {elapsed}, pero su respuesta no se pudo leer y la "
     "devolución no se encontró. No se enviará de nuevo: pulse Reintentar para buscarla otra vez."},
    {"saleSentStillChecking",
     "La venta se está comprobando ({elapsed}): aún no aparece en el servidor y no se enviará de nuevo mientras pueda "
     "llegar."},
    {"returnSentStillChecking",
     "La devolución se está comprobando ({elapsed}): aún no aparece en el servidor y no se enviará de nuevo "
     "mientras pueda llegar."},
    {"saleSentBookedNotFound",
     "El servidor respondió a la venta, pero su respuesta no se pudo leer y la venta no se encontró. No se enviará de "
     "nuevo."},
    {"returnSentBookedNotFound",
     "El servidor respondió a la devolución, pero su respuesta no se pudo leer y la devolución no se encontró. No "
     "se enviará de nuevo."},
    {"saleWaitingSent",
     "Una venta enviada quedó sin respuesta legible del servidor y puede estar registrada: espera en los tickets en "
     "espera y se comprobará antes de enviarla de nuevo."},
    {"saleWaitingSentMany",
     "{count} ventas enviadas quedaron sin respuesta legible del servidor y pueden estar registradas: esperan en los "
     "tickets en espera y se comprobarán antes de enviarlas de nuevo."},
    {"returnWaitingSent",
     "Una devolución enviada quedó sin respuesta legible del servidor y puede estar registrada: espera en los "
     "tickets en espera y se comprobará antes de enviarla de nuevo."},
    {"returnWaitingSentMany",
     "{count} devoluciones enviadas quedaron sin respuesta legible del servidor y pueden estar registradas: "
     "esperan en los tickets en espera y se comprobarán antes de enviarlas de nuevo."},
    {"salesAndReturnsWaitingSent",
     "{sales} y {returns} enviadas quedaron sin respuesta legible del servidor y pueden estar registradas: esperan "
     "en los tickets en espera y se comprobarán antes de enviarlas de nuevo."},
    {"waitingSaleCountOne", "1 venta"},
    {"waitingSaleCount", "{count} ventas"},
    {"waitingReturnCountOne", "1 devolución"},
    {"waitingReturnCount", "{count} devoluciones"},
    {"saleWaitingOpen", "Ver tickets en espera"},
    {"heldTicketSentNoAnswer", "Enviada, sin respuesta"},
    {"heldTicketSentUnreadable", "Enviada, respuesta ilegible"},
    {"heldTicketWaitsNoDelete",
     "Este ticket no se puede eliminar: su venta se envió sin respuesta del servidor y puede estar ya registrada. "
     "Reanúdelo para comprobarla."},
    {"heldReturnWaitsNoDelete",
     "Este ticket no se puede eliminar: su devolución se envió sin respuesta del servidor y puede estar ya "
     "registrada. Reanúdelo para comprobarla."},
    {"heldTicketBookedNotFoundMessage",
     "El servidor respondió a esta venta, pero su respuesta no se pudo leer y su orden no se encontró. Puede estar "
     "registrada con otro número: revise el historial antes de cobrarla de nuevo. ¿Eliminar este ticket en "
     "espera?"},
    {"heldReturnBookedNotFoundMessage",
     "El servidor respondió a esta devolución, pero su respuesta no se pudo leer y su orden no se encontró. Puede "
     "estar registrada con otro número: revise el historial antes de hacerla de nuevo. ¿Eliminar este ticket en "
     "espera?"},
    {"heldTicketOtherReturnMessage",
     "La orden de esta devolución ya tiene otra devolución activa, y esta no se envió de nuevo. ¿Eliminar este ticket "
     "en espera?"},
    {"heldTicketBookedCheckFailed",
     "No se pudo buscar en el servidor la orden de esta venta: el ticket no se eliminó. Intente de nuevo cuando el "
     "servidor responda."},
    {"heldReturnBookedCheckFailed",
     "No se pudo buscar en el servidor la orden de esta devolución: el ticket no se eliminó. Intente de nuevo "
     "cuando el servidor responda."},
    {"heldTicketBookedStillWorking",
     "La orden de esta venta aún no aparece y el servidor puede seguir trabajando en ella: el ticket no se eliminó. "
     "Intente de nuevo en unos minutos."},
    {"heldReturnBookedStillWorking",
     "La orden de esta devolución aún no aparece y el servidor puede seguir trabajando en ella: el ticket no se "
     "eliminó. Intente de nuevo en unos minutos."},
    {"heldTicketBookedTaken",
     "Se encontró la orden de esta venta (N.º {number}): quedó registrada y el ticket se quitó."},
    {"heldReturnBookedTaken",
     "Se encontró la orden de esta devolución (N.º {number}): quedó registrada y el ticket se quitó."},
    {"saleSentChooseTitle", "¿Cuál es la venta enviada?"},
    {"saleSentChooseText",
     "El servidor tiene órdenes iguales a la venta enviada sin respuesta. Tome la que es esta venta, o envíela de "
     "nuevo si ninguna lo es."},
    {"saleSentChooseTextNoSend",
     "El servidor tiene órdenes iguales a la venta enviada sin respuesta. Tome la que es esta venta; todavía no se "
     "puede enviar de nuevo."},
    {"returnSentChooseTitle", "¿Cuál es la devolución enviada?"},
    {"returnSentChooseText",
     "El servidor tiene órdenes iguales a la devolución enviada sin respuesta. Tome la que es esta devolución, o "
     "envíela de nuevo si ninguna lo es."},
    {"returnSentChooseTextNoSend",
     "El servidor tiene órdenes iguales a la devolución enviada sin respuesta. Tome la que es esta devolución; "
     "todavía no se puede enviar de nuevo."},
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
// Counts need the right key for one and for many: waitingSaleCountOne is the fixed text "1 sale",
// while waitingSaleCount turns 3 into "3 sales". salesAndReturnsWaitingSent expects such whole
// phrases in {sales} and {returns}, giving "1 sale and 2 returns were sent"; bare numbers would
// leave the nouns out. heldTicketProduct is singular too but still has {count}. The BookedNotFound
// notices tell the user to press Retry, the label under retrySentCheck, so the two must change
// together. The ChooseTextNoSend texts leave out the offer to send again, so they belong to the
// state in which that is not yet allowed.
const TextEntry saleCompletionEn[] = {
    {"confirmCompleteCreditNote", "Are you sure you want to {action} the credit note?"},
    {"confirmCompleteOrder", "Are you sure you want to {action} the order?"},
    {"returnAlreadyExists", "This order already has an active return."},
    {"returnValidationError", "The return status could not be verified. Please try again."},
    {"saleOtherReturnWaiting",
     "Another return of this order is waiting for the server's answer and may still be booked: nothing was sent. "
     "Press Process again once that return is settled."},
    {"errorCompleteOrder", "Error completing order"},
    {"saleSellerRequired", "Select a seller before processing."},
    {"saleSentCheckFailed",
     "Could not check whether the order already reached the server. Please try again; nothing was sent."},
    {"saleBookedScreenLeft", "Order {documentNo} booked: it is in My orders."},
    {"saleSentNoAnswer",
     "The server did not answer: the sale may have been booked. It will be checked before anything is sent again; "
     "press Process to look for it."},
    {"returnSentNoAnswer",
     "The server did not answer: the return may have been booked. It will be checked before anything is sent "
     "again; press Process to look for it."},
    {"saleSentUnreadable",
     "The server answered, but its answer could not be read: the sale may have been booked and will not be sent "
     "again. Press Process to look for it."},
    {"returnSentUnreadable",
     "The server answered, but its answer could not be read: the return may have been booked and will not be sent "
     "again. Press Process to look for it."},
    {"saleNotStoredNotSent", "The sale could not be saved on this terminal before sending it: nothing was sent."},
    {"saleRefusedKeptHeld", "{message} The sale was not booked and waits in Held tickets."},
    {"returnRefusedKeptHeld", "{message} The return was not booked and waits in Held tickets."},
    {"saleLockedWhileSending", "The sale is being sent: it cannot change until the server answers."},
    {"returnLockedWhileSending", "The return is being sent: it cannot change until the server answers."},
    {"saleLockedWhileSent",
     "The server did not answer this sale and may have booked it: it cannot change until that is checked. Press "
     "Process to look for it."},
    {"returnLockedWhileSent",
     "The server did not answer this return and may have booked it: it cannot change until that is checked. Press "
     "Process to look for it."},
    {"saleLockedWhileUnreadable",
     "The server answered this sale, but its answer could not be read: it may have been booked and cannot change "
     "until that is checked. Press Process to look for it."},
    {"returnLockedWhileUnreadable",
     "The server answered this return, but its answer could not be read: it may have been booked and cannot change "
     "until that is checked. Press Process to look for it."},
    {"saleSentNoticeLocked",
     "The server did not answer the sale sent {elapsed} ago: it may have been booked. The cart stays locked and it "
     "will be checked before anything is sent again: press Process to look for it."},
    {"returnSentNoticeLocked",
     "The server did not answer the return sent {elapsed} ago: it may have been booked. The cart stays locked and "
     "it will be checked before anything is sent again: press Process to look for it."},
    {"saleSentNoticeUnreadable",
     "The server answered the sale sent {elapsed} ago, but its answer could not be read: it may have been booked. "
     "The cart stays locked and it will not be sent again: press Process to look for it."},
    {"returnSentNoticeUnreadable",
     "The server answered the return sent {elapsed} ago, but its answer could not be read: it may have been "
     "booked. The cart stays locked and it will not be sent again: press Process to look for it."},
    {"saleSentNoticeOtherReturn",
     "This order already has another active return: this return, sent {elapsed} ago without an answer, was not sent "
     "again. It can be deleted among the held tickets."},
    {"saleSentNoticeChecking", "Checking whether the server booked the sale sent {elapsed} ago…"},
    {"returnSentNoticeChecking", "Checking whether the server booked the return sent {elapsed} ago…"},
    {"saleSentNoticeWaiting",
     "The sale sent {elapsed} ago does not show on the server yet, which may still be working on it. It will not be "
     "sent again while it may still arrive: press Process to look for it again."},
    {"returnSentNoticeWaiting",
     "The return sent {elapsed} ago does not show on the server yet, which may still be working on it. It will not "
     "be sent again while it may still arrive: press Process to look for it again."},
    {"saleSentNoticeBookedNotFound",
     "The server answered the sale sent {elapsed} ago, but its answer could not be read and the sale was not found. "
     "It will not be sent again: press Retry to look for it again."},
    {"returnSentNoticeBookedNotFound",
     "The server answered the return sent {elapsed} ago, but its answer could not be read and the return was not "
     "found. It will not be sent again: press Retry to look for it again."},
    {"saleSentStillChecking",
     "The sale is being checked ({elapsed}): it does not show on the server yet and will not be sent again while it "
     "may still arrive."},
    {"returnSentStillChecking",
     "The return is being checked ({elapsed}): it does not show on the server yet and will not be sent again while "
     "it may still arrive."},
    {"saleSentBookedNotFound",
     "The server answered the sale, but its answer could not be read and the sale was not found. It will not be sent "
     "again."},
    {"returnSentBookedNotFound",
     "The server answered the return, but its answer could not be read and the return was not found. It will not "
     "be sent again."},
    {"saleWaitingSent",
     "A sale was sent without a readable answer from the server and may have been booked: it waits among the held "
     "tickets and will be checked before it is sent again."},
    {"saleWaitingSentMany",
     "{count} sales were sent without a readable answer from the server and may have been booked: they wait among the "
     "held tickets and will be checked before they are sent again."},
    {"returnWaitingSent",
     "A return was sent without a readable answer from the server and may have been booked: it waits among the "
     "held tickets and will be checked before it is sent again."},
    {"returnWaitingSentMany",
     "{count} returns were sent without a readable answer from the server and may have been booked: they wait "
     "among the held tickets and will be checked before they are sent again."},
    {"salesAndReturnsWaitingSent",
     "{sales} and {returns} were sent without a readable answer from the server and may have been booked: they "
     "wait among the held tickets and will be checked before they are sent again."},
    {"waitingSaleCountOne", "1 sale"},
    {"waitingSaleCount", "{count} sales"},
    {"waitingReturnCountOne", "1 return"},
    {"waitingReturnCount", "{count} returns"},
    {"saleWaitingOpen", "Open held tickets"},
    {"heldTicketSentNoAnswer", "Sent, no answer"},
    {"heldTicketSentUnreadable", "Sent, answer unreadable"},
    {"heldTicketWaitsNoDelete",
     "This ticket cannot be deleted: its sale was sent without an answer from the server and may already be booked. "
     "Resume it to have it checked."},
    {"heldReturnWaitsNoDelete",
     "This ticket cannot be deleted: its return was sent without an answer from the server and may already be "
     "booked. Resume it to have it checked."},
    {"heldTicketBookedNotFoundMessage",
     "The server answered this sale, but its answer could not be read and its order was not found. It may be booked "
     "under another number: check the history before ringing it up again. Delete this held ticket?"},
    {"heldReturnBookedNotFoundMessage",
     "The server answered this return, but its answer could not be read and its order was not found. It may be "
     "booked under another number: check the history before making it again. Delete this held ticket?"},
    {"heldTicketOtherReturnMessage",
     "The order of this return already has another active return, and this one was not sent again. Delete this held "
     "ticket?"},
    {"heldTicketBookedCheckFailed",
     "The order of this sale could not be looked up on the server: the ticket was not deleted. Try again when the "
     "server answers."},
    {"heldReturnBookedCheckFailed",
     "The order of this return could not be looked up on the server: the ticket was not deleted. Try again when "
     "the server answers."},
    {"heldTicketBookedStillWorking",
     "The order of this sale does not show yet and the server may still be working on it: the ticket was not "
     "deleted. Try again in a few minutes."},
    {"heldReturnBookedStillWorking",
     "The order of this return does not show yet and the server may still be working on it: the ticket was not "
     "deleted. Try again in a few minutes."},
    {"heldTicketBookedTaken",
     "The order of this sale was found (No. {number}): it is booked and the ticket was removed."},
    {"heldReturnBookedTaken",
     "The order of this return was found (No. {number}): it is booked and the ticket was removed."},
    {"saleSentChooseTitle", "Which order is the sale sent?"},
    {"saleSentChooseText",
     "The server has orders like the sale sent without an answer. Take the one that is this sale, or send it again "
     "if none is."},
    {"saleSentChooseTextNoSend",
     "The server has orders like the sale sent without an answer. Take the one that is this sale; it cannot be sent "
     "again yet."},
    {"returnSentChooseTitle", "Which order is the return sent?"},
    {"returnSentChooseText",
     "The server has orders like the return sent without an answer. Take the one that is this return, or send it "
     "again if none is."},
    {"returnSentChooseTextNoSend",
     "The server has orders like the return sent without an answer. Take the one that is this return; it cannot be "
     "sent again yet."},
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

// The argument has to stay the common prefix of saleCompletionEs and saleCompletionEn. It stands
// after the anonymous namespace closes, where both tables are already defined and still visible by
// their plain names.
QUENFOLD_TEXT_SLICE(saleCompletion)
