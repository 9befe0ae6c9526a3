#pragma once
// The two product reads of a search, shared by the sale screen's
// suggestions and the product picker: the search itself and, when the term
// names categories, those categories' products, started together.
#include "views/Home/order/sale/order_new_page_state.h"
#include "views/Home/product/product_record.h"

#include <QList>
#include <QCoro/QCoroTask>

namespace picker {

struct SearchPages
{
    ProductPage first;
    // Empty when no category matched.
    ProductPage second;
};

// Starts `first` and, when `matching` is not empty, a read of those
// categories at the same price list that never prefers the cache; then
// waits for both. A failed read throws.
QCoro::Task<SearchPages> readSearchPages(ProductPageReader reader, ProductPageOptions first, QList<qint64> matching,
                                         bool secondWaitsForStock);

} // namespace picker
