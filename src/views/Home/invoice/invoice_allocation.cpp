/*
 * Reads loosely typed JSON ids and amounts, compares totals, and pairs payments with invoices in
 * whole cents, so that sums are exact. _asInt and _asDouble feed the other functions;
 * _moneyToCents turns an amount into the integer that buildFifoAllocationLines works on. That
 * function checks its whole input before it makes the first line, and bad input leaves it as
 * InvoiceArgumentError. Nothing is kept between calls.
 */
#include "views/Home/invoice/invoice_allocation.h"

#include "platform/json_read.h"
#include "views/Home/invoice/invoice_payment_errors.h"
#include "shared/format/money_text.h"

#include <QSet>
#include <cmath>

namespace invoicepay {

using json::member;

namespace {

// What is still unmatched of one payment or one invoice; cents counts down to zero during the
// pairing.
struct Remaining
{
    qint64 id = 0;
    qint64 cents = 0;
};

} // namespace

// Text must be a whole integer: the number 12.5 gives 12, but the text "12.5" gives none.
std::optional<qint64> _asInt(const Json &value)
{
    if (value.is_number())
        return json::int64Of(value, json::Fraction::Truncate);
    bool ok = false;
    const qint64 parsed = json::textOrEmpty(value).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

// Infinity and NaN also become 0, so they cannot spread through later sums. A caller cannot tell
// an unreadable amount from a real zero.
double _asDouble(const Json &value)
{
    if (value.is_number()) {
        const double d = value.get<double>();
        return std::isfinite(d) ? d : 0.0;
    }
    bool ok = false;
    const double parsed = json::textOrEmpty(value).trimmed().toDouble(&ok);
    return ok && std::isfinite(parsed) ? parsed : 0.0;
}

std::optional<qint64> _lookupInt(const Json &value)
{
    return value.is_object() ? _asInt(member(value, "id")) : _asInt(value);
}

double _roundMoney(double x) { return roundMoney(x); }

qint64 _moneyToCents(const Json &value)
{
    // The nudge lifts halves that binary storage puts just below: 1.005 * 100 is
    // 100.49999999999999, which would round to 100 but now gives 101.
    const double cents = std::round(_asDouble(value) * 100.0 + 0.0000001);
    // Beyond 2^63 there is no 64-bit count of cents; such an amount is no amount.
    if (!(std::fabs(cents) < 9223372036854775808.0))
        return 0;
    // Casting a double outside the qint64 range is undefined, so the check above must come first;
    // 1e308 becomes infinite in cents and gives 0.
    return static_cast<qint64>(cents);
}

bool invoicePaymentAmountsMatch(double allocated, double paid)
{
    if (!std::isfinite(allocated) || !std::isfinite(paid))
        return false;
    // Rounding comes first, so 10.004 matches 10.00. The tolerance is below one cent and absorbs
    // binary error alone: 10.00 and 10.01 differ.
    return std::fabs(_roundMoney(allocated) - _roundMoney(paid)) < 0.001;
}

double calculateRemainingInvoicePayment(const QList<double> &otherAmounts, double allocated)
{
    const double base = std::isfinite(allocated) && allocated > 0 ? allocated : 0.0;
    double others = 0;
    for (const double amount : otherAmounts)
        others += amount;
    // With 100 allocated, others of 30 and 50 leave 20, and others of 130 leave 0. The negated
    // test also turns a NaN from a non-finite amount into 0.
    double rest = base - others;
    if (!(rest > 0))
        rest = 0;
    // Negative other amounts would push the rest above the total.
    if (rest > base)
        rest = base;
    return _roundMoney(rest);
}

std::optional<qint64> selectDefaultSalesRepId(const QList<Json> &salesReps, std::optional<qint64> userId)
{
    if (!userId)
        return std::nullopt;
    for (const Json &rep : salesReps) {
        // A representative with an unreadable id gives an empty optional, which cannot equal the
        // user's id.
        if (rep.is_object() && _asInt(member(rep, "id")) == userId)
            return userId;
    }
    return std::nullopt;
}

void _validateInvoiceContext(qint64 currencyId, const QList<OpenInvoiceRecord> &invoices, qint64 organizationId)
{
    if (invoices.isEmpty())
        throw InvoiceArgumentError(QStringLiteral("Debe seleccionar al menos una factura."));
    for (const OpenInvoiceRecord &invoice : invoices) {
        // An absent or unreadable id is an empty optional and counts as different, so it is
        // refused too.
        if (_asInt(member(invoice, "organizationId")) != organizationId)
            throw InvoiceArgumentError(QStringLiteral("Todas las facturas deben pertenecer a la organización activa."));
        if (_asInt(member(invoice, "currencyId")) != currencyId)
            throw InvoiceArgumentError(
                QStringLiteral("Todas las facturas deben usar la moneda de la cuenta bancaria del POS."));
    }
}

QList<Json> buildFifoAllocationLines(qint64 customerId, const QList<OpenInvoiceRecord> &invoices, qint64 organizationId,
                                     const QList<PaymentMethodRecord> &paymentMethods)
{
    // A method or an invoice twice would give two operations one alias, or
    // pay one invoice past its balance in two parts: refused as input.
    std::vector<Remaining> payments;
    QSet<qint64> methodIds;
    for (const PaymentMethodRecord &method : paymentMethods) {
        const std::optional<qint64> id = _asInt(member(method, "id"));
        if (!id || *id < 1)
            throw InvoiceArgumentError(QStringLiteral("Un método de pago no tiene un ID válido."));
        // Checked after conversion, so 0.004 becomes 0 cents and is refused.
        const qint64 cents = _moneyToCents(member(method, "amount"));
        if (cents <= 0)
            throw InvoiceArgumentError(QStringLiteral("Los montos de pago deben ser mayores que cero."));
        if (methodIds.contains(*id))
            throw InvoiceArgumentError(QStringLiteral("Un método de pago aparece más de una vez."));
        methodIds.insert(*id);
        payments.push_back({*id, cents});
    }
    std::vector<Remaining> owed;
    QSet<qint64> invoiceIds;
    for (const OpenInvoiceRecord &invoice : invoices) {
        const std::optional<qint64> id = _asInt(member(invoice, "id"));
        if (!id || *id < 1)
            throw InvoiceArgumentError(QStringLiteral("Una factura no tiene un ID válido."));
        const qint64 pay = _moneyToCents(member(invoice, "amountToPay"));
        const qint64 debt = _moneyToCents(member(invoice, "outstandingDebt"));
        // Compared in cents; a part payment and the exact balance both pass.
        if (!(pay > 0 && debt >= pay))
            throw InvoiceArgumentError(QStringLiteral("El monto asignado excede el saldo de una factura."));
        if (invoiceIds.contains(*id))
            throw InvoiceArgumentError(QStringLiteral("Una factura aparece más de una vez."));
        invoiceIds.insert(*id);
        owed.push_back({*id, pay});
    }
    // Totals past the 64-bit range cannot match anything.
    qint64 paidTotal = 0;
    // The builtin stores a wrapped sum on overflow, so the flag must be remembered or two wrapped
    // totals could look equal.
    bool overflow = false;
    for (const Remaining &p : payments)
        overflow |= __builtin_add_overflow(paidTotal, p.cents, &paidTotal);
    qint64 owedTotal = 0;
    for (const Remaining &i : owed)
        overflow |= __builtin_add_overflow(owedTotal, i.cents, &owedTotal);
    if (overflow || paidTotal != owedTotal)
        throw InvoiceArgumentError(
            QStringLiteral("Los métodos de pago deben coincidir con el monto asignado a facturas."));

    // Payments of 60 and 40 against invoices of 70 and 30 give three lines: 60 from the first
    // payment to the first invoice, then 10 and 30 from the second payment to the first and second
    // invoice.
    QList<Json> lines;
    size_t p = 0;
    size_t i = 0;
    while (p < payments.size() && i < owed.size()) {
        const qint64 amount = std::min(payments[p].cents, owed[i].cents);
        Json line = Json::object();
        line["AD_Org_ID"] = organizationId;
        // Must name the alias that paymentAlias gives the payment's operation, for method 7
        // "payment_7"; change both together.
        line["C_Payment_ID"] = "@payment_" + std::to_string(payments[p].id) + "$.id@";
        line["C_Invoice_ID"] = owed[i].id;
        line["C_BPartner_ID"] = customerId;
        line["Amount"] = double(amount) / 100.0;
        line["DiscountAmt"] = 0;
        line["WriteOffAmt"] = 0;
        line["OverUnderAmt"] = 0;
        lines.append(std::move(line));
        payments[p].cents -= amount;
        owed[i].cents -= amount;
        // Both tests run after each line, so a tie moves both on and no line of zero follows.
        // Equal totals make both lists end together.
        if (payments[p].cents == 0)
            ++p;
        if (owed[i].cents == 0)
            ++i;
    }
    return lines;
}

} // namespace invoicepay
