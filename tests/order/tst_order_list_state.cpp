/*
 * Drives the order history state over a real record store opened in a fresh folder, while the
 * server's answers come from a scripted object the tests change between or during calls. A load
 * shows what the store or memory holds first and then the server's page, so the tests delay, fail
 * or reorder answers to catch each stage. The state, the repository and the fetch functions share
 * that script and one store, and must go in that order: state, repository, store. Session values
 * and preferences are process-wide, so they are set again before each test.
 */
#include "support/test_environment.h"

#include "API/end_points.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "platform/preferences.h"
#include "record_store/box/dorvek_impl.h"
#include "shared/current_log_message.h"
#include "shared/localization/localization.h"
#include "views/Home/order/history/order_history_repository.h"
#include "views/Home/order/history/order_list_state.h"
#include "views/Home/order/history/waiting_order_actions.h"

#include <QDir>
#include <QSignalSpy>
#include <chrono>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

// The history screen's state over a real store, with the server's two
// queries scripted per page.
class TestOrderListState : public QObject
{
    Q_OBJECT

    std::unique_ptr<record_store::DorvekImpl> store;
    // Declared after the store so that it is destroyed first: its opener holds a raw pointer to
    // the store.
    std::unique_ptr<OrderHistoryRepository> repo;
    QString storeDir;
    // Numbers the store folders. It is raised before each test and each data row, so no run finds
    // pages left by the one before.
    int counter = 0;

    // The repository and its store end once no write of theirs is on its
    // way: a store write resumes into the repository.
    void closeStore()
    {
        QTRY_VERIFY(!repo || repo->isIdle());
        // The repository goes before the store because its opener captured the bare store pointer
        // in reopenStore().
        repo.reset();
        store.reset();
    }
    // The store opened over its folder, as a new run of the program opens it.
    void reopenStore()
    {
        // The old store has to be gone before a second one is opened over the same folder.
        closeStore();
        store = std::make_unique<record_store::DorvekImpl>();
        store->init(storeDir);
        // A plain pointer is captured, not the member, so this opener belongs to this one store.
        // Replacing the store means replacing the repository with it.
        auto *s = store.get();
        repo = std::make_unique<OrderHistoryRepository>(
            [s] { return s->openBox(QString::fromLatin1(OrderHistoryRepository::kBoxName)); });
    }

    // The server as a test scripts it.
    struct Server
    {
        // How many rows the server has of this kind, which is also the row count it reports. With
        // 120, the pages start at rows 0, 50 and 100 and the last one holds 20.
        qint64 orderRows = 0;
        qint64 receiptRows = 0;
        // Fails the orders query only; the receipts query still answers. One failing query is
        // enough to fail the load.
        bool down = false;
        bool returnsFail = false;
        QSet<qint64> withReturn;
        // Keyed by the first row asked for, not by page: 0 delays the first page and 50 the
        // second. A page without an entry answers without waiting.
        QHash<qint64, std::chrono::milliseconds> delayBySkip;
        // Raised when a query begins, before its delay or failure, so it counts attempts and not
        // answers.
        int orderCalls = 0;
        // The card actions.
        std::optional<bool> activeReturn = false; // nullopt: the check fails
        QList<qint64> creditMemoInvoices;
        // The tests set its first flag for a note that was answered and the second for one whose
        // answer was lost. Left at its default, neither holds and the note counts as not made.
        CreditMemoOutcome creditMemoOutcome;
        Json completeAnswer;
        // The actions' answers wait while it holds; `asked` counts them.
        bool holdActions = false;
        // Raised before the wait on holdActions, so a test can wait for it to reach 1 and know
        // that the action is under way but still unanswered.
        int actionsAsked = 0;
    };
    // Shared with the fetch functions, which read it at call time. A test changes its fields after
    // the state is made; putting a new object here would leave that state on the old one.
    std::shared_ptr<Server> server;

    // A row in the server's JSON shape. The document number comes from the id, so id 1000 is
    // FAC-1000, which the local filter tests search for. There is no invoice by default; the
    // credit note tests put their own in.
    static Json order(qint64 id, const QString &created, const QString &type = "Orden POS",
                      const QString &customer = "Ana Pérez")
    {
        return Json{{"id", id},
                    {"DocumentNo", ("FAC-" + QString::number(id)).toStdString()},
                    {"Created", created.toStdString()},
                    {"DocStatus", "CO"},
                    {"GrandTotal", 10.7},
                    {"TotalLines", 10},
                    {"bpartner", {{"id", 5}, {"name", customer.toStdString()}}},
                    {"doctypetarget", {{"id", 7}, {"name", type.toStdString()}}},
                    {"C_Invoice", Json::array()}};
    }
    // The number is left out unless given. Every receipt has the same customer, so a filter on
    // that name keeps all of them.
    static InvoicePaymentReceipt receipt(qint64 id, const QString &created, std::optional<QString> number = {})
    {
        InvoicePaymentReceipt r;
        r.allocationId = id;
        r.documentNo = std::move(number);
        r.date = QDateTime::fromString(created, Qt::ISODate);
        r.customerName = QStringLiteral("JUAN GÓMEZ");
        r.invoices = {{1, "F-1", 20, 20}};
        return r;
    }
    // Orders of rows skip..skip+49 of `rows`, newest first by row.
    static QList<OrderRecord> ordersAt(qint64 skip, qint64 rows)
    {
        QList<OrderRecord> out;
        // Row n has id 1000 + n and is n minutes older than row 0, so the id tells which row is
        // shown: ordersAt(100, 120) gives 1100 to 1119. A start at or past the end gives an empty
        // list.
        for (qint64 row = skip; row < std::min(rows, skip + 50); ++row)
            out << order(1000 + row,
                         QDateTime(QDate(2026, 12, 1), QTime(0, 0), Qt::UTC).addSecs(-row * 60).toString(Qt::ISODate));
        return out;
    }

