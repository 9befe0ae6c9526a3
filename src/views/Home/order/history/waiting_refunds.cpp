/*
 * Tells whether a refund of an order is still outstanding. WaitingRefunds::of asks the installed
 * reader about held returns first and then looks up the order's credit note record. The reader is
 * shared by the whole process and must be set before a question for held returns to count in it.
 */
#include "views/Home/order/history/waiting_refunds.h"

#include "shared/localization/localization.h"
#include "views/Home/order/history/waiting_order_actions.h"

namespace {

WaitingRefunds::HeldReturnReader &installedHeldReturnReader()
{
    static WaitingRefunds::HeldReturnReader reader;
    return reader;
}

} // namespace

QString WaitingRefund::historyText() const
{
    // Rebuilds a hold with the same settling time, so the history words this refusal exactly as
    // the credit note action does.
    if (kind == Kind::creditNote) {
        OrderActionHold hold;
        hold.state = OrderActionHold::State::mayStillLand;
        hold.settlesAt = settlesAt;
        return hold.refusalText();
    }
    return tx(QStringLiteral("historyReturnMayLand"));
}

void WaitingRefunds::setHeldReturnReader(HeldReturnReader reader) { installedHeldReturnReader() = std::move(reader); }

WaitingRefund WaitingRefunds::of(qint64 orderId, const std::optional<QString> &exceptTicketId)
{
    WaitingRefund waiting;
    const HeldReturnReader &heldReturns = installedHeldReturnReader();
    // A held return is reported ahead of a credit note, and settlesAt then stays unset.
    if (heldReturns && heldReturns(orderId, exceptTicketId)) {
        waiting.kind = WaitingRefund::Kind::heldReturn;
        return waiting;
    }
    // Past its working time a credit note waits for a read, which the return
    // check before a refund is: it may go on to that read.
    const OrderActionHold creditNote = WaitingOrderActions().holdOn(orderId, OrderActionKind::creditMemo);
    if (creditNote.state == OrderActionHold::State::mayStillLand) {
        waiting.kind = WaitingRefund::Kind::creditNote;
        waiting.settlesAt = creditNote.settlesAt;
    }
    return waiting;
}
