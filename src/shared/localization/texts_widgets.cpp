/*
 * Provides the Spanish and English wording for paging, category choice, locked fields and barcode
 * scans that arrive while something else is open. The scan texts share one pattern: they name the
 * code that was refused, then say what to close or answer before scanning again. Both tables hold
 * the same keys, and the macro line names their prefix.
 */
#include "shared/localization/text_tables.h"

// Texts of the shared screen elements.
namespace {
// {code} opens each scan text, so the user can see which item has to be scanned again.
// scanWhileAsked says the code was not added, whereas the scanAt texts say it was not taken.
const TextEntry widgetsEs[] = {
    {"previous", "Anterior"},
    {"next", "Siguiente"},
    {"pageOf", "Página {page} de {total}"},
    {"selectCategories", "Seleccionar categorías"},
    {"apply", "Aplicar"},
    {"fieldLocked", "Bloqueado"},
    {"scanWhileAsked", "{code} no se agregó: responda la pregunta y escanee de nuevo"},
    {"scanAtQuestion", "{code} no se tomó: responda la pregunta y escanee de nuevo"},
    {"scanAtDialog", "{code} no se tomó: cierre el diálogo y escanee de nuevo"},
    {"scanAtMenu", "{code} no se tomó: cierre el menú y escanee de nuevo"},
    {"scanAtSheet", "{code} no se tomó: cierre el panel y escanee de nuevo"},
};
// pageOf needs both numbers: page 2 with a total of 7 reads "Page 2 of 7". A placeholder renamed
// here must be renamed in widgetsEs as well.
const TextEntry widgetsEn[] = {
    {"previous", "Previous"},
    {"next", "Next"},
    {"pageOf", "Page {page} of {total}"},
    {"selectCategories", "Select Categories"},
    {"apply", "Apply"},
    {"fieldLocked", "Locked"},
    {"scanWhileAsked", "{code} was not added: answer the question and scan again"},
    {"scanAtQuestion", "{code} was not taken: answer the question and scan again"},
    {"scanAtDialog", "{code} was not taken: close the dialog and scan again"},
    {"scanAtMenu", "{code} was not taken: close the menu and scan again"},
    {"scanAtSheet", "{code} was not taken: close the panel and scan again"},
};
} // namespace

QUENFOLD_TEXT_SLICE(widgets)