    // Builds the fetch functions over the current repository and script. The repository goes in as
    // a raw pointer, so a state made from this must be dropped before reopenStore(). The functions
    // are coroutine lambdas whose captures live in the function object and not in the coroutine
    // frame, so that object must outlive a call that is still waiting.
    HistorySource source()
    {
        HistorySource s;
        s.repository = repo.get();
        auto srv = server;
        s.fetchOrders = [srv](HistorySearchCriteria, qint64 skip) -> QCoro::Task<PagedResult<OrderRecord>> {
            ++srv->orderCalls;
            if (srv->delayBySkip.contains(skip))
                co_await async::delay(srv->delayBySkip.value(skip));
            // Looked at after the delay, as the row count is, so a test can still change the
            // outcome while a slow query is on its way.
            if (srv->down)
                throw std::runtime_error("Exception: No se pudieron cargar las órdenes (503).");
            PagedResult<OrderRecord> page{ordersAt(skip, srv->orderRows), srv->orderRows};
            co_return page;
        };
        s.fetchReceipts = [srv](HistorySearchCriteria, qint64 skip) -> QCoro::Task<PagedResult<InvoicePaymentReceipt>> {
            PagedResult<InvoicePaymentReceipt> page;
            page.rowCount = srv->receiptRows;
            // Receipts get ids from 500 and numbers from R-0, and share one date. That date lies
            // 12 hours before the newest order, which is 720 rows of a minute each, so in these
            // tests the scripted orders are newer than the receipts.
            for (qint64 row = skip; row < std::min(srv->receiptRows, skip + 50); ++row)
                page.records << receipt(500 + row, "2026-11-30T12:00:00Z", "R-" + QString::number(row));
            co_return page;
        };
        s.fetchActiveReturns = [srv](QList<Json>) -> QCoro::Task<QSet<qint64>> {
            if (srv->returnsFail)
                throw std::runtime_error("Exception: 500");
            QSet<qint64> ids = srv->withReturn;
            co_return ids;
        };
        s.hasActiveReturn = [srv](qint64, Json) -> QCoro::Task<bool> {
            // An unset value stands for a check that fails, which the state must tell apart from
            // an answer of no return.
            if (!srv->activeReturn)
                throw std::runtime_error("Exception: 500");
            const bool exists = *srv->activeReturn;
            co_return exists;
        };
        s.createCreditMemo = [srv](qint64 invoiceId, api::WriteSession) -> QCoro::Task<CreditMemoOutcome> {
            srv->creditMemoInvoices << invoiceId;
            ++srv->actionsAsked;
            // Polled every 5 ms, so the action ends shortly after the test clears the flag. A test
            // that sets it must clear it before waiting for the action.
            while (srv->holdActions)
                co_await async::delay(5ms);
            // Read once the hold is over, so the outcome that counts is the one set at the time of
            // the answer.
            const CreditMemoOutcome outcome = srv->creditMemoOutcome;
            co_return outcome;
        };
        s.completeOrder = [srv](qint64, api::WriteSession) -> QCoro::Task<ActionResult> {
            ++srv->actionsAsked;
            while (srv->holdActions)
                co_await async::delay(5ms);
            const ActionResult answer = srv->completeAnswer;
            co_return answer;
        };
        return s;
    }
    std::unique_ptr<OrderListState> makeState()
    {
        auto state = std::make_unique<OrderListState>(source());
        // Tests that write straight through the repository expect the list to follow without a
        // load, which is what listening is for.
        state->listen();
        return state;
    }
    // Every load the state began, and every store write of theirs, has ended.
    bool settled(const OrderListState &state) const
    {
        return !state.isLoading() && !state.isBusy() && !state.isSyncing() && !state.isRefreshing()
            && repo->isIdle();
    }
    static QStringList shownIds(const OrderListState &state)
    {
        QStringList out;
        for (const OrderRecord &o : state.orders())
            out << QString::number(o["id"].get<qint64>());
        return out;
    }

private slots:
    void init()
    {
        // The expected texts throughout are the Spanish ones, so the language is fixed here.
        Localization::instance().setLanguage("es");
        // These are process-wide and some tests change them, so each test starts from the same
        // session. The pinned filter test spells them out in its key: 11, 22, 33.
        Token::clientId = 11;
        Token::roleId = 22;
        UserData::id = 33;
        EndPoints::baseURL = QStringLiteral("https://erp.example");
        // The one organisation on offer. A pinned filter naming id 11 is kept, and one naming 99
        // is mended.
        UserData::organizations = {Json{{"id", 11}, {"name", "Casa Matriz"}}};
        // Pinned filters left by an earlier test would otherwise be found again, since the key is
        // the same for the same session.
        Preferences::instance().clear();
        storeDir = testenv::root() + "/store" + QString::number(++counter);
        QDir().mkpath(storeDir);
        reopenStore();
        server = std::make_shared<Server>();
        // Emptied so that the last entry a test looks at was written during that test.
        CurrentLogMessage::log.clear();
    }
    // A test's own state is a local variable and is gone by now, so nothing still points at the
    // repository when it closes.
    void cleanup() { closeStore(); }

