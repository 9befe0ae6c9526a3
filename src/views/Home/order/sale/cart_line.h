#pragma once
// One line of the sale being entered: a copy of the product record it was
// made from with the sale's own keys ("quantity", "price", "PriceList",
// "Discount", "C_Tax_ID", "Description", "catalogPriceAtAdd",
// "priceSyncState", and later "serverPrice", "serverPriceList",
// "manualPriceOverride"). Held tickets store lines unchanged.
#include "platform/json.h"
#include "views/Home/product/product_record.h"

#include <optional>

using CartLine = Json;

namespace sale {

// A new line of `quantity` units of `product`; the tax is the product's,
// else `defaultTax`'s. "priceSyncState" is "pending" for a cached product.
CartLine cartLineFromProduct(const ProductRecord &product, qint64 quantity, const std::optional<Json> &defaultTax);

// The line's product id, when it has one.
std::optional<qint64> lineProductId(const CartLine &line);
QString priceSyncState(const CartLine &line);

} // namespace sale
