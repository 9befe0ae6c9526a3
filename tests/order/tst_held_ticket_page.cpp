// The held tickets screen: its states, a card's title, colour and payments,
// resuming (after the open sale is held) and deleting through the question.
#include "completion_fixture.h"
#include "API/base.h"
#include "shared/app/navigator.h"
#include "shared/localization/localization.h"
#include "shared/menu_drawer/menu_drawer_button.h"
#include "shared/widgets/custom_footer.h"
#include "shared/widgets/widget_theme.h"
#include "support/card_view_keys.h"
#include "support/test_environment.h"
#include "views/Home/order/held/held_ticket_cards.h"
#include "views/Home/order/held/held_ticket_page.h"
#include "views/Home/order/held/held_ticket_state.h"
#include "views/Home/order/held/held_ticket_store.h"
#include "views/Home/order/history/order_list_page.h"
#include "views/Home/order/sale/order_new_page.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>
#include <stdexcept>

using namespace completionfx;

namespace {

HeldTicket ticketHeldNow(const QString &id, Json data)
{
    const HeldTime now = heldTimeNow();
    return HeldTicket(id, now, now, std::move(data));
}

// A click on a button of card `index`, once the card is laid out.
bool clickPart(HeldTicketCardList *cards, int index, int part)
{
    if (!waitUntil([cards, index] { return cards->isVisible() && !cards->cardRect(index).isEmpty(); }))
        return false;
    QTest::mouseClick(cards, Qt::LeftButton, {}, cards->partRect(index, part).center());
    return true;
}

} // namespace

class TestHeldTicketPage : public QObject
{
    Q_OBJECT
    OrderFixture fx;
    std::unique_ptr<Navigator> nav;

    HeldTicketPage *openPage()
    {
        nav = std::make_unique<Navigator>();
        nav->resize(1000, 720);
        nav->show();
        nav->push(new QWidget); // the screen the drawer left
        auto *page = new HeldTicketPage;
        nav->push(page);
        waitUntil([page] { return page->loadState() != HeldTicketPage::LoadState::Loading; });
        return page;
    }

private slots:
    void initTestCase() { Localization::instance().setLanguage("es"); }
    void init()
    {
        fx.setUp();
        async::waitFor(HeldTicketStore::instance().deleteTicket("none"));
    }
    void cleanup()
    {
        nav.reset();
        HeldTicketStore::instance().clearActiveOrderSaver(this);
        fx.tearDown();
    }

    // The shared footer closes the screen under the list, its line whole.
    void theFooterClosesTheScreen()
    {
        Base::appVersion = QStringLiteral("2.4.0+17");
        HeldTicketPage *page = openPage();
        Base::appVersion.reset();
        auto *footer = page->findChild<CustomFooter *>();
        QVERIFY(footer && footer->isVisible());
        QCOMPARE(footer->text(), CustomFooter::footerLine(QStringLiteral("2.4.0+17")));
        QVERIFY(QFontMetrics(footer->font()).horizontalAdvance(footer->text()) <= footer->contentsRect().width());
        const QRect place(footer->mapTo(page, QPoint(0, 0)), footer->size());
        QCOMPARE(place.bottom(), page->height() - 1);
        auto *list = page->findChild<QWidget *>(QStringLiteral("heldTicketsList"));
        QVERIFY(list);
        QVERIFY(list->mapTo(page, QPoint(0, list->height())).y() <= place.top());
    }

