/*
 * Builds an OrderNewPageState in memory by feeding it taxes, payment methods, a customer and cart
 * lines, after switching the POS globals to point-of-sale mode. Cart lines and typed payments
 * should use the ids declared here, since state() loads its taxes and methods under them.
 * discountTerminal() writes other POS globals that state() leaves alone, and these outlive a
 * single test, so a test that depends on them sets them itself.
 */
#pragma once
// A sale state without a server: the cart, taxes and tender types that the
// money, discount and payment tests share.
#include "API/pos.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "views/Home/order/sale/order_new_page_state.h"

#include <memory>

namespace salefx {

inline constexpr qint64 kTax7 = 1;
inline constexpr qint64 kTax0 = 2;
inline constexpr qint64 kRetire = 10;
inline constexpr qint64 kGlobal = 11;
inline constexpr qint64 kCash = 12;
inline constexpr qint64 kCard = 13;
inline constexpr qint64 kYappy = 14;

// The flags follow from the code: "R" and "G" each set their own flag plus isDiscount, "X" sets
// only isCash, and a code such as "K" or "Y" leaves all four false.
inline Json method(qint64 id, const char *name, const char *code)
{
    return Json{{"id", id},
                {"name", name},
                {"tenderType", name},
                {"tenderTypeID", code},
                {"isCash", std::string(code) == "X"},
                {"isRetireDiscount", std::string(code) == "R"},
                {"isGlobalDiscount", std::string(code) == "G"},
                {"isDiscount", std::string(code) == "R" || std::string(code) == "G"}};
}

inline Json cartLine(qint64 productId, double price, double quantity, qint64 taxId)
{
    return Json{{"id", productId},    {"name", "P"},       {"price", price},           {"quantity", quantity},
                {"PriceList", price}, {"C_Tax_ID", taxId}, {"priceSyncState", "valid"}};
}

inline void discountTerminal(bool on = true)
{
    // Off empties the three values instead of zeroing them. The 7.0 has to agree with the rate
    // that state() gives kTax7.
    POS::discountChargeID = on ? std::optional<qint64>(500) : std::nullopt;
    POS::discountTaxID = on ? std::optional<qint64>(kTax7) : std::nullopt;
    POS::discountTaxRate = on ? std::optional<double>(7.0) : std::nullopt;
}

// A point-of-sale state with the four tender types and the given lines.
inline std::unique_ptr<OrderNewPageState> state(const QList<Json> &lines, bool withYappy = false)
{
    POS::isPOSMode = true;
    POS::multiplePayments = true;
    auto s = std::make_unique<OrderNewPageState>(nullptr, [] { return true; });
    s->applyTaxes({Json{{"id", kTax7}, {"name", "ITBMS"}, {"rate", 7}, {"isdefault", true}},
                   Json{{"id", kTax0}, {"name", "Exento"}, {"rate", 0}}});
    QList<PaymentMethodRecord> methods{method(kRetire, "Jubilado", "R"), method(kGlobal, "Descuento", "G"),
                                       method(kCash, "Efectivo", "X"), method(kCard, "Tarjeta", "K")};
    if (withYappy)
        methods.append(method(kYappy, "Pago Yappy", "Y"));
    s->applyPaymentMethods(methods);
    s->setCustomer(77, QString(), false, std::nullopt);
    s->setLines(lines);
    return s;
}

// 10.00 at the 7 % discount tax and 2 x 5.00 at 0 %: total 20.70.
inline QList<Json> exampleCart() { return {cartLine(1, 10.0, 1, kTax7), cartLine(2, 5.0, 2, kTax0)}; }

} // namespace salefx
