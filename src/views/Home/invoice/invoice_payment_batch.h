#pragma once
// Pays a customer's selected invoices in one transactional batch: per payment
// method a completed receipt and its payment trace, then one allocation that
// applies them to the invoices. All or nothing on the server; never retried.
#include "API/write_session.h"
#include "platform/json.h"
#include "shared/session_ui.h"
#include "views/Home/invoice/invoice_payment_configuration.h"
#include "views/Home/invoice/open_invoice_record.h"
#include "views/Home/order/tickets/invoice_payment_receipt.h"
#include "views/Home/order/sale/payment_method_record.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace invoicepay {

// What the payment screen hands over, in the screen's order.
struct InvoicePaymentBatchRequest
{
    QString customerAddress;
    qint64 customerId = 0;
    QString customerName;
    QString customerTaxId;
    qint64 bankAccountId = 0; // POS::bankAccountID
    QList<OpenInvoiceRecord> invoices; // selection order, each with "amountToPay"
    qint64 organizationId = 0; // Token::organizationId
    // List order, each with "amount"; read: "id", "tenderTypeID", "amount", "name".
    QList<PaymentMethodRecord> paymentMethods;
    std::optional<qint64> posId; // POS::cPosID
    qint64 salesRepId = 0;
    QString salesRepName;
};

struct InvoicePaymentBatchResult
{
    bool success = false;
    // Always set on failure.
    QString message;
    // A failure after the batch went out whose answer was not the server's
    // own: the payments may be on the server (the message says to look).
    bool possiblySent = false;
    // On success: the decoded reply and what the receipt holds.
    Json response;
    qint64 allocationId = 0;
    std::optional<QString> allocationDocumentNo;
    QList<InvoicePaymentReceiptPayment> payments;
    std::optional<InvoicePaymentReceipt> receipt;
};

// Never raises: every failure is one ERROR log line and a failed result.
// The check that the invoices belong to the active organisation and the
// bank account's currency gives its message alone; other failures their
// text form ("Invalid argument(s): ", "Exception: " ...). The batch is kept
// as possibly sent (PossiblySentBatches) before it goes out, and nothing is
// sent when that fails; a readable answer or the server's own refusal
// removes it, anything else marks it failed and leaves it.
// Every request goes out under `write`, the sign-in the payment began with,
// and the batch's record is kept in its list, whoever is signed in by then.
QCoro::Task<InvoicePaymentBatchResult> postInvoicePaymentBatch(InvoicePaymentBatchRequest request,
                                                               ScreenContext context, api::WriteSession write);

// The operations [payment, trace] per method, then the allocation. Raises
// InvoiceArgumentError for refused input.
Json buildInvoicePaymentBatch(qint64 customerId, qint64 bankAccountId, const InvoicePaymentConfiguration &configuration,
                              const QDateTime &date, const QList<OpenInvoiceRecord> &invoices, qint64 organizationId,
                              const QList<PaymentMethodRecord> &paymentMethods, std::optional<qint64> posId,
                              qint64 salesRepId);
// The body of one payment operation.
Json buildInvoicePaymentPayload(qint64 customerId, qint64 bankAccountId, qint64 currencyId, const QDateTime &date,
                                qint64 organizationId, qint64 receiptDocTypeId, double amount, qint64 tenderTypeId,
                                const QString &tenderTypeCode);
// The local calendar date as yyyy-MM-dd.
QString _formatDate(const QDateTime &date);

// None when the reply holds 2m + 1 entries that all succeeded with a record,
// an id and (payments, allocation) a completed document; else the message.
std::optional<QString> validateInvoicePaymentBatchResponse(const Json &reply, int paymentMethodCount);
// The server's error text of a failed operation's body.
QString _extractBatchError(const Json &body);
// The receipt of a validated reply. Raises InvoiceArgumentError when the
// reply does not hold one entry per operation.
InvoicePaymentReceipt buildInvoicePaymentReceiptFromBatch(const QString &customerAddress, qint64 customerId,
                                                          const QString &customerName, const QString &customerTaxId,
                                                          const QDateTime &date, const Json &reply,
                                                          const QList<OpenInvoiceRecord> &invoices,
                                                          const QList<PaymentMethodRecord> &paymentMethods,
                                                          std::optional<qint64> posId, qint64 salesRepId,
                                                          const QString &salesRepName);
// The value's text trimmed; none for null or blank.
std::optional<QString> _optionalText(const Json &value);

} // namespace invoicepay
