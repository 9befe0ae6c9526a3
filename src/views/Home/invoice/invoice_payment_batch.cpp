#include "views/Home/invoice/invoice_payment_batch.h"

namespace invoicepay {

QCoro::Task<InvoicePaymentBatchResult> postInvoicePaymentBatch(InvoicePaymentBatchRequest request,
                                                               ScreenContext context)
{
    Q_UNUSED(request);
    Q_UNUSED(context);
    InvoicePaymentBatchResult result;
    result.message = QStringLiteral("sin implementar");
    co_return result;
}

Json buildInvoicePaymentBatch(qint64, qint64, const InvoicePaymentConfiguration &, const QDateTime &,
                              const QList<OpenInvoiceRecord> &, qint64, const QList<PaymentMethodRecord> &,
                              std::optional<qint64>, qint64)
{
    return Json::array();
}

Json buildInvoicePaymentPayload(qint64, qint64, qint64, const QDateTime &, qint64, qint64, double, qint64,
                                const QString &)
{
    return Json::object();
}

QString _formatDate(const QDateTime &date)
{
    return date.date().toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<QString> validateInvoicePaymentBatchResponse(const Json &, int)
{
    return QStringLiteral("sin implementar");
}

QString _extractBatchError(const Json &)
{
    return {};
}

InvoicePaymentReceipt buildInvoicePaymentReceiptFromBatch(const QString &, qint64, const QString &, const QString &,
                                                          const QDateTime &, const Json &,
                                                          const QList<OpenInvoiceRecord> &,
                                                          const QList<PaymentMethodRecord> &, std::optional<qint64>,
                                                          qint64, const QString &)
{
    return {};
}

std::optional<QString> _optionalText(const Json &)
{
    return std::nullopt;
}

} // namespace invoicepay