    void aStoredPageShowsAtOnceThenTheServersPage()
    {
        async::waitFor(repo->writePage(HistorySearchCriteria(), {order(1, "2026-11-01T10:00:00Z")}, 0, {}, 1));
        server->orderRows = 3;
        // Holds the server's answer back long enough to see the stored page on its own. Without
        // the delay both could arrive between two checks.
        server->delayBySkip.insert(0, 50ms);
        auto state = makeState();
        auto load = state->loadHistory(true, 0, false);
        // The two flags part here: loading ends as soon as there is something to show, while
        // syncing lasts until the server has answered.
        QTRY_VERIFY(!state->isLoading());
        QVERIFY(state->isSyncing());
        QCOMPARE(shownIds(*state), QStringList{"1"});
        async::waitFor(std::move(load));
        QVERIFY(!state->isSyncing() && !state->isBusy() && !state->isLoading());
        // The stored order 1 is gone: the server's page replaces the stored one and is not merged
        // with it.
        QCOMPARE(shownIds(*state), (QStringList{"1000", "1001", "1002"}));
        QCOMPARE(state->rangeText(), QStringLiteral("Mostrando 1–3 de 3 movimientos"));
    }

    void withTheServerDownAndNothingStoredTheFailureTakesThePlaceOfTheList()
    {
        server->down = true;
        auto state = makeState();
        QSignalSpy failed(state.get(), &OrderListState::loadFailed);
        // A new state counts as loading before any load is asked for, so the screen does not begin
        // with an empty list.
        QVERIFY(state->isLoading());
        async::waitFor(state->loadHistory(true, 0, false));
        QVERIFY(!state->isLoading() && !state->isBusy() && !state->isSyncing());
        QCOMPARE(failed.size(), 1);
        // The message is a fixed sentence followed by the text of the exception, unchanged.
        QCOMPARE(
            failed.first().first().toString(),
            QStringLiteral("No se pudo actualizar el historial. Exception: No se pudieron cargar las órdenes (503)."));
        QVERIFY(state->unifiedHistory().isEmpty());
        QCOMPARE(state->loadFailure(), failed.first().first().toString());
        const HistoryPagerView pager = state->pagination();
        QVERIFY(!pager.canGoPrevious && !pager.canGoNext);

        // The server back: the first page replaces the failure.
        server->down = false;
        server->orderRows = 1;
        // Asks for the same page again on the same state, to show that the kept failure is cleared
        // by a load that succeeds.
        async::waitFor(state->loadHistory(false, 0, false));
        QCOMPARE(state->loadFailure(), QString());
        QCOMPARE(state->orders().size(), 1);
    }

    void aFailedRefreshKeepsTheShownPageAndSaysSo()
    {
        server->orderRows = 2;
        auto state = makeState();
        async::waitFor(state->loadHistory(true, 0, false));
        server->down = true;
        // Connected after the first load, so the one signal counted belongs to the refresh.
        QSignalSpy failed(state.get(), &OrderListState::loadFailed);
        async::waitFor(state->loadHistory(false, 0, false));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(state->orders().size(), 2);
        QCOMPARE(state->loadFailure(), QString()); // the page stays in place
    }

    void aStoreThatFailsToOpenCountsAsNothingStored()
    {
        // Replaces the working repository from init() before the state takes its pointer. The
        // co_return after the throw is never reached, but it makes the lambda a coroutine, so the
        // exception arrives through the awaited task and not out of the call itself.
        repo = std::make_unique<OrderHistoryRepository>([]() -> QCoro::Task<std::shared_ptr<record_store::Box>> {
            throw std::runtime_error("locked");
            std::shared_ptr<record_store::Box> none;
            co_return none;
        });
        server->orderRows = 1;
        auto state = makeState();
        QSignalSpy failed(state.get(), &OrderListState::loadFailed);
        async::waitFor(state->loadHistory(true, 0, false));
        // The server's page was fetched; writing it failed, so the load failed
        // with nothing shown, and the screen is not left loading.
        QVERIFY(!state->isLoading());
        QCOMPARE(server->orderCalls, 1);
        QCOMPARE(failed.size(), 1);
    }

    // Pages hold up to 50 orders and 50 receipts: the pager counts by the
    // larger of the two kinds, not by 100 items.
    void thePagerCountsEachKindByFifty_data()
    {
        QTest::addColumn<qint64>("orders");
        QTest::addColumn<qint64>("receipts");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<QString>("range");
        // Pages are numbered from zero here, so 1 is the second. 120 rows at 50 a page give three
        // pages, and the second covers 51 to 100.
        QTest::newRow("120 orders, page 2")
            << qint64(120) << qint64(0) << 1 << 3 << "Mostrando 51–100 de 120 movimientos";
        QTest::newRow("120 orders, page 3")
            << qint64(120) << qint64(0) << 2 << 3 << "Mostrando 101–120 de 120 movimientos";
        // The first page holds 50 of each kind, 100 items. The 130 receipts need three pages, and
        // the 100 orders only two.
        QTest::newRow("both kinds, first page")
            << qint64(100) << qint64(130) << 0 << 3 << "Mostrando 1–100 de 230 movimientos";
        // The two pages before hold all 60 orders and 100 receipts, 160 items, so the last page
        // starts at 161 and its 30 receipts end at 190.
        QTest::newRow("receipts outlast orders")
            << qint64(60) << qint64(130) << 2 << 3 << "Mostrando 161–190 de 190 movimientos";
    }
    void thePagerCountsEachKindByFifty()
    {
        QFETCH(qint64, orders);
        QFETCH(qint64, receipts);
        QFETCH(int, page);
        QFETCH(int, pageCount);
        QFETCH(QString, range);
        server->orderRows = orders;
        server->receiptRows = receipts;
        auto state = makeState();
        // Goes straight to the page without visiting those before it, so its start has to come
        // from the row counts and not from pages already seen.
        async::waitFor(state->loadHistory(true, page, false));
        QCOMPARE(state->pagination().pageCount, pageCount);
        QCOMPARE(state->rangeText(), range);
        QCOMPARE(state->pagination().canGoNext, page + 1 < pageCount);
    }

