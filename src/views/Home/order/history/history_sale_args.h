#pragma once
// What the history list and the order detail open the sale screen with for
// a duplicate, a conversion or a return of an order.
#include "views/Home/order/history/order_card_logic.h"
#include "views/Home/order/sale/order_new_page_args.h"
#include "views/Home/order/order_record.h"

#include <optional>

// A copy of the order under its own document type (the terminal's when the
// order names none).
OrderNewPageArgs duplicateOrderArgs(const OrderRecord &order);
// A copy of the order under the chosen document type.
OrderNewPageArgs convertOrderArgs(const OrderRecord &order, const ConvertTarget &target);
// A return of the source order under the terminal's return document type.
OrderNewPageArgs refundOrderArgs(std::optional<qint64> sourceOrderId);
