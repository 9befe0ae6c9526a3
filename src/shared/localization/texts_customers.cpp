/*
 * Words the customer forms in Spanish and English, from field labels to the outcome of a save.
 * Much of the slice deals with a request whose answer was lost, where the user must learn whether
 * anything was sent, what is locked and when to try again. Both tables hold the same keys in the
 * same order, and the markers in braces are the same in both. The texts describe behaviour that is
 * carried out elsewhere, so they have to follow any change in how a save is retried.
 */
#include "shared/localization/text_tables.h"

// Texts of the customer list, creation and edit screens.
namespace {
// Here {time} comes after the article "las", so its value has to be a bare clock time: with 14:30
// the text reads "a partir de las 14:30". customerCheckRefused starts in lower case and has no
// full stop because it is worded to stand inside the brackets of customerCheckFailed, at {cause}.
// With status 500 the brackets hold "el servidor respondió con el estado 500". A capital or a full
// stop there would break the sentence around it.
const TextEntry customersEs[] = {
    {"add", "Agregar"},
    {"searchCustomer", "Buscar cliente"},
    {"taxIDOrName", "Identificación o Nombre..."},
    {"syncCustomers", "Sincronizar clientes"},
    {"newCustomer", "Cliente nuevo"},
    {"customerType", "Tipo de Persona"},
    {"nameReq", "Nombre *"},
    {"groupReq", "Grupo *"},
    {"personTypeReq", "Tipo ID *"},
    {"taxId", "Nro. de identificación"},
    {"dv", "DV"},
    {"email", "Correo electrónico"},
    {"addressReq", "Dirección *"},
    {"createCustomer", "Crear cliente"},
    {"confirmCreateCustomer", "¿Está seguro de que desea crear el cliente?"},
    {"confirm", "Confirmar"},
    {"errorCreateCustomer", "Error al crear cliente"},
    {"customerDetail", "Detalle cliente"},
    {"updateCustomer", "Actualizar cliente"},
    {"confirmUpdateCustomer", "¿Está seguro de que desea actualizar el cliente?"},
    {"errorUpdateCustomer", "Error al actualizar cliente"},
    // A create whose answer was lost, and the look-up before creating again.
    {"customerPossiblyCreated",
     "El servidor no dio una respuesta legible: el cliente puede haberse creado. Sus datos quedan bloqueados hasta "
     "saberlo. Al pulsar Guardar se buscará primero; si aún no aparece, no se enviará nada antes de las {time}."},
    {"customerMayStillAppear",
     "El cliente enviado aún no aparece en el servidor, pero todavía puede aparecer: no se envió nada. Se comprobará "
     "de nuevo al pulsar Guardar a partir de las {time}."},
    {"customerSentEarlier",
     "Un cliente con estos datos de identificación se envió antes sin respuesta legible y puede existir: el formulario "
     "muestra ahora lo que se envió, bloqueado hasta saberlo. Pulse Guardar para buscarlo."},
    {"customerFieldsLocked",
     "Puede que este cliente ya exista en el servidor: sus datos quedan bloqueados, tal como se enviaron, hasta que "
     "Guardar lo encuentre o lo cree."},
    // An update whose answer was lost.
    {"customerPossiblyUpdated",
     "El servidor no dio una respuesta legible: los cambios pueden haberse guardado. El formulario conserva lo "
     "escrito; se podrá guardar de nuevo a partir de las {time}."},
    {"customerEditWaits",
     "Los cambios anteriores de este cliente pueden estar llegando todavía al servidor: no se envió nada. Pulse "
     "Guardar a partir de las {time}."},
    {"customerCheckFailed",
     "No se pudo comprobar si el cliente del intento anterior ya existe ({cause}): no se creó nada. Pulse Guardar "
     "para comprobarlo de nuevo."},
    {"customerCheckRefused", "el servidor respondió con el estado {status}"},
    // A save whose form was closed before the answer.
    {"customerCreatedAfterLeaving", "Se creó el cliente {name}."},
    {"customerUpdatedAfterLeaving", "Se guardaron los cambios del cliente {name}."},
    {"customerAddressNotUpdated", "El cliente se actualizó, pero no se pudo actualizar la dirección."},
    {"customerContactNotUpdated",
     "El cliente se actualizó, pero no se pudo actualizar su contacto (nombre y correo); su dirección no se cambió."},
};
// A lost create and a lost update are worded differently on purpose of meaning: after a create the
// fields are locked and Save first looks for the customer, so that a second one is not made; after
// an update the form keeps what was typed and can be saved again from {time}. The AfterLeaving
// texts carry {name} because the form is already closed and no longer shows whom they concern.
// customerAddressNotUpdated and customerContactNotUpdated report a partial success: the customer
// itself was updated, and in the contact case the address was left untouched.
const TextEntry customersEn[] = {
    {"add", "Add"},
    {"searchCustomer", "Search customer"},
    {"taxIDOrName", "ID or Name..."},
    {"syncCustomers", "Sync customers"},
    {"newCustomer", "New Customer"},
    {"customerType", "Customer Type"},
    {"nameReq", "Name *"},
    {"groupReq", "Group *"},
    {"personTypeReq", "ID Type *"},
    {"taxId", "Tax ID"},
    {"dv", "DV"},
    {"email", "Email"},
    {"addressReq", "Address *"},
    {"createCustomer", "Create customer"},
    {"confirmCreateCustomer", "Are you sure you want to create the customer?"},
    {"confirm", "Confirm"},
    {"errorCreateCustomer", "Error creating customer"},
    {"customerDetail", "Customer detail"},
    {"updateCustomer", "Update customer"},
    {"confirmUpdateCustomer", "Are you sure you want to update the customer?"},
    {"errorUpdateCustomer", "Error updating customer"},
    // A create whose answer was lost, and the look-up before creating again.
    {"customerPossiblyCreated",
     "The server gave no readable answer: the customer may have been created. Its data stay locked until that is "
     "known. Pressing Save looks for it first; if it has not appeared yet, nothing is sent before {time}."},
    {"customerMayStillAppear",
     "The customer sent has not appeared on the server yet, but it still may: nothing was sent. Press Save from "
     "{time} to check again."},
    {"customerSentEarlier",
     "A customer with this identification was sent earlier without a readable answer and may exist: the form now "
     "shows what was sent, locked until that is known. Press Save to look for it."},
    {"customerFieldsLocked",
     "This customer may already exist on the server: its data stay locked, as they were sent, until Save finds or "
     "creates it."},
    // An update whose answer was lost.
    {"customerPossiblyUpdated",
     "The server gave no readable answer: the changes may have been saved. The form keeps what you typed; it can be "
     "saved again from {time}."},
    {"customerEditWaits",
     "The earlier changes of this customer may still be reaching the server: nothing was sent. Press Save from "
     "{time}."},
    {"customerCheckFailed",
     "Could not check whether the customer of the earlier try already exists ({cause}): nothing was created. Press "
     "Save to check again."},
    {"customerCheckRefused", "the server answered with status {status}"},
    // A save whose form was closed before the answer.
    {"customerCreatedAfterLeaving", "Customer {name} was created."},
    {"customerUpdatedAfterLeaving", "The changes to customer {name} were saved."},
    {"customerAddressNotUpdated", "The customer was updated, but its address could not be updated."},
    {"customerContactNotUpdated",
     "The customer was updated, but its contact (name and e-mail) could not be updated; its address was not changed."},
};
} // namespace

// Stands below both tables and outside the unnamed namespace, as C++ needs a name declared before
// it is used.
QUENFOLD_TEXT_SLICE(customers)
