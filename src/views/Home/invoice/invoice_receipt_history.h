#pragma once
// Past invoice payments for the history: completed manual allocations read a
// page at a time, with the invoices, payments, customers and payment traces
// they refer to read in bulk; only allocations of traced payments (those this
// system made) become receipts.
#include "platform/json.h"
#include "shared/session_ui.h"
#include "views/Home/order/history/history_search_criteria.h"
#include "views/Home/order/tickets/invoice_payment_receipt.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace invoicepay {

inline constexpr int kReceiptPageSize = 50;
// Ids per related read, bounding the length of the filter in the URL.
inline constexpr int kIdsPerRead = 75;

// One page (skip = page index * 50) of receipts, newest first. rowCount is
// the server's count of allocations before local filtering. Raises on any
// failure; logs nothing.
QCoro::Task<PagedResult<InvoicePaymentReceipt>>
fetchInvoicePaymentReceiptsPage(ScreenContext context, HistorySearchCriteria criteria, qint64 skip);
// Records by id, read in chunks of kIdsPerRead. Raises on a refused read.
QCoro::Task<QHash<qint64, Json>> _fetchRecordsByIds(QString url, QString keyColumn, QList<qint64> ids, QString select,
                                                    std::optional<QString> expand = std::nullopt);
// The receipt of one allocation whose related records are in place; none
// when no line has a traced payment or nothing readable remains.
std::optional<InvoicePaymentReceipt> _normalizeHistoricalReceipt(const Json &header,
                                                                 const QHash<qint64, Json> &tracesByPayment);
// The first non-null of "Name", "name", "identifier", "DocumentNo" of a map;
// else the fallback.
QString _lookupLabel(const Json &value, const QString &fallback);

} // namespace invoicepay
