/*
 * Holds general words, such as the answers yes and no, together with the synchronisation notices
 * for customers and products, in Spanish and English under the same keys.
 */
#include "shared/localization/text_tables.h"

// Texts shared by every screen.
namespace {
// The save label "Guardar" is quoted inside several customer messages, which tell the user to
// press it; renaming it here alone would leave them pointing at a button that no longer exists.
const TextEntry commonEs[] = {
    {"customerSyncError", "No se pudieron sincronizar algunos clientes."},
    {"syncingCustomers", "Sincronizando clientes"},
    {"customers", "Clientes"},
    {"save", "Guardar"},
    {"productSyncError", "No se pudieron sincronizar algunos productos."},
    {"stop", "Detener"},
    {"syncingProducts", "Sincronizando productos"},
    {"noProductsFound", "No se encontraron productos."},
    {"no", "No"},
    {"yes", "Sí"},
    {"products", "Productos"},
    {"appTitle", "quenfold"},
    {"cancel", "Cancelar"},
};
// appTitle and no read the same in both languages, yet each table carries them so that the key
// sets stay equal.
const TextEntry commonEn[] = {
    {"customerSyncError", "Some customers could not be synchronized."},
    {"syncingCustomers", "Syncing customers"},
    {"customers", "Customers"},
    {"save", "Save"},
    {"productSyncError", "Some products could not be synchronized."},
    {"stop", "Stop"},
    {"syncingProducts", "Syncing products"},
    {"noProductsFound", "No products found."},
    {"no", "No"},
    {"yes", "Yes"},
    {"products", "Products"},
    {"appTitle", "quenfold"},
    {"cancel", "Cancel"},
};
} // namespace

QUENFOLD_TEXT_SLICE(common)
