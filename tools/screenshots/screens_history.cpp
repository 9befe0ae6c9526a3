/*
 * Registers the order history, its drawer, menus and pull gestures, and the order detail, all on
 * demo records. The list pages get a HistorySource whose three fetch functions answer from memory,
 * so the real page code runs without a server. States that need a user, such as an open drawer, a
 * question or a pull, are brought about by timers that fire while the tool processes events. Where
 * a load has to be seen in progress, the source answers its first request at once and holds back
 * later ones.
 */
#include "screen_registry.h"

#include "API/end_points.h"
#include "API/pos.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "platform/preferences.h"
#include "views/Home/order/history/history_actions.h"
#include "views/Home/order/history/history_cards.h"
#include "views/Home/order/history/order_detail_page.h"
#include "views/Home/order/history/order_list_page.h"
#include "views/Home/order/history/pull_to_refresh.h"

#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <chrono>
#include <memory>

namespace {

// Builds one order whose amounts agree. The lines come to 4.50, 9.00 and 13.50, which add up to
// the 27.00 in TotalLines; 7 percent tax is 1.89, giving the 28.89 used for both the grand total
// and the payment. The second line has a list price of 5.00 against 4.50 charged, so it shows a
// discount.
Json demoOrder(qint64 id, const QString &status, const QString &type, const QString &customer)
{
    Json lines = Json::array();
    for (int l = 0; l < 3; ++l)
        lines.push_back(
            {{"M_Product_ID", {{"id", 10 + l}, {"identifier", l == 0 ? "Café molido 500 g" : "Azúcar 2 kg"}}},
             {"QtyOrdered", l + 1.0},
             {"PriceActual", 4.5},
             {"PriceList", l == 1 ? 5.0 : 4.5},
             {"LineNetAmt", 4.5 * (l + 1)},
             {"C_Tax_ID", {{"id", 1}, {"Name", "ITBMS"}, {"Rate", 7}}}});
    return {
        {"id", id},
        {"DocumentNo", ("FAC-" + QString::number(id)).toStdString()},
        {"Created",
         QDateTime(QDate(2026, 12, 1), QTime(15, 30), Qt::UTC).addSecs(-id * 3600).toString(Qt::ISODate).toStdString()},
        {"DocStatus", status.toStdString()},
        {"GrandTotal", 28.89},
        {"TotalLines", 27.0},
        {"bpartner", {{"id", 5}, {"name", customer.toStdString()}}},
        {"doctypetarget", {{"id", 7}, {"name", type.toStdString()}, {"subtype", type == "Devolución" ? "RM" : "WR"}}},
        {"C_OrderLine", lines},
        {"C_Invoice", Json::array({{{"id", 900 + id}}})},
        {"payments",
         Json::array({{{"C_POSTenderType_ID", {{"id", 1}, {"identifier", "Efectivo"}}}, {"PayAmt", 28.89}}})},
        {"hasActiveReturn", id == 3}};
}

// The id feeds the document number too, so 41 becomes REC-41 and receipts in one list can be told
// apart.
InvoicePaymentReceipt demoReceipt(qint64 id)
{
    InvoicePaymentReceipt r;
    r.allocationId = id;
    r.documentNo = QStringLiteral("REC-%1").arg(id);
    r.date = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);
    r.customerName = QStringLiteral("Ferretería El Tornillo");
    r.invoices = {{1, "F-1", 120, 120}};
    return r;
}

// The history over a page made here: no server and no store.
void useHistorySession()
{
    EndPoints::baseURL = QStringLiteral("https://127.0.0.1:1");
    // The same id as the document type in demoOrder.
    POS::docTypeID = 7;
    POS::docTypeName = QStringLiteral("Orden POS");
}

// A page of the demo orders; a slow one answers only after half a minute.
// Its arguments are copied into its own frame.
QCoro::Task<PagedResult<OrderRecord>> demoOrderPage(bool withData, bool slow)
{
    // Thirty seconds is far longer than these screens are given before the grab, so a slow page is
    // still loading in the picture.
    if (slow)
        co_await async::delay(std::chrono::seconds(30));
    PagedResult<OrderRecord> page;
    if (withData) {
        page.records
            = {demoOrder(1, "CO", "Orden POS", "Ana María Pérez"), demoOrder(2, "DR", "Factura", "Luis Ríos"),
               demoOrder(3, "CO", "Orden POS", "Comercial La Esquina"),
               demoOrder(4, "CO", "Devolución", "Marisol Núñez"), demoOrder(5, "XX", "Factura", "Iván Castillo"),
               demoOrder(6, "IP", "Orden POS", "Rosa Delgado"), demoOrder(7, "WC", "Orden POS", "Tomás Vega")};
        // The total is larger than the seven records, so the list shows one page of a longer
        // history. Without data the page is returned as constructed, with no records.
        page.rowCount = 120;
    }
    co_return page;
}

