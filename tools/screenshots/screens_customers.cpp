/*
 * Registers the customer list, the new-customer form and the customer detail, all filled with
 * made-up records. The list is handed a finished page through showPage, while the form and the
 * detail get their data in the constructor. Each factory builds fresh widgets and keeps no state
 * between shots.
 */
#include "screen_registry.h"

#include "views/Home/bpartner/bpartner_create_page.h"
#include "views/Home/bpartner/bpartner_detail_page.h"
#include "views/Home/bpartner/bpartner_list_page.h"

namespace {

// Builds one list row. A null taxId, dv or type becomes a JSON null under its key, so the row
// keeps the same keys whatever is absent; customer 4 has all three null.
Json sampleCustomer(qint64 id, const char *name, const char *taxId, const char *dv, const char *type)
{
    Json r{{"id", id},
           {"name", name},
           {"TaxID", taxId ? Json(taxId) : Json()},
           {"dv", dv ? Json(dv) : Json()},
           {"LCO_TaxIdTypeName", type ? Json(type) : Json()}};
    return r;
}

BPartnerPage samplePage()
{
    BPartnerPage page;
    page.records = {sampleCustomer(1, "Consumidor Final", "CF", nullptr, "Cédula"),
                    sampleCustomer(2, "Distribuidora El Sol, S.A.", "155-600-2020", "45", "RUC"),
                    sampleCustomer(3, "María José Castillo de Gómez", "8-765-4321", nullptr, "Cédula"),
                    sampleCustomer(4, "Cliente sin identificación", nullptr, nullptr, nullptr),
                    sampleCustomer(5, "Ministerio de Salud", "2-10-2030", "12", "RUC")};
    // The total is larger than the five records given, so the list has to present them as one page
    // of a longer result: 245 customers, 5 rows here.
    page.rowCount = 245;
    page.pageIndex = 1;
    return page;
}

RegisterScreen list(
    "customers_list",
    [] {
        auto *page = new BPartnerListPage;
        page->showPage(samplePage());
        return page;
    },
    {1100, 760}, 300);

RegisterScreen create(
    "customers_new", [] { return new BPartnerNewPage(QStringLiteral("Ana Núñez")); }, {1000, 900}, 300);

RegisterScreen detail(
    "customers_detail",
    [] {
        return new BPartnerDetailPage(Json{{"id", 2},
                                           {"name", "Distribuidora El Sol, S.A."},
                                           {"TaxID", "155-600-2020"},
                                           {"dv", "45"},
                                           {"email", "compras@elsol.com.pa"},
                                           {"locationName", "Vía España, Edificio 12"},
                                           {"TipoClienteFE", "01"},
                                           {"LCO_TaxIdType_ID", 2},
                                           {"C_BP_Group_ID", 1},
                                           {"AD_User_ID", 10},
                                           {"C_BPartner_Location_ID", 20}});
    },
    {1000, 900}, 300);

} // namespace
