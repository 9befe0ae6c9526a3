#pragma once
// A sale screen stand-in for the completion and QR tests: a real window with
// the sale state loaded from the demo shop, and helpers that answer the real
// dialogs by clicking their buttons.
#include "order_fixture.h"
#include "platform/server_clock.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/question_dialog.h"
#include "views/Home/order/sale/order_new_page_state.h"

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

// The newest open question card over the window of `w`, once there is one.
// `answered` is a card just answered: under load it may still be open for a
// moment, and it is not the next question.
inline QuestionCard *nextQuestion(QWidget *w, const QuestionCard *answered = nullptr, int ms = 20000)
{
    QuestionCard *card = nullptr;
    waitUntil(
        [&] {
            const auto open = openQuestions(w->window());
            card = open.isEmpty() || open.last() == answered ? nullptr : open.last();
            return card != nullptr;
        },
        ms);
    return card;
}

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
    if (ToastHost *host = ToastHost::forWindow(w->window()))
        for (ToastWidget *t : host->toasts())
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

// A cart line of a product at a price the server confirms (not from the cache).
inline Json productLine(qint64 productId, const char *name, double price, double quantity, qint64 taxId)
{
    return Json{{"id", productId},    {"name", name},      {"price", price},   {"quantity", quantity},
                {"PriceList", price}, {"C_Tax_ID", taxId}, {"Description", ""}};
}

} // namespace completionfx