OrderListPage *historyPage(bool withData, bool slowAfterFirst)
{
    useHistorySession();
    // Held by a shared pointer because the fetch function is copied along with the source; all
    // copies then count on the same number.
    auto calls = std::make_shared<int>(0);
    HistorySource source;
    // The lambda decides and hands plain values to a coroutine of its own: a
    // slow page resumes after the screen (and this lambda) may be gone.
    source.fetchOrders = [withData, slowAfterFirst, calls](HistorySearchCriteria, qint64) {
        // With slowAfterFirst the first call sees 0 and is quick, the second sees 1 and is slow,
        // as are those after it. Without it the counter is not touched and no call is slow.
        const bool slow = slowAfterFirst && (*calls)++ > 0;
        return demoOrderPage(withData, slow);
    };
    // This lambda may be a coroutine itself, unlike the one above: it never waits, so its capture
    // is read before the source can go away.
    source.fetchReceipts
        = [withData](HistorySearchCriteria, qint64) -> QCoro::Task<PagedResult<InvoicePaymentReceipt>> {
        PagedResult<InvoicePaymentReceipt> page;
        if (withData) {
            page.records = {demoReceipt(41)};
            page.rowCount = 12;
        }
        co_return page;
    };
    // Order 3 is the one demoOrder marks with an active return, so both sources of that fact
    // agree.
    source.fetchActiveReturns = [](QList<Json>) -> QCoro::Task<QSet<qint64>> { co_return QSet<qint64>{3}; };
    return new OrderListPage(source);
}

// A page of invoice-payment receipts only: their cards and chips.
OrderListPage *receiptHistoryPage()
{
    useHistorySession();
    HistorySource source;
    // No orders at all, so the receipts below make up the whole list.
    source.fetchOrders = [](HistorySearchCriteria, qint64) -> QCoro::Task<PagedResult<OrderRecord>> {
        const PagedResult<OrderRecord> none;
        co_return none;
    };
    source.fetchReceipts = [](HistorySearchCriteria, qint64) -> QCoro::Task<PagedResult<InvoicePaymentReceipt>> {
        PagedResult<InvoicePaymentReceipt> page;
        page.records = {demoReceipt(41), demoReceipt(42), demoReceipt(43)};
        page.rowCount = 3;
        co_return page;
    };
    source.fetchActiveReturns = [](QList<Json>) -> QCoro::Task<QSet<qint64>> {
        const QSet<qint64> none;
        co_return none;
    };
    return new OrderListPage(source);
}

static RegisterScreen history_data("history_data", [] { return historyPage(true, false); });
static RegisterScreen history_receipts("history_receipts", [] { return receiptHistoryPage(); });
// The question before a credit note, with its warning, over the list.
static RegisterScreen history_credit_note_question(
    "history_credit_note_question",
    [] {
        // The question is a coroutine that waits for an answer, so it is spawned and left open. It
        // starts at 50 ms, with the list already shown, which leaves most of the 400 ms for
        // drawing it.
        OrderListPage *page = historyPage(true, false);
        QTimer::singleShot(50, page,
                           [page] { async::spawn(askCreditNote(page), QStringLiteral("screenshots")); });
        return page;
    },
    {1280, 800}, 400);
// The sources answer with no records, which is the empty state and not a load in progress.
static RegisterScreen history_empty("history_empty", [] { return historyPage(false, false); });
static RegisterScreen history_drawer("history_drawer", [] {
    OrderListPage *page = historyPage(true, false);
    QTimer::singleShot(50, page, [page] { page->openSearchDrawer(); });
    return page;
});
// The drawer over a pinned filter whose organisation has a long name.
OrderListPage *pinnedHistoryPage()
{
    useHistorySession(); // the pinned filters are kept per server and user
    // Kept to be put back below, since the list is shared with the other screens.
    const QList<Json> organizations = UserData::organizations;
    UserData::organizations = {Json{{"id", 11}, {"name", "Distribuidora Internacional de Productos del Istmo, S.A."}}};
    const Json pinned{{"customerText", "Ana"}, {"docStatus", "CO"}, {"onlyMyMovements", true}, {"organizationId", 11}};
    // Written before the page is made, because the page reads its pinned filters as it opens. The
    // organisation id in them, 11, is that of the long-named organisation set above.
    Preferences::instance().setString(OrderListState::pinnedFiltersKey(), QString::fromStdString(pinned.dump()));
    OrderListPage *page = historyPage(true, false);
    // The page read them as it opened; the next screens start without them.
    Preferences::instance().remove(OrderListState::pinnedFiltersKey());
    UserData::organizations = organizations;
    QTimer::singleShot(50, page, [page] { page->openSearchDrawer(); });
    return page;
}
static RegisterScreen history_drawer_pinned("history_drawer_pinned", [] { return pinnedHistoryPage(); });
// The same pinned drawer at 420 pixels, where the long organisation name has the least room.
static RegisterScreen history_drawer_pinned_narrow("history_drawer_pinned_narrow", [] { return pinnedHistoryPage(); },
                                                   {420, 800});
