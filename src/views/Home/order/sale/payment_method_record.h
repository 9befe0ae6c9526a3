#pragma once
// A point-of-sale tender type as the sale screen and the invoice payments
// read it: {"id", "name", "tenderType", "tenderTypeID", "isCash",
// "isRetireDiscount", "isGlobalDiscount", "isDiscount"}.
#include "platform/json.h"

using PaymentMethodRecord = Json;

namespace sale {

// One C_POSTenderType row as a record; kinds "X" cash, "R" retire and "G"
// global discount.
PaymentMethodRecord paymentMethodFromRow(const Json &row);

inline bool flag(const Json &record, const char *key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_boolean() && it->get<bool>();
}
inline bool isDiscountMethod(const PaymentMethodRecord &m) { return flag(m, "isDiscount"); }
inline bool isCashMethod(const PaymentMethodRecord &m) { return flag(m, "isCash"); }
// The QR tender: its name holds "yappy" in any case.
bool isQrMethod(const PaymentMethodRecord &m);

} // namespace sale
