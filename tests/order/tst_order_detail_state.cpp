/*
 * Drives OrderDetailState against scripted server calls and checks what it reads, what it sends
 * and which writes it holds back. Each scripted call notes the id it was given in a shared Server
 * record and answers from that same record, so a test sets an answer, runs an action and counts
 * what got through. init() must come first: it makes the record that source() hands to the calls,
 * empties the preferences and shrinks the clock. Time then passes by moving the clock forward, not
 * by waiting.
 */
#include "support/test_environment.h"

#include "API/write_answer.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "shared/localization/localization.h"
#include "views/Home/order/history/order_detail_state.h"

#include <QtTest>
#include <chrono>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

// The order detail's state with the server's answers scripted.
class TestOrderDetailState : public QObject
{
    Q_OBJECT

    struct Server
    {
        // Grows by one per call that reached the scripted server, in call order, so the size tells
        // a request sent from one held back.
        QList<qint64> electronicInvoiceReads;
        std::optional<bool> activeReturn = false; // nullopt: the check fails
        QList<qint64> creditMemoInvoices;
        QList<qint64> completed;
        QList<qint64> resent;
        CreditMemoOutcome creditMemoOutcome{.created = true};
        ActionResult completeAnswer = Json{{"success", true}};
        ActionResult resendAnswer = Json{{"success", true}};
    };
    // The calls made by source() copy this pointer, so they stay with the record of their own test
    // after init() puts a new one here.
    std::shared_ptr<Server> server;

    // Without an id the key is left out altogether, not set to null.
    static OrderRecord order(std::optional<qint64> id, Json invoices = Json::array())
    {
        Json o{{"DocStatus", "CO"}, {"C_Invoice", std::move(invoices)}};
        if (id)
            o["id"] = *id;
        return o;
    }

    // Needs the record made by init(). Answers are looked up when a call runs, so a test may
    // change them between two actions on the same state.
    OrderDetailSource source()
    {
        OrderDetailSource s;
        // A local copy for the lambdas: naming the member inside them would capture this, not the
        // pointer.
        auto srv = server;
        // The first read is slow, so a second one overtakes it.
        s.fetchElectronicInvoice = [srv](qint64 orderId) -> QCoro::Task<std::optional<Json>> {
            // The number is taken before the delay, so each read keeps its own: read 1 waits, read
            // 2 answers at once, and the answer 1 comes in last.
            srv->electronicInvoiceReads << orderId;
            const int read = int(srv->electronicInvoiceReads.size());
            if (read == 1)
                co_await async::delay(60ms);
            std::optional<Json> info = Json{{"read", read}};
            co_return info;
        };
        s.hasActiveReturn = [srv](qint64, Json) -> QCoro::Task<bool> {
            // Thrown inside the coroutine, so the error reaches the state when it awaits the
            // check.
            if (!srv->activeReturn)
                throw std::runtime_error("Exception: 500");
            const bool exists = *srv->activeReturn;
            co_return exists;
        };
        s.createCreditMemo = [srv](qint64 invoiceId, api::WriteSession) -> QCoro::Task<CreditMemoOutcome> {
            srv->creditMemoInvoices << invoiceId;
            const CreditMemoOutcome outcome = srv->creditMemoOutcome;
            co_return outcome;
        };
        s.completeOrder = [srv](qint64 orderId, api::WriteSession) -> QCoro::Task<ActionResult> {
            srv->completed << orderId;
            const ActionResult result = srv->completeAnswer;
            co_return result;
        };
        s.resendElectronicInvoice = [srv](qint64 invoiceId, api::WriteSession) -> QCoro::Task<ActionResult> {
            srv->resent << invoiceId;
            const ActionResult result = srv->resendAnswer;
            co_return result;
        };
        return s;
    }

private slots:
    void init()
    {
        server = std::make_shared<Server>();
        Preferences::instance().clear();
        // The hold test looks for Spanish words in the refusal text.
        Localization::instance().setLanguage("es");
        // The working time 12 s: long past what the test takes on a busy machine.
        Clock::setTimeScale(0.1);
    }
    void cleanup() { Clock::reset(); }

    // A read started later wins over an earlier, slower one; an order
    // without an id reads nothing.
    void theNewestElectronicInvoiceReadWins()
    {
        OrderDetailState state(order(7), source());
        // A QCoro task runs at once up to its first wait, so this read is already in its delay
        // when the next one starts.
        auto first = state.loadElectronicInvoice();
        auto second = state.loadElectronicInvoice();
        // The slow read is awaited last, so the checks run after its late answer has come in and
        // had its chance to replace the newer one.
        async::waitFor(std::move(second));
        async::waitFor(std::move(first));
        QCOMPARE(server->electronicInvoiceReads, (QList<qint64>{7, 7}));
        QVERIFY(state.electronicInvoice());
        QCOMPARE((*state.electronicInvoice())["read"], Json(2));

        OrderDetailState noId(order(std::nullopt), source());
        async::waitFor(noId.loadElectronicInvoice());
        QCOMPARE(server->electronicInvoiceReads.size(), 2);
        QVERIFY(!noId.electronicInvoice());
    }

