/*
 * Shows the product and customer lists filled with generated rows, and two question dialogs opened
 * over their pages. The product list asks its source for rows, while the customer list is handed a
 * finished page of records. For a dialog, the page is built and returned first, and a timer tied
 * to it opens the dialog 50 ms later over the window then on screen.
 */
#include "screen_registry.h"

#include "platform/async.h"
#include "shared/localization/localization.h"
#include "views/Home/bpartner/bpartner_confirm_dialog.h"
#include "views/Home/bpartner/bpartner_detail_page.h"
#include "views/Home/bpartner/bpartner_list_page.h"
#include "views/Home/product/product_category_dialog.h"
#include "views/Home/product/product_list_page.h"

#include <QTimer>

// Full lists on a 1366 x 768 screen: the menu button, the scroll bars and a
// long name in a row; then the dialogs as cards over the dimmed window.
namespace {

// Given to the second record, id 2, so that one long row stands between short ones.
const char *kLongName = "Detergente líquido concentrado para ropa blanca y de color, aroma lavanda, "
                        "presentación familiar de 4 litros con dosificador";

ProductListSource fullSource()
{
    ProductListSource source;
    // Any request gets the same 30 records with ids 1 to 30; just the page index is echoed back.
    // The row count of 180 is larger than what is returned, so the list has further pages to
    // offer. For i = 4 the record has id 5, SKU-104 and price 5.25.
    source.fetchPage = [](ProductListRequest request) -> QCoro::Task<ProductListPageData> {
        ProductListPageData data;
        data.rowCount = 180;
        data.pageIndex = request.pageIndex;
        for (int i = 0; i < 30; ++i)
            data.records.push_back(
                Json{{"id", i + 1},
                     {"name", i == 1 ? std::string(kLongName) : "Producto de prueba " + std::to_string(i + 1)},
                     {"sku", "SKU-" + std::to_string(100 + i)},
                     {"price", 1.25 + i}});
        co_return data;
    };
    source.fetchCategories = []() -> QCoro::Task<std::vector<Json>> { co_return std::vector<Json>{}; };
    return source;
}

// Like the products, 30 records under a larger row count, here 245, with the long company name in
// the second. For i = 4 the tax id is 8-104-2020.
BPartnerPage fullCustomerPage()
{
    BPartnerPage page;
    for (int i = 0; i < 30; ++i)
        page.records.append(Json{{"id", i + 1},
                                 {"name",
                                  i == 1 ? std::string("Compañía Distribuidora Internacional de Productos de Consumo "
                                                       "Masivo del Istmo, Sociedad Anónima")
                                         : "Cliente de prueba " + std::to_string(i + 1)},
                                 {"TaxID", "8-" + std::to_string(100 + i) + "-2020"},
                                 {"LCO_TaxIdTypeName", "Cédula"}});
    page.rowCount = 245;
    return page;
}

RegisterScreen productsFull(
    "products_list_full", [] { return new ProductListPage(fullSource()); }, {1366, 768}, 300);
// Narrow: the long name takes its two lines and ends in an ellipsis.
RegisterScreen productsFullNarrow(
    "products_list_full_narrow", [] { return new ProductListPage(fullSource()); }, {480, 768}, 300);

RegisterScreen customersFull(
    "customers_list_full",
    [] {
        // The page takes no source here, so the records are put in directly through showPage.
        auto *page = new BPartnerListPage;
        page->showPage(fullCustomerPage());
        return page;
    },
    {1366, 768}, 300);

RegisterScreen categoryDialog(
    "dialog_new_category",
    [] {
        auto *page = new ProductListPage(fullSource());
        // The page is the timer's context as well as the dialog's parent, so nothing opens if the
        // page has already been destroyed.
        QTimer::singleShot(50, page, [page] {
            CreateCategoryDialog::open(page, QStringLiteral("Nueva Categoría"), QStringLiteral("Congelados"),
                                       {tx("newCategory"), tx("confirmCreateCategory"), tx("no"), tx("yes"), true});
        });
        return page;
    },
    {1366, 768}, 400);

RegisterScreen customerQuestion(
    "dialog_update_customer",
    [] {
        auto *page = new BPartnerDetailPage(Json{{"id", 2},
                                                 {"name", "Distribuidora El Sol, S.A."},
                                                 {"TaxID", "155-600-2020"},
                                                 {"locationName", "Vía España, Edificio 12"},
                                                 {"TipoClienteFE", "02"}});
        QTimer::singleShot(50, page, [page] {
            // The coroutine lambda takes the page as a parameter and captures nothing. Parameters
            // are copied into the coroutine and survive its suspension, whereas captures would
            // belong to a temporary lambda that is gone once this statement ends.
            async::spawn(
                [](QWidget *p) -> QCoro::Task<> {
                    // Named locals keep both texts alive in the coroutine while the question is
                    // open. The answer is dropped, so neither choice updates a customer.
                    const QString title = tx("updateCustomer");
                    const QString text = tx("confirmUpdateCustomer");
                    co_await BPartnerConfirmDialog::ask(p, title, text);
                }(page),
                QStringLiteral("screenshots"));
        });
        return page;
    },
    {1366, 768}, 400);

} // namespace
