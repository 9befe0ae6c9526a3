/*
 * Explains failures to the user in Spanish and English, in two kinds of text. The first entries
 * are whole sentences that say what could not be done and usually what to do next. The failure
 * entries are short causes without capital or full stop, meant to be set inside another sentence.
 * Both tables hold the same keys in the same order, and a new cause needs an entry in each.
 */
#include "shared/localization/text_tables.h"

// Texts that tell the user why something did not happen: a server address
// that is no URL, a list or a form choice that could not be loaded.
namespace {
// listLoadFailed and listLoadFailedShowingOlder differ in what remains on screen: the second warns
// that the rows below belong to the earlier request, so that they are not taken for the new
// result. chartLoadFailed and chartRefreshFailed differ in the same way, the latter telling that
// the figures shown are the last ones read. Using the wrong one of a pair would misstate how old
// the data are.
const TextEntry feedbackEs[] = {
    {"invalidServerUrl", "La dirección del servidor no es una URL válida (ej.: https://erp.ejemplo.com)."},
    {"listLoadFailed", "No se pudo cargar la lista. Revise la conexión e intente de nuevo."},
    {"listLoadFailedShowingOlder",
     "No se pudo cargar la lista pedida: revise la conexión e intente de nuevo. Abajo sigue la lista anterior."},
    {"cachesInUse", "Otra copia de la aplicación ya tiene abiertos los datos locales. Ciérrela y vuelva a abrir esta."},
    {"customerLookupFailed",
     "No se pudieron cargar los grupos o los tipos de identificación. Revise la conexión y vuelva a abrir el "
     "formulario."},
    {"noTaxIdTypes", "El servidor no tiene tipos de identificación: no se puede guardar el cliente."},
    {"orgLoadFailed", "No se pudieron cargar los datos de la organización. Revise la conexión y pulse Reintentar."},
    {"orgAddressUnread",
     "No se pudo leer la dirección de la organización: al guardar se conserva la que tiene el servidor. Para "
     "cambiarla, ábrala y escríbala de nuevo."},
    {"chartLoadFailed", "No se pudieron cargar los datos del gráfico. Revise la conexión y pulse Actualizar."},
    {"chartRefreshFailed", "No se pudieron actualizar los datos: se muestran los últimos leídos."},
    // The cause of a failed request in a few words (shortFailure).
    {"failureSecureConnection", "la conexión segura con el servidor falló"},
    {"failureNoAnswer", "el servidor no respondió"},
    {"failureTimedOut", "el servidor no respondió a tiempo"},
    {"failureRefused", "el servidor rechazó la conexión"},
    {"failureHostNotFound", "no se encontró el servidor"},
    {"failureNoNetwork", "no hay conexión de red"},
    {"failureConnectionClosed", "el servidor cerró la conexión"},
    {"failureSession", "la sesión no es válida"},
    {"failureUnreadable", "el servidor respondió algo que no se pudo leer"},
    {"failureUnknown", "error desconocido"},
};
// The failure texts fit a gap such as {cause} in customerCheckFailed: failureTimedOut there gives
// "(the server did not answer in time)". Keep them lower case and without a full stop. "Retry" in
// orgLoadFailed and "Refresh" in chartLoadFailed repeat the button labels of the retry and refresh
// keys. orgAddressUnread promises that saving keeps the server's address unless the user enters it
// again, so it is tied to how that form saves.
const TextEntry feedbackEn[] = {
    {"invalidServerUrl", "The server address is not a valid URL (e.g. https://erp.example.com)."},
    {"listLoadFailed", "The list could not be loaded. Check the connection and try again."},
    {"listLoadFailedShowingOlder",
     "The list asked for could not be loaded: check the connection and try again. The previous list is shown below."},
    {"cachesInUse", "Another copy of the application already has the local data open. Close it and open this one again."},
    {"customerLookupFailed",
     "The customer groups or ID types could not be loaded. Check the connection and open the form again."},
    {"noTaxIdTypes", "The server has no ID types: the customer cannot be saved."},
    {"orgLoadFailed", "The organisation's data could not be loaded. Check the connection and press Retry."},
    {"orgAddressUnread",
     "The organisation's address could not be read: saving keeps the one on the server. To change it, open it and "
     "enter it again."},
    {"chartLoadFailed", "The chart data could not be loaded. Check the connection and press Refresh."},
    {"chartRefreshFailed", "The data could not be updated: the last data read is shown."},
    // The cause of a failed request in a few words (shortFailure).
    {"failureSecureConnection", "the secure connection to the server failed"},
    {"failureNoAnswer", "the server did not answer"},
    {"failureTimedOut", "the server did not answer in time"},
    {"failureRefused", "the server refused the connection"},
    {"failureHostNotFound", "the server could not be found"},
    {"failureNoNetwork", "there is no network connection"},
    {"failureConnectionClosed", "the server closed the connection"},
    {"failureSession", "the session is not valid"},
    {"failureUnreadable", "the server answered something that could not be read"},
    {"failureUnknown", "unknown error"},
};
} // namespace

QUENFOLD_TEXT_SLICE(feedback)
