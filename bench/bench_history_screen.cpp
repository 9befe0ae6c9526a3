// History screen figures: a page of 50 orders with 5 lines and 50 receipts
// shown from memory (merge and sort, local filter, the cards laid out and
// the ones in view painted) and from the store (readPage plus the same),
// against a 16 ms frame and against the bare readPage.
#include "API/token.h"
#include "platform/async.h"
#include "record_store/box/dorvek_impl.h"
#include "views/Home/order/history/history_cards.h"
#include "views/Home/order/history/order_history_repository.h"
#include "views/Home/order/history/order_list_state.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <stdexcept>

namespace {

// The fraction is kept because the figures are printed to a thousandth of a millisecond.
double ms(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

Json historyOrder(qint64 id)
{
    Json lines = Json::array();
    for (int l = 0; l < 5; ++l)
        lines.push_back({{"id", id * 10 + l},
                         {"M_Product_ID", {{"id", 5000 + l}, {"identifier", "Arroz 5 lb"}}},
                         {"QtyOrdered", 2.0},
                         {"PriceActual", 4.35},
                         {"LineNetAmt", 8.7},
                         {"C_Tax_ID", {{"id", 1000000}, {"Name", "ITBMS 7%"}, {"Rate", 7.0}}}});
    return {
        {"id", id},
        {"Created",
         QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC).addSecs(-id * 60).toString(Qt::ISODate).toStdString()},
        {"DocumentNo", std::to_string(50000 + id)},
        {"GrandTotal", 46.55},
        {"TotalLines", 43.5},
        {"bpartner", {{"id", 77}, {"name", "Ana María Pérez"}}},
        {"doctypetarget", {{"id", 1000000}, {"name", id % 2 ? "Orden POS" : "Factura"}, {"subtype", "WR"}}},
        {"C_OrderLine", lines},
        {"C_Invoice", Json::array({{{"id", id + 900000}}})},
        {"DocStatus", "CO"},
        {"hasActiveReturn", false}};
}

// Dated on the day before the orders, again one minute apart: the newest receipt is of 10:59 on 30
// November, the oldest of the 50 orders of 09:10 on 1 December, so the two ranges do not overlap.
InvoicePaymentReceipt receipt(qint64 id)
{
    InvoicePaymentReceipt r;
    r.allocationId = id;
    r.documentNo = QStringLiteral("REC-%1").arg(id);
    r.date = QDateTime(QDate(2026, 11, 30), QTime(11, 0), Qt::UTC).addSecs(-id * 60);
    r.customerName = "Ana María Pérez";
    r.invoices = {{id * 3, "F-1", 40.0, 20.0}};
    r.payments = {{id * 5, "P-1", "Efectivo", 20.0}};
    return r;
}

// Merge and sort, filter, and the cards shown, as the screen draws a page:
// the list laid out in its scroll area and the window painted.
double showPage(const QList<OrderRecord> &orders, const QList<InvoicePaymentReceipt> &receipts, OrderListState &state,
                QScrollArea &area, HistoryCardList &list, const QString &filter)
{
    // The list is emptied and the events handled before the clock starts, so each call fills an
    // empty list and the removal of the old cards is not timed.
    list.setItems({}, true);
    QCoreApplication::processEvents();
    QElapsedTimer t;
    t.start();
    // This merge is there for its cost and for the size check below. The cards come from the
    // state, which has its own records from loadHistory, so the lists passed in do not change what
    // is drawn.
    const QList<HistoryItem> merged = mergeHistoryItems(orders, receipts);
    state.setLocalFilterText(filter);
    const QList<HistoryItem> shown = state.unifiedHistory();
    list.setItems(shown, true);
    // Layout happens while events are handled, and repaint then draws without waiting for the
    // loop; both belong to the time of showing a page.
    QCoreApplication::processEvents();
    area.repaint();
    const double elapsed = ms(t);
    // Checked after the clock has been read. A mismatch is only reported on stderr; the run goes
    // on.
    if (merged.size() != orders.size() + receipts.size())
        std::fprintf(stderr, "unexpected merge\n");
    return elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? atoi(argv[1]) : 20;
    QTemporaryDir dir;
    Token::clientId = 11;
    record_store::DorvekImpl store;
    // The store is declared before the repository and the state, so it outlives both; the opener
    // below refers to it.
    store.init(dir.path());
    OrderHistoryRepository repo(
        [&store] { return store.openBox(QString::fromLatin1(OrderHistoryRepository::kBoxName)); });
    async::waitFor(repo.initialize());

    QList<OrderRecord> orders;
    QList<InvoicePaymentReceipt> receipts;
    for (int i = 0; i < 50; ++i) {
        orders << historyOrder(1 + i);
        receipts << receipt(1 + i);
    }
    // Written once ahead of the rounds: both the state's loadHistory and each timed readPage find
    // this page in the store.
    async::waitFor(repo.writePage(HistorySearchCriteria(), orders, 0, receipts, 100));

    // A state showing the stored page (its server is down), for the filter.
    HistorySource source;
    // A bare pointer to the local repository, which must therefore live longer than the state that
    // uses it.
    source.repository = &repo;
    source.fetchOrders = [](HistorySearchCriteria, qint64) -> QCoro::Task<PagedResult<OrderRecord>> {
        throw std::runtime_error("offline");
        // Never reached, but its presence makes the lambda a coroutine: the exception is then kept
        // in the task and raised where it is awaited, not at the call.
        co_return PagedResult<OrderRecord>{};
    };
    source.fetchReceipts = [](HistorySearchCriteria, qint64) -> QCoro::Task<PagedResult<InvoicePaymentReceipt>> {
        co_return PagedResult<InvoicePaymentReceipt>{};
    };
    source.fetchActiveReturns = [](QList<Json>) -> QCoro::Task<QSet<qint64>> { co_return QSet<qint64>{}; };
    OrderListState state(source);
    // Must finish before the first showPage, which filters and shows the records that the state
    // has by then.
    async::waitFor(state.loadHistory(true, 0, false));
    // The list as the screen holds it: in a scroll area of a window's height.
    QScrollArea area;
    // Lets the holder follow the width of the viewport, so the cards are laid out at the width
    // they are seen at.
    area.setWidgetResizable(true);
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    auto *list = new HistoryCardList(holder);
    column->addWidget(list);
    // Takes up the spare height when few cards are shown, as with the filter, so they are not
    // stretched over the window.
    column->addStretch();
    // The area takes ownership of the holder, and with it of the layout and the list, so none of
    // them is deleted by hand.
    area.setWidget(holder);
    area.resize(800, 640);
    // Qt does not paint a hidden widget, so without this the repaint in showPage would do nothing.
    // The first showing is handled here, outside the timed rounds.
    area.show();
    QCoreApplication::processEvents();

    double bare = 0, memoryAll = 0, memoryFiltered = 0, storeAll = 0;
    QElapsedTimer t;
    for (int r = 0; r < rounds; ++r) {
        t.start();
        // The same criteria and page index as in writePage above, so the read finds that page; its
        // records are handed to showPage further down.
        const auto page = async::waitFor(repo.readPage(HistorySearchCriteria(), 0));
        const double read = ms(t);
        bare += read;
        memoryAll += showPage(orders, receipts, state, area, *list, QString());
        memoryFiltered += showPage(orders, receipts, state, area, *list, QStringLiteral("5001"));
        // The read is timed once and used twice: with 2 ms for reading and 10 ms for showing, bare
        // gets 2 and storeAll 12.
        storeAll += read + showPage(page->orders, page->receipts, state, area, *list, QString());
    }
    bare /= rounds;
    memoryAll /= rounds;
    memoryFiltered /= rounds;
    storeAll /= rounds;

    std::printf("History page: 50 orders (5 lines each) and 50 receipts, mean of %d rounds\n\n", rounds);
    std::printf("| %-40s | %9s | %8s | %10s |\n", "path", "ms", "frames", "x readPage");
    std::printf("|%s|%s|%s|%s|\n", "------------------------------------------", "-----------", "----------",
                "------------");
    // Frames are multiples of 16 ms, so 24 ms print as 1.50. The last column compares with the
    // bare read, making the first row 1.00; should that read measure as zero, 0.00 is printed
    // instead of dividing by it.
    auto row = [&](const char *name, double value) {
        std::printf("| %-40s | %9.3f | %8.2f | %10.2f |\n", name, value, value / 16.0, bare > 0 ? value / bare : 0.0);
    };
    row("bare readPage", bare);
    row("from memory: merge, filter, 100 cards", memoryAll);
    row("from memory, filter keeping 11", memoryFiltered);
    row("from the store: readPage + the same", storeAll);
    return 0;
}
