#include "history_screen_test.h"

// The history's card and detail writes against the fake server while the
// session changes under them.
class TestHistoryWrites : public HistoryScreenTest
{
    Q_OBJECT

private slots:
    void init() { setUpScreens(); }
    void cleanup() { tearDownScreens(); }

    // A write of the history's cards or of the order detail goes out under the
    // sign-in it began with, whatever becomes of the session while its first
    // request is held (the log-out puts the login screen over the history or
    // in the detail's place): every request carries its own token (a renewal
    // of its own session followed) to its own server, its record stays in its
    // own list, and the history of an ended session reads nothing under the
    // next one. Its outcome is told in its own session; once that has ended
    // nothing of it is shown, its success as its failure, whoever signs in
    // next, its own user included. A token refused after its session ended
    // ends the write there, without a renewal. Every answer is cut short here,
    // so the record stays until a read settles it, but in the rows where the
    // write lands and is answered.
    void aWriteKeepsTheSignInItBeganWith_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("meanwhile");
        QTest::addColumn<bool>("answered");
        const struct
        {
            const char *name, *screen, *action;
        } writes[] = {{"history's credit note", "history", "arc"},
                      {"history's completion", "history", "docComplete"},
                      {"detail's credit note", "detail", "arc"},
                      {"detail's completion", "detail", "complete"},
                      {"detail's electronic invoice sent again", "detail", "resend"}};
        for (const auto &write : writes)
            for (const auto &[name, meanwhile] : meanwhileCases())
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(write.name), name)))
                    << write.screen << write.action << int(meanwhile) << false;
        const QPair<QString, Meanwhile> ends[] = {{QStringLiteral("logged out"), Meanwhile::loggedOut},
                                                  {QStringLiteral("another user"), Meanwhile::anotherUser},
                                                  {QStringLiteral("the same user again"), Meanwhile::sameUserAgain}};
        for (const auto &write : {writes[3], writes[4]})
            for (const auto &[name, meanwhile] : ends)
                QTest::newRow(qPrintable(QStringLiteral("%1 answered, %2").arg(QLatin1String(write.name), name)))
                    << write.screen << write.action << int(meanwhile) << true;
    }
    void aWriteKeepsTheSignInItBeganWith()
    {
        QFETCH(QString, screen);
        QFETCH(QString, action);
        QFETCH(int, meanwhile);
        QFETCH(bool, answered);
        const Meanwhile what = Meanwhile(meanwhile);
        FakeIdempiere other;
        QVERIFY(other.start());
        DemoShop::addUsers(other);
        POS::isPOSMode = false;
        if (!answered)
            history->knobs.deliver = cutAnswer();
        const bool crediting = action == QLatin1String("arc");
        const bool completing = action == QLatin1String("complete") || action == QLatin1String("docComplete");
        const OrderActionKind kind = crediting ? OrderActionKind::creditMemo
            : completing                       ? OrderActionKind::complete
                                               : OrderActionKind::resendInvoice;
        const QString process = QStringLiteral("/api/v1/processes/")
            + (crediting        ? QStringLiteral("qvr-invoicecreatecreditmemo")
                   : completing ? QStringLiteral("orderexecutedocaction")
                                : QStringLiteral("factelecsyncinvoice"));
        const qint64 id = addOrder(completing ? "DR" : "CO", true);
        const qint64 invoiceId = lastInvoiceId();
        OrderListPage *page = pushHistoryShowing(1);
        QVERIFY(page);
        const QString began = *Token::authorization;
        const api::WriteListOwner own = api::WriteListOwner::signedIn();
        const auto recordsIn = [](const api::WriteListOwner &list) {
            return api::PossiblyDoneWriteList(QStringLiteral("orderActionsPossiblySent "), list)
                .records<WaitingOrderAction>();
        };
        QPointer<QWidget> writing = page;
        if (screen == QLatin1String("detail")) {
            OrderDetailPage *detail = openDetail(page, id);
            QVERIFY(detail);
            writing = detail;
            startDetailAction(detail, action, invoiceId);
        } else {
            const Json invoices = Json::array({Json{{"id", invoiceId}}});
            async::spawn(page->onOrderAction(action, record(id, completing ? "DR" : "CO", invoices)),
                         QStringLiteral("test"));
        }
        // The checks before a credit note read what they read; the write's
        // first request (the credit note's document type, else the process)
        // is held once the question is answered.
        QTRY_VERIFY(!openQuestions(window.get()).isEmpty());
        fx.fake->server().clearRequests();
        const int renewals = api::renewalCount();
        if (crediting)
            fx.fake->server().holdRequests("GET", QStringLiteral("/api/v1/models/C_DocType"));
        else
            fx.fake->server().holdRequests("POST", process);
        answer(true);
        QTRY_COMPARE(fx.fake->server().heldRequestCount(), 1);
        QCOMPARE(recordsIn(own).size(), qsizetype(1));

        const std::optional<QString> now = playMeanwhile(what, *fx.fake, other);
        const api::WriteListOwner next = api::WriteListOwner::signedIn();
        const bool ended = what != Meanwhile::tokenRenewed;
        QPointer<QWidget> login;
        if (ended) {
            // The log-out in the detail puts the login screen in its place;
            // one from a screen over the history leaves the history beneath.
            login = new QWidget;
            if (screen == QLatin1String("detail"))
                nav->replace(login);
            else
                nav->push(login);
        }
        QList<WaitingOrderAction> theirs;
        if (next != own) {
            QVERIFY(WaitingOrderActions().sending(id, kind, next));
            theirs = recordsIn(next);
        }
        const int historyReadsBefore = historyReads();
        fx.fake->server().holdNothing();
        QVERIFY(fx.fake->server().releaseOldestRequest());

        // Its answer settles its own record: kept, the answer being cut; gone,
        // nothing having been done or the answer read.
        const bool refused = what == Meanwhile::tokenEndedAnotherUser;
        QTRY_VERIFY(refused || answered
                        ? recordsIn(own).isEmpty()
                        : recordsIn(own).size() == 1 && recordsIn(own).first().failedServerAt.has_value());
        // It has told all it tells.
        QTRY_VERIFY(!ScreenWork::runsOn(page));
        if (screen == QLatin1String("detail"))
            QTRY_VERIFY(!writing);
        if (ended) {
            // The history of the ended session reads nothing more.
            QVERIFY(page->state().unsureWriteCheck() == UnsureWriteCheck::none && !page->state().isLoading());
            QCOMPARE(historyReads(), historyReadsBefore);
            QCOMPARE(nav->current(), login.data());
            QVERIFY(openQuestions(window.get()).isEmpty());
        } else {
            QTRY_VERIFY(historyReadAfter(lastRequestTo("POST", process)) > 0);
            QTRY_COMPARE(page->state().unsureWriteCheck(), UnsureWriteCheck::none);
        }
        if (ended) {
            QCOMPARE(toasts(), QStringList());
            QVERIFY(!BottomMessageBar::current(window.get()));
        } else if (completing) {
            const QString failure = screen == QLatin1String("detail")
                ? QStringLiteral("Error al completar la orden")
                : QStringLiteral("No se pudo completar la acción");
            QTRY_VERIFY2(toasts().contains(failure), qPrintable(toasts().join(" | ")));
        } else if (!crediting) {
            QTRY_VERIFY(BottomMessageBar::current(window.get()));
            QCOMPARE(BottomMessageBar::current(window.get())->text(), QStringLiteral("Error al enviar la factura"));
        }

        // The checks before it and its held request went out under the
        // session it began in, and so did the rest (its own renewed token).
        const QList<FakeRequest> sent = fx.fake->server().requests();
        const QString heldPath = crediting ? QStringLiteral("/api/v1/models/C_DocType") : process;
        qsizetype held = 0;
        while (held < sent.size() && sent[held].path != heldPath)
            QCOMPARE(sent[held++].header("authorization"), began.toUtf8());
        QVERIFY(held < sent.size());
        QCOMPARE(sent[held].header("authorization"), began.toUtf8());
        for (const FakeRequest &request : sent.mid(held + 1))
            QCOMPARE(request.header("authorization"), (ended ? began : *now).toUtf8());
        // A refusal of its token after its session ended: nothing more went
        // out. A 401 ran nothing: after its own renewal the process went once more.
        int processSends = what == Meanwhile::tokenRenewed && !crediting ? 2 : 1;
        if (refused && crediting)
            processSends = 0;
        QCOMPARE(fx.countTo("POST", process), processSends);
        if (refused)
            QCOMPARE(sent.size(), held + 1);
        if (answered && completing) {
            const Json status = fx.fake->record("C_Order", id).value("DocStatus", Json());
            QCOMPARE(status.is_object() ? status.value("id", Json()) : status, Json("CO"));
        }
        QCOMPARE(other.server().requests().size(), 0);
        QCOMPARE(api::renewalCount(), renewals);
        QCOMPARE(fx.countTo("POST", QStringLiteral("/api/v1/auth/tokens")), 0);
        if (next != own)
            QCOMPARE(recordsIn(next), theirs);
    }
};

QUENFOLD_TEST_MAIN(TestHistoryWrites)
#include "tst_history_writes.moc"
