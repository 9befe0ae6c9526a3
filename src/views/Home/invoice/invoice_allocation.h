#pragma once
// The money side of an invoice payment, without server access: the tolerant
// value readers of the module, the two roundings, the checks behind the
// payment screen's buttons, and the first-in-first-out pairing of payments
// with invoices in whole cents that becomes the allocation's lines.
#include "platform/json.h"
#include "views/Home/invoice/open_invoice_record.h"
#include "views/Home/order/sale/payment_method_record.h"

#include <QList>
#include <optional>

namespace invoicepay {

// An integer unchanged, another number truncated toward zero, anything else
// read from its text (blanks around ignored); none when unreadable.
std::optional<qint64> _asInt(const Json &value);
// A number as a real, anything else read from its text (exponent allowed);
// 0 when unreadable.
double _asDouble(const Json &value);
// The "id" of a map (a reference or a whole record), else the value; then
// _asInt.
std::optional<qint64> _lookupInt(const Json &value);

// roundMoney of money_text.h: cents, pushed 1e-9 away from zero, halves
// away from zero (0.125 -> 0.13, -1.005 -> -1.01).
double _roundMoney(double x);
// _asDouble of the value in whole cents: x * 100 + 1e-7, halves away from
// zero (the nudge is not mirrored for negatives: -1.005 -> -100).
qint64 _moneyToCents(const Json &value);

// The two totals agree to the cent.
bool invoicePaymentAmountsMatch(double allocated, double paid);
// What one payment method still has to cover: the allocated total (at least
// 0) less the other methods' amounts, kept between 0 and that total, in cents.
double calculateRemainingInvoicePayment(const QList<double> &otherAmounts, double allocated);
// The user when the list of representatives ({"id", "name"}) holds them.
std::optional<qint64> selectDefaultSalesRepId(const QList<Json> &salesReps, std::optional<qint64> userId);

// Every invoice belongs to the organisation and uses the currency; else
// raises InvoiceArgumentError (no invoice, organisation, currency: the first
// failing invoice decides).
void _validateInvoiceContext(qint64 currencyId, const QList<OpenInvoiceRecord> &invoices, qint64 organizationId);

// The allocation lines {"AD_Org_ID", "C_Payment_ID": "@payment_<id>$.id@",
// "C_Invoice_ID", "C_BPartner_ID", "Amount", "DiscountAmt", "WriteOffAmt",
// "OverUnderAmt"}: payments in list order pay invoices in selection order.
// Raises InvoiceArgumentError on a bad id or amount, on totals that differ,
// and on a method or an invoice given twice.
QList<Json> buildFifoAllocationLines(qint64 customerId, const QList<OpenInvoiceRecord> &invoices, qint64 organizationId,
                                     const QList<PaymentMethodRecord> &paymentMethods);

} // namespace invoicepay
