// Held tickets: the record's JSON form, the store's key per namespace, what
// a damaged entry gives, the changing operations and a failed write.
#include "API/end_points.h"
#include "API/pos.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "support/test_environment.h"
#include "platform/json_read.h"
#include "API/write_answer.h"
#include "views/Home/order/held/held_ticket_store.h"
#include "views/Home/order/sale/booked_orders.h"
#include "views/Home/order/sale/possibly_sent_order.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono;

namespace {

HeldTicket ticket(const QString &id, Json data = Json::object(), HeldTime updated = heldTimeNow())
{
    return HeldTicket(id, updated, updated, std::move(data));
}

Json validTicketJson(Json id)
{
    return Json{{"version", 1},
                {"id", std::move(id)},
                {"createdAt", "2026-03-01T09:00:00.000"},
                {"updatedAt", "2026-03-01T09:05:00.000"},
                {"data", Json::object()}};
}

QStringList ids(const QList<HeldTicket> &tickets)
{
    QStringList out;
    for (const HeldTicket &t : tickets)
        out << t.id();
    return out;
}

HeldTicketStore &store() { return HeldTicketStore::instance(); }

} // namespace

class TestHeldTicketStore : public QObject
{
    Q_OBJECT

    void setStored(const QString &text) { QVERIFY(Preferences::instance().setString(HeldTicketStore::_key(), text)); }

private slots:
    void init()
    {
        Clock::reset();
        Preferences::instance().clear();
        EndPoints::baseURL.reset();
        Token::clientId = 11;
        Token::roleId = 102;
        UserData::id = 100;
        Token::organizationId = 11;
        POS::cPosID.reset();
    }

    void keyFollowsTheNamespace()
    {
        QCOMPARE(HeldTicketStore::_key(), QStringLiteral("held_tickets_v1_%7C11%7C102%7C100%7C11%7Cnon-pos"));
        async::waitFor(store().save(ticket("a")));
        POS::cPosID = 7; // another terminal sees its own tickets
        QCOMPARE(async::waitFor(store().loadTickets()).size(), 0);
        POS::cPosID.reset();
        QCOMPARE(ids(async::waitFor(store().loadTickets())), QStringList{"a"});
    }

    void timesKeepMillisecondsAndMicroseconds()
    {
        const QDateTime local(QDate(2026, 3, 1), QTime(9, 5, 7, 123));
        const HeldTime withMicros = heldTimeFrom(local) + microseconds(456);
        QCOMPARE(heldTimeText(withMicros), QStringLiteral("2026-03-01T09:05:07.123456"));
        QCOMPARE(heldTimeText(heldTimeFrom(local)), QStringLiteral("2026-03-01T09:05:07.123"));
        const HeldTicket t("x", withMicros, withMicros, Json{{"isRefund", false}});
        const auto back = HeldTicket::fromJson(t.toJson());
        QVERIFY(back);
        QCOMPARE(back->updatedAt(), withMicros);
        QCOMPARE(QString::fromStdString(t.toJson().dump()).left(16), QStringLiteral("{\"version\":1,\"id"));
    }

