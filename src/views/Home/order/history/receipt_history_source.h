#pragma once
// The receipts half of a history page, read with the history's criteria.
#include "shared/session_ui.h"
#include "views/Home/order/history/history_search_criteria.h"

#include <QCoro/QCoroTask>

// One page of invoice-payment receipts, newest first; raises on failure.
QCoro::Task<PagedResult<InvoicePaymentReceipt>> fetchHistoryReceiptsPage(ScreenContext context,
                                                                         HistorySearchCriteria criteria, qint64 skip);