    void theReturnCheckAllowsRefusesOrFails_data()
    {
        QTest::addColumn<int>("activeReturn"); // -1: the check fails
        QTest::addColumn<int>("expected");
        QTest::newRow("no return") << 0 << int(ReturnCheck::allowed);
        QTest::newRow("return exists") << 1 << int(ReturnCheck::alreadyExists);
        QTest::newRow("check fails") << -1 << int(ReturnCheck::failed);
    }
    void theReturnCheckAllowsRefusesOrFails()
    {
        QFETCH(int, activeReturn);
        QFETCH(int, expected);
        // The column carries an int, so the three cases are mapped here: -1 to nullopt, 0 to
        // false, 1 to true.
        server->activeReturn = activeReturn < 0 ? std::nullopt : std::optional<bool>(activeReturn == 1);
        OrderDetailState state(order(7), source());
        QCOMPARE(int(async::waitFor(state.checkReturnAllowed())), expected);
    }

    // The credit note goes out for the first invoice only; an order without
    // an invoice or an id sends nothing.
    void actionsWithoutTheirIdSendNothing()
    {
        OrderDetailState withInvoices(order(7, Json::array({Json{{"id", 801}}, Json{{"id", 802}}})), source());
        QVERIFY(async::waitFor(withInvoices.createCreditMemo()).created);
        QCOMPARE(server->creditMemoInvoices, QList<qint64>{801});

        OrderDetailState bare(order(std::nullopt), source());
        QVERIFY(!async::waitFor(bare.createCreditMemo()).created);
        // The state gives this refusal itself; the scripted answer would have been a success.
        QCOMPARE(async::waitFor(bare.completeOrder()), (Json{{"success", false}}));
        // Both states share one server record, so the 1 is the credit note for invoice 801 sent
        // above.
        QCOMPARE(server->creditMemoInvoices.size(), 1);
        QVERIFY(server->completed.isEmpty());
    }

    // A write whose answer was not the server's own holds that action on the
    // order, on disk: not sent again while it may land, nor once the
    // working time has passed until a read shows what it did (the return
    // check for a credit note, the electronic-invoice read for a resend).
    // A readable answer, a refusal included, holds nothing.
    void aWriteWithoutAReadableAnswerHoldsItsAction()
    {
        // Jumps the clock instead of waiting; the extra second puts it clearly beyond the limit.
        const auto pastTheWorkingTime = [] { Clock::advance(api::serverWorkingTime() + 1s); };
        OrderDetailState state(order(7, Json::array({Json{{"id", 801}}})), source());
        using Hold = OrderActionHold::State;

        server->creditMemoOutcome = CreditMemoOutcome{.sentNoAnswer = true};
        async::waitFor(state.createCreditMemo());
        QCOMPARE(state.actionHold(OrderActionKind::creditMemo).state, Hold::mayStillLand);
        QVERIFY(state.actionHold(OrderActionKind::creditMemo).refusalText().contains(
            QStringLiteral("aún puede llegar")));
        // A second try inside the working time is refused before it reaches the source, so the
        // count stays at 1.
        async::waitFor(state.createCreditMemo());
        QCOMPARE(server->creditMemoInvoices.size(), 1);
        pastTheWorkingTime();
        // Time alone does not free the action: it only turns the hold into one that a read can
        // lift, and a further try is still refused.
        QCOMPARE(state.actionHold(OrderActionKind::creditMemo).state, Hold::readFirst);
        async::waitFor(state.createCreditMemo());
        QCOMPARE(server->creditMemoInvoices.size(), 1);
        // The check finds no return, so the credit note did not land. That lifts the hold, and the
        // next try goes out as the second request.
        QCOMPARE(int(async::waitFor(state.checkReturnAllowed())), int(ReturnCheck::allowed));
        QCOMPARE(state.actionHold(OrderActionKind::creditMemo).state, Hold::free);
        server->creditMemoOutcome = CreditMemoOutcome{.created = true};
        async::waitFor(state.createCreditMemo());
        QCOMPARE(server->creditMemoInvoices.size(), 2);

        // possiblySent marks an answer that leaves the outcome open; success false without it is a
        // plain refusal, as the completion below shows.
        server->resendAnswer = Json{{"success", false}, {"possiblySent", true}};
        async::waitFor(state.resendElectronicInvoice(801));
        const ActionResult held = async::waitFor(state.resendElectronicInvoice(801));
        QCOMPARE(server->resent.size(), 1);
        QCOMPARE(json::text(held, "summary"), tx(QStringLiteral("orderActionHeld")));
        // A read this early proves nothing, since the resend may still land after it. The same
        // read lifts the hold once the working time is over.
        async::waitFor(state.loadElectronicInvoice());
        QCOMPARE(state.actionHold(OrderActionKind::resendInvoice).state, Hold::mayStillLand);
        pastTheWorkingTime();
        async::waitFor(state.loadElectronicInvoice());
        QCOMPARE(state.actionHold(OrderActionKind::resendInvoice).state, Hold::free);

        // The server's own answers, a refusal too, hold nothing.
        server->completeAnswer = Json{{"success", false}};
        async::waitFor(state.completeOrder());
        QCOMPARE(state.actionHold(OrderActionKind::complete).state, Hold::free);
        server->completeAnswer = Json{{"success", false}, {"possiblySent", true}};
        async::waitFor(state.completeOrder());
        QCOMPARE(state.actionHold(OrderActionKind::complete).state, Hold::mayStillLand);
        // Another order is not held.
        OrderDetailState other(order(8), source());
        QCOMPARE(other.actionHold(OrderActionKind::complete).state, Hold::free);
        // Both completions went out, because the first one's plain refusal held nothing.
        QCOMPARE(server->completed, (QList<qint64>{7, 7}));
    }
};

QUENFOLD_TEST_MAIN(TestOrderDetailState)
#include "tst_order_detail_state.moc"
