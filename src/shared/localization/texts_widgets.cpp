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
    {"scanWhileAsked", "{code} no se agregó: responda la pregunta y escanee de nuevo"},
};
const TextEntry widgetsEn[] = {
    {"previous", "Previous"},
    {"next", "Next"},
    {"pageOf", "Page {page} of {total}"},
    {"selectCategories", "Select Categories"},
    {"apply", "Apply"},
    {"fieldLocked", "Locked"},
    {"scanWhileAsked", "{code} was not added: answer the question and scan again"},
};
} // namespace

QUENFOLD_TEXT_SLICE(widgets)