    // Page 1 holds 50 orders and 3 receipts, so page 2 starts at 54: the
    // same range when page 2 shows again from the store, behind its refresh,
    // after an order's detail changed it or through the pager of a new
    // screen, also one opened after a restart with the server away.
    void aPageKeepsItsRangeWhicheverWayItIsShown_data()
    {
        QTest::addColumn<bool>("newScreen");
        QTest::addColumn<bool>("restartAway");
        QTest::newRow("again after the detail") << false << false;
        QTest::newRow("stored, through the pager") << true << false;
        QTest::newRow("stored, after a restart with the server away") << true << true;
    }
    void aPageKeepsItsRangeWhicheverWayItIsShown()
    {
        QFETCH(bool, newScreen);
        QFETCH(bool, restartAway);
        server->orderRows = 144;
        server->receiptRows = 3;
        auto state = makeState();
        async::waitFor(state->loadHistory(true, 0, false));
        const QString firstFromServer = QStringLiteral("Mostrando 1–53 de 147 movimientos");
        QCOMPARE(state->rangeText(), firstFromServer);
        async::waitFor(state->loadHistory(false, 1, false));
        // 50 orders and 3 receipts make 53 items on the first page, and the second adds 50 orders:
        // 54 to 103. Counting 50 items a page would start it at 51.
        const QString fromServer = QStringLiteral("Mostrando 54–103 de 147 movimientos");
        QCOMPARE(state->rangeText(), fromServer);

        if (restartAway) {
            // The state holds a raw pointer to the repository that reopenStore() is about to
            // destroy, so it goes first.
            state.reset();
            reopenStore();
            server->down = true;
        }
        // The new state has nothing in memory, so its pages first come from the store. In the
        // restart case the server fails as well, and the stored counts are all it has.
        if (newScreen) {
            state = makeState();
            async::waitFor(state->loadHistory(true, 0, false));
            QCOMPARE(state->rangeText(), firstFromServer);
        }
        QStringList whileSyncing;
        // Connected after a new screen may have taken the place of the old one, because a
        // connection belongs to the state object it was made on. It notes the range at each change
        // during a refresh, which the final check alone would miss.
        connect(state.get(), &OrderListState::changed, this, [&] {
            if (state->isSyncing())
                whileSyncing << state->rangeText();
        });
        if (newScreen)
            async::waitFor(state->loadHistory(false, 1, false));
        else
            async::waitFor(state->reloadShownPage());
        // With no change seen during the refresh, the loop below would pass without checking
        // anything.
        QVERIFY(!whileSyncing.isEmpty());
        for (const QString &text : std::as_const(whileSyncing))
            QCOMPARE(text, fromServer);
        QCOMPARE(state->rangeText(), fromServer);
    }

    void aLocalFilterShowsWhatItKeepsOfTheLoadedPage()
    {
        server->orderRows = 50;
        server->receiptRows = 45;
        auto state = makeState();
        async::waitFor(state->loadHistory(true, 0, false));
        // 50 + 45 loaded of a larger query.
        QCOMPARE(state->rangeText(), QStringLiteral("Mostrando 1–95 de 95 movimientos"));
        // Spaces around the text and its case do not count. The 50 orders are FAC-1000 to
        // FAC-1049, of which ten contain FAC-100; the receipts are numbered R-0 onwards and do not
        // match.
        state->setLocalFilterText(QStringLiteral("  fac-100 ")); // FAC-1000..1009 and FAC-100x
        QCOMPARE(state->pagination().visible, 10);
        // FAC-1010 to FAC-1019 match, ten of the 95 loaded. With a filter on, the text names what
        // is kept, what is loaded and what the search found, in place of a range.
        state->setLocalFilterText(QStringLiteral("FAC-101"));
        QCOMPARE(state->rangeText(),
                 QStringLiteral("Mostrando 10 de 95 cargados en esta página · 95 resultados de búsqueda"));
    }

    void aStorePageUsesItsTotalUntilTheServersPageReplacesIt()
    {
        // 230 stored with no row counts, as pages were stored before the
        // counts were kept: pages of 50 by the total.
        async::waitFor(repo->writePage(HistorySearchCriteria(), ordersAt(50, 230), 1, {}, 230));
        server->orderRows = 100;
        server->receiptRows = 130;
        server->delayBySkip.insert(50, 50ms);
        auto state = makeState();
        auto load = state->loadHistory(true, 1, false);
        QTRY_VERIFY(state->isSyncing());
        // 230 over 50 is 4.6, so five pages, and the second starts at 51.
        QCOMPARE(state->pagination().pageCount, 5);
        QCOMPARE(state->pagination().start, 51);
        async::waitFor(std::move(load));
        // The total is 230 both times, so only the counts by kind can change the answer: 130
        // receipts need three pages, and a first page of 50 and 50 puts the second at 101.
        QCOMPARE(state->pagination().pageCount, 3);
        QCOMPARE(state->rangeText(), QStringLiteral("Mostrando 101–200 de 230 movimientos"));
        // The listener's read of the same page and total keeps the counts.
        async::waitFor(repo->upsertOrder(order(99, "2020-01-01T00:00:00Z")));
        // No signal tells that a listener's read left things as they were, so the test gives it
        // time to land and then looks. Falling back on the total would show five pages again.
        QTest::qWait(50);
        QCOMPARE(state->pagination().pageCount, 3);
    }

