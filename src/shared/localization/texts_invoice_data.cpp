#include "shared/localization/text_tables.h"

// Messages of the invoice payment service.
namespace {
const TextEntry invoiceDataEs[] = {
    {"invoicePaymentCheckHistory",
     "Revise el historial de pagos antes de cobrar de nuevo: el servidor pudo haber registrado el pago."},
};
const TextEntry invoiceDataEn[] = {
    {"invoicePaymentCheckHistory",
     "Check the payment history before charging again: the server may have recorded the payment."},
};
} // namespace

QUENFOLD_TEXT_SLICE(invoiceData)
