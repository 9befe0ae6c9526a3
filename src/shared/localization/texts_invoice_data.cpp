/*
 * Tells the user, in Spanish and English, what is known about an invoice payment that went wrong.
 */
#include "shared/localization/text_tables.h"

// Messages of the invoice payment service.
namespace {
// invoicePaymentNotStored says that nothing was sent, so charging again cannot double the payment;
// invoicePaymentCheckHistory says the server may have recorded it, so the history comes first.
// Swapping them could lead to a double charge.
const TextEntry invoiceDataEs[] = {
    {"invoicePaymentCheckHistory",
     "Revise el historial de pagos antes de cobrar de nuevo: el servidor pudo haber registrado el pago."},
    {"invoicePaymentUnconfirmed", "El servidor respondió sin confirmar cada operación del pago."},
    {"invoicePaymentNotStored", "No se pudo guardar el pago en este equipo antes de enviarlo; no se envió nada."},
};
const TextEntry invoiceDataEn[] = {
    {"invoicePaymentCheckHistory",
     "Check the payment history before charging again: the server may have recorded the payment."},
    {"invoicePaymentUnconfirmed", "The server answered without confirming each operation of the payment."},
    {"invoicePaymentNotStored", "The payment could not be saved on this terminal before sending it; nothing was sent."},
};
} // namespace

QUENFOLD_TEXT_SLICE(invoiceData)