    void anOlderSlowerLoadDoesNotReplaceANewerPage()
    {
        server->orderRows = 150;
        // Only the second page, from row 50, is slow. The third starts at row 100 and overtakes it
        // although it was asked for later.
        server->delayBySkip.insert(50, 150ms);
        auto state = makeState();
        async::waitFor(state->loadHistory(true, 0, false));
        auto slow = state->loadHistory(false, 1, false); // page 2, slow
        auto fast = state->loadHistory(false, 2, false); // page 3, answered first
        async::waitFor(std::move(fast));
        QCOMPARE(state->currentPage(), 2);
        async::waitFor(std::move(slow));
        // The slow load has ended by now and must have left the page alone. Id 1100 below is row
        // 100, the first of the third page; the late answer would have shown 1050.
        QCOMPARE(state->currentPage(), 2);
        QCOMPARE(shownIds(*state).first(), QStringLiteral("1100"));
        QVERIFY(!state->isBusy() && !state->isLoading());
    }

    void aVisitedPageShowsFromMemoryWhileItRefreshes()
    {
        server->orderRows = 120;
        auto state = makeState();
        async::waitFor(state->loadHistory(true, 0, false));
        async::waitFor(state->loadHistory(false, 1, false));
        server->delayBySkip.insert(0, 50ms);
        // The task runs as far as it can before the call returns, so the checks right below see
        // the remembered page with no event loop run in between. The delay keeps the refresh open
        // for them.
        auto back = state->loadHistory(false, 0, false);
        QCOMPARE(state->currentPage(), 0);
        QVERIFY(state->isSyncing());
        QVERIFY(!state->isLoading() && !state->isBusy());
        async::waitFor(std::move(back));
        QVERIFY(!state->isSyncing());
    }

    void aSaleReadBackElsewhereAppearsAtTheTopOfTheFirstPage()
    {
        server->orderRows = 3;
        auto state = makeState();
        async::waitFor(state->loadHistory(true, 0, false));
        // Dated after the newest scripted order of 1 December, so it sorts first. It goes into the
        // store and not through the state, so only the listener can bring it in, and the check has
        // to wait for that.
        async::waitFor(repo->upsertOrder(order(77, "2026-12-10T09:00:00Z")));
        QTRY_COMPARE(shownIds(*state).first(), QStringLiteral("77"));
        QCOMPARE(state->totalCount(), 4);
    }

    void thePageCountStaysRightAfterASaleIsStored()
    {
        // 149 orders and 10 receipts: three pages of up to 50 orders each.
        server->orderRows = 149;
        server->receiptRows = 10;
        auto state = makeState();
        async::waitFor(state->loadHistory(true, 0, false));
        QCOMPARE(state->pagination().pageCount, 3);
        // 150 orders are exactly three full pages, so this sits right at the edge.
        async::waitFor(repo->upsertOrder(order(78, "2026-12-10T10:00:00Z")));
        QTRY_COMPARE(state->totalCount(), 160);
        // 150 orders still fill three pages; the total over 50 would make four.
        QCOMPARE(state->pagination().pageCount, 3);
    }

    void aListenerReadForAPageNoLongerShownIsDropped()
    {
        server->orderRows = 120;
        auto state = makeState();
        async::waitFor(state->loadHistory(true, 0, false));
        async::waitFor(state->loadHistory(false, 1, false));
        // A read made for page 2 lands after the screen went back to page 1.
        state->onHistoryCacheChanged();
        async::waitFor(state->loadHistory(false, 0, false));
        // Time for the late read to land. If it were applied, the first order shown would be 1050
        // and not 1000.
        QTest::qWait(30);
        QCOMPARE(state->currentPage(), 0);
        QCOMPARE(shownIds(*state).first(), QStringLiteral("1000"));
    }

    void theReturnMarkFollowsTheCheckAndAFailedCheckIsLogged()
    {
        server->orderRows = 2;
        server->withReturn = {1001};
        auto state = makeState();
        async::waitFor(state->loadHistory(true, 0, false));
        // The mark goes by order id: row 0 is 1000, without a return, and row 1 is 1001, which the
        // server names.
        QCOMPARE(state->orders()[0]["hasActiveReturn"], Json(false));
        QCOMPARE(state->orders()[1]["hasActiveReturn"], Json(true));
        server->returnsFail = true;
        async::waitFor(state->loadHistory(false, 0, true));
        // A failed check does not fail the load. The page is shown with the mark off, even for the
        // order that had it before.
        QCOMPARE(state->orders()[1]["hasActiveReturn"], Json(false));
        QCOMPARE(CurrentLogMessage::log.last().tag, QStringLiteral("fetchActiveReturnOrderIds"));
        QCOMPARE(CurrentLogMessage::log.last().level, QStringLiteral("WARNING"));
        QVERIFY(
            CurrentLogMessage::log.last().message.startsWith("No se pudo enriquecer el historial con devoluciones: "));
    }

