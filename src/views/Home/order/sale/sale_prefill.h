#pragma once
// A sale started from an existing order (a return, a duplicate, a
// conversion): the order is read and its customer, product lines and, with
// tender types, its payment amounts are copied into the open sale, once the
// taxes and tender types it needs have loaded. A return also carries the
// order's discount lines (ReturnedDiscount); the others drop them.
#include "platform/json.h"
#include "views/Home/order/order_record.h"
#include "views/Home/order/sale/cart_line.h"
#include "views/Home/order/sale/sale_returned_discount.h"
#include "views/Home/order/sale/tax_record.h"

#include <QCoro/QCoroTask>
#include <optional>

class OrderNewPageState;

// Reads the source order and fills the sale; never raises. The order's
// customer is applied last (the cash-customer step does not run for such a
// screen); without one the cash customer is chosen.
QCoro::Task<> _prefillFromExistingOrder(OrderNewPageState &state);

// An order read back as a sale started from it takes it: its product lines
// in the order's line order and, for a return, the discount they carry
// (none when the order had no discount lines).
struct PrefilledOrder
{
    QList<CartLine> lines;
    sale::ReturnedDiscount returned;
};
PrefilledOrder prefilledOrder(const OrderRecord &order, bool isReturn, const std::optional<TaxRecord> &selectedTax,
                              const QList<TaxRecord> &taxes);

// One source order line as a cart line; none for a discount line (quantity -1).
std::optional<CartLine> prefilledCartLine(const Json &sourceLine, const std::optional<TaxRecord> &selectedTax);
// A payment amount as its field shows it: 30 as "30", 12.5 as "12.5".
QString prefilledAmountText(const Json &amount);
