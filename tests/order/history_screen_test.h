#pragma once
// The history's screens over the fake server, in a window of their own with
// a navigator, recording print and share services and the helpers that
// drive them: the base of the history's screen tests.
#include "order_fixture.h"
#include "support/demo_charts.h"
#include "support/drawn_boxes.h"
#include "support/fake_electronic_invoices.h"
#include "support/fake_history.h"
#include "support/measured_contrast.h"
#include "support/applied_theme.h"
#include "support/card_view_keys.h"
#include "support/recording_print_service.h"
#include "support/session_meanwhile.h"
#include "support/test_environment.h"
#include "API/pos.h"
#include "API/user_data.h"
#include "API/token.h"
#include "API/authorized_request.h"
#include "API/possibly_done_write.h"
#include "API/write_answer.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/server_clock.h"
#include "platform/printing/cups_print_service.h"
#include "shared/app/navigator.h"
#include "shared/current_log_message.h"
#include "shared/format/formatters.h"
#include "shared/icons/icon.h"
#include "shared/localization/localization.h"
#include "shared/motion_preference.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/bottom_message_bar.h"
#include "shared/widgets/choice_box.h"
#include "shared/widgets/custom_pagination.h"
#include "shared/widgets/read_retry.h"
#include "shared/widgets/doc_type_chip.h"
#include "shared/widgets/glass_switch.h"
#include "shared/widgets/question_dialog.h"
#include "views/Home/order/history/convert_sheet.h"
#include "views/Home/order/history/history_actions.h"
#include "views/Home/order/history/history_cards.h"
#include "views/Home/order/history/history_search_drawer.h"
#include "views/Home/order/history/history_sync_card.h"
#include "views/Home/order/history/order_detail_page.h"
#include "views/Home/order/history/order_list_page.h"
#include "views/Home/order/history/waiting_order_actions.h"
#include "views/Home/order/sale/order_new_page.h"
#include "views/Home/order/sale/possibly_sent_order.h"
#include "views/Home/order/held/held_ticket_store.h"
#include "shared/widgets/textfield_theme.h"
#include "shared/widgets/widget_theme.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>
#include <stdexcept>

class HistoryScreenTest : public QObject
{
protected:
    OrderFixture fx;
    std::unique_ptr<FakeHistory> history;
    RecordingPrintService *printer = nullptr;
    RecordingShareService *share = nullptr;
    std::unique_ptr<QWidget> window;
    Navigator *nav = nullptr;

    // Answers the newest question of the window once it shows.
    void answer(bool yes)
    {
        QTRY_VERIFY(!openQuestions(window.get()).isEmpty());
        QuestionCard *card = openQuestions(window.get()).last();
        (yes ? card->yesButton() : card->noButton())->click();
    }
    QStringList toasts()
    {
        QStringList out;
        for (ToastWidget *t : ToastHost::forWindow(window.get())->toasts())
            out << t->message();
        return out;
    }
    qint64 addOrder(const QString &status, bool invoiced)
    {
        FakeHistoryOrder o;
        o.customerId = DemoShop::kCashCustomerId;
        o.organizationId = DemoShop::kOrgId;
        o.salesRepUserId = DemoShop::kCashierUserId;
        o.docTypeId = fx.docTypeId("Orden POS");
        o.docStatus = status;
        o.created = "2026-12-01T10:00:00Z";
        o.lines = {Json{{"M_Product_ID", fx.anyProduct()},
                        {"QtyOrdered", 2.0},
                        {"PriceActual", 5.0},
                        {"C_Tax_ID", fx.taxId("ITBMS 7%")}}};
        o.invoiced = invoiced;
        return history->addOrder(o);
    }
    // The history's page queries (newest first), not the return checks.
    int historyReads()
    {
        int n = 0;
        for (const FakeRequest &r : fx.fake->server().requestsTo("GET", "/api/v1/models/C_Order"))
            n += r.query("$orderby").startsWith("Created") ? 1 : 0;
        return n;
    }
    // A process that ran and whose answer reaches the terminal unreadable.
    static FakeDelivery lostAnswer()
    {
        return [](const Json &) { return FakeResponse::dropConnection(); };
    }
    static FakeDelivery cutAnswer()
    {
        return [](const Json &answer) { return FakeResponse::cutBody(answer); };
    }
    static FakeDelivery gatewayPage()
    {
        return [](const Json &) { return FakeResponse::htmlPage(502); };
    }
    static FakeDelivery withoutIsError()
    {
        return [](Json answer) {
            answer.erase("isError");
            return FakeResponse::json(answer);
        };
    }
    static FakeDelivery isErrorAsText()
    {
        return [](Json answer) {
            answer["isError"] = "true";
            return FakeResponse::json(answer);
        };
    }
    // The history's page reads (newest first) answer a gateway's page while
    // `failing` is set; the other reads of orders answer as the server does.
    void failHistoryReadsWhile(const bool &failing)
    {
        fx.fake->server().routeRegex("GET", QStringLiteral("/api/v1/models/(C_Order)"),
                                     [this, &failing](const FakeRequest &r) {
                                         // Slow enough that the read is seen running.
                                         if (failing && r.query("$orderby").startsWith("Created"))
                                             return FakeResponse::htmlPage(502).after(200);
                                         return fx.fake->genericModelsGet(r);
                                     });
    }
    // The index of the request after which the history's page was read.
    int historyReadAfter(int requestIndex)
    {
        const QList<FakeRequest> all = fx.fake->server().requests();
        for (int i = requestIndex + 1; i < all.size(); ++i)
            if (all[i].method == "GET" && all[i].path == QLatin1String("/api/v1/models/C_Order")
                && all[i].query("$orderby").startsWith("Created"))
                return i;
        return -1;
    }
    int lastRequestTo(const QByteArray &method, const QString &path)
    {
        const QList<FakeRequest> all = fx.fake->server().requests();
        for (int i = all.size() - 1; i >= 0; --i)
            if (all[i].method == method && all[i].path == path)
                return i;
        return -1;
    }
    // Opens the order's detail from its card, as Enter on the card does.
    OrderDetailPage *openDetail(OrderListPage *page, qint64 id)
    {
        HistoryCardList *list = page->cardList();
        for (int i = 0; i < list->items().size(); ++i) {
            const auto *order = std::get_if<OrderRecord>(&list->items().at(i));
            if (!order || order->value("id", Json()) != Json(id))
                continue;
            list->setFocus();
            list->setCurrent(i);
            QTest::keyClick(list, Qt::Key_Return);
            break;
        }
        if (!QTest::qWaitFor([&] { return qobject_cast<OrderDetailPage *>(nav->current()) != nullptr; }))
            return nullptr;
        return qobject_cast<OrderDetailPage *>(nav->current());
    }

