#include "shared/localization/text_tables.h"

// Texts of the catalogue synchronisation cards.
namespace {
const TextEntry es[] = {
    {"preparingSync", "Preparando sincronización…"},
    {"page", "Página"},
    {"stopping", "Deteniendo…"},
    {"retry", "Reintentar"},
};
const TextEntry en[] = {
    {"preparingSync", "Preparing synchronization…"},
    {"page", "Page"},
    {"stopping", "Stopping…"},
    {"retry", "Retry"},
};
} // namespace

QUENFOLD_TEXT_SLICE(catalog)