    // The check before a return: an existing return reads the page again so
    // the card drops the action; a failed check lets nothing through.
    void theReturnCheckAllowsRefusesOrFails_data()
    {
        QTest::addColumn<int>("activeReturn"); // -1: the check fails
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("readsAgain");
        QTest::newRow("no return") << 0 << int(ReturnCheck::allowed) << false;
        QTest::newRow("return exists") << 1 << int(ReturnCheck::alreadyExists) << true;
        QTest::newRow("check fails") << -1 << int(ReturnCheck::failed) << false;
    }
    void theReturnCheckAllowsRefusesOrFails()
    {
        QFETCH(int, activeReturn);
        QFETCH(int, expected);
        QFETCH(bool, readsAgain);
        server->orderRows = 2;
        auto state = makeState();
        async::waitFor(state->loadHistory(true, 0, false));
        // Taken after the first load, so what is counted from here on is caused by the check.
        const int reads = server->orderCalls;
        server->activeReturn = activeReturn < 0 ? std::nullopt : std::optional<bool>(activeReturn == 1);
        QCOMPARE(int(async::waitFor(state->checkReturnAllowed(1000, Json::array()))), expected);
        if (readsAgain)
            QTRY_COMPARE(server->orderCalls, reads + 1);
        // The wait leaves room for a read that should not happen, and the exact count after it
        // catches both a read too many and one where none is due.
        QTest::qWait(20);
        QCOMPARE(server->orderCalls, reads + (readsAgain ? 1 : 0));
    }

    // A credit note goes out for the first invoice, once; one that was made
    // or may have been (answer lost) reads the page again; no invoice, no
    // call. One that may have been made holds its order: a second one of it
    // is not sent, another order's is.
    void aCreditNoteGoesOutForTheFirstInvoice()
    {
        server->orderRows = 1;
        auto state = makeState();
        async::waitFor(state->loadHistory(true, 0, false));
        int reads = server->orderCalls;
        // Puts the given invoices on an order, so that each case below differs only in its id and
        // invoices.
        const auto invoiced = [](qint64 id, Json invoices) {
            Json o = order(id, "2026-11-01T10:00:00Z");
            o["C_Invoice"] = std::move(invoices);
            return o;
        };
        async::waitFor(state->createCreditMemo(invoiced(1000, Json::array())));
        QVERIFY(server->creditMemoInvoices.isEmpty());

        // Not made as far as is known, but possibly sent. Of the invoices 801 and 802 only the
        // first goes out, and the order is then held.
        server->creditMemoOutcome = CreditMemoOutcome{false, true};
        async::waitFor(state->createCreditMemo(invoiced(1000, Json::array({Json{{"id", 801}}, Json{{"id", 802}}}))));
        QCOMPARE(server->creditMemoInvoices, QList<qint64>{801});
        QTRY_COMPARE(server->orderCalls, reads + 1);
        QCOMPARE(state->actionHold(1000, OrderActionKind::creditMemo).state, OrderActionHold::State::mayStillLand);
        // The same order again while it is held: the list of invoices sent stays as it was, so no
        // second call reached the server.
        async::waitFor(state->createCreditMemo(invoiced(1000, Json::array({Json{{"id", 801}}}))));
        QCOMPARE(server->creditMemoInvoices, QList<qint64>{801});

        // Counted anew, since the lost answer above already caused a read.
        reads = server->orderCalls;
        // Neither made nor possibly sent, so nothing on the server can have changed: order 1001
        // ends up free and the page is not read again.
        server->creditMemoOutcome = CreditMemoOutcome{};
        async::waitFor(state->createCreditMemo(invoiced(1001, Json::array({Json{{"id", 803}}}))));
        QCOMPARE(server->creditMemoInvoices, (QList<qint64>{801, 803}));
        QCOMPARE(state->actionHold(1001, OrderActionKind::creditMemo).state, OrderActionHold::State::free);
        QTest::qWait(20);
        QCOMPARE(server->orderCalls, reads);
    }

