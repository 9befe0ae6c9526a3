#include "shared/localization/text_tables.h"

// Texts of the sale's money, price checks and order read-back.
namespace {
const TextEntry saleEs[] = {
    {"noTax", "Sin impuesto"},
    {"discount", "Descuento"},
    {"priceValidationRequired", "Actualice los precios modificados antes de procesar la orden."},
    {"priceValidationFailed", "No se pudieron validar los precios de los productos. Intente nuevamente."},
    {"fetchOrderError", "Error al obtener la orden:"},
    {"fetchOrderNetworkError", "Error de red en fetchOrderById:"},
};
const TextEntry saleEn[] = {
    {"noTax", "No tax"},
    {"discount", "Discount"},
    {"priceValidationRequired", "Update changed prices before processing the order."},
    {"priceValidationFailed", "Product prices could not be validated. Please retry."},
    {"fetchOrderError", "Error fetching order:"},
    {"fetchOrderNetworkError", "Network error in fetchOrderById:"},
};
} // namespace

QUENFOLD_TEXT_SLICE(sale)