    void emptyAndFilledList()
    {
        HeldTicketPage *page = openPage();
        QCOMPARE(page->loadState(), HeldTicketPage::LoadState::Loaded);
        QCOMPARE(page->messageLabel()->text(), QStringLiteral("No hay tickets en espera."));
        QCOMPARE(page->cardList()->count(), 0);

        const qint64 cash = fx.tenderId("Efectivo");
        const qint64 card = fx.tenderId("Tarjeta");
        async::waitFor(HeldTicketStore::instance().save(
            ticketHeldNow("ret",
                          Json{{"isRefund", true},
                               {"orderName", nullptr},
                               {"invoiceLines", Json::array({Json{{"name", "Arroz"}, {"quantity", 2}}, 5})},
                               {"payments", {{std::to_string(cash), "0,00"}, {std::to_string(card), "12,50"}}},
                               {"total", 12.5}})));
        page->_reload();
        HeldTicketCardList *cards = page->cardList();
        QVERIFY(waitUntil([cards] { return cards->count() == 1; }));
        QCOMPARE(cards->title(0), QStringLiteral("Nota de crédito"));
        QCOMPARE(cards->accent(0), WidgetTheme::current().error);
        QCOMPARE(cards->paymentRows(0), QStringList{"Tarjeta $12,50"});
        // A loaded machine may still be laying the page out: wait for the card itself.
        QVERIFY(waitUntil([cards] { return cards->isVisible() && !cards->cardRect(0).isEmpty(); }));
        QVERIFY(!cards->isExpanded(0));
        const int closed = cards->cardRect(0).height();
        QTest::mouseClick(cards, Qt::LeftButton, {}, cards->cardRect(0).topLeft() + QPoint(30, 60));
        QVERIFY(cards->isExpanded(0));
        QVERIFY(cards->cardRect(0).height() > closed);
        // Its products and payments are read with it.
        QAccessibleInterface *first = QAccessible::queryAccessibleInterface(cards)->child(0);
        QVERIFY2(first->text(QAccessible::Description).contains(QStringLiteral("Arroz × 2")),
                 qPrintable(first->text(QAccessible::Description)));
        // Enter on the card closes it again.
        cards->setFocus();
        cards->setCurrent(0);
        QTest::keyClick(cards, Qt::Key_Return);
        QVERIFY(!cards->isExpanded(0));
        QVERIFY(cards->badgeTexts(0).contains(QStringLiteral("2 productos"))); // counts every line
        QVERIFY(!cards->hasSentMark(0));

        // A sale whose request went out without an answer carries its mark, in sight.
        async::waitFor(HeldTicketStore::instance().save(ticketHeldNow(
            "sent", Json{{"isRefund", false}, {kPossiblySentKey, Json{{"out", false}, {"run", "an earlier run"}}}})));
        page->_reload();
        QVERIFY(waitUntil([cards] { return cards->count() == 2; }));
        const int sent = cards->tickets().first().id() == QLatin1String("sent") ? 0 : 1;
        QVERIFY(cards->hasSentMark(sent));
        QVERIFY(cards->badgeTexts(sent).contains(QStringLiteral("Enviada, sin respuesta")));
        QVERIFY(waitUntil([cards, sent] {
            return cards->visibleRegion().intersects(cards->partRect(sent, HeldTicketCardList::BadgePart + 3));
        }));
    }

    // The state alone: the method names come from the server's read (the
    // identifier where a method has no name); a failed read keeps the
    // tickets with the generic text.
    void theStateNamesThePaymentMethodsAndOutlivesAFailedRead()
    {
        async::waitFor(HeldTicketStore::instance().save(ticketHeldNow("n1", Json{{"orderName", "Orden POS"}})));
        HeldTicketState named([]() -> QCoro::Task<QList<Json>> {
            co_return QList<Json>{Json{{"id", 1}, {"name", "Efectivo"}}, Json{{"id", "2"}, {"identifier", "YAPPY"}}};
        });
        async::waitFor(named.load());
        QCOMPARE(named.loadState(), HeldTicketState::LoadState::Loaded);
        QCOMPARE(named.tickets().size(), 1);
        QCOMPARE(named.paymentMethodNames().value("1"), QStringLiteral("Efectivo"));
        QCOMPARE(named.paymentMethodNames().value("2"), QStringLiteral("YAPPY"));

        HeldTicketState serverDown([]() -> QCoro::Task<QList<Json>> {
            throw std::runtime_error("Exception: 503");
            co_return QList<Json>{};
        });
        async::waitFor(serverDown.load());
        QCOMPARE(serverDown.loadState(), HeldTicketState::LoadState::Loaded);
        QCOMPARE(serverDown.tickets().size(), 1);
        QVERIFY(serverDown.paymentMethodNames().isEmpty());
    }

