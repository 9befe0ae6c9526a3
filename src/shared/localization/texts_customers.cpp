#include "shared/localization/text_tables.h"

// Texts of the customer list, creation and edit screens.
namespace {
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
     "El servidor no dio una respuesta legible: el cliente puede haberse creado. Al pulsar Guardar se buscará "
     "primero y no se creará otro si ya existe."},
    {"customerCheckFailed",
     "No se pudo comprobar si el cliente del intento anterior ya existe ({cause}): no se creó nada. Pulse Guardar "
     "para comprobarlo de nuevo."},
    {"customerCheckRefused", "el servidor respondió con el estado {status}"},
};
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
     "The server gave no readable answer: the customer may have been created. Pressing Save looks for it first and "
     "creates no second one if it exists."},
    {"customerCheckFailed",
     "Could not check whether the customer of the earlier try already exists ({cause}): nothing was created. Press "
     "Save to check again."},
    {"customerCheckRefused", "the server answered with status {status}"},
};
} // namespace

QUENFOLD_TEXT_SLICE(customers)
