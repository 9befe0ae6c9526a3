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
};
} // namespace

QUENFOLD_TEXT_SLICE(customers)
