#pragma once
// The arithmetic and the line building of the sale's line editor, apart from
// its dialog: the price/discount coupling, how typed numbers are read and
// what a confirmed dialog writes into the cart.
#include "platform/json.h"
#include "views/Home/order/sale/cart_line.h"
#include "views/Home/order/sale/tax_record.h"

#include <QString>
#include <optional>

namespace sale {

// list x (1 - discount / 100).
double calcPrice(double listPrice, double discountPercent);
// 0 for a list price of 0 or less, else (1 - price / list) x 100.
double calcDiscount(double listPrice, double price);
// The money rounding of the sale, as the editor uses it.
double r2local(double x);

// A typed quantity: 1 when the text is not an integer ("abc", "2.5", "");
// none for an integer below 1, which the editor refuses.
std::optional<qint64> typedQuantity(const QString &text);
// The stepper: the field's integer (1 when unparsable) plus `delta`; the
// text unchanged when that would go below 1.
QString steppedQuantity(const QString &text, int delta);

// What the editor opens with.
struct LineEditorStart
{
    bool isEdit = false;
    bool priceEditable = false;
    Json taxId; // integer or null
    double listPrice = 0;
    double startPrice = 0;
    double startDiscount = 0;
    QString title;
    QString quantityText;
    QString priceText;
    QString priceHint; // the stored 0 for a product priced 0
    QString discountText;
    QString descriptionText;
};

// `source` is the product (new line) or the cart line (edit).
LineEditorStart lineEditorStart(const Json &source, bool isEdit, const std::optional<TaxRecord> &selectedTax,
                                bool posMode, bool modifyPrice);

// The line a confirmed editor writes (before its price check starts).
CartLine editedLine(const Json &source, const LineEditorStart &start, qint64 quantity, double price, double discount,
                    const Json &taxId, const QString &description, const std::optional<TaxRecord> &selectedTax);

} // namespace sale
