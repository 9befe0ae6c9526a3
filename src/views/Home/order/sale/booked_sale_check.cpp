/*
 * Decides whether a booked sale's held ticket may go, by looking its order up on the server. The
 * step starts as a failed look-up and changes only once an outcome is reached and, where one is
 * needed, its write has succeeded. An adopted order is stored through storeBookedSale and then
 * read back; a missing one is marked on the ticket by keepNotFound before the cashier is asked.
 */
#include "views/Home/order/sale/booked_sale_check.h"

#include "platform/json_read.h"
#include "shared/current_log_message.h"
#include "views/Home/order/held/held_ticket_store.h"
#include "views/Home/order/history/order_history_repository.h"
#include "views/Home/order/order_http.h"
#include "views/Home/order/sale/booked_orders.h"
#include "views/Home/order/sale/order_service.h"
#include "views/Home/order/sale/possibly_sent_order.h"

namespace {

const QString kBookedCheckTag = QStringLiteral("checkBookedSaleBeforeDelete");

using BookedDeleteStep = HeldTicketState::DeleteStep;

// The look-up found nothing after the working time: said on the ticket as
// it is stored now (it may have changed during the look-up). False when it
// is gone or could not be written.
bool keepNotFound(const HeldTicketList &list, const QString &id)
{
    HeldTicketStore &store = HeldTicketStore::instance();
    const std::optional<HeldTicket> stored = store.storedTicket(list, id);
    // Without a stored ticket that is still booked there is nothing to mark, and saving would
    // bring back a ticket deleted meanwhile.
    if (!stored || !stored->isBooked())
        return false;
    Json data = stored->data();
    std::optional<PossiblySentSale> sale = PossiblySentSale::fromJson(json::member(data, kPossiblySentKey));
    if (!sale)
        return false;
    // Only this flag changes; the rest of the data, the id and both times come from the stored
    // ticket, so edits made during the look-up survive.
    sale->bookedNotFound = true;
    data[kPossiblySentKey] = sale->toJson();
    try {
        store.saveNow(list, HeldTicket(stored->id(), stored->createdAt(), stored->updatedAt(), std::move(data)));
    } catch (...) {
        CurrentLogMessage::add(QStringLiteral("No se pudo guardar que la venta registrada no se encontró: ")
                                   + orderhttp::errorText(std::current_exception()),
                               kBookedCheckTag, QStringLiteral("ERROR"));
        return false;
    }
    return true;
}

} // namespace

QCoro::Task<HeldTicketState::DeleteCheck> checkBookedSaleBeforeDelete(HeldTicket ticket)
{
    HeldTicketState::DeleteCheck check;
    // Paths that merely break out of the switch return this value, among them a failed check and a
    // write that did not succeed.
    check.step = BookedDeleteStep::LookUpFailed;
    const std::optional<PossiblySentSale> stored
        = PossiblySentSale::fromJson(json::member(ticket.data(), kPossiblySentKey));
    // Only a sale already marked as booked is looked up; any other ticket is refused before the
    // in-flight mark is taken.
    if (!stored || !stored->booked) {
        check.step = BookedDeleteStep::Refused;
        co_return check;
    }
    const PossiblySentSale sale = *stored;
    // The ticket's list, whoever is signed in when the look-up answers.
    const HeldTicketList list = HeldTicketList::ofSession();
    // Held across both awaits below, the look-up and the read-back, and ended once after the
    // switch, so cases must break rather than return.
    OrderHistoryRepository::SaleInFlight inFlight = OrderHistoryRepository::instance().saleInFlight();
    const SentOrderLookup lookup = co_await findPossiblySentOrder(sale);
    switch (nextSentCheckStep(sale, lookup)) {
    case SentCheckStep::CheckFailed: break;
    case SentCheckStep::Wait: check.step = BookedDeleteStep::StillWorking; break;
    // Orders like it: the sale screen lets the cashier choose.
    case SentCheckStep::Choose:
    case SentCheckStep::SendAgain: check.step = BookedDeleteStep::Refused; break;
    case SentCheckStep::BookedNotFound:
        // The question is offered only once the result is on the stored ticket; otherwise the step
        // stays LookUpFailed and the ticket is kept.
        if (keepNotFound(list, ticket.id()))
            check.step = BookedDeleteStep::AskBookedNotFound;
        break;
    case SentCheckStep::Adopt: {
        // first() needs a non-empty list, so Adopt has to come with at least one candidate.
        const SentOrderCandidate order = lookup.candidates.first();
        const Json &data = ticket.data();
        const std::optional<qint64> sourceOrderId = json::integer(data, "sourceOrderId");
        // The ticket's removal and the order's id must be stored before anything reports the sale
        // as taken; on failure the step stays LookUpFailed.
        if (!storeBookedSale(list, json::boolean(data, "isRefund"), sourceOrderId, ticket.id(), order.id))
            break;
        CurrentLogMessage::add(
            QStringLiteral("La venta registrada del ticket %1 es la orden %2").arg(ticket.id()).arg(order.id),
            kBookedCheckTag, QStringLiteral("INFO"));
        // Into the history, as a completed sale's read-back puts it.
        const ScreenContext noScreen;
        const qint64 orderId = order.id;
        const std::optional<OrderRecord> read = co_await fetchOrderById(noScreen, orderId);
        // The outcome does not depend on this read: the order is already stored, so an empty
        // result still ends as Taken.
        Q_UNUSED(read);
        check.step = BookedDeleteStep::Taken;
        check.takenDocumentNo = order.documentNo;
        break;
    }
    }
    inFlight.end();
    co_return check;
}
