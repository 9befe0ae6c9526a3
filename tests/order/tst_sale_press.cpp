// A press of Process on the real sale screen against the fake server, and
// what stands in its way: a scanner's code and Return at each of its cards
// answers none of them; the window's close or the drawer holds the sale and
// ends a press still in its checks; the lists a sale is booked with, failing
// and coming back, are read again before anything is booked; a held sale
// resumed while they fail keeps its payment. The real dialogs are answered by
// clicking their buttons.
#include "sale_completion_bench.h"
#include "platform/json.h"
#include "platform/json_read.h"
#include "platform/preferences.h"
#include "shared/app/app_wiring.h"
#include "shared/app/navigator.h"
#include "shared/menu_drawer/drawer_entry_button.h"
#include "shared/menu_drawer/drawer_services.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/localization/localization.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/custom_search_field.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/widget_theme.h"
#include "API/paged_read.h"
#include "support/idempiere_shapes.h"
#include "support/keyboard_steps.h"
#include "support/recording_print_service.h"
#include "support/test_environment.h"
#include "views/Home/order/held/held_ticket_store.h"
#include "views/Home/order/sale/order_new_page.h"
#include "views/Home/order/sale/order_service.h"
#include "views/Home/order/sale/possibly_sent_order.h"
#include "views/Home/order/sale/sale_completion.h"
#include "views/Home/order/sale/sale_completion_dialogs.h"
#include "views/Home/order/sale/sale_line_list.h"
#include "views/Home/order/sale/sale_main_card.h"
#include "views/Home/order/sale/sale_payments_card.h"
#include "views/Home/order/sale/sale_summary_card.h"
#include "shared/widgets/textfield_theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScopeGuard>
#include <QToolButton>
#include <QtTest>

using namespace completionfx;

