/*
 * Starts both reads before awaiting either, so they overlap; the arguments are taken by value and
 * live in the coroutine's frame.
 */
#include "views/Home/order/sale/product_picker_reads.h"

#include <optional>

namespace picker {

QCoro::Task<SearchPages> readSearchPages(ProductPageReader reader, ProductPageOptions first, QList<qint64> matching,
                                         bool secondWaitsForStock)
{
    QCoro::Task<ProductPage> firstRead = reader(first);
    std::optional<QCoro::Task<ProductPage>> secondRead;
    if (!matching.isEmpty()) {
        // Carries no search term, so products of the matched categories come back whatever their
        // own names are.
        ProductPageOptions second;
        second.categoryID = matching;
        second.priceListID = first.priceListID;
        second.preferCache = false;
        second.waitForStock = secondWaitsForStock;
        secondRead.emplace(reader(second));
    }
    SearchPages pages;
    pages.first = co_await std::move(firstRead);
    if (secondRead)
        pages.second = co_await std::move(*secondRead);
    co_return pages;
}

} // namespace picker
