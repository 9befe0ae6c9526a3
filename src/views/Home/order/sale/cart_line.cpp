#include "views/Home/order/sale/cart_line.h"

#include "views/Home/order/sale/sale_money.h"

namespace sale {

CartLine cartLineFromProduct(const ProductRecord &product, qint64 quantity, const std::optional<Json> &defaultTax)
{
    CartLine line = product.is_object() ? product : Json::object();
    const double price = r2(firstNumber(product, {"price", "Price"}).value_or(0));
    const double list = r2(firstNumber(product, {"PriceList", "priceList", "price"}).value_or(0));
    line["quantity"] = quantity;
    line["price"] = price;
    line["PriceList"] = list;
    line["Discount"] = list > 0 ? r2((1 - price / list) * 100) : 0.0;

    Json taxId = Json();
    if (product.contains("C_Tax_ID") && !product["C_Tax_ID"].is_null())
        taxId = product["C_Tax_ID"];
    else if (product.contains("tax") && product["tax"].is_object() && product["tax"].contains("id"))
        taxId = product["tax"]["id"];
    else if (defaultTax && defaultTax->is_object() && defaultTax->contains("id"))
        taxId = defaultTax->at("id");
    line["C_Tax_ID"] = taxId;

    const auto description = product.find("Description");
    line["Description"] = description != product.end() && description->is_string() ? *description : Json("");
    line["catalogPriceAtAdd"] = price;
    line["priceSyncState"] = json::boolean(product, "fromCache") ? "pending" : "valid";
    return line;
}

std::optional<qint64> lineProductId(const CartLine &line)
{
    const auto it = line.find("id");
    if (it == line.end())
        return std::nullopt;
    return json::integer(*it);
}

QString priceSyncState(const CartLine &line) { return json::text(line, "priceSyncState"); }

} // namespace sale