    // An action's record lives in the list of the server and client it was
    // sent under: its answer, come after a log-out, a change of client or a
    // sign-in to another server, settles it there (gone when answered, kept
    // and holding another user of the same client when it may still land),
    // and leaves the record of that order in the list signed in by then.
    void anActionAnsweredInAnotherSessionSettlesItsOwnRecord_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<QString>("after");
        // Two actions, with the answer lost or not, and three ways to leave the session give
        // twelve rows.
        for (const char *action : {"credit note", "completion"})
            for (const bool lost : {false, true})
                for (const char *after : {"log-out", "change of client", "other server"})
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3")
                                                 .arg(action, lost ? "answer lost" : "answered", after)))
                        << action << lost << after;
    }
    void anActionAnsweredInAnotherSessionSettlesItsOwnRecord()
    {
        QFETCH(QString, action);
        QFETCH(bool, lost);
        QFETCH(QString, after);
        const OrderActionKind kind
            = action == "completion" ? OrderActionKind::complete : OrderActionKind::creditMemo;
        server->orderRows = 1;
        server->creditMemoOutcome = CreditMemoOutcome{!lost, lost};
        // An answer counts as lost when it says possiblySent. The credit note's outcome above
        // carries the same meaning in its second flag, so both actions run through the same
        // checks.
        server->completeAnswer = lost ? Json{{"success", false}, {"possiblySent", true}}
                                      : Json{{"success", true}, {"isError", false}};
        auto state = makeState();
        async::waitFor(state->loadHistory(true, 0, false));
        Json sold = order(1000, "2026-11-01T10:00:00Z");
        sold["C_Invoice"] = Json::array({Json{{"id", 801}}});
        // Keeps the answer back so that the session can change between the sending and the answer.
        server->holdActions = true;
        QCoro::Task<QString> acting
            = action == "completion" ? state->completeOrder(sold) : state->createCreditMemo(sold);
        QTRY_COMPARE(server->actionsAsked, 1);
        // The record exists while the action is still on its way, not only after its answer. A new
        // object is made for each look, so what it reports is not something it remembers itself.
        QCOMPARE(WaitingOrderActions().holdOn(1000, kind).state, OrderActionHold::State::mayStillLand);

        // Kept because the server address may be replaced below and is needed again for the last
        // check.
        const QString ownServer = *EndPoints::baseURL;
        if (after == "log-out")
            Token::clientId.reset();
        else if (after == "change of client")
            Token::clientId = 12;
        else
            EndPoints::baseURL = QStringLiteral("https://other.example");
        // A record for the same order and action under the session signed in by now. Should the
        // late answer settle by order number alone, it would remove this one, and the check after
        // the answer would find the order free.
        const std::optional<WaitingOrderAction> theirs
            = WaitingOrderActions().sending(1000, kind, api::WriteListOwner::signedIn());
        QVERIFY(theirs);
        server->holdActions = false;
        async::waitFor(std::move(acting));
        QCOMPARE(WaitingOrderActions().holdOn(1000, kind).state, OrderActionHold::State::mayStillLand);
        // The history's read after the action ends before the state goes.
        QTRY_VERIFY(settled(*state));

        // Back under the owner's server and client, as any of its users.
        EndPoints::baseURL = ownServer;
        Token::clientId = 11;
        // Another user than the 33 who sent it: the hold belongs to the server and client, so it
        // must show for this one as well.
        UserData::id = 34;
        QCOMPARE(WaitingOrderActions().holdOn(1000, kind).state,
                 lost ? OrderActionHold::State::mayStillLand : OrderActionHold::State::free);
    }

    void completingSaysWhatTheServerAnswered_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("readsAgain");
        // An empty text means success. The page is read again when the order was completed or may
        // have been, and left alone when the server clearly refused.
        QTest::newRow("completed") << QByteArray(R"({"success": true, "isError": false})") << QString() << true;
        // The call went through but the process behind it failed, so success alone does not
        // decide. The server's own summary is what the user gets to see.
        QTest::newRow("process error") << QByteArray(R"({"success": true, "isError": true, "summary": "Período cerrado"})")
                                       << QStringLiteral("Período cerrado") << false;
        // With no summary in the answer, a general text takes its place.
        QTest::newRow("refused") << QByteArray(R"({"success": false})") << QStringLiteral("No se pudo completar la acción")
                                 << false;
        QTest::newRow("answer lost") << QByteArray(R"({"success": false, "possiblySent": true})")
                                     << QStringLiteral("No se pudo completar la acción") << true;
    }
    void completingSaysWhatTheServerAnswered()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, failure);
        QFETCH(bool, readsAgain);
        server->orderRows = 1;
        server->completeAnswer = Json::parse(answer.toStdString());
        auto state = makeState();
        async::waitFor(state->loadHistory(true, 0, false));
        const int reads = server->orderCalls;
        QCOMPARE(async::waitFor(state->completeOrder(order(1000, "2026-11-01T10:00:00Z"))), failure);
        // The read begins on its own after the action has returned its text, so the test waits for
        // it. The wait and exact count below then show that there was just one, or none.
        if (readsAgain)
            QTRY_COMPARE(server->orderCalls, reads + 1);
        QTest::qWait(20);
        QCOMPARE(server->orderCalls, reads + (readsAgain ? 1 : 0));
    }

    void aPullGoesBackToTheFirstPageAndIsRefusedWhileLoading()
    {
        server->orderRows = 200;
        auto state = makeState();
        async::waitFor(state->loadHistory(true, 0, false));
        // With 200 orders this is the last of four pages, so the return to the first page is a
        // real move.
        async::waitFor(state->loadHistory(false, 3, false));
        async::waitFor(state->refreshHistory());
        QCOMPARE(state->currentPage(), 0);
        QVERIFY(!state->isRefreshing());

        // Keeps the first page's refresh running while the pull is asked for. The unchanged number
        // of calls shows that the pull sent nothing of its own.
        server->delayBySkip.insert(0, 80ms);
        auto syncing = state->loadHistory(false, 0, false);
        QVERIFY(state->isSyncing());
        const int calls = server->orderCalls;
        async::waitFor(state->refreshHistory());
        QCOMPARE(server->orderCalls, calls); // nothing happened
        async::waitFor(std::move(syncing));
    }

    void theLocalFilterChipsFollowThePage()
    {
        // Receipts only, so no document type has a chip, just the one for everything and the one
        // for payments.
        server->receiptRows = 2;
        auto state = makeState();
        async::waitFor(state->loadHistory(true, 0, false));
        QStringList labels;
        for (const LocalFilterChip &chip : state->localFilterChips())
            labels << chip.label;
        QCOMPARE(labels, (QStringList{"Todos", "Pagos a facturas"}));
        // Matches the receipt number R-1 whatever the case; the other receipt is R-0.
        state->setLocalFilterText(QStringLiteral("r-1"));
        QCOMPARE(state->unifiedHistory().size(), 1);
        state->setLocalFilterText(QStringLiteral("juan")); // matches "JUAN GÓMEZ" whatever the case
        QCOMPARE(state->unifiedHistory().size(), 2);
    }

    void documentTypeChipsComeInOrderOfFirstAppearance()
    {
        auto state = makeState();
        // Through the listener path: a stored page with three kinds.
        async::waitFor(
            repo->writePage(HistorySearchCriteria(),
                            {order(1, "2026-11-03T00:00:00Z", "Factura"), order(2, "2026-11-02T00:00:00Z", "Orden POS"),
                             order(3, "2026-11-01T00:00:00Z", "Factura")},
                            0, {receipt(9, "2026-10-01T00:00:00Z")}, 4));
        // Keeps the stored page on show, since an answer from the server would replace it and its
        // document types.
        server->down = true;
        async::waitFor(state->loadHistory(true, 0, false));
        QStringList labels;
        for (const LocalFilterChip &chip : state->localFilterChips())
            labels << chip.label;
        // Factura occurs twice and gets one chip. The two fixed chips come before the document
        // types.
        QCOMPARE(labels, (QStringList{"Todos", "Pagos a facturas", "Factura", "Orden POS"}));
        // A document type hides the receipts, and the payments filter below hides the orders, so
        // the two lists are never filtered apart from each other.
        state->setDocTypeFilter(QStringLiteral("Factura"));
        QCOMPARE(state->filteredOrders().size(), 2);
        QVERIFY(state->filteredReceipts().isEmpty());
        state->setDocTypeFilter(OrderListState::kInvoicePaymentsFilter);
        QVERIFY(state->filteredOrders().isEmpty());
        QCOMPARE(state->filteredReceipts().size(), 1);
    }

    void pinnedFiltersLiveUnderServerClientRoleAndUser()
    {
        // Server, client, role and user follow the prefix in this order. A missing user is written
        // as null, so the key keeps its number of parts.
        QCOMPARE(OrderListState::pinnedFiltersKey(),
                 QStringLiteral("order_history_filters_v1|https://erp.example|11|22|33"));
        UserData::id.reset();
        QCOMPARE(OrderListState::pinnedFiltersKey(),
                 QStringLiteral("order_history_filters_v1|https://erp.example|11|22|null"));
        UserData::id = 33;

        auto state = makeState();
        async::waitFor(state->pinAndApplyFilters(QStringLiteral("  Ana "), QString()));
        QVERIFY(state->hasPinnedFilters());
        // The stored text is compared whole: the fields keep their order, unset ones are written
        // as null, and the spaces around the name are gone.
        QCOMPARE(
            *Preferences::instance().getString(OrderListState::pinnedFiltersKey()),
            QStringLiteral(
                R"({"customerText":"Ana","documentText":"","docStatus":null,"onlyMyMovements":false,"organizationId":null})"));

        // Clear keeps the pin; a new screen applies it again.
        state->clearPendingCriteria();
        async::waitFor(state->applyDrawerSearch());
        QVERIFY(state->hasPinnedFilters());
        auto again = makeState();
        again->readPinnedFilters();
        QCOMPARE(again->pendingCriteria().customerText(), QStringLiteral("Ana"));

        // Another role sees none.
        Token::roleId = 23;
        auto otherRole = makeState();
        otherRole->readPinnedFilters();
        QVERIFY(!otherRole->hasPinnedFilters());
        QVERIFY(otherRole->pendingCriteria().isEmpty());
        // The key is worked out from the session at each call. With role 23 still set, the checks
        // after the reset would look under a key that never held a filter and prove nothing.
        Token::roleId = 22;

        // Reset removes it.
        async::waitFor(again->resetPinnedFilters());
        QVERIFY(!again->hasPinnedFilters());
        QVERIFY(!Preferences::instance().containsKey(OrderListState::pinnedFiltersKey()));
        QVERIFY(again->pendingCriteria().isEmpty());
    }

    void cancelReturnsTheDraftToTheAppliedFilter()
    {
        auto state = makeState();
        async::waitFor(state->loadHistory(true, 0, false));
        QSignalSpy texts(state.get(), &OrderListState::drawerTextsChanged);
        // The draft is trimmed as it is typed in, but not applied: no search follows, so the
        // applied filter stays empty.
        state->updatePendingTextCriteria(QStringLiteral("Luis "), QStringLiteral("F-9"));
        QCOMPARE(state->pendingCriteria().customerText(), QStringLiteral("Luis"));
        state->resetSearchDraft();
        QVERIFY(state->pendingCriteria().isEmpty());
        // The signal carries the customer and document texts, so the input fields are told to go
        // back as well, not only the draft behind them.
        QCOMPARE(texts.last(), (QList<QVariant>{QString(), QString()}));
    }

    void damagedPinnedValuesAreMended_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<QString>("afterwards"); // "" when removed
        // Text that cannot be parsed is dropped. The next row can be parsed but is not an object,
        // so it is ignored and left where it is.
        QTest::newRow("not JSON: removed") << "{nope" << false << "";
        QTest::newRow("a list: ignored and kept") << "[1,2]" << false << "[1,2]";
        // Only 11 is on offer, so 99 becomes null. Writing the filter back fills in the fields the
        // stored text lacked, and the customer survives.
        QTest::newRow("an organisation the role lacks: dropped and written back")
            << R"({"customerText":"x","organizationId":99})" << true
            << R"({"customerText":"x","documentText":"","docStatus":null,"onlyMyMovements":false,"organizationId":null})";
        // Nothing to mend, so the text stays as short as it was stored; had it been written back,
        // all the fields would be there.
        QTest::newRow("an offered organisation stays")
            << R"({"organizationId":11})" << true << R"({"organizationId":11})";
    }
    void damagedPinnedValuesAreMended()
    {
        QFETCH(QString, stored);
        QFETCH(bool, pinned);
        QFETCH(QString, afterwards);
        // Put in before the state reads it, under the key of the session that init() set up.
        Preferences::instance().setString(OrderListState::pinnedFiltersKey(), stored);
        auto state = makeState();
        state->readPinnedFilters();
        QCOMPARE(state->hasPinnedFilters(), pinned);
        // A missing key is read as an empty text here, which is how the removed row states its
        // expectation.
        QCOMPARE(Preferences::instance().getString(OrderListState::pinnedFiltersKey()).value_or(QString()), afterwards);
    }
};

// The generated include below stays in this source file, because the class with Q_OBJECT is
// declared here and not in a header.
QUENFOLD_TEST_MAIN(TestOrderListState)
#include "tst_order_list_state.moc"
