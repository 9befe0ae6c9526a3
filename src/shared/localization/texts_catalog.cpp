#include "shared/localization/text_tables.h"

// Texts of the catalogue synchronisation cards.
namespace {
const TextEntry es[] = {
    {"syncingProducts", "Sincronizando productos"},
    {"syncingCustomers", "Sincronizando clientes"},
    {"preparingSync", "Preparando sincronización…"},
    {"page", "Página"},
    {"productSyncError", "No se pudieron sincronizar algunos productos."},
    {"customerSyncError", "No se pudieron sincronizar algunos clientes."},
    {"stopping", "Deteniendo…"},
    {"stop", "Detener"},
    {"retry", "Reintentar"},
};
const TextEntry en[] = {
    {"syncingProducts", "Syncing products"},
    {"syncingCustomers", "Syncing customers"},
    {"preparingSync", "Preparing synchronization…"},
    {"page", "Page"},
    {"productSyncError", "Some products could not be synchronized."},
    {"customerSyncError", "Some customers could not be synchronized."},
    {"stopping", "Stopping…"},
    {"stop", "Stop"},
    {"retry", "Retry"},
};
} // namespace

QUENFOLD_TEXT_SLICE(catalog)
