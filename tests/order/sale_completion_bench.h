#pragma once
// What the sale completion tests share: the demo shop on a fresh fake server
// for each test, the print and share services that record what reaches
// them, the history's writer that records the orders read back, and the
// steps a cashier takes on the real sale screen (fill it, press Process,
// answer the cards by clicking their buttons).
#include "completion_fixture.h"
#include "platform/json.h"
#include "platform/preferences.h"
#include "shared/localization/localization.h"
#include "shared/widgets/button_primary.h"
#include "API/token.h"
#include "support/fake_orders.h"
#include "support/recording_print_service.h"
#include "views/Home/order/held/held_ticket.h"
#include "views/Home/order/held/held_ticket_store.h"
#include "views/Home/order/history/order_history_repository.h"
#include "views/Home/order/sale/order_new_page.h"
#include "views/Home/order/sale/sale_summary_card.h"

#include <QStringList>
#include <QTest>

namespace completionfx {

class CompletionBench
{
protected:
    OrderFixture fx;
    RecordingPrintService *printer = nullptr;
    RecordingShareService *share = nullptr;
    // The ids of the orders read back into the history, in their order.
    QList<qint64> historyIds;

    // Each test's fake may get an earlier one's port: orders booked there
    // (kept per server address) must not be taken for this test's.
    void setUpCase()
    {
        Preferences::instance().clear();
        fx.setUpWithEmptyCaches();
        POS::documentActions.clear();
        installRecordingOutputs(printer, share);
        historyIds.clear();
        setOrderHistoryWriterForTests([this](const Json &order) -> QCoro::Task<> {
            historyIds << order.value("id", Json()).get<qint64>();
            co_return;
        });
        async::waitFor(HeldTicketStore::instance().deleteTicket(QStringLiteral("none")));
    }
    void tearDownCase()
    {
        setOrderHistoryWriterForTests(nullptr);
        fx.tearDown();
    }

    qint64 cashId() const { return fx.tenderId("Efectivo"); }
    qint64 exemptTax() const { return fx.taxId("Exento"); }

    static HeldTicket heldTicket(const QString &id, Json data)
    {
        const HeldTime now = heldTimeNow();
        return HeldTicket(id, now, now, std::move(data));
    }
    static QStringList heldIds()
    {
        QStringList ids;
        for (const HeldTicket &t : async::waitFor(HeldTicketStore::instance().loadTickets()))
            ids << t.id();
        return ids;
    }
    // A held sale of one exempt rice line paid in cash, stored as "h-rice".
    HeldTicket storedRiceSale()
    {
        const Json rice = productLine(fx.anyProduct(), "Arroz", 15.5, 1, exemptTax());
        const Json data{{"isRefund", false},
                        {"customerId", DemoShop::kCashCustomerId},
                        {"customerName", "Consumidor Final"},
                        {"invoiceLines", Json::array({rice})},
                        {"payments", Json{{std::to_string(cashId()), "15.50"}}}};
        HeldTicket ticket = heldTicket(QStringLiteral("h-rice"), data);
        async::waitFor(HeldTicketStore::instance().save(ticket));
        return ticket;
    }

    QList<Json> orderBodies() const
    {
        QList<Json> out;
        for (const FakeRequest &r : fx.requestsTo("POST", "/api/v1/windows/sales-order"))
            out << r.json();
        return out;
    }
    void answerOn(QWidget *window, bool yes)
    {
        QuestionCard *card = nextQuestion(window);
        QVERIFY(card);
        QTest::mouseClick(yes ? card->yesButton() : card->noButton(), Qt::LeftButton);
    }
    // 15.50 exempt of tax on the page's own state, paid with `cash` in cash.
    void fillPage(OrderNewPage *page, const QString &cash)
    {
        OrderNewPageState &s = page->state();
        s._addCartLine(productLine(fx.anyProduct(), "Arroz", 15.5, 1, exemptTax()));
        s.onPaymentTyped(cashId(), cash);
        QVERIFY(s.isFormValid());
    }

    // A sale of the point-of-sale order type, whose title shows the number
    // the server gives next.
    OrderNewPageArgs posOrderArgs()
    {
        OrderNewPageArgs args;
        args.doctypeID = fx.docTypeId("Orden POS");
        args.orderName = QStringLiteral("Orden POS");
        return args;
    }
    // A press of the screen's Process that books nothing: the toast says why,
    // no question is asked.
    void pressBooksNothing(QWidget *window, OrderNewPage *page, const QString &toastKey)
    {
        pressBooksNothingSaying(window, page, tx(toastKey));
    }
    void pressBooksNothingSaying(QWidget *window, OrderNewPage *page, const QString &toast)
    {
        const OrderNewPageState &s = page->state();
        QTest::mouseClick(page->summaryCard()->processButton(), Qt::LeftButton);
        QVERIFY(waitUntil([window, &s, toast] { return hasToast(window, toast) && !s.isSubmitting(); }));
        QVERIFY(openQuestions(window).isEmpty());
    }
    // A press of Process that books the sale: confirmed, no ticket, the
    // screen ready for the next sale.
    void pressAndBook(QWidget *window, OrderNewPage *page)
    {
        const OrderNewPageState &s = page->state();
        QTest::mouseClick(page->summaryCard()->processButton(), Qt::LeftButton);
        answerOn(window, true);
        answerOn(window, false); // no ticket
        QVERIFY(waitUntil([this, &s] {
            return fx.countTo("POST", "/api/v1/windows/sales-order") == 1 && s.invoiceLines().isEmpty()
                && !s.isSubmitting();
        }));
    }

    // The order request `body` booked on the fake as another till of the
    // same user books it.
    void bookOnAnotherTill(const Json &body)
    {
        QCOMPARE(fakeorders::bookAsAnotherTill(*fx.fake, body, Token::authorization->toUtf8()).status, 201);
    }
};

} // namespace completionfx
