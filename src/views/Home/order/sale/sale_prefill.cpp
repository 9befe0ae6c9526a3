/*
 * Fills the open sale from an order read back by id: lines first, then payments, then the
 * customer. The coroutine at the end drives this, while the functions above it only convert the
 * order's JSON into cart lines and amount texts. It waits for the tax list first, because lines
 * may fall back on the selected tax and returns need the rates. After its waits it checks that the
 * screen's state still exists and still belongs to the same order. A failure is printed, and what
 * was copied before it stays.
 */
#include "views/Home/order/sale/sale_prefill.h"

#include "API/pos.h"
#include "platform/async.h"
#include "platform/json_read.h"
#include "views/Home/order/order_http.h"
#include "views/Home/order/sale/order_new_page_state.h"
#include "views/Home/order/sale/order_service.h"
#include "views/Home/order/sale/sale_reference_reads.h"
#include "views/Home/order/sale/sale_returned_discount.h"

#include <QPointer>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// The first present, non-null value of `keys`.
const Json *first(const Json &object, std::initializer_list<const char *> keys)
{
    // The result points into the object passed in, so it must not outlive it. A null value counts
    // as absent, and the next key is tried.
    if (!object.is_object())
        return nullptr;
    for (const char *key : keys) {
        const auto it = object.find(key);
        if (it != object.end() && !it->is_null())
            return &*it;
    }
    return nullptr;
}

QString foundText(const Json *value)
{
    if (!value)
        return QString();
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    // Values other than text are written as JSON, so the number 12 becomes "12".
    return QString::fromStdString(value->dump());
}

// A number as a real; text read as a real (0 when it is none).
double realOf(const Json *value)
{
    if (!value)
        return 0;
    if (value->is_number())
        return value->get<double>();
    if (value->is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(value->get<std::string>()).trimmed().toDouble(&ok);
        return ok && std::isfinite(d) ? d : 0;
    }
    return 0;
}

// A reference may come expanded or bare: {"id": 7} and 7 both give 7. An absent value, or an
// object without an id, gives null.
Json foundReferenceId(const Json *value)
{
    if (!value)
        return Json();
    if (value->is_object()) {
        const auto it = value->find("id");
        return it == value->end() ? Json() : *it;
    }
    return *value;
}

// The rate of a sold line's tax: as the read-back expanded it, else the
// screen's tax of that id, else 0.
double soldLineTaxRate(const Json &sourceLine, const CartLine &cartLine, const QList<TaxRecord> &taxes)
{
    if (const Json *tax = first(sourceLine, {"C_Tax_ID"}); tax && tax->is_object())
        if (const Json *rate = first(*tax, {"Rate", "rate"}); rate && rate->is_number())
            return rate->get<double>();
    // The id is taken from the cart line, not the sold line, so a line sold without a tax is rated
    // by the selected tax that prefilledCartLine gave it.
    const auto taxId = json::referenceId(cartLine.value("C_Tax_ID", Json()));
    for (const TaxRecord &tax : taxes)
        if (taxId && json::idOf(tax) == taxId)
            return realOf(first(tax, {"rate"}));
    return 0;
}

} // namespace

