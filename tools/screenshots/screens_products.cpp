/*
 * Shows the product list, the create form and the detail page with sample products. The list pages
 * read from sampleSource, whose count decides between a full and an empty list; the other pages
 * get what they show through their constructors. Both list screens set the global POS::isPOSMode
 * before building the page, so they do not depend on the mode an earlier screen left.
 */
#include "screen_registry.h"

#include "API/pos.h"
#include "views/Home/product/product_create_page.h"
#include "views/Home/product/product_detail_page.h"
#include "views/Home/product/product_list_page.h"

namespace {

// The count is reported as the row count, but at most five records are returned: 250 gives five
// rows of 250, and 0 gives none.
ProductListSource sampleSource(int count)
{
    ProductListSource source;
    source.fetchPage = [count](ProductListRequest request) -> QCoro::Task<ProductListPageData> {
        // The loop below stops at 5 because there are five names; raising that limit without
        // adding names would read past the array.
        static const char *names[] = {"Café molido 500 g", "Agua mineral 1 L", "Pan de molde integral",
                                      "Queso blanco fresco", "Jugo de naranja natural 1 L con pulpa"};
        ProductListPageData data;
        data.rowCount = count;
        data.pageIndex = request.pageIndex;
        // The rows cover the variants of a product. Those with odd i have a blank SKU, and the
        // fourth is still loading its stock, so its quantity is null. For i = 2 the row has
        // SKU-003, price 6.00 and quantity 36.
        for (int i = 0; i < std::min(count, 5); ++i)
            data.records.push_back(Json{{"id", i + 1},
                                        {"name", names[i]},
                                        {"sku", i % 2 ? Json("") : Json("SKU-00" + std::to_string(i + 1))},
                                        {"price", 2.5 + i * 1.75},
                                        {"stockLoading", i == 3},
                                        {"QtyAvailable", i == 3 ? Json() : Json(12.0 * (i + 1))}});
        co_return data;
    };
    source.fetchCategories = []() -> QCoro::Task<std::vector<Json>> {
        co_return std::vector<Json>{Json{{"id", 1}, {"name", "Bebidas"}}, Json{{"id", 2}, {"name", "Panadería"}}};
    };
    return source;
}

RegisterScreen productList(
    "products_list",
    [] {
        POS::isPOSMode = true;
        auto *page = new ProductListPage(sampleSource(250));
        // Category 1 is Bebidas in sampleSource, while 99 is in none of its categories, so the
        // filter holds one id with a name and one without.
        page->state().setChosenCategories({1, 99});
        return page;
    },
    {1280, 800}, 300);

RegisterScreen productListEmpty(
    "products_list_empty",
    [] {
        POS::isPOSMode = false;
        return new ProductListPage(sampleSource(0));
    },
    {1280, 800}, 300);

RegisterScreen productCreate(
    "products_create", [] { return new ProductNewPage(QStringLiteral("Café")); }, {1280, 900}, 300);

// A new product with nothing typed: its required name and price show the
// error outline (and the first field has the focus).
RegisterScreen productCreateEmpty(
    "products_create_empty", [] { return new ProductNewPage(QString()); }, {1280, 900}, 300);

RegisterScreen productDetail(
    "products_detail",
    [] {
        // The record is handed over complete, with no source beside it. It refers to its category
        // and tax category by id alone.
        return new ProductDetailPage(Json{{"id", 900},
                                          {"name", "Café molido 500 g"},
                                          {"sku", "SKU-001"},
                                          {"upc", "7501234"},
                                          {"price", 4.25},
                                          {"category", 1},
                                          {"C_TaxCategory_ID", 7},
                                          {"ProductType", "I"}});
    },
    {1280, 900}, 300);

} // namespace
