#include "history_screen_test.h"

// The history's card and detail actions through their real questions
// against the fake server: each result's shape, a screen left while a write
// runs, answers that cannot be read and the records they leave, and the
// conversion sheet.
class TestHistoryActions : public HistoryScreenTest
{
    Q_OBJECT

private:
    // In back office, an invoiced order the detail action works on (a draft
    // to complete, else completed), its actions answered as `delivery`.
    qint64 addBackOfficeOrderFor(const QString &action, const FakeDelivery &delivery)
    {
        POS::isPOSMode = false;
        history->knobs.deliver = delivery;
        return addOrder(action == QLatin1String("complete") ? "DR" : "CO", true);
    }

private slots:
    void init() { setUpScreens(); }
    void cleanup() { tearDownScreens(); }

    // ---- Card actions through their questions ----

    void completeShowsEachResultShape_data()
    {
        QTest::addColumn<bool>("isError");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("toast"); // "" for none
        QTest::addColumn<QString>("statusAfter");
        QTest::addColumn<FakeDelivery>("delivery"); // set: the answer is unreadable
        QTest::newRow("done") << false << 200 << ""
                              << "CO" << FakeDelivery();
        QTest::newRow("refused by the server") << true << 200 << "No se puede completar: período cerrado"
                                               << "DR" << FakeDelivery();
        QTest::newRow("failed") << false << 500 << "No se pudo completar la acción"
                                << "DR" << FakeDelivery();
        // Done, but no readable answer: said as a failure, and the list is
        // read again so the card shows what the server holds.
        const QString noDocComplete = QStringLiteral("No se pudo completar la acción");
        QTest::newRow("answer lost") << false << 200 << noDocComplete << "CO" << lostAnswer();
        QTest::newRow("without isError") << false << 200 << noDocComplete << "CO" << withoutIsError();
        QTest::newRow("isError as text") << false << 200 << noDocComplete << "CO" << isErrorAsText();
        QTest::newRow("cut body") << false << 200 << noDocComplete << "CO" << cutAnswer();
        QTest::newRow("gateway page") << false << 200 << noDocComplete << "CO" << gatewayPage();
    }
    void completeShowsEachResultShape()
    {
        QFETCH(bool, isError);
        QFETCH(int, status);
        QFETCH(QString, toast);
        QFETCH(QString, statusAfter);
        QFETCH(FakeDelivery, delivery);
        history->knobs.completeIsError = isError;
        history->knobs.completeStatus = status;
        history->knobs.deliver = delivery;
        const qint64 id = addOrder("DR", false);
        OrderListPage *page = pushHistory();
        QTRY_VERIFY(historyReads() > 0); // the first page is read
        auto action = page->onOrderAction("docComplete", record(id, "DR"));
        answer(true);
        const int readsBefore = historyReads();
        async::waitFor(std::move(action));
        QCOMPARE(fx.fake->server().countTo("POST", "/api/v1/processes/orderexecutedocaction"), 1);
        if (delivery) {
            QTRY_VERIFY(historyReads() > readsBefore);
            QTRY_COMPARE(page->state().unsureWriteCheck(), UnsureWriteCheck::none);
            QVERIFY(page->cardList()->isEnabled());
        }
        if (toast.isEmpty())
            QVERIFY(toasts().isEmpty());
        else
            QVERIFY2(toasts().contains(toast), qPrintable(toasts().join(" | ")));
        const Json stored = fx.fake->record("C_Order", id).value("DocStatus", Json());
        QCOMPARE(
            QString::fromStdString(stored.is_object() ? stored.value("id", std::string()) : stored.get<std::string>()),
            statusAfter);
    }

