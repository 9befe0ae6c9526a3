#include "shared/localization/text_tables.h"

// Texts of the shared screen elements.
namespace {
const TextEntry es[] = {
    {"previous", "Anterior"},
    {"next", "Siguiente"},
    {"pageOf", "Página {page} de {total}"},
    {"selectCategories", "Seleccionar categorías"},
    {"apply", "Aplicar"},
    {"cancel", "Cancelar"},
};
const TextEntry en[] = {
    {"previous", "Previous"},
    {"next", "Next"},
    {"pageOf", "Page {page} of {total}"},
    {"selectCategories", "Select Categories"},
    {"apply", "Apply"},
    {"cancel", "Cancel"},
};
} // namespace

QUENFOLD_TEXT_SLICE(widgets)
