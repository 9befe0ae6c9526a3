#pragma once
// A sale screen stand-in for the completion and QR tests: a real window with
// the sale state loaded from the demo shop, and helpers that answer the real
// dialogs by clicking their buttons.
#include "order_fixture.h"
#include "platform/server_clock.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/question_dialog.h"
#include "shared/app/navigator.h"
#include "views/Home/order/sale/order_new_page.h"
#include "views/Home/order/sale/order_new_page_state.h"
#include "views/Home/order/sale/order_service.h"
#include "views/Home/order/sale/possibly_sent_order.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>

namespace completionfx {

inline bool waitUntil(const std::function<bool()> &done, int ms = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// The newest open question card over the window of `w`, once there is one,
// other than `answered` while that card still lives. A guarded pointer: an
// answered card is freed, and a new card may be given its address.
inline QuestionCard *nextQuestion(QWidget *w, const QPointer<QuestionCard> &answered = {}, int ms = 20000)
{
    QuestionCard *card = nullptr;
    waitUntil(
        [&] {
            const auto open = openQuestions(w->window());
            card = open.isEmpty() || (answered && open.last() == answered.data()) ? nullptr : open.last();
            return card != nullptr;
        },
        ms);
    return card;
}
// A bare address may be a freed card's: callers keep the answered card guarded.
QuestionCard *nextQuestion(QWidget *w, const QuestionCard *answered, int ms = 20000) = delete;

// The content of the newest open dialog of type T over the window of `w`.
template<typename T>
T *nextDialog(QWidget *w, int ms = 20000)
{
    T *found = nullptr;
    waitUntil(
        [&] {
            for (ModalOverlay *o : ModalOverlay::openOn(w->window()))
                if (auto *t = qobject_cast<T *>(o->content()))
                    found = t;
            return found != nullptr;
        },
        ms);
    return found;
}

inline QStringList toastTexts(QWidget *w)
{
    QStringList out;
    for (const ToastHost::Edge edge : {ToastHost::Edge::bottom, ToastHost::Edge::top})
        for (ToastWidget *t : ToastHost::forWindow(w->window(), edge)->toasts())
            out << t->message();
    return out;
}

inline bool hasToast(QWidget *w, const QString &text)
{
    for (const QString &t : toastTexts(w))
        if (t.contains(text))
            return true;
    return false;
}

// The sale screen's parts: a shown window and the state in it, opened and
// loaded against the fake server.
struct SaleScreen
{
    QPointer<QWidget> window;
    OrderNewPageState *state = nullptr;

    void open(OrderNewPageArgs args = {})
    {
        window = new QWidget;
        window->resize(1000, 720);
        window->show();
        QPointer<QWidget> w = window;
        state = new OrderNewPageState(
            ScreenContext(window.data()), [w] { return !w.isNull(); }, std::move(args), window);
        state->open();
        state->startLoads();
    }
    bool loaded() const
    {
        return state && !state->isLoadingTaxes() && !state->isLoadingSalesReps() && !state->isLoadingDocumentActions()
            && !state->isLoadingPaymentMethods() && !state->isLoadingCustomers()
            && (state->customerId().has_value() || state->args().heldTicket.has_value());
    }
    void close()
    {
        delete window.data();
        state = nullptr;
    }
    ~SaleScreen() { close(); }
};

// The server's way of writing time stamps, known as a finished sale teaches
// it (nothing to learn where the terminal's zone is UTC: both ways agree).
inline void learnServerConvention(FakeIdempiere &fake)
{
    HttpResponse answer;
    answer.status = 201;
    answer.headers.append(
        {"Date",
         QLocale::c().toString(fake.server().now().toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1()});
    const QUrl url(fake.baseUrl() + QStringLiteral("/api/v1/windows/sales-order"));
    ServerClock::learnFromWrite(url, answer, fake.server().nowText());
}

// The sale's request, sent now and its answer lost (`booked`: a 2xx that
// could not be read).
inline PossiblySentSale lostNow(const SalesOrderInput &input, bool booked = false)
{
    PossiblySentSale sent = PossiblySentSale::ofRequest(salesOrderBody(input));
    sent.sendingNow();
    sent.answerLost(booked);
    return sent;
}

// A cart line of a product at a price the server confirms (not from the cache).
inline Json productLine(qint64 productId, const char *name, double price, double quantity, qint64 taxId)
{
    return Json{{"id", productId},    {"name", name},      {"price", price},   {"quantity", quantity},
                {"PriceList", price}, {"C_Tax_ID", taxId}, {"Description", ""}};
}

// The sale screen as the application shows it: pushed on a navigator over
// the screen that opened it, which gets the screen's result.
struct ScreenOnNavigator
{
    std::unique_ptr<QWidget> window;
    QPointer<Navigator> nav;
    QWidget *opener = nullptr;
    QVariant result;
    bool closed = false;
    // The navigator answers its awaiters even as it goes: the answer must not
    // reach a fixture that has gone first.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    ~ScreenOnNavigator() { *alive = false; }

    OrderNewPage *open(OrderNewPageArgs args = {})
    {
        window = std::make_unique<QWidget>();
        window->resize(1366, 768);
        nav = new Navigator(window.get());
        nav->setGeometry(window->rect());
        navigatorKey().attach(nav);
        opener = new QWidget;
        nav->push(opener);
        window->show();
        auto *page = new OrderNewPage(std::move(args));
        async::spawn(
            [](ScreenOnNavigator *self, Navigator *on, QWidget *screen, std::shared_ptr<bool> alive) -> QCoro::Task<> {
                const QVariant answer = co_await on->push(screen);
                if (!*alive)
                    co_return;
                self->result = answer;
                self->closed = true;
            }(this, nav, page, alive));
        const bool loaded = waitUntil([page] {
            const OrderNewPageState &s = page->state();
            return !s.isLoadingTaxes() && !s.isLoadingSalesReps() && !s.isLoadingDocumentActions()
                && !s.isLoadingPaymentMethods() && !s.isLoadingCustomers() && s.customerId().has_value();
        });
        return loaded ? page : nullptr;
    }
};

} // namespace completionfx
