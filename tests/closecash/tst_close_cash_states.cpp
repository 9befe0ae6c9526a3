// The cash-close screens' states without a window: the list keeps only the
// answer for the switch's latest value; the detail's close reports a refusal
// and reads the close again only when the server may have closed it.
#include "support/test_environment.h"

#include "platform/async.h"
#include "views/Home/report/close_cash_detail_state.h"
#include "views/Home/report/close_cash_list_state.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTest>
#include <memory>

// Feeds both states with coroutine lambdas in place of the server, so each test decides when an
// answer arrives and what it says. The list test suspends its reads on signals and releases them
// in reverse order. The detail tests run load and then close to completion, and judge the result
// by the lambdas' counters and the state's accessors. Those lambdas capture locals by reference,
// so the locals are declared before the state that uses them.
class TestCloseCashStates : public QObject
{
    Q_OBJECT

private slots:
    void listKeepsOnlyTheLatestSwitchValue()
    {
        // Each read waits for its own release; the first is released last.
        QList<std::shared_ptr<async::TaskDone>> releases;
        auto fetch = [&releases](bool onlyMine) -> QCoro::Task<CloseCashRowsRead> {
            auto release = std::make_shared<async::TaskDone>();
            // Kept in call order, so index 0 belongs to load() and index 1 to setOnlyMine(false).
            releases.append(release);
            co_await qCoro(release.get(), &async::TaskDone::done);
            CloseCashRowsRead read;
            // The id shows which switch value the read was started with: 1 for true, 2 for false.
            read.rows = QList<CloseCashRow>{Json{{"id", onlyMine ? 1 : 2}}};
            co_return read;
        };
        CloseCashListState state(fetch);
        async::spawn(state.load(), QStringLiteral("test"));
        QVERIFY(state.isLoading());
        async::spawn(state.setOnlyMine(false), QStringLiteral("test"));
        // Two entries mean the switch change started its own read while the first was still
        // suspended.
        QCOMPARE(releases.size(), 2);
        releases[1]->done();
        QTRY_VERIFY(!state.isLoading());
        QCOMPARE(state.rows().size(), 1);
        QCOMPARE(json::integer(state.rows().front(), "id"), std::optional<qint64>(2));
        // The answer for the earlier value arrives late and is dropped.
        releases[0]->done();
        // Runs the event loop so a late answer can reach the state; otherwise the next check could
        // pass before delivery.
        QTest::qWait(20);
        QCOMPARE(json::integer(state.rows().front(), "id"), std::optional<qint64>(2));
        QVERIFY(!state.onlyMine());
    }

    void detailClose_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<int>("reads"); // reads after the first
        QTest::addColumn<bool>("processed");
        QTest::newRow("closed") << QByteArray(R"({"success": true, "Record_ID": 7})") << false << 1 << true;
        QTest::newRow("refused") << QByteArray(R"({"success": false, "message": "no"})") << true << 0 << false;
        // Both outcomes at once: success is false, so the refusal is reported, yet possiblySent
        // sets closedOnServer, so the one further read returns Processed true.
        QTest::newRow("sent, answer lost")
            << QByteArray(R"({"success": false, "possiblySent": true})") << true << 1 << true;
    }
    void detailClose()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, failed);
        QFETCH(int, reads);
        QFETCH(bool, processed);
        int fetches = 0;
        bool closedOnServer = false;
        auto fetch = [&](qint64 id) -> QCoro::Task<std::optional<CloseCashRecord>> {
            ++fetches;
            co_return CloseCashRecord{{"id", id}, {"Processed", closedOnServer}};
        };
        const Json result = json::parse(answer);
        auto complete = [&](qint64) -> QCoro::Task<Json> {
            // What the server did, whatever the answer says.
            closedOnServer = json::boolean(result, "success") || json::boolean(result, "possiblySent");
            co_return result;
        };
        CloseCashDetailState state(Json{{"success", true}, {"Record_ID", 7}}, fetch, complete);
        async::waitFor(state.load());
        QVERIFY(!state.isLoading());
        QVERIFY(state.offersClose());
        // Attached after load(), so it counts only what close() emits.
        QSignalSpy refusals(&state, &CloseCashDetailState::closeFailed);
        async::waitFor(state.close());
        QCOMPARE(refusals.size(), failed ? 1 : 0);
        // load() accounts for one fetch: "closed" makes 2 - 1 = 1, "refused" 1 - 1 = 0.
        QCOMPARE(fetches - 1, reads);
        QCOMPARE(state.processed(), processed);
        QCOMPARE(state.offersClose(), !processed);
        QVERIFY(!state.isLoading());
    }

    void detailWithoutIdNeverWrites()
    {
        int writes = 0;
        auto fetch = [](qint64) -> QCoro::Task<std::optional<CloseCashRecord>> { co_return std::nullopt; };
        auto complete = [&writes](qint64) -> QCoro::Task<Json> {
            ++writes;
            co_return Json{{"success", true}};
        };
        // Success without a Record_ID, so the state has no id to read or close.
        CloseCashDetailState state(Json{{"success", true}}, fetch, complete);
        async::waitFor(state.load());
        QVERIFY(!state.isLoading());
        QCOMPARE(state.message(),
                 std::optional<QString>(QStringLiteral("No se pudo determinar el ID del cierre de caja.")));
        QVERIFY(!state.offersClose());
        // Called although the close is not offered: close() itself must hold back the write.
        async::waitFor(state.close());
        QCOMPARE(writes, 0);
    }
};

QUENFOLD_TEST_MAIN(TestCloseCashStates)
#include "tst_close_cash_states.moc"
