#pragma once
// Server side of the order history: the page query with its customer
// pre-query, and the document actions still allowed on a saved order.
#include "API/action_result.h"
#include "API/write_session.h"
#include "shared/session_ui.h"
#include "views/Home/order/history/history_search_criteria.h"
#include "views/Home/order/order_record.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

// Rows per history page.
inline constexpr int kHistoryPageSize = 50;

// One page of sales orders, newest first, in the history form. Raises on a
// refused or malformed answer; logs nothing.
QCoro::Task<PagedResult<OrderRecord>> fetchOrdersPage(ScreenContext context, HistorySearchCriteria criteria,
                                                      qint64 skip);
// Ids of every customer whose name or tax id contains the text, in the
// order first received, read page after page. Raises on failure.
QCoro::Task<QList<qint64>> _fetchHistoryCustomerIds(QString customerText);
// One answer row in the history form; raises on a row without a status.
OrderRecord historyOrderFromRow(const Json &row);

// The document types an order may be copied to. A terminal offers only its
// own sales and return types, which leaves a sale of its own type nowhere to
// go: in point-of-sale mode every sales-order type is read from the server
// (the terminal's list when that read fails). The back office's list already
// holds them all.
QCoro::Task<QList<Json>> conversionDocTypes();

// The writes below send every request under `write`, the sign-in the action
// began with, whoever is signed in by then.

// Completes a draft order. {"success": true, "isError", "summary"} when the
// server answered 200 with a boolean "isError", else {"success": false},
// with "possiblySent": true unless nothing can have run (not sent, or the
// server's own error answer): an answer lost, cut, without a boolean
// "isError" or a gateway's page may hide a completion. Never raises.
QCoro::Task<ActionResult> docComplete(qint64 orderId, api::WriteSession write);

// What a credit-memo request came to: created when the process answered a
// 2xx whose "isError" is exactly false; sentNoAnswer when it went out and no
// readable verdict came (lost, cut, empty, a gateway's page, a map without a
// boolean "isError"), so the server may hold the credit note and the caller
// reads the order again. Neither when the process refused it.
struct CreditMemoOutcome
{
    bool created = false;
    bool sentNoAnswer = false;
    // Not sent: the terminal could not keep it on disk first.
    bool notStored = false;
    explicit operator bool() const { return created; }
};
// A credit note for the invoice: its document type read, then the process.
// A read refused after the write's session ended ends it there: nothing more
// goes out with a token the server no longer takes.
QCoro::Task<CreditMemoOutcome> createCreditMemo(qint64 invoiceId, api::WriteSession write);
// The first sales-side credit document type, or null (logged); and whether
// the server refused the write's token after its session had ended.
struct CreditDocTypeRead
{
    std::optional<qint64> id;
    bool refusedAfterItsSession = false;
};
QCoro::Task<CreditDocTypeRead> _fetchCreditDocType(api::WriteSession write);
// Sends the invoice to electronic invoicing again; fails as docComplete.
QCoro::Task<ActionResult> syncFEProcess(qint64 invoiceId, api::WriteSession write);
