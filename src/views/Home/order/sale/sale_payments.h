#pragma once
// Payments of the open sale: amounts typed per tender type, the net total
// they must cover, the change (only cash gives change), the validity rule,
// and the order-line and payment entries of the order request.
#include "views/Home/order/sale/cart_line.h"
#include "views/Home/order/sale/payment_method_record.h"

#include <QList>
#include <QString>
#include <optional>

namespace sale {

// One amount field: the tender type id and its text.
struct PaymentField
{
    qint64 id = 0;
    QString text;
};

// The amount of a field's text, rounded to cents; unreadable text is 0.
double controllerAmount(const QString &text);

// The record of a tender id in `methods`, or an empty map.
PaymentMethodRecord paymentMethodById(const QList<PaymentMethodRecord> &methods, qint64 id);

struct FormCheck
{
    bool valid = false;
    double change = 0;
};

struct FormInputs
{
    const QList<PaymentField> *fields = nullptr;
    const QList<PaymentMethodRecord> *methods = nullptr;
    const QList<CartLine> *lines = nullptr;
    double net = 0;
    bool customerChosen = false;
    bool posMode = false;
    // The tender types could not be read: the payments are still checked
    // (an empty list the server sent is what stops the check).
    bool tenderTypesUnread = false;
    // A line's tax is unknown: the total is, so no payment covers it and
    // no change is given.
    bool totalUnknown = false;
};

// The validity flag and the change of the form.
FormCheck checkForm(const FormInputs &in);

// What filling tender `id` writes: the net total less the other payments,
// kept between 0 and the net total.
double remainingFor(qint64 id, const QList<PaymentField> &fields, const QList<PaymentMethodRecord> &methods,
                    double net);

// The order request's product line inputs, one per cart line in order.
QList<Json> orderLineEntries(const QList<CartLine> &lines);

// The order request's payment inputs: one per paying tender with an amount,
// in field order; the change is taken from cash tenders only, and entries
// left at 0 are dropped. "RoutingNo" goes on the QR tender's entry.
QList<Json> paymentEntries(const QList<PaymentField> &fields, const QList<PaymentMethodRecord> &methods,
                           double changeAmount, const std::optional<QString> &qrTransactionId);

} // namespace sale