// Converts one order line into a cart line, or gives nothing for a discount line. For each value
// the line's own keys are tried before those of the expanded product, and within a list the first
// key with a value wins.
std::optional<CartLine> prefilledCartLine(const Json &line, const std::optional<TaxRecord> &selectedTax)
{
    const Json *quantityValue = first(line, {"QtyOrdered", "QtyEntered", "quantity"});
    const double rawQuantity = quantityValue ? realOf(quantityValue) : 1.0;
    // The cart gets whole quantities: 2.75 becomes 2. A line without any quantity key counts as 1.
    const double quantity = std::isfinite(rawQuantity) ? std::trunc(rawQuantity) : 1.0;
    // Discount lines are written with quantity -1: they are no products (a
    // return carries them apart, sale_returned_discount).
    if (quantity == -1)
        return std::nullopt;

    const Json *productRef = first(line, {"M_Product_ID"});
    // The read-back expands the product: its own columns name it.
    const Json product = productRef && productRef->is_object() ? *productRef : Json::object();

    CartLine out = Json::object();
    if (productRef)
        out["id"] = foundReferenceId(productRef);
    else
        out["id"] = line.value("id", Json());
    const Json *sku = first(line, {"SKU", "Value"});
    if (!sku)
        sku = first(product, {"SKU", "Value"});
    out["sku"] = foundText(sku).toStdString();
    const Json *upc = first(line, {"upc"});
    if (!upc)
        upc = first(product, {"UPC", "upc"});
    out["upc"] = foundText(upc).toStdString();
    if (const Json *category = first(line, {"Category"}))
        out["category"] = *category;
    else if (const Json *ref = first(line, {"M_Product_Category_ID"});
             ref && ref->is_object() && ref->contains("identifier"))
        out["category"] = ref->at("identifier");
    else if (const Json *pref = first(product, {"M_Product_Category_ID"});
             pref && pref->is_object() && pref->contains("identifier"))
        out["category"] = pref->at("identifier");
    else
        out["category"] = nullptr;

    QString name;
    if (const Json *n = first(line, {"Name"}))
        name = foundText(n);
    else if (const Json *pn = first(product, {"Name"}))
        name = foundText(pn);
    else if (productRef && productRef->is_object() && productRef->contains("identifier")) {
        // The part before the first underscore is dropped and the rest joined with spaces:
        // "100_Blue_Shirt" gives "Blue Shirt". split returns at least one piece, so removeFirst
        // has something to take.
        QStringList pieces = foundText(&productRef->at("identifier")).split(QLatin1Char('_'));
        pieces.removeFirst();
        name = pieces.join(QLatin1Char(' '));
    } else {
        name = QStringLiteral("Producto");
    }
    out["name"] = name.toStdString();
    out["price"] = realOf(first(line, {"PriceActual", "Price", "price"}));
    out["quantity"] = static_cast<qint64>(quantity);
    // The line's own tax wins; the selected tax only fills in where there is none, and without
    // either the id is null.
    if (const Json *tax = first(line, {"C_Tax_ID"}))
        out["C_Tax_ID"] = foundReferenceId(tax);
    else
        out["C_Tax_ID"] = selectedTax ? selectedTax->value("id", Json()) : Json();
    out["Description"] = foundText(first(line, {"Description"})).toStdString();
    out["PriceList"] = realOf(first(line, {"PriceList", "priceList", "Price", "price"}));
    out["Discount"] = realOf(first(line, {"Discount"}));
    return out;
}

PrefilledOrder prefilledOrder(const OrderRecord &order, bool isReturn, const std::optional<TaxRecord> &selectedTax,
                              const QList<TaxRecord> &taxes)
{
    // A return carries the order's discount lines (a duplicate or a
    // conversion drops them): what it gives back is what the sale took.
    PrefilledOrder out;
    const Json &sourceLines = json::member(order, "C_OrderLine");
    if (!sourceLines.is_array())
        return out;
    for (const Json &line : sourceLines) {
        if (auto cartLine = prefilledCartLine(line, selectedTax)) {
            // Must come before the line is moved into out.lines, since the moved-from line no
            // longer holds its values.
            if (isReturn)
                out.returned.addSoldLine(*cartLine, soldLineTaxRate(line, *cartLine, taxes));
            out.lines << std::move(*cartLine);
        } else if (isReturn) {
            out.returned.addDiscountLine(line);
        }
    }
    return out;
}

QString prefilledAmountText(const Json &amount)
{
    if (amount.is_number_integer() || amount.is_number_unsigned())
        return QString::fromStdString(amount.dump());
    if (amount.is_number_float()) {
        QString text = QString::fromStdString(amount.dump());
        // A whole amount is shown without its fraction: 12.0 is dumped as "12.0" and becomes "12",
        // while 12.5 stays as it is.
        if (text.endsWith(QStringLiteral(".0")))
            text.chop(2);
        return text;
    }
    if (amount.is_string())
        return QString::fromStdString(amount.get<std::string>());
    return QStringLiteral("0");
}

