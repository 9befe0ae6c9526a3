/*
 * Fills the fake with rows that refer to each other, version 201 naming price list 101, and
 * declares the two product tables without adding rows.
 */
#include "support/catalogue_shop.h"

void addCatalogueShop(FakeIdempiere &fake)
{
    fake.addUser({100, "ana", "pw", {{11, "Shop", {{31, "Office", {{21, "Main", {{41, "Store"}}}}}}}}});
    fake.insert("M_PriceList", {{"id", 101}, {"Name", "Ventas"}, {"IsSOPriceList", true}, {"IsDefault", true}});
    fake.insert("M_PriceList_Version", {{"id", 201}, {"M_PriceList_ID", 101}, {"Name", "2026"}});
    fake.insert("M_Product_Category", {{"id", 5}, {"Name", "Bebidas"}});
    fake.insert("C_TaxCategory", {{"id", 7}, {"Name", "ITBMS 7%"}});
    fake.declareTable("M_Product");
    fake.declareTable("M_ProductPrice");
}
