/*
 * Pairs every key of the sign-in flow with a Spanish and an English wording, in two constant
 * tables that list the same keys in the same order. The tables have internal linkage, so no other
 * source file can name them, and the macro call that carries the slice's name stands below them in
 * the same file. There is no logic here: changing a text means editing both tables.
 */
#include "shared/localization/text_tables.h"

// Texts of the login screen, the choice of company, role and organisation
// and the loading dialog.
namespace {
// The first string of an entry is the key and is never translated; the second is the wording. The
// compiler joins the pieces of a long text with nothing between them, so the space at a break
// belongs inside the quotes: "que esta " and "terminal" give "que esta terminal". The braces in
// versionLine mark the place of a value: with 1.2 the line reads "Versión 1.2".
const TextEntry authEs[] = {
    {"user", "Usuario"},
    {"pass", "Contraseña"},
    {"lang", "Idioma"},
    {"remenberLogin", "Recuérdame"},
    {"login", "Iniciar Sesión"},
    {"noAccount", "¿No tienes una cuenta?"},
    {"register", "Regístrate"},
    {"invalidCredentials", "Credenciales incorrectas"},
    {"server", "Servidor"},
    {"posTerminal", "Terminal PDV"},
    {"serverSaved", "Se guardó la dirección del servidor."},
    {"serverSavedKeptWaiting",
     "Se conservaron las ventas y los pagos que aún esperan la respuesta del servidor: vuelven cuando esta "
     "terminal inicie sesión otra vez en ese servidor."},
    {"serverNotSaved",
     "No se pudo guardar la dirección del servidor: no se puede escribir el archivo de preferencias. No se cambió "
     "nada."},
    {"selectRole", "Seleccionar Rol"},
    {"company", "Empresa"},
    {"role", "Rol"},
    {"organization", "Organización"},
    {"continueKey", "Continuar"},
    {"back", "Volver"},
    {"versionLine", "Versión {version}"},
    {"selectCompanyRoleOrganization", "Seleccione una empresa, rol y organización"},
    {"loadingMsg1", "Iniciando sesión…"},
    {"loadingMsg2", "Cargando la configuración de la caja…"},
    {"loadingMsg3", "Preparando impuestos y documentos…"},
    {"loadingMsg4", "Ya casi está listo…"},
    {"loadingMsg5", "Gracias por su paciencia, un momento más."},
};
// Needs the same keys as authEs, or one language is left without a wording. serverSavedKeptWaiting
// promises that unanswered sales and payments survive a change of server, and serverNotSaved
// promises that nothing changed, so reword either only together with that behaviour.
const TextEntry authEn[] = {
    {"user", "User"},
    {"pass", "Password"},
    {"lang", "Language"},
    {"remenberLogin", "Remember Me"},
    {"login", "Login"},
    {"noAccount", "No account?"},
    {"register", "Register"},
    {"invalidCredentials", "Invalid credentials"},
    {"server", "Server"},
    {"posTerminal", "POS Terminal"},
    {"serverSaved", "Server address saved."},
    {"serverSavedKeptWaiting",
     "Sales and payments still awaiting the server's answer were kept: they come back when this terminal "
     "signs in to that server again."},
    {"serverNotSaved",
     "The server address could not be saved: the preferences file cannot be written. Nothing was changed."},
    {"selectRole", "Select Role"},
    {"company", "Company"},
    {"role", "Role"},
    {"organization", "Organization"},
    {"continueKey", "Continue"},
    {"back", "Back"},
    {"versionLine", "Version {version}"},
    {"selectCompanyRoleOrganization", "Please select a company, role, and organization"},
    {"loadingMsg1", "Signing you in…"},
    {"loadingMsg2", "Loading the till settings…"},
    {"loadingMsg3", "Getting taxes and documents ready…"},
    {"loadingMsg4", "Almost there…"},
    {"loadingMsg5", "Thanks for waiting, just a moment more."},
};
} // namespace

QUENFOLD_TEXT_SLICE(auth)
