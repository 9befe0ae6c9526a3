#include "shared/localization/text_tables.h"

// Texts of the shared screen elements.
namespace {
const TextEntry widgetsEs[] = {
    {"previous", "Anterior"},
    {"next", "Siguiente"},
    {"pageOf", "Página {page} de {total}"},
    {"selectCategories", "Seleccionar categorías"},
    {"apply", "Aplicar"},
    {"fieldLocked", "Bloqueado"},
};
const TextEntry widgetsEn[] = {
    {"previous", "Previous"},
    {"next", "Next"},
    {"pageOf", "Page {page} of {total}"},
    {"selectCategories", "Select Categories"},
    {"apply", "Apply"},
    {"fieldLocked", "Locked"},
};
} // namespace

QUENFOLD_TEXT_SLICE(widgets)
