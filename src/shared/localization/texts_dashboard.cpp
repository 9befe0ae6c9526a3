/*
 * Provides the wording of the dashboard in Spanish and English: period names, the empty state,
 * explanations of the sales charts and the warning about a password equal to the user name. The
 * same keys appear in the same order in both tables. The chart explanations state which sales are
 * counted, so they depend on how the figures are queried and must be revised when that changes.
 */
#include "shared/localization/text_tables.h"

// The dashboard, its chart cards and the password warning.
namespace {
// The label "Actualizar" of refresh is quoted by chartLoadFailed in the feedback slice, so both
// need the same word. changePasswordNow and maybeLater begin with "Sí" and "No" because they
// answer the recommendation in passwordWarningBody.
const TextEntry dashboardEs[] = {
    {"thisMonth", "Este mes"},
    {"today", "Hoy"},
    {"yesterday", "Ayer"},
    {"total", "Total"},
    {"refresh", "Actualizar"},
    {"noOrdersRegistered", "Sin órdenes registradas"},
    {"readyForFirstOrder", "¿Listo para realizar tu primera orden?"},
    {"documentType", "Tipo de operación comercial"},
    {"noDocTypesAvailable", "No hay tipos de documento disponibles para convertir."},
    {"pressAgainToLogout", "Presione nuevamente para cerrar sesión"},
    {"salesYTDBySalesRep",
     "Muestra el total facturado en el mes actual por cada representante de ventas. No incluye impuestos. Si tocas el "
     "gráfico podrás ver el detalle de las ventas por representante. No incluye documentos sin factura"},
    {"todaySalesByCategoryDescription",
     "Puedes visualizar las ventas facturadas del día agrupadas por categoría de producto. El monto no incluye "
     "impuestos. Si tocas el gráfico podrás ver el detalle de las ventas por categoría."},
    {"passwordWarningTitle", "Advertencia de Seguridad"},
    {"passwordWarningBody",
     "Hemos detectado que tu contraseña es igual a tu nombre de usuario. Te recomendamos cambiarla por seguridad."},
    {"changePasswordNow", "Sí, cambiar contraseña"},
    {"maybeLater", "No, tal vez más tarde"},
};
// salesYTDBySalesRep describes the current month, per representative, while
// todaySalesByCategoryDescription describes the current day, per product category. Both amounts
// leave out taxes: goods invoiced at 100 plus 19 of tax count as 100.
const TextEntry dashboardEn[] = {
    {"thisMonth", "This month"},
    {"today", "Today"},
    {"yesterday", "Yesterday"},
    {"total", "Total"},
    {"refresh", "Refresh"},
    {"noOrdersRegistered", "No orders registered"},
    {"readyForFirstOrder", "Ready to place your first order?"},
    {"documentType", "Commercial Operation Type"},
    {"noDocTypesAvailable", "No document types available to convert."},
    {"pressAgainToLogout", "Press again to log out"},
    {"salesYTDBySalesRep",
     "Shows the total invoiced in the current month by each sales representative. The amount does not include taxes. "
     "If you tap the chart you can see the details of sales by representative. Does not include documents without "
     "invoice"},
    {"todaySalesByCategoryDescription",
     "You can view your sales invoiced today grouped by product category. The amount does not include taxes. If you "
     "tap the chart you can see the details of sales by category."},
    {"passwordWarningTitle", "Security Warning"},
    {"passwordWarningBody",
     "We noticed your password is the same as your username. We recommend changing it for security."},
    {"changePasswordNow", "Yes, change password"},
    {"maybeLater", "No, maybe later"},
};
} // namespace

QUENFOLD_TEXT_SLICE(dashboard)
