#pragma once
// What the process button of the sale screen runs: the prices confirmed once
// more, the user's confirmation, the order request (or, for a sale whose
// answer was not the server's own, the look-up of the order it may have
// created), the held tickets of the sale removed, the change shown, the order
// read back into the history, its ticket printed or its detail shown, and the
// screen made ready for the next sale.
// Dialogs and toasts appear over `screen`'s window; before the order is
// stored to go out, the flow stops at the first wait after which the screen
// is gone. From then on its outcome is given even over another screen: the
// page holds a ScreenWork while the flow runs.
#include "views/Home/order/history/order_history_repository.h"
#include "views/Home/order/sale/order_new_page_state.h"
#include "views/Home/order/order_record.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QCoro/QCoroTask>
#include <optional>

class SaleCompletion : public QObject
{
    Q_OBJECT
public:
    SaleCompletion(OrderNewPageState &state, QWidget *screen);

    // The process button: nothing while a submission runs or the screen is
    // gone; else the flow under isSubmitting. Passes on what the flow raises.
    QCoro::Task<> createInvoice();
    QCoro::Task<> _createInvoiceOnce(qint64 customerId, QList<CartLine> lines);
    // The print question: true for yes, false for no or a dismissal.
    QCoro::Task<bool> _printTicketConfirmation();

    // The action's name for the confirmation text: the entry of the allowed
    // document actions whose code is `code`, else the first; empty without any.
    static QString actionName(const std::optional<QString> &code);

signals:
    // The server accepted the order (id as it answered; 0 when unreadable).
    void orderCreated(qint64 orderId);

private:
    enum class SourceReturn { None, Active, CheckFailed, OtherWaiting };
    // The active-return check of the order a return is made of, before its
    // request goes out (the first time or once more); the cashier is told
    // when the return may not go. First this workstation's own refunds of the
    // order that may still be booked (WaitingRefunds: a held return other
    // than the sale's own ticket, a credit note of the history), which the
    // server cannot show yet: while one waits, nothing is asked or sent.
    QCoro::Task<SourceReturn> checkSourceOrder(qint64 sourceId);
    // Sends the request (the first time, or once more for a possibly-sent
    // sale `sending`): stored first as the sale's held ticket, marked as on
    // its way; then, by the answer, completed, kept locked or set free.
    QCoro::Task<> sendOrder(PossiblySentSale sending);
    // A press on a possibly-sent sale: the look-up, then the order taken,
    // a wait, a choice for the cashier, or the same request sent once more.
    QCoro::Task<> resolvePossiblySent();
    // Steps after the server accepted (or a look-up found) the order;
    // `refundedOrder` is the order the request refunds, as it was sent (a
    // return of it closes its screen).
    QCoro::Task<> completeSale(std::optional<qint64> orderId, std::optional<qint64> refundedOrder,
                               OrderHistoryRepository::SaleInFlight inFlight);
    // The screen is on its navigator.
    bool alive() const;
    // The press goes on: the screen is on its navigator and no hold has
    // taken the sale since the press (the window's close, the drawer).
    bool pressGoesOn() const;
    // The screen is its navigator's current one, in the session the press
    // began in: where the cashier sees the sale.
    bool shownInItsSession() const;
    // The screen is there, shown or left while the sale runs (ScreenWork).
    bool present() const;
    // The session is the one the press began in.
    bool sameSession() const;
    void toast(const QString &text, int kind);
    QCoro::Task<> printTicket(OrderRecord order);
    // Pushes the order's detail on the screen's navigator; completes when it closes.
    QCoro::Task<> openDetail(OrderRecord order);
    // Pops the sale screen from its navigator with the result.
    void closeScreen(const QVariant &result);

    QPointer<OrderNewPageState> m_state;
    QPointer<QWidget> m_screen;
    quint64 m_session = 0;
};