class TestSalePress : public QObject, public CompletionBench
{
    Q_OBJECT

private slots:
    void initTestCase() { Localization::instance().setLanguage("es"); }
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }

    // At each card of the completion (the confirm question, the change, the
    // print question, the choice among the orders a lost sale may be) the
    // next item's code and Return, keys with no delay, answer nothing: the
    // card stays, nothing is posted, printed or saved, no line is added and
    // the notice names the code, also when the code's first keys reached
    // the screen before the card opened, or came right after a click on the
    // card's backdrop. A person's digits and Return press the focused button.
    void aScanAnswersNoCompletionCard_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("keys");
        for (const char *card : {"confirm", "change", "print", "sent-order choice"})
            for (const char *keys : {"scan", "scan begun on the screen", "scan after a click", "person"})
                QTest::addRow("%s, %s", card, keys) << card << keys;
    }
    void aScanAnswersNoCompletionCard()
    {
        QFETCH(QString, card);
        QFETCH(QString, keys);
        const QString code = QString::fromStdString(fx.fake->records("M_Product").front().value("UPC", std::string()));
        QVERIFY(!code.isEmpty());
        ScreenOnNavigator screen;
        OrderNewPage *page = screen.open(posOrderArgs());
        QVERIFY(page);
        QWidget *window = screen.window.get();
        OrderNewPageState &s = page->state();
        fillPage(page, QStringLiteral("20.00")); // 4.50 of change
        const bool choice = card == QLatin1String("sent-order choice");
        if (choice) {
            // Sent, its answer lost; two identical orders booked since.
            s.markPossiblySent(lostNow(s.orderInput()));
            bookOnAnotherTill(salesOrderBody(s.orderInput()));
            bookOnAnotherTill(salesOrderBody(s.orderInput()));
        }
        const size_t ordersBefore = fx.fake->records("C_Order").size();
        QLineEdit *productEdit = page->mainCard()->productField()->lineEdit();
        productEdit->setFocus();

        // The code's first keys, typed into whatever the screen gives the
        // keyboard just before the card opens.
        const qsizetype early = keys == QLatin1String("scan begun on the screen") ? 5 : 0;
        unsigned long next = steps::keyClockNow();
        QPointer<QLineEdit> screenField;
        QString screenText;
        const auto typeEarlyKeys = [&] {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus && ModalOverlay::openOn(window).isEmpty());
            screenField = qobject_cast<QLineEdit *>(focus);
            screenText = screenField ? screenField->text() : QString();
            for (const QChar c : code.left(early))
                steps::stampedKey(c, next++);
        };

        // The way to the card, each step clicked.
        const bool beforeConfirm = card == QLatin1String("confirm") || choice;
        if (beforeConfirm && early)
            typeEarlyKeys();
        QTest::mouseClick(page->summaryCard()->processButton(), Qt::LeftButton);
        QPointer<QWidget> shown;
        QPointer<QuestionCard> confirm;
        if (!choice) {
            confirm = nextQuestion(window);
            QVERIFY(confirm);
            shown = confirm.data();
        }
        if (card == QLatin1String("change") || card == QLatin1String("print")) {
            QTest::mouseClick(confirm->yesButton(), Qt::LeftButton);
            if (card == QLatin1String("change") && early)
                typeEarlyKeys();
            shown = nextDialog<ChangeCard>(window);
            QVERIFY(shown);
        }
        if (card == QLatin1String("print")) {
            QTest::mouseClick(static_cast<ChangeCard *>(shown.data())->closeButton(), Qt::LeftButton);
            if (early)
                typeEarlyKeys();
            shown = nextQuestion(window, confirm);
            QVERIFY(shown);
        }
        if (choice) {
            shown = nextDialog<SentOrderChoiceCard>(window);
            QVERIFY(shown);
        }
        QVERIFY(shown->isAncestorOf(QApplication::focusWidget()));
        const int postsAtTheCard = int(orderBodies().size());
        QCOMPARE(postsAtTheCard, card == QLatin1String("change") || card == QLatin1String("print") ? 1 : 0);

        if (keys == QLatin1String("person")) {
            steps::typeAsPerson(QStringLiteral("12"));
            QTest::qWait(150);
            steps::stampedKey(Qt::Key_Return, QStringLiteral("\r"), steps::keyClockNow());
            QTRY_VERIFY(!shown || !shown->isVisible());
            if (card == QLatin1String("confirm")) { // Confirmar: the sale is booked
                QVERIFY(waitUntil([this] { return orderBodies().size() == 1; }));
                auto *change = nextDialog<ChangeCard>(window);
                QVERIFY(change);
                QTest::mouseClick(change->closeButton(), Qt::LeftButton);
            }
            if (card == QLatin1String("change") || card == QLatin1String("confirm")) { // Cerrar: the print question
                QuestionCard *print = nextQuestion(window, confirm);
                QVERIFY(print);
                QTest::mouseClick(print->noButton(), Qt::LeftButton);
            }
            if (card == QLatin1String("print")) // Sí: the ticket printed
                QVERIFY(waitUntil([this] { return printer->jobs.size() == 1; }));
            QVERIFY(waitUntil([&s] { return !s.isSubmitting(); }));
            QCOMPARE(int(orderBodies().size()), choice ? 0 : 1); // the choice's Cancelar books nothing
            QVERIFY(!hasToast(window, QStringLiteral("no se agregó")));
            return;
        }

        if (keys == QLatin1String("scan after a click"))
            QTest::mouseClick(ModalOverlay::openOn(window).last(), Qt::LeftButton, {}, QPoint(4, 4));
        steps::ScanPace pace;
        pace.from = next;
        steps::scanCode(code.mid(early), pace);

        QVERIFY(shown && shown->isVisible());
        QVERIFY(!ModalOverlay::openOn(window).isEmpty());
        QCOMPARE(ModalOverlay::openOn(window).last()->content(), shown.data());
        QVERIFY(hasToast(window, code + QStringLiteral(" no se agregó: responda la pregunta y escanee de nuevo")));
        if (screenField)
            QCOMPARE(screenField->text(), screenText);
        QCOMPARE(int(orderBodies().size()), postsAtTheCard);
        QVERIFY(printer->jobs.isEmpty());
        QVERIFY(share->files.isEmpty());
        QCOMPARE(s.invoiceLines().size(), 1);

        // Answered by hand, the sale goes no further than the answer says.
        if (card == QLatin1String("confirm")) {
            QTest::mouseClick(confirm->noButton(), Qt::LeftButton);
        } else if (choice) {
            QTest::mouseClick(static_cast<SentOrderChoiceCard *>(shown.data())->cancelButton(), Qt::LeftButton);
        } else {
            if (card == QLatin1String("change")) {
                QTest::mouseClick(static_cast<ChangeCard *>(shown.data())->closeButton(), Qt::LeftButton);
                shown = nextQuestion(window, confirm);
                QVERIFY(shown);
            }
            QTest::mouseClick(static_cast<QuestionCard *>(shown.data())->noButton(), Qt::LeftButton);
        }
        QVERIFY(waitUntil([&s] { return !s.isSubmitting(); }));
        QCOMPARE(int(orderBodies().size()), postsAtTheCard);
        QCOMPARE(fx.fake->records("C_Order").size(), ordersBefore + size_t(postsAtTheCard));
        QVERIFY(printer->jobs.isEmpty());
        QVERIFY(share->files.isEmpty());
    }

    // The program's window closed, or the drawer's sale entry taken (a new
    // sale in this one's place), over a sale being rung: the sale is held
    // first, as rung, under its own ticket id, then the window closes or the
    // new sale opens; with nothing rung the window closes at once. At each
    // step of Process before the order's send (its confirm question, the
    // lists read again, the price check, the return's source check) the hold
    // ends that press: nothing of it is posted afterwards. A hold whose
    // ticket cannot be written says so: the close asks, and "Volver a la
    // venta" keeps the window and the sale; the drawer keeps the sale's
    // screen.
    void closingTheWindowHoldsTheSale_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("resumed");
        QTest::addColumn<bool>("writeFails");
        QTest::newRow("a sale with a line") << "close" << "rung" << false << false;
        QTest::newRow("nothing rung") << "close" << "nothing" << false << false;
        for (const char *road : {"close", "drawer"}) {
            for (const char *step : {"confirm question", "lists read again", "price check", "source check"})
                QTest::addRow("%s, %s", road, step) << road << step << false << false;
            QTest::addRow("%s, a resumed sale, confirm question", road) << road << "confirm question" << true << false;
            QTest::addRow("%s, the hold's write refused", road) << road << "rung" << false << true;
            QTest::addRow("%s, the hold's write refused, confirm question", road)
                << road << "confirm question" << false << true;
        }
    }
    void closingTheWindowHoldsTheSale()
    {
        QFETCH(QString, road);
        QFETCH(QString, step);
        QFETCH(bool, resumed);
        QFETCH(bool, writeFails);
        const QString ordersPath = QStringLiteral("/api/v1/windows/sales-order");
        const QString taxesPath = QStringLiteral("/api/v1/models/C_Tax");
        const qint64 cash = cashId();
        const auto drawerHooks = qScopeGuard([] { DrawerServices::reset(); });
        wireMenuDrawer();
        auto taxesFail = std::make_shared<bool>(step == QLatin1String("lists read again"));
        FakeIdempiere *fake = fx.fake.get();
        fx.fake->server().routeRegex("GET", QStringLiteral("/api/v1/models/(C_Tax)"), [fake, taxesFail](const FakeRequest &r) {
            if (*taxesFail)
                return FakeResponse::error(500, "Error");
            return fake->genericModelsGet(r);
        });
        OrderNewPageArgs args;
        args.doctypeID = fx.docTypeId("Orden POS");
        std::optional<HeldTicket> resumedTicket;
        if (resumed) {
            resumedTicket = storedRiceSale();
            args.heldTicket = resumedTicket->toJson();
        } else if (step == QLatin1String("source check")) {
            args = fx.returnOfACompletedOrder();
        }
        ScreenOnNavigator screen;
        QPointer<OrderNewPage> page = screen.open(args);
        QVERIFY(page);
        MenuDrawer::markScreen(page, DrawerAction::newOrder);
        QWidget *window = screen.window.get();
        OrderNewPageState &s = page->state();
        s.setReadRetryInterval(std::chrono::milliseconds(0));
        if (writeFails)
            s.setHeldTicketWriter([](Json) -> QCoro::Task<> {
                co_await async::delay(std::chrono::milliseconds(1));
                throw HeldTicketWriteError("disk full");
            });
        const bool rung = step != QLatin1String("nothing");
        if (rung) {
            Json line = productLine(fx.anyProduct(), "Arroz", 15.5, 1, exemptTax());
            if (step == QLatin1String("price check")) {
                // Its price is checked against the server; the answer waits.
                fx.fake->server().holdAnswers("GET", QStringLiteral("/api/v1/models/RV_POS_Product_Search"));
                fx.fake->server().holdAnswers("GET", QStringLiteral("/api/v1/models/M_Product"));
                line["fromCache"] = true;
            }
            s._addCartLine(line);
            s.onPaymentTyped(cash, resumed ? QStringLiteral("31.00") : QStringLiteral("15.50"));
        }
        const QList<CartLine> lines = s.invoiceLines();
        const QString paid = s.paymentText(cash);
        const std::optional<QString> ownId = s.activeHeldTicketId();
        holdOpenSaleOnClose(window);

        // The press, up to its step.
        QPointer<QuestionCard> confirm;
        if (step == QLatin1String("lists read again")) {
            fx.fake->server().holdAnswers("GET", taxesPath);
            *taxesFail = false;
        } else if (step == QLatin1String("source check")) {
            fx.fake->server().holdAnswers("GET", QStringLiteral("/api/v1/models/C_Invoice"));
        }
        const bool pressed = step != QLatin1String("rung") && step != QLatin1String("nothing");
        if (pressed) {
            QTest::mouseClick(page->summaryCard()->processButton(), Qt::LeftButton);
            QVERIFY(waitUntil([&s] { return s.isSubmitting(); }));
            if (step == QLatin1String("confirm question") || step == QLatin1String("source check")) {
                confirm = nextQuestion(window);
                QVERIFY(confirm);
            }
            if (step == QLatin1String("source check")) {
                QTest::mouseClick(confirm->yesButton(), Qt::LeftButton);
                confirm.clear();
            }
            if (step != QLatin1String("confirm question"))
                QVERIFY(waitUntil([this] { return fx.fake->server().heldAnswerCount() >= 1; }));
        }

        // The window's close or the drawer's sale entry.
        if (road == QLatin1String("close")) {
            window->close();
            if (writeFails) {
                // Told before it goes: the cashier stays, the sale on screen.
                QPointer<QuestionCard> stay = nextQuestion(window, confirm);
                QVERIFY(stay);
                const QLabel *title = stay->findChild<QLabel *>(QStringLiteral("questionTitle"));
                QVERIFY(title);
                QCOMPARE(title->text(), tx(QStringLiteral("closeSaleNotHeldTitle")));
                QCOMPARE(stay->noButton()->text(), tx(QStringLiteral("closeSaleNotHeldStay")));
                QTest::mouseClick(stay->noButton(), Qt::LeftButton);
                QVERIFY(waitUntil([&stay] { return stay.isNull(); }));
                QVERIFY(window->isVisible());
            } else {
                QTRY_VERIFY(!window->isVisible());
            }
        } else {
            MenuDrawer *drawer = MenuDrawer::openOver(page);
            QVERIFY(waitUntil([drawer] { return drawer->isVisible(); }));
            QVERIFY(drawer->entryButton(DrawerAction::newOrder));
            QTest::mouseClick(drawer->entryButton(DrawerAction::newOrder), Qt::LeftButton);
            if (writeFails) {
                QVERIFY(waitUntil([window] { return hasToast(window, tx(QStringLiteral("saleNotHeldStays"))); }));
                QVERIFY(page);
                QCOMPARE(screen.nav->current(), page.data());
            } else {
                // A new sale takes its place; the old screen goes once its press has ended.
                QVERIFY(waitUntil([&screen, &page] {
                    return screen.nav->current() != page.data() && qobject_cast<OrderNewPage *>(screen.nav->current());
                }));
            }
        }

        // Whatever the press waited for comes; a question still open is confirmed.
        fx.fake->server().holdNothing();
        while (fx.fake->server().releaseOldestAnswer()) {}
        if (confirm)
            QTest::mouseClick(confirm->yesButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&page] { return !page || !page->state().isSubmitting(); }));
        QTest::qWait(50); // a send would have left by now
        QCOMPARE(fx.countTo("POST", ordersPath), 0);

        const QList<HeldTicket> held = async::waitFor(HeldTicketStore::instance().loadTickets());
        if (writeFails) {
            // Nothing held; the sale is on its screen as rung.
            QCOMPARE(held.size(), resumed ? 1 : 0);
            QVERIFY(page);
            QCOMPARE(page->state().invoiceLines(), lines);
            QCOMPARE(page->state().paymentText(cash), paid);
            return;
        }
        QCOMPARE(held.size(), rung ? 1 : 0);
        if (!rung)
            return;
        const HeldTicket &kept = held.first();
        if (ownId)
            QCOMPARE(kept.id(), *ownId);
        if (resumed)
            QCOMPARE(kept.id(), QStringLiteral("h-rice"));
        QVERIFY(!kept.isPossiblySent());
        QList<CartLine> keptLines;
        for (const Json &line : kept.data().at("invoiceLines"))
            keptLines << line;
        QCOMPARE(keptLines.size(), lines.size());
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(sale::lineProductId(keptLines[i]), sale::lineProductId(lines[i]));
        QCOMPARE(json::integer(kept.data(), "customerId"), std::optional<qint64>(DemoShop::kCashCustomerId));
        QCOMPARE(json::text(kept.data().at("payments"), std::to_string(cash).c_str()), paid);
    }

    // The lists a sale is booked with fail as a shop's network fails (no
    // answer, a refusal), then the server is back; or the server answers an
    // empty list; or the taxes come without the line's tax, or in two pages.
    // 10.00 at 7 %: 10.70 shown and booked, paid in cash. While the line's
    // tax is unknown no total is shown or filled.
    void aSaleIsBookedWithTheListsItNeeds_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("answer");
        QTest::newRow("taxes, no answer") << "C_Tax" << "none";
        QTest::newRow("taxes, 500") << "C_Tax" << "500";
        QTest::newRow("taxes, 200 with an empty list") << "C_Tax" << "200 empty";
        QTest::newRow("taxes, 200 without the line's tax") << "C_Tax" << "200 without it";
        QTest::newRow("taxes, the line's on the second page") << "C_Tax" << "two pages";
        QTest::newRow("tender types, no answer") << "C_POSTenderType" << "none";
        QTest::newRow("document actions, no answer") << "AD_Document_Action_Access" << "none";
        QTest::newRow("document actions, 500") << "AD_Document_Action_Access" << "500";
        QTest::newRow("taxes, read again by the light retry") << "C_Tax" << "retry";
        QTest::newRow("no tender types on the server") << "C_POSTenderType" << "empty";
        QTest::newRow("no document actions on the server") << "AD_Document_Action_Access" << "empty";
        // The product carries no tax of its own: its line takes the default
        // tax, unknown until the taxes are read.
        QTest::newRow("taxes, no answer, a product without its own tax") << "C_Tax"
                                                                         << "none, default";
        QTest::newRow("taxes, 500, a product without its own tax") << "C_Tax"
                                                                   << "500, default";
        // Its line takes the tax of the product's category (10 %), as a
        // product read with the taxes carries it.
        QTest::newRow("taxes, 500, a product of the 10 % category") << "C_Tax"
                                                                    << "500, category";
        // The sign-in read the taxes: the screen's read, empty or without
        // the line's tax, takes none of them away. The line of a 7 % product
        // keeps its category's tax, shown and booked at once.
        QTest::newRow("taxes, 200 with an empty list after the sign-in's") << "C_Tax"
                                                                           << "200 empty, signed in";
        QTest::newRow("taxes, 200 without the line's tax after the sign-in's") << "C_Tax"
                                                                               << "200 without it, signed in";
        // Both reads failed: nothing shown, filled or booked until a whole
        // answer, then the line's category's tax.
        QTest::newRow("taxes, both reads failed, a 7 % product") << "C_Tax"
                                                                 << "500, category 7";
    }
    void aSaleIsBookedWithTheListsItNeeds()
    {
        QFETCH(QString, table);
        QFETCH(QString, answer);
        const bool takesTheDefaultTax = answer.endsWith(QLatin1String(", default"));
        const bool takesItsCategorysTax = answer.endsWith(QLatin1String(", category"));
        const bool ofThe7Category = answer.endsWith(QLatin1String(", category 7"));
        const bool signedIn = answer.endsWith(QLatin1String(", signed in"));
        answer.remove(QLatin1String(", default"));
        answer.remove(QLatin1String(", category 7"));
        answer.remove(QLatin1String(", category"));
        answer.remove(QLatin1String(", signed in"));
        // 10.00 at 7 %, or at 10 % for the category's tax.
        const QString total = takesItsCategorysTax ? QStringLiteral("11.00") : QStringLiteral("10.70");
        const double booked = takesItsCategorysTax ? 11.0 : 10.7;
        auto failing = std::make_shared<bool>(answer != QLatin1String("empty"));
        FakeIdempiere *fake = fx.fake.get();
        qint64 lineTax = fx.taxId("ITBMS 7%");
        if (answer == QLatin1String("two pages")) {
            // A shop with more taxes than one page holds; the line's comes last.
            auto own = [](Json columns) {
                columns["AD_Client_ID"] = DemoShop::kClientId;
                columns["AD_Org_ID"] = DemoShop::kOrgId;
                columns["IsActive"] = true;
                return columns;
            };
            for (int i = 0; i < serverread::kServerPageRows; ++i)
                fake->insert("C_Tax", own({{"Name", "Tasa " + std::to_string(i)}, {"Rate", 1.0}}));
            lineTax = fake->insert("C_Tax", own({{"Name", "ITBMS 7% sucursal"}, {"Rate", 7.0}}));
            *failing = false;
        }
        fx.fake->server().routeRegex("GET", QStringLiteral("/api/v1/models/(%1)").arg(table),
                                     [fake, answer, failing, lineTax](const FakeRequest &r) {
                                         if (answer == QLatin1String("empty"))
                                             return FakeResponse::json(
                                                 Json{{"row-count", 0}, {"records", Json::array()}});
                                         if (!*failing)
                                             return fake->genericModelsGet(r);
                                         if (answer == QLatin1String("500"))
                                             return FakeResponse::error(500, "Error");
                                         if (answer == QLatin1String("200 empty"))
                                             return shapes::pageResponse({});
                                         if (answer == QLatin1String("200 without it")) {
                                             const Json all = Json::parse(fake->genericModelsGet(r).body.toStdString());
                                             QList<Json> others;
                                             for (const Json &tax : all["records"])
                                                 if (json::integer(tax, "id") != lineTax)
                                                     others << tax;
                                             return shapes::pageResponse(others);
                                         }
                                         return FakeResponse::dropConnection();
                                     });
        if (signedIn) {
            // What the sign-in's read of the taxes left, before the screen opens.
            Json rows = Json::array();
            for (const Json &row : fx.fake->records("C_Tax"))
                rows.push_back(row);
            POS::principalTaxs = POS::taxesByCategory(rows);
        }
        OrderNewPageArgs args;
        args.doctypeID = fx.docTypeId("Orden POS");
        ScreenOnNavigator screen;
        OrderNewPage *page = screen.open(args);
        QVERIFY(page);
        QWidget *window = screen.window.get();
        OrderNewPageState &s = page->state();
        // Read again on the presses below only (the light retry has its row).
        s.setReadRetryInterval(std::chrono::milliseconds(0));
        SaleSummaryCard *summary = page->summaryCard();
        Json coffee = productLine(fx.anyProduct(), "Café", 10.0, 1, lineTax);
        if (takesItsCategorysTax) {
            coffee["C_Tax_ID"] = nullptr;
            coffee["C_TaxCategory_ID"]
                = json::refId(fx.fake->record("C_Tax", fx.taxId("ITBMS 10%")), "C_TaxCategory_ID").value_or(0);
            POS::principalTaxs.clear(); // the sign-in's read failed as well
        }
        if (takesTheDefaultTax)
            coffee["C_Tax_ID"] = nullptr; // as a product without a tax is added while no default is known
        if (signedIn || ofThe7Category) {
            // A product of the 7 % category, added by its category.
            coffee["C_Tax_ID"] = nullptr;
            coffee["C_TaxCategory_ID"] = json::refId(fx.fake->record("C_Tax", lineTax), "C_TaxCategory_ID").value_or(0);
            if (!signedIn)
                POS::principalTaxs.clear();
        }
        s._addCartLine(coffee);
        // The cashier fills the cash with what the screen asks for.
        auto fillCash = [this, page] {
            if (const SalePaymentsCard::Row *row = page->paymentsCard()->row(cashId()))
                QTest::mouseClick(row->fill, Qt::LeftButton);
        };
        fillCash();

        if (answer == QLatin1String("two pages")) {
            // Read whole, the total holds the tax at once and is booked so.
            QVERIFY(fx.countTo("GET", "/api/v1/models/C_Tax") >= 2);
            QVERIFY(summary->rowTexts().contains(QStringLiteral("Total Neto|$10.70")));
            QVERIFY(summary->readsNotice()->isHidden());
            QCOMPARE(s.paymentText(cashId()), QStringLiteral("10.70"));
            pressAndBook(window, page);
            const Json order = fx.fake->records("C_Order").back();
            QCOMPARE(order["GrandTotal"], Json(10.7));
            QCOMPARE(orderBodies().first()["pos-payment"][0]["PayAmt"], Json(10.7));
            return;
        }

        if (signedIn) {
            QVERIFY(waitUntil([&s] { return !s.referencesMissing(); }));
            QVERIFY2(summary->rowTexts().contains(QStringLiteral("Total Neto|$10.70")),
                     qPrintable(summary->rowTexts().join('|')));
            QVERIFY(summary->readsNotice()->isHidden());
            QVERIFY2(page->mainCard()->lineList()->line(0).amount.endsWith(QStringLiteral("+ 7.0%")),
                     qPrintable(page->mainCard()->lineList()->line(0).amount));
            // The sign-in's taxes stay whole for the lines to come.
            QCOMPARE(json::integer(POS::principalTaxs.value(coffee["C_TaxCategory_ID"].get<qint64>()), "id"),
                     std::optional<qint64>(lineTax));
            fillCash();
            QCOMPARE(s.paymentText(cashId()), QStringLiteral("10.70"));
            pressAndBook(window, page);
            QCOMPARE(orderBodies().first()["order-line"][0]["C_Tax_ID"]["id"], Json(lineTax));
            QCOMPARE(fx.fake->records("C_Order").back()["GrandTotal"], Json(10.7));
            return;
        }

        if (answer == QLatin1String("empty")) {
            // An empty list is the server's answer, not a failure: without
            // tender types no payment is asked for; without actions, a draft.
            QVERIFY(summary->readsNotice()->isHidden());
            QVERIFY(s.isFormValid());
            pressAndBook(window, page);
            const Json body = orderBodies().first();
            if (table == QLatin1String("C_POSTenderType")) {
                QVERIFY(body["pos-payment"].empty());
                QCOMPARE(body["doc-action"], Json("CO"));
            } else {
                QCOMPARE(body["pos-payment"].size(), std::size_t(1));
                QCOMPARE(body["doc-action"], Json("DR"));
            }
            return;
        }

        // The screen says it, and a press books nothing while the server is
        // away; without the line's tax, by the line's product.
        const bool taxes = table == QLatin1String("C_Tax");
        const QString why = taxes ? tx(QStringLiteral("saleTaxUnknown"), {{QStringLiteral("product"), "Café"}})
                                  : tx(QStringLiteral("saleReferencesUnread"));
        QVERIFY(waitUntil([summary] { return summary->readsNotice()->isVisible(); }));
        QCOMPARE(summary->readsNotice()->text(), why);
        QVERIFY(summary->processButton()->isActive());
        if (taxes) {
            // No figure with the tax total, none filled, no change; the line
            // says its tax is unknown.
            QVERIFY(summary->rowTexts().contains(QStringLiteral("Total Neto|desconocido")));
            for (const QString &row : summary->rowTexts())
                QVERIFY2(!row.startsWith(QStringLiteral("Total")) || !row.contains(QLatin1Char('$')), qPrintable(row));
            const SalePaymentsCard::Row *cash = page->paymentsCard()->row(cashId());
            QVERIFY(!cash->fill->isEnabled());
            QVERIFY(s.paymentText(cashId()).isEmpty());
            s.onPaymentTyped(cashId(), QStringLiteral("20.00"));
            QVERIFY(cash->change->isHidden());
            QCOMPARE(s.changeAmount(), 0.0);
            QVERIFY(!s.isFormValid());
            s.onPaymentTyped(cashId(), QString());
            const SaleLineList::Line &shown = page->mainCard()->lineList()->line(0);
            QCOMPARE(shown.name, QStringLiteral("Café"));
            QVERIFY2(shown.amount.endsWith(QStringLiteral("+ impuesto desconocido")), qPrintable(shown.amount));
            Localization::instance().setLanguage("en");
            QCOMPARE(summary->readsNotice()->text(),
                     QStringLiteral("The tax of \"Café\" is not known: the total is not shown or charged until it "
                                    "is read from the server, and it is read again when you press Process."));
            QVERIFY(summary->rowTexts().contains(QStringLiteral("Net Total|unknown")));
            QVERIFY(page->mainCard()->lineList()->line(0).amount.endsWith(QStringLiteral("+ tax unknown")));
            Localization::instance().setLanguage("es");
        }
        const QString path = QStringLiteral("/api/v1/models/") + table;
        int reads = fx.countTo("GET", path);
        pressBooksNothingSaying(window, page, why);
        QVERIFY(fx.countTo("GET", path) > reads);

        // The server is back: only the failed list is read again, and the
        // press that reads it books nothing.
        reads = fx.countTo("GET", path);
        QMap<QString, int> otherReads;
        for (const char *other : {"C_Tax", "C_POSTenderType", "AD_Document_Action_Access"})
            if (table != QLatin1String(other))
                otherReads[other] = fx.countTo("GET", QStringLiteral("/api/v1/models/") + other);
        *failing = false;
        if (answer == QLatin1String("retry")) {
            s.setReadRetryInterval(std::chrono::milliseconds(50));
            QVERIFY(waitUntil([&s] { return !s.referencesMissing(); }));
        } else {
            pressBooksNothing(window, page, QStringLiteral("saleReferencesReadAgain"));
            QCOMPARE(fx.countTo("GET", path), reads + 1);
        }
        QVERIFY(fx.countTo("GET", path) > reads);
        for (auto it = otherReads.cbegin(); it != otherReads.cend(); ++it)
            QCOMPARE(fx.countTo("GET", QStringLiteral("/api/v1/models/") + it.key()), it.value());
        QCOMPARE(orderBodies().size(), 0);
        QVERIFY(summary->readsNotice()->isHidden());

        // The new amounts, and the payments checked against them: the cash
        // typed for 10.00 no longer covers the tax; the rows that came are empty.
        QVERIFY2(summary->rowTexts().contains(QStringLiteral("Total Neto|$") + total),
                 qPrintable(summary->rowTexts().join('|')));
        QCOMPARE(page->paymentsCard()->mustCoverLine()->isVisible(),
                 table != QLatin1String("AD_Document_Action_Access"));
        fillCash();
        QVERIFY(s.isFormValid());
        pressAndBook(window, page);
        const Json body = orderBodies().first();
        QCOMPARE(body["doc-action"], Json("CO"));
        QCOMPARE(body["pos-payment"].size(), std::size_t(1));
        QCOMPARE(body["pos-payment"][0]["C_POSTenderType_ID"]["id"], Json(cashId()));
        QCOMPARE(body["pos-payment"][0]["PayAmt"], Json(booked));
        if (takesItsCategorysTax || ofThe7Category)
            QCOMPARE(body["order-line"][0]["C_Tax_ID"]["id"],
                     Json(takesItsCategorysTax ? fx.taxId("ITBMS 10%") : lineTax));
        const Json order = fx.fake->records("C_Order").back();
        QCOMPARE(order["GrandTotal"], Json(booked));
        QCOMPARE(order["DocStatus"].is_object() ? order["DocStatus"]["id"] : order["DocStatus"], Json("CO"));
    }

    // A held sale paid in cash, resumed while every list it is booked with
    // fails: its cash, seller, action and taxes stay; held again before its
    // tender rows are there it keeps its cash; once the rows are there it is
    // booked with them, at the amount the screen shows.
    void aHeldSaleResumedWhileReadsFailKeepsItsPayment()
    {
        const qint64 tax7 = fx.taxId("ITBMS 7%");
        const std::string cash = std::to_string(cashId());
        OrderNewPageArgs args;
        args.doctypeID = fx.docTypeId("Orden POS");
        args.orderName = QStringLiteral("Orden POS");
        std::optional<Json> heldTax;
        {
            ScreenOnNavigator first;
            OrderNewPage *page = first.open(args);
            QVERIFY(page);
            OrderNewPageState &s = page->state();
            s._addCartLine(productLine(fx.anyProduct(), "Café", 10.0, 1, tax7));
            s.setSalesRep(DemoShop::kAdminUserId);
            s.setDocAction(QStringLiteral("PR"));
            QTest::mouseClick(page->paymentsCard()->row(cashId())->fill, Qt::LeftButton);
            QCOMPARE(s.paymentText(cashId()), QStringLiteral("10.70"));
            heldTax = s.selectedTax();
            QTest::mouseClick(page->summaryCard()->holdButton(), Qt::LeftButton);
            QVERIFY(waitUntil([&s] { return s.invoiceLines().isEmpty(); }));
        }
        QVERIFY(heldTax);

        // The server away for every list the sale is booked with.
        auto failing = std::make_shared<bool>(true);
        FakeIdempiere *fake = fx.fake.get();
        fx.fake->server().routeRegex(
            "GET", QStringLiteral("/api/v1/models/(C_Tax|C_POSTenderType|AD_Document_Action_Access|C_BPartner|AD_Sequence)"),
            [fake, failing](const FakeRequest &r) {
                const bool sellers = r.path.endsWith(QLatin1String("C_BPartner"));
                if (*failing && (!sellers || r.query("$filter").contains(QLatin1String("IsSalesRep"))))
                    return FakeResponse::dropConnection();
                return fake->genericModelsGet(r);
            });
        auto resume = [args](ScreenOnNavigator &screen) -> OrderNewPage * {
            const QList<HeldTicket> tickets = async::waitFor(HeldTicketStore::instance().loadTickets());
            if (tickets.size() != 1)
                return nullptr;
            OrderNewPageArgs resumed = args;
            resumed.heldTicket = tickets.first().toJson();
            OrderNewPage *page = screen.open(resumed);
            if (page)
                page->state().setReadRetryInterval(std::chrono::milliseconds(0));
            return page;
        };
        auto keepsTheSale = [this, tax7, &heldTax](const OrderNewPageState &s) {
            return s.invoiceLines().size() == 1 && json::integer(s.invoiceLines()[0], "C_Tax_ID") == tax7
                && s.salesRepID() == DemoShop::kAdminUserId && s.docActionCode() == QStringLiteral("PR")
                && s.selectedTax() == heldTax && s.customerId() == DemoShop::kCashCustomerId;
        };
        {
            ScreenOnNavigator again;
            OrderNewPage *page = resume(again);
            QVERIFY(page);
            OrderNewPageState &s = page->state();
            QVERIFY(waitUntil([&] { return keepsTheSale(s); }));
            QVERIFY(s.paymentControllers().isEmpty());
            QVERIFY(page->summaryCard()->readsNotice()->isVisible());
            // Its taxes unread, it shows no total.
            QVERIFY(page->summaryCard()->rowTexts().contains(QStringLiteral("Total Neto|desconocido")));
            QVERIFY(page->paymentsCard()->mustCoverLine()->isHidden());
            QTest::mouseClick(page->summaryCard()->holdButton(), Qt::LeftButton);
            QVERIFY(waitUntil([&s] { return s.invoiceLines().isEmpty(); }));
        }
        const Json heldAgain = async::waitFor(HeldTicketStore::instance().loadTickets()).first().data();
        QCOMPARE(heldAgain["payments"][cash], Json("10.70"));
        // Held while its tax was unknown: no total is kept with it.
        QVERIFY(heldAgain["total"].is_null());
        QCOMPARE(heldAgain["paymentDetails"].size(), std::size_t(1));
        QCOMPARE(heldAgain["paymentDetails"][0]["name"], Json("Efectivo"));
        QCOMPARE(heldAgain["salesRepID"], Json(DemoShop::kAdminUserId));
        QCOMPARE(heldAgain["docActionCode"], Json("PR"));

        ScreenOnNavigator last;
        OrderNewPage *page = resume(last);
        QVERIFY(page);
        QWidget *window = last.window.get();
        OrderNewPageState &s = page->state();
        SaleSummaryCard *summary = page->summaryCard();
        QVERIFY(waitUntil([&] { return keepsTheSale(s); }));
        QVERIFY(!s.shownDocumentNo());
        pressBooksNothing(window, page, QStringLiteral("saleReferencesUnread"));

        *failing = false;
        pressBooksNothing(window, page, QStringLiteral("saleReferencesReadAgain"));
        QCOMPARE(orderBodies().size(), 0);
        // The rows came and show the cash; what the sale had stays.
        QVERIFY(keepsTheSale(s));
        QCOMPARE(s.paymentText(cashId()), QStringLiteral("10.70"));
        QCOMPARE(page->paymentsCard()->row(cashId())->field->lineEdit()->text(), QStringLiteral("10.70"));
        QVERIFY(summary->rowTexts().contains(QStringLiteral("Total Neto|$10.70")));
        QVERIFY(s.isFormValid());
        // The title's expected number, lost with the lists, is read with them.
        QVERIFY(waitUntil([&s] { return s.shownDocumentNo().has_value(); }));
        pressAndBook(window, page);
        const Json body = orderBodies().first();
        QCOMPARE(body["doc-action"], Json("PR"));
        QCOMPARE(body["SalesRep_ID"]["id"], Json(DemoShop::kAdminUserId));
        QCOMPARE(body["order-line"][0]["C_Tax_ID"]["id"], Json(tax7));
        QCOMPARE(body["pos-payment"].size(), std::size_t(1));
        QCOMPARE(body["pos-payment"][0]["PayAmt"], Json(10.7));
        QCOMPARE(fx.fake->records("C_Order").back()["GrandTotal"], Json(10.7));
        QVERIFY(heldIds().isEmpty());
    }
};

QUENFOLD_TEST_MAIN(TestSalePress)
#include "tst_sale_press.moc"
