/*
 * Holds the Spanish and English wording for the amounts, discounts and price checks of a sale, as
 * two constant tables of key and text. Each key stands in both tables, in the same order, so a
 * text is found by its key and the language only decides which table is read. The tables have
 * internal linkage, and the closing macro line names the prefix they share.
 */
#include "shared/localization/text_tables.h"

// Texts of the sale's money, discounts, price checks and order read-back.
namespace {
// The returnDiscount texts refuse a return for different reasons: no discount charge or tax set
// up, a tax that differs from the order's, or a discount not read yet. Only the last one promises
// a new attempt, on pressing Process. Long texts are adjacent literals that the compiler joins
// without a gap, so each piece keeps its trailing space.
const TextEntry saleEs[] = {
    {"noTax", "Sin impuesto"},
    {"discount", "Descuento"},
    {"returnedDiscount", "Descuento de la orden"},
    {"returnedDiscountLocked",
     "Devolución de una venta con descuento: se devuelve la parte del descuento de la orden que corresponde a lo "
     "devuelto. No se aplica otro descuento."},
    {"returnDiscountNotSetUp",
     "Esta devolución no se puede procesar: la orden tuvo un descuento y esta terminal no tiene configurado el "
     "cargo o el impuesto de descuento para devolverlo."},
    {"returnDiscountOtherTax",
     "Esta devolución no se puede procesar: el impuesto de descuento de esta terminal no es el de los descuentos "
     "de la orden."},
    {"returnDiscountUnread",
     "Esta devolución aún no se puede procesar: no se pudo leer del servidor el descuento de la orden que devuelve. "
     "Se lee de nuevo al pulsar Procesar."},
    {"priceValidationRequired", "Actualice los precios modificados antes de procesar la orden."},
    {"priceValidationFailed", "No se pudieron validar los precios de los productos. Intente nuevamente."},
    {"fetchOrderError", "Error al obtener la orden:"},
    {"fetchOrderNetworkError", "Error de red en fetchOrderById:"},
};
// A key added, renamed or removed here needs the same change in saleEs. The two fetchOrder texts
// end in a colon and have no placeholder, so any detail has to be appended after them.
const TextEntry saleEn[] = {
    {"noTax", "No tax"},
    {"discount", "Discount"},
    {"returnedDiscount", "Order discount"},
    {"returnedDiscountLocked",
     "Return of a discounted sale: the part of the order's discount that matches what is returned is given back. "
     "No other discount applies."},
    {"returnDiscountNotSetUp",
     "This return cannot be processed: the order had a discount and this terminal has no discount charge or tax "
     "set up to give it back."},
    {"returnDiscountOtherTax",
     "This return cannot be processed: this terminal's discount tax is not the tax of the order's discounts."},
    {"returnDiscountUnread",
     "This return cannot be processed yet: the discount of the order it returns could not be read from the server. "
     "It is read again when you press Process."},
    {"priceValidationRequired", "Update changed prices before processing the order."},
    {"priceValidationFailed", "Product prices could not be validated. Please retry."},
    {"fetchOrderError", "Error fetching order:"},
    {"fetchOrderNetworkError", "Network error in fetchOrderById:"},
};
} // namespace

// The argument is the part of the names saleEs and saleEn before the language suffix, so renaming
// the tables means changing it too.
QUENFOLD_TEXT_SLICE(sale)