QCoro::Task<> _prefillFromExistingOrder(OrderNewPageState &stateRef)
{
    // The state can be destroyed while the coroutine is suspended, which would leave the reference
    // dangling. The QPointer turns null instead, so after each wait it is tested before use.
    QPointer<OrderNewPageState> state(&stateRef);
    QString failure;
    try {
        const std::optional<qint64> sourceId = state->sourceOrderId();
        if (!sourceId)
            co_return;
        // Held meanwhile (the hold starts a sale of its own on the screen):
        // nothing of the order goes onto that one.
        auto held = [&state, sourceId] { return state && state->sourceOrderId() != sourceId; };
        while (state && !held() && state->isLoadingTaxes())
            co_await async::delay(100ms);
        // Payments are copied below only when several are allowed, so otherwise there is no need
        // to wait for the tender types.
        if (POS::multiplePayments)
            while (state && !held() && state->isLoadingPaymentMethods())
                co_await async::delay(100ms);
        // A closed screen is raised as an error and ends in the handler below, whereas a held sale
        // just returns without a message.
        if (!state)
            throw std::runtime_error("la pantalla se cerró");
        if (held())
            co_return;
        const ScreenContext context(state->parent());
        const std::optional<OrderRecord> order = co_await fetchOrderById(context, *sourceId);
        if (!state)
            throw std::runtime_error("la pantalla se cerró");
        if (held())
            co_return;
        if (!order) {
            // Nothing to copy: the sale starts from the cash customer.
            co_await state->_initialPartner();
            co_return;
        }

        // Lines first: they do not wait on anything.
        PrefilledOrder filled = prefilledOrder(*order, state->args().isRefund, state->selectedTax(), state->taxes());
        QList<CartLine> &lines = filled.lines;
        // The index matches the order of the addSoldLine calls, because prefilledOrder adds and
        // appends each line in the same pass.
        if (filled.returned.carriesDiscount()) {
            // Each line names the order line it returns, through holds and edits.
            for (qsizetype i = 0; i < lines.size(); ++i)
                lines[i][sale::kSoldLineKey] = i;
            state->carryOrderDiscount(std::move(filled.returned));
        }
        // An order without product lines leaves the lines of the sale untouched.
        if (!lines.isEmpty())
            state->setLines(lines);

        const Json payments = order->value("payments", Json::array());
        if (POS::multiplePayments && payments.is_array())
            for (const Json &payment : payments) {
                const Json tender = foundReferenceId(first(payment, {"C_POSTenderType_ID"}));
                const auto tenderId = json::referenceId(tender);
                // Amounts are stored by tender id, so a payment without one has nowhere to go.
                if (!tenderId)
                    continue;
                const Json *amount = first(payment, {"PayAmt", "Amount"});
                QString text = QStringLiteral("0");
                if (amount) {
                    text = prefilledAmountText(*amount);
                }
                state->setPaymentText(*tenderId, text);
            }

        // The customer: the order's wins over the cash customer.
        const Json partner = order->value("bpartner", Json::object());
        Json partnerId;
        if (partner.is_object()) {
            partnerId = partner.value("id", Json());
        }
        const auto customer = json::referenceId(partnerId);
        const QString name = foundText(first(partner, {"name"}));
        if (customer) {
            const bool hasLocation = co_await fetchBPartnerHasLocation(context, *customer);
            if (!state)
                throw std::runtime_error("la pantalla se cerró");
            if (held())
                co_return;
            state->setCustomerFromOrder(*customer, name, hasLocation);
        } else {
            co_await state->_initialPartner();
            if (!state)
                throw std::runtime_error("la pantalla se cerró");
            // An order with a customer name but no id starts from the initial partner, and the
            // name is written afterwards so that it is the last text set. The hold is checked
            // again because that call was awaited.
            if (!name.isEmpty() && !held())
                state->setCustomerText(name);
        }
        co_return;
    } catch (...) {
        // Every exception of the block ends here, so whoever awaits the prefill sees it complete
        // normally and learns of a failure only from the printed line.
        failure = orderhttp::errorText(std::current_exception());
    }
    orderhttp::printLine(QStringLiteral("Prefill error: ") + failure);
}
