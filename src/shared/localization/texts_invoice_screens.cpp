/*
 * Words the payment of customer invoices in Spanish and English, from choosing a customer and
 * invoices, through sharing an amount among payment methods, to the confirmation and its result.
 * Both tables carry the same keys in the same order. Several messages state rules on amounts, and
 * those rules are enforced elsewhere, so text and check have to be changed together. The labels of
 * the summary name different sums and are not interchangeable.
 */
#include "shared/localization/text_tables.h"

// The invoice payment screen, its invoice dialog and the processing.
namespace {
// invalidInvoicePaymentAmount states an open lower and a closed upper limit: with a debt of 100,
// an amount of 0 is outside, 0.01 and 100 are inside, and 100.01 is outside.
// invoicePaymentAwaitingServer marks its value with %1, not with a name in braces as other slices
// do, so the marker has to match the way the text is filled in. It follows "las" and therefore
// takes a bare clock time: "a partir de las 14:30".
const TextEntry invoiceScreensEs[] = {
    {"customerInvoices", "Facturas del cliente"},
    {"salesRepLoadError", "No se pudieron cargar los representantes comerciales."},
    {"selectCustomerForInvoices", "Seleccione un cliente para consultar sus facturas completadas."},
    {"noCompletedInvoices", "Este cliente no tiene facturas completadas."},
    {"invoiceLoadError", "No se pudieron cargar las facturas."},
    {"invoice", "Factura"},
    {"outstandingDebt", "Deuda pendiente"},
    {"noPaymentMethods", "No hay métodos de pago disponibles."},
    {"fillWithRemaining", "Llenar con el monto restante"},
    {"noSelectedInvoices", "Seleccione una factura para preparar el resumen del pago."},
    {"selectedInvoices", "Facturas seleccionadas"},
    {"selectedInvoiceValue", "Valor de facturas seleccionadas"},
    {"allocatedPayment", "Monto asignado a facturas"},
    {"paymentMethodTotal", "Total en métodos de pago"},
    {"paymentDifference", "Diferencia"},
    {"totalPaid", "Total pagado"},
    {"paymentProgress", "Progreso del pago"},
    {"invoiceValue", "Valor de la factura"},
    {"amountToPayInvoice", "Cuánto quiero pagar de esta factura"},
    {"edit", "Editar"},
    {"remove", "Eliminar"},
    {"paymentBankAccountRequired",
     "El pago a facturas requiere una cuenta bancaria configurada en el POS. La configuración sin POS sigue "
     "pendiente."},
    {"invoicePaymentTotalsMismatch", "Los métodos de pago deben coincidir con el monto asignado a las facturas."},
    {"paymentTenderTypeRequired", "Un método de pago seleccionado no tiene tipo de tender configurado."},
    {"confirmProcessInvoicePayments",
     "¿Está seguro de que desea procesar estos pagos y aplicarlos a las facturas seleccionadas?"},
    {"invoicePaymentsCreated", "Los registros de pago fueron creados correctamente."},
    {"invoiceDetail", "Detalle de la factura"},
    {"noInvoiceLines", "Esta factura no tiene líneas de detalle."},
    {"quantityShort", "Cant."},
    {"invalidInvoicePaymentAmount", "Ingrese un monto mayor que cero y no superior a la deuda pendiente."},
    // Keys other screens may bring as well (same texts): keep one copy.
    {"salesRepRequired", "Seleccione un representante comercial antes de procesar."},
    {"invoicesInOtherOrganizations",
     "Este cliente también tiene facturas pendientes en otras organizaciones; se pagan ingresando con esa "
     "organización."},
    {"invoicePaymentAwaitingServer",
     "El pago anterior de este cliente pudo haberse registrado en el servidor. Actualice sus facturas a partir de "
     "las %1 antes de procesar de nuevo."},
};
// selectedInvoiceValue is the worth of the chosen invoices, allocatedPayment the part the user
// assigns to them, and paymentMethodTotal what the methods add up to. invoicePaymentTotalsMismatch
// asks for the last two to be equal: 60 in cash and 40 by card match an allocation of 100 even
// when the invoices are worth 150. invoicesInOtherOrganizations explains why some open invoices
// are not payable here: they need a sign-in to their own organization. noCompletedInvoices and
// invoiceLoadError must not be mixed up, as only the first says that the customer has none.
const TextEntry invoiceScreensEn[] = {
    {"customerInvoices", "Customer invoices"},
    {"salesRepLoadError", "Sales representatives could not be loaded."},
    {"selectCustomerForInvoices", "Select a customer to view completed invoices."},
    {"noCompletedInvoices", "This customer has no completed invoices."},
    {"invoiceLoadError", "The invoices could not be loaded."},
    {"invoice", "Invoice"},
    {"outstandingDebt", "Outstanding balance"},
    {"noPaymentMethods", "No payment methods are available."},
    {"fillWithRemaining", "Fill with the remaining amount"},
    {"noSelectedInvoices", "Select an invoice to build the payment summary."},
    {"selectedInvoices", "Selected invoices"},
    {"selectedInvoiceValue", "Selected invoice value"},
    {"allocatedPayment", "Amount allocated to invoices"},
    {"paymentMethodTotal", "Payment methods total"},
    {"paymentDifference", "Difference"},
    {"totalPaid", "Total paid"},
    {"paymentProgress", "Payment progress"},
    {"invoiceValue", "Invoice value"},
    {"amountToPayInvoice", "Amount to pay for this invoice"},
    {"edit", "Edit"},
    {"remove", "Remove"},
    {"paymentBankAccountRequired",
     "Invoice payments require a bank account configured on the POS. Non-POS configuration is still pending."},
    {"invoicePaymentTotalsMismatch", "Payment methods must equal the amount allocated to invoices."},
    {"paymentTenderTypeRequired", "A selected payment method does not have a tender type configured."},
    {"confirmProcessInvoicePayments",
     "Are you sure you want to process these payments and apply them to the selected invoices?"},
    {"invoicePaymentsCreated", "The payment records were created successfully."},
    {"invoiceDetail", "Invoice detail"},
    {"noInvoiceLines", "This invoice has no detail lines."},
    {"quantityShort", "Qty."},
    {"invalidInvoicePaymentAmount", "Enter an amount greater than zero and no higher than the outstanding balance."},
    // Keys other screens may bring as well (same texts): keep one copy.
    {"salesRepRequired", "Select a sales representative before processing."},
    {"invoicesInOtherOrganizations",
     "This customer also has open invoices in other organizations; they are paid after signing in to that "
     "organization."},
    {"invoicePaymentAwaitingServer",
     "This customer's previous payment may have been recorded by the server. Refresh the invoices from %1 on "
     "before processing again."},
};
} // namespace

// The slice name passed here differs from invoiceData, which holds the payment messages about
// storing and confirmation; a new key belongs in one of the two, not in both.
QUENFOLD_TEXT_SLICE(invoiceScreens)