    // A write whose screen is left while it runs: the history released by
    // a screen opened over it (as the drawer opens one), the detail closed
    // by its back action. The screen lives on, hidden, until the write has
    // said how it ended over the screen then shown, and goes then.
    void aWriteOfALeftScreenStillSaysHowItEnded_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("toast");
        QTest::newRow("history's complete failing, history released")
            << "history" << 500 << "No se pudo completar la acción";
        QTest::newRow("detail's complete, detail closed by back") << "detail" << 200 << "Documento completado";
        QTest::newRow("detail's complete failing, detail closed by back")
            << "detail" << 500 << "Error al completar la orden";
    }
    void aWriteOfALeftScreenStillSaysHowItEnded()
    {
        QFETCH(QString, screen);
        QFETCH(int, status);
        QFETCH(QString, toast);
        POS::isPOSMode = false;
        history->knobs.completeStatus = status;
        const qint64 id = addOrder("DR", true);
        OrderListPage *page = pushHistoryShowing(1);
        QVERIFY(page);
        const QString process = QStringLiteral("/api/v1/processes/orderexecutedocaction");
        fx.fake->server().holdAnswers("POST", process);
        QPointer<QWidget> left;
        if (screen == QLatin1String("history")) {
            left = page;
            async::spawn(page->onOrderAction("docComplete", record(id, "DR")), QStringLiteral("test"));
        } else {
            OrderDetailPage *detail = openDetail(page, id);
            QVERIFY(detail);
            left = detail;
            async::spawn(detail->runAction("complete"), QStringLiteral("test"));
        }
        answer(true);
        QTRY_COMPARE(fx.fake->server().heldAnswerCount(), 1);
        QWidget *next = page;
        if (screen == QLatin1String("history")) {
            next = new QWidget;
            Navigator::declareNeverClosesOntoBeneath(next);
            nav->push(next);
        } else {
            QTest::keyClick(left, Qt::Key_Escape);
        }
        QTRY_COMPARE(nav->current(), next);
        QVERIFY(left && !left->isVisible());

        QVERIFY(fx.fake->server().releaseOldestAnswer());
        QTRY_VERIFY2(toasts().contains(toast), qPrintable(toasts().join(" | ")));
        QTRY_VERIFY(!left);
        QCOMPARE(nav->current(), next);
        QCOMPARE(fx.countTo("POST", process), 1);
    }

    // After a write whose answer was unreadable the page is read again; while
    // that read runs the cards take no press. A read that fails says so with
    // a retry; a write pressed meanwhile reads the page instead of going out,
    // and once a read succeeds nothing stays disabled.
    void aFailedReadAfterAnUnsureWriteSaysSoAndRetries()
    {
        history->knobs.deliver = cutAnswer();
        const qint64 id = addOrder("DR", false);
        OrderListPage *page = pushHistoryShowing(1);
        QVERIFY(page);
        bool readsFail = true;
        failHistoryReadsWhile(readsFail);
        auto action = page->onOrderAction("docComplete", record(id, "DR"));
        answer(true);
        async::waitFor(std::move(action));
        QCOMPARE(page->state().unsureWriteCheck(), UnsureWriteCheck::reading);
        QVERIFY(!page->cardList()->isEnabled());

        QTRY_VERIFY(page->unsureWriteBanner()->isVisible());
        QCOMPARE(page->unsureWriteText(),
                 QStringLiteral("No se pudo comprobar en el servidor si la acción se realizó; puede que ya esté hecha. "
                                "Pulse Reintentar antes de repetirla."));
        QCOMPARE(page->unsureWriteRetryButton()->text(), QStringLiteral("Reintentar"));
        QVERIFY(page->cardList()->isEnabled());

        // Completing again reads the page (still failing) and sends nothing.
        int reads = historyReads();
        async::waitFor(page->onOrderAction("docComplete", record(id, "DR")));
        QCOMPARE(historyReads(), reads + 1);
        QVERIFY(openQuestions(window.get()).isEmpty());
        QCOMPARE(fx.fake->server().countTo("POST", "/api/v1/processes/orderexecutedocaction"), 1);
        QVERIFY(page->unsureWriteBanner()->isVisible());

        readsFail = false;
        reads = historyReads();
        QTest::mouseClick(page->unsureWriteRetryButton(), Qt::LeftButton);
        QTRY_COMPARE(historyReads(), reads + 1);
        QTRY_COMPARE(page->state().unsureWriteCheck(), UnsureWriteCheck::none);
        QVERIFY(!page->unsureWriteBanner()->isVisible());
        QVERIFY(page->cardList()->isEnabled());
        // The card shows what the server holds.
        QCOMPARE(page->state().orders().size(), 1);
        QCOMPARE(page->state().orders().first().value("DocStatus", Json()), Json("CO"));
    }

    void aReturnMadeDuringTheCreditMemoQuestionStopsIt()
    {
        POS::isPOSMode = false;
        const qint64 id = addOrder("CO", true);
        const Json invoices = Json::array({Json{{"id", fx.fake->records("C_Invoice").back()["id"]}}});
        OrderListPage *page = pushHistory();
        auto action = page->onOrderAction("arc", record(id, "CO", invoices));
        QTRY_VERIFY(!openQuestions(window.get()).isEmpty());
        // Another terminal returns the order meanwhile.
        fx.fake->insert("C_Order",
                        {{"AD_Client_ID", DemoShop::kClientId},
                         {"Ref_Order_ID", id},
                         {"DocStatus", "CO"},
                         {"C_DocTypeTarget_ID", fx.docTypeId("Devolución POS")}});
        answer(true);
        async::waitFor(std::move(action));
        QVERIFY(toasts().contains("Esta orden ya tiene una devolución activa."));
        QCOMPARE(fx.countTo("POST", "/api/v1/processes/qvr-invoicecreatecreditmemo"), 0);
    }

    // The credit note was made and no readable answer came: sent once, said
    // as sent with no answer, and the list is read again after it before the
    // action can be offered a second time.
    void aCreditMemoWithoutAReadableAnswerReadsTheOrdersAgain_data()
    {
        QTest::addColumn<FakeDelivery>("delivery");
        QTest::newRow("answer lost") << lostAnswer();
        QTest::newRow("200 with a cut body") << cutAnswer();
        QTest::newRow("gateway page") << gatewayPage();
        QTest::newRow("200 without isError") << withoutIsError();
        QTest::newRow("200 with isError as text") << isErrorAsText();
    }
    void aCreditMemoWithoutAReadableAnswerReadsTheOrdersAgain()
    {
        QFETCH(FakeDelivery, delivery);
        POS::isPOSMode = false;
        history->knobs.deliver = delivery;
        const qint64 id = addOrder("CO", true);
        const Json invoices = Json::array({Json{{"id", fx.fake->records("C_Invoice").back()["id"]}}});
        OrderListPage *page = pushHistoryShowing(1);
        QVERIFY(page);
        // Taken for "sent, no answer", not for a credit note made: the list
        // is checked, not merely refreshed.
        bool checked = false;
        connect(&page->state(), &OrderListState::changed, page, [&checked, page] {
            checked = checked || page->state().unsureWriteCheck() == UnsureWriteCheck::reading;
        });
        auto action = page->onOrderAction("arc", record(id, "CO", invoices));
        answer(true);
        async::waitFor(std::move(action));
        QTRY_VERIFY(checked);
        const QString process = QStringLiteral("/api/v1/processes/qvr-invoicecreatecreditmemo");
        QCOMPARE(fx.countTo("POST", process), 1);
        const int sent = lastRequestTo("POST", process);
        QTRY_VERIFY(historyReadAfter(sent) > sent);
        QTRY_COMPARE(page->state().unsureWriteCheck(), UnsureWriteCheck::none);
        QVERIFY(page->cardList()->isEnabled());
        QVERIFY(!page->unsureWriteBanner()->isVisible());
        // Read again, the order shows its credit note and offers none more.
        QCOMPARE(page->state().orders().first().value("hasActiveReturn", Json()), Json(true));
    }

    // A credit note answered by a gateway's 504 while the server is still at
    // work on it (the working time shrunk to 30 s); the server commits it
    // 20 s later, or never. Pressed again before the working time has
    // passed, the action is refused, saying so, in the same run or after a
    // restart (a new page over the preferences), though the page read after
    // the 504 showed no credit note. Pressed after it, the check before the
    // question reads the order: the credit note found, the action says the
    // order has a return; none found, the question comes and the credit
    // note goes out once more. The server holds one credit note either way.
    void aCreditMemoThatMayStillLandIsRefusedUntilAReadAfterTheWorkingTime_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::addColumn<bool>("commits");
        QTest::newRow("committed 20 s later") << false << true;
        QTest::newRow("committed 20 s later, restarted meanwhile") << true << true;
        QTest::newRow("never committed") << false << false;
        QTest::newRow("never committed, restarted meanwhile") << true << false;
    }
    void aCreditMemoThatMayStillLandIsRefusedUntilAReadAfterTheWorkingTime()
    {
        QFETCH(bool, restart);
        QFETCH(bool, commits);
        using namespace std::chrono_literals;
        POS::isPOSMode = false;
        Clock::setTimeScale(0.25);
        Clock::setNow(QDateTime::currentDateTime());
        QCOMPARE(api::serverWorkingTime(), std::chrono::milliseconds(30'000));
        const QString process = QStringLiteral("/api/v1/processes/qvr-invoicecreatecreditmemo");
        // The first request is read and answered by a gateway; the server
        // has not committed it yet. Later ones are the server's own answer.
        std::optional<Json> heldBack;
        FakeHistory *fakeHistory = history.get();
        fx.fake->server().route("POST", process, [&heldBack, fakeHistory](const FakeRequest &r) {
            if (!heldBack) {
                heldBack = r.json();
                return FakeResponse::htmlPage(504);
            }
            fakeHistory->createCreditNote(r.json());
            return FakeResponse::json(Json{{"summary", "Nota de crédito creada"}, {"isError", false}});
        });
        const qint64 id = addOrder("CO", true);
        const qint64 invoiceId = lastInvoiceId();
        const Json order = record(id, "CO", Json::array({Json{{"id", invoiceId}}}));
        const auto creditNotes = [&] {
            int n = 0;
            for (const Json &invoice : fx.fake->records("C_Invoice"))
                n += json::referenceId(invoice.value("RelatedInvoice_ID", Json())) == invoiceId ? 1 : 0;
            return n;
        };
        OrderListPage *page = pushHistoryShowing(1);
        QVERIFY(page);
        auto first = page->onOrderAction("arc", order);
        answer(true);
        async::waitFor(std::move(first));
        QCOMPARE(fx.countTo("POST", process), 1);
        QVERIFY(heldBack);
        // The page read after the 504 finds no credit note yet.
        QTRY_COMPARE(page->state().unsureWriteCheck(), UnsureWriteCheck::none);
        QCOMPARE(page->state().orders().first().value("hasActiveReturn", Json()), Json(false));

        Clock::advance(20s);
        if (commits)
            QVERIFY(history->createCreditNote(*heldBack));
        if (restart) {
            // What the run measured is gone; the preferences stay.
            nav->pop();
            Clock::startNewRunForTests();
            ServerClock::forgetRunForTests();
            page = pushHistory();
            QTRY_VERIFY(!page->state().isLoading() && !page->state().isSyncing() && orderCount(page) == 1);
        }
        // Before the working time has passed: refused, nothing asked or sent.
        const QString mayStillLand = QStringLiteral("quedó sin respuesta legible del servidor y aún puede llegar");
        async::waitFor(page->onOrderAction("arc", order));
        QVERIFY2(toasts().join(" | ").contains(mayStillLand), qPrintable(toasts().join(" | ")));
        QVERIFY(openQuestions(window.get()).isEmpty());
        QCOMPARE(page->state().actionHold(id, OrderActionKind::creditMemo).state, OrderActionHold::State::mayStillLand);
        // A return of the order waits as well.
        async::waitFor(page->onOrderAction("refund", order));
        QVERIFY(openQuestions(window.get()).isEmpty());
        QCOMPARE(fx.countTo("POST", process), 1);

        // Past it (and the server's Date, whole seconds, by more): the check
        // reads the order, which settles what the first request did.
        Clock::advance(15s);
        auto after = page->onOrderAction("arc", order);
        if (commits) {
            async::waitFor(std::move(after));
            QVERIFY2(toasts().contains("Esta orden ya tiene una devolución activa."), qPrintable(toasts().join(" | ")));
            QVERIFY(openQuestions(window.get()).isEmpty());
            QCOMPARE(fx.countTo("POST", process), 1);
        } else {
            answer(true);
            async::waitFor(std::move(after));
            QCOMPARE(fx.countTo("POST", process), 2);
        }
        QCOMPARE(page->state().actionHold(id, OrderActionKind::creditMemo).state, OrderActionHold::State::free);
        QCOMPARE(creditNotes(), 1);
    }

    // A return R1 of an order, rung by the cashier under the cashier's user,
    // role and terminal, waits among the held tickets for its answer (a
    // gateway's 504). Signed in as back office on the same workstation, the
    // history's "Nota de Crédito" of that order, from the card and from the
    // detail, sends nothing, asks nothing and says why; so does "Devolución"
    // on a terminal of another id. Once R1 is decided (its ticket gone), the
    // action goes on to its question.
    void aReturnHeldElsewhereOnThisWorkstationHoldsTheOrdersRefunds_data()
    {
        QTest::addColumn<QString>("from"); // "card", "detail"
        QTest::addColumn<QString>("action");
        QTest::newRow("Nota de Crédito from the card") << "card" << "arc";
        QTest::newRow("Nota de Crédito from the detail") << "detail" << "arc";
        QTest::newRow("Devolución from the card, another terminal") << "card" << "refund";
        QTest::newRow("Devolución from the detail, another terminal") << "detail" << "refund";
    }
    void aReturnHeldElsewhereOnThisWorkstationHoldsTheOrdersRefunds()
    {
        QFETCH(QString, from);
        QFETCH(QString, action);
        const qint64 id = addOrder("CO", true);
        const qint64 invoiceId = lastInvoiceId();
        const Json order = record(id, "CO", Json::array({Json{{"id", invoiceId}}}));

        // R1, as the cashier's sale screen keeps a return answered by a 504.
        PossiblySentSale r1 = PossiblySentSale::ofRequest(
            Json{{"C_DocTypeTarget_ID", *POS::refundDocTypeID}, {"Ref_Order_ID", id}, {"order-line", Json::array()}});
        r1.sendingNow();
        r1.answerLost(false);
        Json data{{"isRefund", true},
                  {"doctypeID", *POS::refundDocTypeID},
                  {"orderName", "Devolución POS"},
                  {"sourceOrderId", id}};
        data[kPossiblySentKey] = r1.toJson();
        HeldTicketStore::instance().saveNow(HeldTicket(QStringLiteral("r1"), heldTimeNow(), heldTimeNow(), data));
        const QString cashierTickets = HeldTicketStore::_key();
        const std::optional<qint64> cashier = UserData::id;
        const std::optional<qint64> cashierRole = Token::roleId;
        const std::optional<qint64> cashierTerminal = POS::cPosID;

        // The back office (or another terminal) on the same workstation.
        const bool refund = action == QLatin1String("refund");
        POS::isPOSMode = refund;
        if (refund) {
            POS::cPosID = cashierTerminal.value_or(0) + 1;
        } else {
            UserData::id = cashier.value_or(0) + 1;
            Token::roleId = cashierRole.value_or(0) + 1;
            POS::cPosID = std::nullopt;
        }
        QVERIFY(HeldTicketStore::_key() != cashierTickets);
        QVERIFY(async::waitFor(HeldTicketStore::instance().loadTickets()).isEmpty());

        OrderListPage *page = pushHistoryShowing(1);
        QVERIFY(page);
        QPointer<OrderDetailPage> detail;
        if (from == QLatin1String("detail")) {
            detail = openDetail(page, id);
            QVERIFY(detail);
        }
        const auto press = [&] {
            if (detail)
                return detail->runAction(action);
            return page->onOrderAction(action, order);
        };
        const int requestsBefore = int(fx.fake->server().requests().size());
        async::waitFor(press());
        QVERIFY2(toasts().contains(tx(QStringLiteral("historyReturnMayLand"))), qPrintable(toasts().join(" | ")));
        QVERIFY(openQuestions(window.get()).isEmpty());
        // Not even the server's return check: it cannot show R1 yet.
        QCOMPARE(int(fx.fake->server().requests().size()), requestsBefore);
        QCOMPARE(fx.countTo("POST", "/api/v1/processes/qvr-invoicecreatecreditmemo"), 0);
        QVERIFY(!qobject_cast<OrderNewPage *>(nav->current()));
        QVERIFY(tx(QStringLiteral("historyReturnMayLand")).contains(QStringLiteral("devolución")));
        {
            Localization::instance().setLanguage("en");
            const auto spanishAgain = qScopeGuard([] { Localization::instance().setLanguage("es"); });
            QVERIFY(tx(QStringLiteral("historyReturnMayLand")).contains(QStringLiteral("A return of this order")));
        }

        // R1 decided: its ticket goes (as the cashier's look-up removes it).
        Preferences::instance().remove(cashierTickets);
        auto again = press();
        answer(false);
        async::waitFor(std::move(again));
        QCOMPARE(fx.countTo("POST", "/api/v1/processes/qvr-invoicecreatecreditmemo"), 0);
    }

    // From the detail: an action without a readable answer closes the
    // screen, and the history it came from reads the page again. A process
    // answer without a boolean "isError" is no success.
    void aDetailActionWithoutAReadableAnswerHasTheHistoryReadAgain_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<FakeDelivery>("delivery");
        QTest::addColumn<QString>("process");
        QTest::newRow("resend, without isError") << "resend" << withoutIsError() << "factelecsyncinvoice";
        QTest::newRow("resend, isError as text") << "resend" << isErrorAsText() << "factelecsyncinvoice";
        QTest::newRow("credit memo, cut body") << "arc" << cutAnswer() << "qvr-invoicecreatecreditmemo";
        QTest::newRow("credit memo, without isError") << "arc" << withoutIsError() << "qvr-invoicecreatecreditmemo";
        QTest::newRow("credit memo, isError as text") << "arc" << isErrorAsText() << "qvr-invoicecreatecreditmemo";
        QTest::newRow("complete, without isError") << "complete" << withoutIsError() << "orderexecutedocaction";
    }
    void aDetailActionWithoutAReadableAnswerHasTheHistoryReadAgain()
    {
        QFETCH(QString, action);
        QFETCH(FakeDelivery, delivery);
        QFETCH(QString, process);
        const qint64 id = addBackOfficeOrderFor(action, delivery);
        const qint64 invoiceId = lastInvoiceId();
        OrderListPage *page = pushHistoryShowing(1);
        QVERIFY(page);
        bool checked = false;
        connect(&page->state(), &OrderListState::changed, page, [&checked, page] {
            checked = checked || page->state().unsureWriteCheck() == UnsureWriteCheck::reading;
        });
        QPointer<OrderDetailPage> detail = openDetail(page, id);
        QVERIFY(detail);
        startDetailAction(detail, action, invoiceId);
        answer(true);
        QTRY_VERIFY(!detail);
        QCOMPARE(fx.countTo("POST", "/api/v1/processes/" + process), 1);
        QTRY_VERIFY(historyReadAfter(lastRequestTo("POST", "/api/v1/processes/" + process)) > 0);
        QTRY_VERIFY(checked);
        QTRY_COMPARE(page->state().unsureWriteCheck(), UnsureWriteCheck::none);
        if (action == QLatin1String("resend")) {
            BottomMessageBar *bar = BottomMessageBar::current(window.get());
            QVERIFY(bar);
            QCOMPARE(bar->text(), QStringLiteral("Error al enviar la factura"));
            QCOMPARE(bar->background(), QColor(0xC62828));
        } else if (action == QLatin1String("complete")) {
            QVERIFY2(toasts().contains("Error al completar la orden"), qPrintable(toasts().join(" | ")));
        }
    }

    // The detail closed by its back action before its write's answer: once
    // the write has ended, the history it returned to reads the order again
    // and its card shows what the write did (its answer unreadable: what the
    // server holds, read as after any unsure write).
    void aDetailLeftBeforeItsWriteEndedHasTheOrderReadAgain_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<FakeDelivery>("delivery");
        QTest::addColumn<QString>("process");
        QTest::addColumn<QString>("pill"); // on the card after; "" for no check
        QTest::newRow("credit memo") << "arc" << FakeDelivery() << "qvr-invoicecreatecreditmemo"
                                     << "Devolución generada";
        QTest::newRow("complete") << "complete" << FakeDelivery() << "orderexecutedocaction"
                                  << "Completado";
        QTest::newRow("resend") << "resend" << FakeDelivery() << "factelecsyncinvoice"
                                << "";
        QTest::newRow("credit memo, cut body") << "arc" << cutAnswer() << "qvr-invoicecreatecreditmemo"
                                               << "Devolución generada";
    }
    void aDetailLeftBeforeItsWriteEndedHasTheOrderReadAgain()
    {
        QFETCH(QString, action);
        QFETCH(FakeDelivery, delivery);
        QFETCH(QString, process);
        QFETCH(QString, pill);
        const qint64 id = addBackOfficeOrderFor(action, delivery);
        const qint64 invoiceId = lastInvoiceId();
        OrderListPage *page = pushHistoryShowing(1);
        QVERIFY(page);
        auto cardParts = [page, id] {
            HistoryCardList *list = page->cardList();
            QAccessibleInterface *cards = QAccessible::queryAccessibleInterface(list);
            for (int i = 0; cards && i < list->items().size() && i < cards->childCount(); ++i) {
                const auto *order = std::get_if<OrderRecord>(&list->items().at(i));
                if (order && order->value("id", Json()) == Json(id))
                    return partNames(cards->child(i));
            }
            return QStringList();
        };
        if (!pill.isEmpty())
            QTRY_VERIFY(!cardParts().isEmpty() && !cardParts().contains(pill));
        const QString path = "/api/v1/processes/" + process;
        fx.fake->server().holdAnswers("POST", path);
        QPointer<OrderDetailPage> detail = openDetail(page, id);
        QVERIFY(detail);
        startDetailAction(detail, action, invoiceId);
        answer(true);
        QTRY_COMPARE(fx.fake->server().heldAnswerCount(), 1);
        QTest::keyClick(detail, Qt::Key_Escape);
        QTRY_COMPARE(nav->current(), page);
        QVERIFY(detail);

        QVERIFY(fx.fake->server().releaseOldestAnswer());
        QTRY_VERIFY(!detail);
        QCOMPARE(fx.countTo("POST", path), 1);
        QTRY_VERIFY(historyReadAfter(lastRequestTo("POST", path)) > 0);
        QTRY_VERIFY(!page->state().isLoading() && page->state().unsureWriteCheck() == UnsureWriteCheck::none);
        if (!pill.isEmpty())
            QTRY_VERIFY2(cardParts().contains(pill), qPrintable(cardParts().join(" | ")));
        QCOMPARE(nav->current(), page);
    }

    void convertingWithNoTypesSaysSo()
    {
        POS::isPOSMode = false;
        OrderListPage *page = pushHistory();
        async::waitFor(page->onOrderAction("convert", record(1, "CO")));
        QVERIFY(toasts().contains("No hay tipos de documento disponibles para convertir."));
    }

    // A terminal offers only its own sale and return types, and a sale of its
    // own type is copied to the server's other sales types; with the server
    // away nothing is left to offer, and the toast says so instead of an
    // empty sheet.
    void aTerminalConvertsToTheServersSalesTypes()
    {
        const qint64 posType = fx.docTypeId("Orden POS");
        const qint64 salesType = fx.docTypeId("Orden de venta");
        POS::docTypesComplete = {Json{{"id", QString::number(posType).toStdString()},
                                      {"name", "Orden POS"},
                                      {"DocSubTypeSO", "WR"},
                                      {"FE_tipoDocumento", "01"}},
                                 Json{{"id", QString::number(*POS::refundDocTypeID).toStdString()},
                                      {"name", "Devolución POS"},
                                      {"DocSubTypeSO", "RM"},
                                      {"FE_tipoDocumento", "04"}}};
        Json sale = record(41, "CO");
        sale["doctypetarget"] = Json{{"id", posType}, {"name", "Orden POS"}};
        OrderListPage *page = pushHistory();

        auto action = page->onOrderAction("convert", sale);
        QTRY_COMPARE(ConvertSheet::openOn(window.get()).size(), 1);
        ConvertSheet *sheet = ConvertSheet::openOn(window.get()).first();
        QCOMPARE(sheet->title(), QStringLiteral("Tipo de operación comercial"));
        QCOMPARE(sheet->rows().size(), 1);
        QCOMPARE(sheet->rows().first()->text(), QStringLiteral("Orden de venta"));
        QTest::mouseClick(sheet->rows().first(), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<OrderNewPage *>(nav->current()));
        const OrderNewPageArgs args = qobject_cast<OrderNewPage *>(nav->current())->state().args();
        QCOMPARE(args.doctypeID, std::optional<qint64>(salesType));
        QCOMPARE(args.orderName, std::optional<QString>("Orden de venta"));
        QCOMPARE(args.sourceOrderId, std::optional<qint64>(41));
        QVERIFY(!args.isRefund);
        nav->pop();
        async::waitFor(std::move(action));

        fx.fake->server().route("GET", "/api/v1/models/C_DocType",
                                [](const FakeRequest &) { return FakeResponse::error(500, "Internal Server Error"); });
        async::waitFor(page->onOrderAction("convert", sale));
        QVERIFY(ConvertSheet::openOn(window.get()).isEmpty());
        QVERIFY(toasts().contains("No hay tipos de documento disponibles para convertir."));
    }
};

QUENFOLD_TEST_MAIN(TestHistoryActions)
#include "tst_history_actions.moc"