    // Resuming takes the ticket as stored now; one deleted meanwhile is
    // resumed as the card had it.
    void theTicketToResumeIsTheStoredOne()
    {
        async::waitFor(HeldTicketStore::instance().save(ticketHeldNow("s1", Json{{"orderName", "Antes"}})));
        HeldTicketState state({});
        async::waitFor(state.load());
        const HeldTicket shown = state.tickets().first();
        async::waitFor(HeldTicketStore::instance().save(ticketHeldNow("s1", Json{{"orderName", "Después"}})));
        QCOMPARE(async::waitFor(state.ticketToResume(shown)).data()["orderName"], Json("Después"));
        async::waitFor(HeldTicketStore::instance().deleteTicket("s1"));
        QCOMPARE(async::waitFor(state.ticketToResume(shown)).data()["orderName"], Json("Antes"));
    }

    void deleteAsksFirst()
    {
        async::waitFor(HeldTicketStore::instance().save(ticketHeldNow("d1", Json{{"orderName", "Orden POS"}})));
        HeldTicketPage *page = openPage();
        QCOMPARE(page->cardList()->count(), 1);
        QVERIFY(clickPart(page->cardList(), 0, HeldTicketCardList::DeletePart));
        QuestionCard *question = nextQuestion(page);
        QVERIFY(question);
        QVERIFY(question->findChild<QLabel *>("deleteCannotBeUndone"));
        QTest::mouseClick(question->noButton(), Qt::LeftButton);
        QTest::qWait(100);
        QCOMPARE(async::waitFor(HeldTicketStore::instance().loadTickets()).size(), 1);

        // By keyboard this time: Tab from the card to its delete button, Return.
        nav->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(nav.get()));
        page->cardList()->setFocus(Qt::TabFocusReason);
        QVERIFY(waitUntil([page] { return page->cardList()->hasFocus(); }));
        page->cardList()->setCurrent(0); // the card itself, as the keyboard reaches it
        QTest::keyClick(page->cardList(), Qt::Key_Tab);
        QCOMPARE(page->cardList()->currentPart(), 1);
        QTest::keyClick(page->cardList(), Qt::Key_Return);
        question = nextQuestion(page);
        QVERIFY(question);
        QTest::mouseClick(question->yesButton(), Qt::LeftButton);
        QVERIFY(waitUntil(
            [page] { return page->cardList()->count() == 0 && page->loadState() == HeldTicketPage::LoadState::Loaded; }));
        QCOMPARE(HeldTicketStore::instance().count(), 0);
    }

    // Many tickets by keyboard: Tab from the bar's menu button reaches card
    // 0, then its delete, its resume, card 1 and on, each stop in view with
    // its ring and the list moving no more than to the next card; Shift+Tab
    // walks back the same stops to the menu button.
    void manyTicketsWalkByKeyboard()
    {
        const HeldTime at = heldTimeNow();
        for (int i = 0; i < 200; ++i)
            HeldTicketStore::instance().saveNow(
                HeldTicket(QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0')), at, at,
                           Json{{"orderName", "Orden POS"}, {"total", 5}, {"invoiceLines", Json::array({1})}}));
        HeldTicketPage *page = openPage();
        HeldTicketCardList *cards = page->cardList();
        QVERIFY(waitUntil(
            [cards] { return cards->count() == 200 && cards->isVisible() && !cards->cardRect(0).isEmpty(); }));
        auto *list = page->findChild<QScrollArea *>(QStringLiteral("heldTicketsList"));
        auto *menu = page->findChild<MenuDrawerButton *>();
        QVERIFY(list && menu);
        // Laid out within the list's view, its scroll bar there.
        QVERIFY(waitUntil([cards, list] {
            return cards->mapTo(list->viewport(), QPoint(cards->width(), 0)).x() <= list->viewport()->width();
        }));
        nav->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(nav.get()));
        menu->setFocus(Qt::OtherFocusReason);
        QVERIFY(waitUntil([menu] { return menu->hasFocus(); }));

        // All cards look alike: the stop with the keys is drawn other than
        // the same place on the next card, by its ring.
        const auto ringShows = [cards] {
            const int index = cards->currentIndex();
            const QRect around = steps::keyStop(cards).adjusted(-4, -4, 4, 4);
            const QPoint toNext = cards->cardRect(index + 1).topLeft() - cards->cardRect(index).topLeft();
            return cards->grab(around).toImage() != cards->grab(around.translated(toNext)).toImage();
        };
        QList<QPair<int, int>> stops;
        for (int index = 0; index < 8; ++index)
            stops << qMakePair(index, -1) << qMakePair(index, 1) << qMakePair(index, 2);
        const auto reached = [cards] { return qMakePair(cards->currentIndex(), cards->currentPart()); };
        for (int at = 0; at < stops.size(); ++at) {
            const QString wrong = steps::tabThroughCards(cards, list);
            QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("stop %1: ").arg(at) + wrong));
            QCOMPARE(reached(), stops[at]);
            QVERIFY2(ringShows(), qPrintable(QStringLiteral("stop %1 has no ring").arg(at)));
        }
        QVERIFY(list->verticalScrollBar()->value() > 0); // the walk went past the first screenful
        for (int at = int(stops.size()) - 2; at >= 0; --at) {
            const QString wrong = steps::tabThroughCards(cards, list, true);
            QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("back to stop %1: ").arg(at) + wrong));
            QCOMPARE(reached(), stops[at]);
            QVERIFY2(ringShows(), qPrintable(QStringLiteral("stop %1 has no ring").arg(at)));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(menu));
    }

    // Resuming holds the open sale first; a completed return of an existing
    // order lands on the order history.
    void resumeHoldsTheOpenSaleFirst()
    {
        async::waitFor(HeldTicketStore::instance().save(ticketHeldNow(
            "r9", Json{{"isRefund", true}, {"sourceOrderId", 9}, {"doctypeID", 5}, {"orderName", "Devolución"}})));
        HeldTicketPage *page = openPage();
        QStringList events;
        HeldTicketStore::instance().setActiveOrderSaver(
            [&events]() -> QCoro::Task<bool> {
                events << "held";
                co_await async::delay(std::chrono::milliseconds(50));
                events << "held done";
                co_return true;
            },
            this);
        connect(nav.get(), &Navigator::screensChanged, this, [&events, this] {
            if (qobject_cast<OrderNewPage *>(nav->current()))
                events << "sale opened";
        });
        QVERIFY(clickPart(page->cardList(), 0, HeldTicketCardList::ResumePart));
        QVERIFY(waitUntil([this] { return qobject_cast<OrderNewPage *>(nav->current()) != nullptr; }));
        QCOMPARE(events, (QStringList{"held", "held done", "sale opened"}));
        auto *sale = qobject_cast<OrderNewPage *>(nav->current());
        QCOMPARE(sale->args().sourceOrderId, std::optional<qint64>(9));
        QVERIFY(sale->args().heldTicket);
        QCOMPARE((*sale->args().heldTicket)["id"], Json("r9"));
        nav->pop(QVariant(true));
        QVERIFY(waitUntil([this] { return qobject_cast<OrderListPage *>(nav->current()) != nullptr; }));
    }
};

QUENFOLD_TEST_MAIN(TestHeldTicketPage)
#include "tst_held_ticket_page.moc"
