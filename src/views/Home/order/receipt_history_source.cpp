/*
 * Answers each request at once with a default-constructed page, whatever the context, criteria or
 * skip, and awaits nothing on the way.
 */
#include "views/Home/order/receipt_history_source.h"

QCoro::Task<PagedResult<InvoicePaymentReceipt>> fetchHistoryReceiptsPage(ScreenContext context,
                                                                         HistorySearchCriteria criteria, qint64 skip)
{
    Q_UNUSED(context);
    Q_UNUSED(criteria);
    Q_UNUSED(skip);
    PagedResult<InvoicePaymentReceipt> none;
    co_return none;
}
