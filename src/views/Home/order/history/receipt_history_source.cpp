/*
 * Fetches one page of receipts by passing the context, criteria and skip on to the invoice code's
 * coroutine and returning its page unchanged.
 */
#include "views/Home/order/history/receipt_history_source.h"

#include "views/Home/invoice/invoice_receipt_history.h"

QCoro::Task<PagedResult<InvoicePaymentReceipt>> fetchHistoryReceiptsPage(ScreenContext context,
                                                                         HistorySearchCriteria criteria, qint64 skip)
{
    PagedResult<InvoicePaymentReceipt> page
        = co_await invoicepay::fetchInvoicePaymentReceiptsPage(std::move(context), std::move(criteria), skip);
    co_return page;
}