static RegisterScreen history_sync(
    "history_sync",
    [] {
        // The opening load takes the quick first answer. The reload at 50 ms is a later request
        // and waits 30 seconds, so at 400 ms the list is shown with its sync still running.
        OrderListPage *page = historyPage(true, true);
        QTimer::singleShot(50, page, [page] { async::spawn(page->state().loadHistory(false, 0, false)); });
        return page;
    },
    {1280, 800}, 400);
static RegisterScreen history_narrow("history_narrow", [] { return historyPage(true, false); }, {380, 900}, 300);
// The bottom of the list: the in-progress and waiting orders with their hourglasses.
static RegisterScreen history_waiting(
    "history_waiting",
    [] {
        OrderListPage *page = historyPage(true, false);
        // Later than the other timers: the scroll bar's maximum is known only once the cards have
        // been filled in and laid out, and before that this would scroll nowhere.
        QTimer::singleShot(200, page, [page] {
            QScrollBar *bar = page->listScroll()->verticalScrollBar();
            bar->setValue(bar->maximum());
        });
        return page;
    },
    {420, 900}, 400);
// The list pulled short of the trigger (the hint, scaled with the pull) and
// past it (the sync card while the refresh waits).
OrderListPage *pulledHistory(double distance)
{
    // A pull that reaches the trigger starts a refresh, so the source is made slow after its first
    // answer and the refresh is still waiting at the grab. A shorter pull starts none and needs no
    // slow source.
    OrderListPage *page = historyPage(true, distance >= kPullTriggerDistance);
    QTimer::singleShot(50, page, [page, distance] { page->pullTo(distance); });
    return page;
}
static RegisterScreen history_pull_short("history_pull_short", [] { return pulledHistory(22); }, {1280, 800}, 400);
static RegisterScreen history_pull_hint("history_pull_hint", [] { return pulledHistory(60); }, {1280, 800}, 400);
// Gets 500 ms where the two shorter pulls get 400.
static RegisterScreen history_pull_card("history_pull_card", [] { return pulledHistory(100); }, {1280, 800}, 500);
static RegisterScreen history_card_menu("history_card_menu",
                                        [] {
                                            // A QMenu is a popup window of its own, so the tool
                                            // grabs and deletes just the menu, without a list
                                            // behind it.
                                            QMenu *menu = makeOrderMenu(
                                                demoOrder(1, "CO", "Orden POS", "Ana María Pérez"), true, nullptr);
                                            menu->adjustSize();
                                            return static_cast<QWidget *>(menu);
                                        },
                                        {260, 260});

// Shows an order whose electronic invoice was rejected. The shop name and tax id are set before
// the page is made, so that it can read them from the start.
OrderDetailPage *detailPage()
{
    EndPoints::baseURL = QStringLiteral("https://127.0.0.1:1");
    POS::printerName = QStringLiteral("Tienda Central");
    POS::printerTaxId = QStringLiteral("155-123-45");
    auto *page = new OrderDetailPage(demoOrder(1, "CO", "Orden POS", "Ana María Pérez"));
    // Handed over directly instead of being asked of a server. The invoice id, 901, is the one
    // demoOrder gives order 1: 900 + 1.
    page->setElectronicInvoiceInfo(Json{{"url", "https://fe.example/consulta?cufe=FE0120000"},
                                        {"responseCode", "500"},
                                        {"responseMessage", "Rechazada: RUC no válido"},
                                        {"cInvoiceID", 901}});
    return page;
}

static RegisterScreen history_detail_wide("history_detail_wide", [] { return detailPage(); }, {1280, 900});
static RegisterScreen history_detail_narrow("history_detail_narrow", [] { return detailPage(); }, {420, 900});

} // namespace
