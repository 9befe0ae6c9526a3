/*
 * Keeps the Spanish and English wording shown around the application itself rather than inside a
 * sale: starting, failing to start, being open already and offering an update. Both tables carry
 * the same keys, and the macro line at the end names their common prefix. Only the update question
 * has a placeholder; the other texts are complete as they stand.
 */
#include "shared/localization/text_tables.h"

// Texts of the application frame: the start-up screen, the refused second
// start and the update prompt.
namespace {
// startupHelp assures the user that local data has not been deleted, so it fits only a failure
// that leaves that data in place. startupLog ends in a colon because the log's details are meant
// to follow it.
const TextEntry shellEs[] = {
    {"startupLoading", "Iniciando la aplicación…"},
    {"startupFailed", "Quenfold no pudo completar el inicio."},
    {"startupHelp",
     "Cierra la aplicación y contacta a soporte con el registro de inicio. Tus datos locales no se han eliminado."},
    {"startupLog", "Registro de inicio:"},
    {"alreadyOpen",
     "Quenfold ya está abierto en esta cuenta del equipo. Siga en la ventana abierta; para iniciarlo de nuevo, "
     "ciérrela primero."},
    {"updateTitle", "Actualización disponible"},
    {"updateMessage", "Hay una nueva versión de {app} disponible. ¿Desea actualizar ahora?"},
    {"updateNow", "Actualizar ahora"},
    {"updateLater", "Más tarde"},
};
// {app} in updateMessage is filled in by the caller, while startupFailed and alreadyOpen have the
// application's name written in. A change of name therefore has to be made in these texts by hand,
// in both languages.
const TextEntry shellEn[] = {
    {"startupLoading", "Starting application…"},
    {"startupFailed", "Quenfold could not finish starting."},
    {"startupHelp",
     "Close the application and contact support with the startup log. Your local data has not been deleted."},
    {"startupLog", "Startup log:"},
    {"alreadyOpen",
     "Quenfold is already open on this computer account. Go on in the open window; to start it again, close that "
     "window first."},
    {"updateTitle", "Update available"},
    {"updateMessage", "A new version of {app} is available. Would you like to update now?"},
    {"updateNow", "Update now"},
    {"updateLater", "Later"},
};
} // namespace

QUENFOLD_TEXT_SLICE(shell)