    static Json record(qint64 id, const QString &status, Json invoices = Json::array())
    {
        return Json{{"id", id},
                    {"DocumentNo", "FAC-1"},
                    {"DocStatus", status.toStdString()},
                    {"GrandTotal", 10.7},
                    {"bpartner", {{"name", "Ana"}}},
                    {"doctypetarget", {{"id", 7}, {"name", "Orden POS"}}},
                    {"C_Invoice", invoices}};
    }
    static OrderTicketLayouts stubLayouts(bool rollFails = false)
    {
        OrderTicketLayouts l;
        l.roll = [rollFails](OrderRecord) -> QCoro::Task<QByteArray> {
            if (rollFails)
                throw std::runtime_error("roll layout failed");
            co_return QByteArray("ROLL");
        };
        l.page = [](OrderRecord) -> QCoro::Task<QByteArray> { co_return QByteArray("PAGE"); };
        return l;
    }

    // The history over the fake server without the process-wide store.
    OrderListPage *pushHistory()
    {
        HistorySource source = HistorySource::standard(nullptr);
        source.repository = nullptr;
        auto *page = new OrderListPage(source);
        nav->push(page);
        return page;
    }

    // pushHistory, once its first load and sync have ended with `count`
    // orders shown; null when that does not come within the wait.
    OrderListPage *pushHistoryShowing(int count)
    {
        OrderListPage *page = pushHistory();
        const bool shown = QTest::qWaitFor([&] {
            return !page->state().isLoading() && !page->state().isSyncing() && orderCount(page) == count;
        });
        return shown ? page : nullptr;
    }

    // The invoice added last (addOrder's, for an invoiced order).
    qint64 lastInvoiceId() const { return fx.fake->records("C_Invoice").back()["id"].get<qint64>(); }

    // The detail's action as its button starts it: the electronic invoice's
    // resend after a failed send, or a card action.
    static void startDetailAction(OrderDetailPage *detail, const QString &action, qint64 invoiceId)
    {
        if (action == QLatin1String("resend")) {
            detail->setElectronicInvoiceInfo(
                Json{{"url", "https://fe.example/q"}, {"responseCode", "500"}, {"cInvoiceID", invoiceId}});
            QVERIFY(detail->retryButton());
            detail->retryButton()->click();
        } else {
            async::spawn(detail->runAction(action), QStringLiteral("test"));
        }
    }

    static int orderCount(OrderListPage *page)
    {
        int n = 0;
        for (const HistoryItem &item : page->cardList()->items())
            n += std::holds_alternative<OrderRecord>(item) ? 1 : 0;
        return n;
    }

    // The painted cards as a screen reader reads them: one element per
    // card, named by its title, with its button and its pills inside.
    static QStringList partNames(QAccessibleInterface *card)
    {
        QStringList names;
        for (int i = 0; i < card->childCount(); ++i)
            names << card->child(i)->text(QAccessible::Name);
        return names;
    }

    // Before each test: a fresh fake shop with the history's processes, the
    // cashier signed in, and an empty window.
    void setUpScreens()
    {
        // A write kept as possibly done is kept per server: an earlier
        // test's fake may have had this one's address.
        Preferences::instance().clear();
        fx.setUp();
        fx.fake->setListColumn(
            "DocStatus",
            {{"DR", "Drafted"}, {"CO", "Completed"}, {"VO", "Voided"}, {"RE", "Reversed"}, {"CL", "Closed"}});
        history = std::make_unique<FakeHistory>(*fx.fake);
        Localization::instance().setLanguage("es");
        installRecordingOutputs(printer, share);
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        nav = new Navigator(window.get());
        nav->setGeometry(window->rect());
        navigatorKey().attach(nav);
        nav->push(new QWidget); // the first screen is never popped
        window->show();
        POS::isPOSMode = true;
        POS::docTypesComplete.clear();
    }
    void tearDownScreens()
    {
        window.reset();
        history.reset();
        fx.tearDown();
        MotionPreference::instance().setReducedMotion(false);
    }
};
