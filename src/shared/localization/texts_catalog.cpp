/*
 * Gives the synchronisation cards their progress and action labels in Spanish and English under
 * the same keys.
 */
#include "shared/localization/text_tables.h"

// Texts of the catalogue synchronisation cards.
namespace {
// closeCashListFailed and orgLoadFailed tell the user to press "Reintentar", so a new wording of
// retry has to be carried into them.
const TextEntry catalogEs[] = {
    {"preparingSync", "Preparando sincronización…"},
    {"page", "Página"},
    {"stopping", "Deteniendo…"},
    {"retry", "Reintentar"},
};
const TextEntry catalogEn[] = {
    {"preparingSync", "Preparing synchronization…"},
    {"page", "Page"},
    {"stopping", "Stopping…"},
    {"retry", "Retry"},
};
} // namespace

QUENFOLD_TEXT_SLICE(catalog)
