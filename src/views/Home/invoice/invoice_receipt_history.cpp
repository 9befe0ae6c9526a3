#include "views/Home/invoice/invoice_receipt_history.h"

namespace invoicepay {

QCoro::Task<PagedResult<InvoicePaymentReceipt>> fetchInvoicePaymentReceiptsPage(ScreenContext context,
                                                                               HistorySearchCriteria criteria,
                                                                               qint64 skip)
{
    Q_UNUSED(context);
    Q_UNUSED(criteria);
    Q_UNUSED(skip);
    co_return PagedResult<InvoicePaymentReceipt>{};
}

QCoro::Task<QHash<qint64, Json>> _fetchRecordsByIds(QString, QString, QList<qint64>, QString, std::optional<QString>)
{
    co_return QHash<qint64, Json>{};
}

std::optional<InvoicePaymentReceipt> _normalizeHistoricalReceipt(const Json &, const QHash<qint64, Json> &)
{
    return std::nullopt;
}

QString _lookupLabel(const Json &, const QString &fallback)
{
    return fallback;
}

} // namespace invoicepay