    // What a stored entry gives: nothing, damage, foreign tickets.
    void readingStoredEntries_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("debugLine");
        const auto dump = [](const Json &list) { return QString::fromStdString(list.dump()); };
        QTest::newRow("no entry") << QString() << QStringList{} << false;
        QTest::newRow("blank") << QStringLiteral("   ") << QStringList{} << false;
        QTest::newRow("object") << QStringLiteral("{\"a\":1}") << QStringList{} << true;
        QTest::newRow("not json") << QStringLiteral("[{") << QStringList{} << true;
        Json v2 = validTicketJson("n");
        v2["version"] = 2;
        Json badTime = validTicketJson("t");
        badTime["updatedAt"] = "yesterday";
        Json noTime = validTicketJson("m");
        noTime.erase("updatedAt");
        Json noId = validTicketJson("z");
        noId.erase("id");
        QTest::newRow("foreign and broken dropped")
            << dump(Json::array({validTicketJson("ok"), v2, badTime, noTime, noId, 5})) << QStringList{"ok"} << false;
        QTest::newRow("numeric id") << dump(Json::array({validTicketJson(42)})) << QStringList{"42"} << false;
    }
    void readingStoredEntries()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, expected);
        QFETCH(bool, debugLine);
        async::waitFor(store().save(ticket("seed"))); // count not 0 before
        if (!stored.isNull())
            setStored(stored);
        else
            Preferences::instance().remove(HeldTicketStore::_key());
        if (debugLine)
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Held tickets could not be decoded: "));
        const QList<HeldTicket> tickets = async::waitFor(store().loadTickets());
        QCOMPARE(ids(tickets), expected);
        QCOMPARE(store().count(), int(expected.size()));
        if (!stored.isNull()) // a load leaves the entry as it was
            QCOMPARE(Preferences::instance().getString(HeldTicketStore::_key()).value(), stored);
    }

    // An entry this version cannot read is kept aside when a hold replaces it.
    void undecodableEntryIsKeptAside()
    {
        setStored(QStringLiteral("{\"from\":\"a newer version\"}"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Held tickets could not be decoded: "));
        async::waitFor(store().save(ticket("new")));
        QCOMPARE(Preferences::instance().getString(HeldTicketStore::_unreadableKey()).value(),
                 QStringLiteral("{\"from\":\"a newer version\"}"));
        QCOMPARE(ids(async::waitFor(store().loadTickets())), QStringList{"new"});
    }

    void changingOperations()
    {
        const HeldTime t0 = heldTimeNow();
        async::waitFor(store().save(ticket("old", Json{{"n", 1}}, t0 - seconds(60))));
        async::waitFor(store().save(ticket("new", Json::object(), t0)));
        async::waitFor(store().save(ticket("old", Json{{"n", 2}}, t0 - seconds(30))));
        // Saved first in the text, listed after the newer one.
        const Json stored = json::parse(Preferences::instance().getString(HeldTicketStore::_key())->toUtf8());
        QCOMPARE(stored[0]["id"], Json("old"));
        QCOMPARE(stored.size(), size_t(2));
        const QList<HeldTicket> loaded = async::waitFor(store().loadTickets());
        QCOMPARE(ids(loaded), (QStringList{"new", "old"}));
        QCOMPARE(loaded[1].data()["n"], Json(2));

        async::waitFor(store().save(ticket("r5", Json{{"isRefund", true}, {"sourceOrderId", 5}})));
        async::waitFor(store().save(ticket("r5text", Json{{"isRefund", true}, {"sourceOrderId", "5"}})));
        async::waitFor(store().save(ticket("r6", Json{{"isRefund", true}, {"sourceOrderId", 6}})));
        async::waitFor(store().save(ticket("s5", Json{{"isRefund", false}, {"sourceOrderId", 5}})));
        async::waitFor(store().deleteRefundsForSourceOrder(5));
        QCOMPARE(ids(async::waitFor(store().loadTickets())).size(), 4);
        QVERIFY(!ids(async::waitFor(store().loadTickets())).contains("r5text"));
        async::waitFor(store().deleteTicket("new"));
        QCOMPARE(store().count(), 3);
        QVERIFY(!ids(async::waitFor(store().loadTickets())).contains("new"));
    }

    // Booking a return of order 5 removes the sale's own ticket and the other
    // held returns of order 5, but for one still waiting for its answer: it
    // may be booked too.
    void bookingAReturnKeepsTheWaitingReturns()
    {
        const Json waiting{
            {"isRefund", true}, {"sourceOrderId", 5}, {kPossiblySentKey, Json{{"out", false}, {"booked", false}}}};
        async::waitFor(store().save(ticket("r5 waiting", waiting)));
        async::waitFor(store().save(ticket("r5 plain", Json{{"isRefund", true}, {"sourceOrderId", 5}})));
        const Json own{{"isRefund", true},
                       {"sourceOrderId", 5},
                       {kPossiblySentKey, Json{{"out", true}, {"run", Clock::runId().toStdString()}}}};
        async::waitFor(store().save(ticket("r5 own", own)));
        async::waitFor(store().save(ticket("s5", Json{{"isRefund", false}, {"sourceOrderId", 5}})));
        QVERIFY(storeBookedSale(HeldTicketList::ofSession(), true, 5, QStringLiteral("r5 own"), 900));
        QStringList left;
        for (const Json &t : json::parse(Preferences::instance().getString(HeldTicketStore::_key())->toUtf8()))
            left << json::textOrEmpty(t, "id");
        left.sort();
        QCOMPARE(left, (QStringList{"r5 waiting", "s5"}));
        QVERIFY(bookedorders::contains(900));
    }

    // A sale's answer that comes after another user signed in, on another
    // server address too, writes into the list its ticket was saved in: the
    // session's count and waiting ids stay its own, a text of that list this
    // version cannot read is put aside beside it, and the booked order
    // joins the booked orders of that list's server.
    void writesGoToTheListNamed()
    {
        EndPoints::baseURL = QStringLiteral("https://erp-a.example");
        const HeldTicketList owners = HeldTicketList::ofSession();
        async::waitFor(store().save(ticket("sent")));
        async::waitFor(store().save(ticket("r5", Json{{"isRefund", true}, {"sourceOrderId", 5}})));
        EndPoints::baseURL = QStringLiteral("https://erp-b.example");
        UserData::id = 200;
        async::waitFor(store().save(ticket("theirs")));
        async::waitFor(store().save(ticket("their r5", Json{{"isRefund", true}, {"sourceOrderId", 5}})));
        QVERIFY(!(HeldTicketList::ofSession() == owners));
        QCOMPARE(store().count(), 2);
        QSignalSpy counted(&store(), &HeldTicketStore::countChanged);
        QSignalSpy waited(&store(), &HeldTicketStore::waitingChanged);

        const Json lost{{kPossiblySentKey, Json{{"out", false}, {"run", Clock::runId().toStdString()}}}};
        // As the sale screen holds into the list it was opened in.
        async::waitFor(store().save(owners, ticket("sent", lost).toJson()));
        QVERIFY(store().storedTicket(owners, "sent")->isPossiblySent());
        QVERIFY(storeBookedSale(owners, true, 5, QStringLiteral("sent"), 900));
        QVERIFY(!store().storedTicket(owners, "sent"));
        QVERIFY(!store().storedTicket(owners, "r5"));
        QVERIFY(!bookedorders::contains(900));
        QCOMPARE(ids(async::waitFor(store().loadTickets())), (QStringList{"their r5", "theirs"}));
        QCOMPARE(store().count(), 2);
        QVERIFY(store().waitingTicketIds().isEmpty());
        QCOMPARE(counted.count(), 0);
        QCOMPARE(waited.count(), 0);

        QVERIFY(Preferences::instance().setString(owners.key(), QStringLiteral("{\"from\":\"a newer version\"}")));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Held tickets could not be decoded: "));
        store().saveNow(owners, ticket("kept"));
        QCOMPARE(Preferences::instance().getString(owners.key() + QStringLiteral("_unreadable")).value(),
                 QStringLiteral("{\"from\":\"a newer version\"}"));
        QVERIFY(!Preferences::instance().getString(HeldTicketStore::_unreadableKey()));

        EndPoints::baseURL = QStringLiteral("https://erp-a.example");
        UserData::id = 100;
        QVERIFY(bookedorders::contains(900));
        QCOMPARE(ids(async::waitFor(store().loadTickets())), QStringList{"kept"});
    }

    // A return possibly sent may still be booked while its request is on
    // its way from this run, whatever the time, and after that until the
    // server's working time has passed since its lost answer: on the steady
    // clock in the run that sent it, on the server's clock after a restart
    // (a request on its way when the run ended counts from its send).
    void aPossiblySentReturnMayLandWithinTheWorkingTime_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("restarted");
        QTest::newRow("on its way") << false << false;
        QTest::newRow("answer lost") << true << false;
        QTest::newRow("answer lost, then a restart") << true << true;
        QTest::newRow("on its way when the run ended") << false << true;
    }
    void aPossiblySentReturnMayLandWithinTheWorkingTime()
    {
        QFETCH(bool, answered);
        QFETCH(bool, restarted);
        Clock::setNow(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
        const auto returnOf = [](const PossiblySentSale &sent) {
            return ticket("r", Json{{"isRefund", true}, {"sourceOrderId", 5}, {kPossiblySentKey, sent.toJson()}});
        };
        PossiblySentSale sent = PossiblySentSale::ofRequest(Json{{"Ref_Order_ID", 5}});
        sent.sendingNow();
        if (answered) {
            // Counted from the answer, the later.
            Clock::advance(seconds(30));
            sent.answerLost(false);
        }
        if (restarted)
            Clock::startNewRunForTests();
        QVERIFY(returnOf(sent).mayStillLand());
        Clock::advance(api::serverWorkingTime() - seconds(10));
        QVERIFY(returnOf(sent).mayStillLand());
        Clock::advance(seconds(15));
        QCOMPARE(returnOf(sent).mayStillLand(), !answered && !restarted);
    }

    // A sale whose request is on its way from this run is neither listed nor
    // counted, and the writes of other tickets keep it; once the run that
    // sent it is over, it is a held ticket like the others.
    void aSaleBeingSentIsNotListedButKept()
    {
        const Json onItsWay{{kPossiblySentKey, Json{{"out", true}, {"run", Clock::runId().toStdString()}}}};
        async::waitFor(store().save(ticket("sending", onItsWay)));
        async::waitFor(store().save(ticket("held")));
        QCOMPARE(store().count(), 1);
        QCOMPARE(ids(async::waitFor(store().loadTickets())), QStringList{"held"});
        async::waitFor(store().deleteTicket("held"));
        QCOMPARE(store().count(), 0);
        QVERIFY(store().storedTicket("sending").has_value());

        Clock::startNewRunForTests();
        const QList<HeldTicket> afterRestart = async::waitFor(store().loadTickets());
        QCOMPARE(ids(afterRestart), QStringList{"sending"});
        QVERIFY(afterRestart.first().isPossiblySent() && !afterRestart.first().isBeingSent());
        QCOMPARE(store().count(), 1);
    }

    // A hold that could not be written raises, and nothing reads as held.
    void failedWriteRaises()
    {
        async::waitFor(store().save(ticket("kept")));
        const QString original = Preferences::filePath();
        QTemporaryDir dir;
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Preferences::setFilePath(dir.filePath("file/prefs.json")); // its folder is a file
        bool raised = false;
        try {
            async::waitFor(store().save(ticket("lost")));
        } catch (const HeldTicketWriteError &) {
            raised = true;
        }
        QVERIFY(raised);
        QVERIFY(!ids(async::waitFor(store().loadTickets())).contains("lost"));
        Preferences::setFilePath(original);
    }
};

QUENFOLD_TEST_MAIN(TestHeldTicketStore)
#include "tst_held_ticket_store.moc"
