/*
 * Runs the server calls behind one order's detail screen and decides, before a write, whether it
 * may go out. A write follows a fixed path: look up the hold, take the sign-in, store a waiting
 * record, send, then let the answer decide what becomes of that record. Reads close the circle,
 * because the invoice read and the return check pass their timing to settle(), which can release a
 * hold. The server is reached through the functions in OrderDetailSource, so a caller can put
 * others in their place.
 */
#include "views/Home/order/history/order_detail_state.h"

#include "API/possibly_done_write.h"
#include "API/write_session.h"
#include "views/Home/order/history/active_return_check.h"
#include "platform/json_read.h"
#include "shared/localization/localization.h"
#include "views/Home/order/history/order_card_logic.h"
#include "views/Home/order/tickets/my_order_print_generator.h"

#include <QPointer>

OrderDetailSource OrderDetailSource::standard()
{
    OrderDetailSource source;
    source.fetchElectronicInvoice = [](qint64 orderId) { return fetchElectronicInvoiceInfo(orderId); };
    source.hasActiveReturn = [](qint64 orderId, Json invoices) {
        return hasActiveReturnForOrder(orderId, std::move(invoices));
    };
    // The leading :: reaches the free function; inside this struct the bare name means the
    // std::function member being filled.
    source.createCreditMemo
        = [](qint64 invoiceId, api::WriteSession write) { return ::createCreditMemo(invoiceId, std::move(write)); };
    source.completeOrder
        = [](qint64 orderId, api::WriteSession write) { return docComplete(orderId, std::move(write)); };
    source.resendElectronicInvoice
        = [](qint64 invoiceId, api::WriteSession write) { return syncFEProcess(invoiceId, std::move(write)); };
    source.conversionDocTypes = [] { return ::conversionDocTypes(); };
    return source;
}

OrderDetailState::OrderDetailState(OrderRecord order, OrderDetailSource source, QObject *parent)
    : QObject(parent)
    , m_order(std::move(order))
    , m_source(std::move(source))
{}

QCoro::Task<> OrderDetailState::loadElectronicInvoice()
{
    // Turns null when this object is destroyed during the wait, so it is tested before a member is
    // touched again.
    QPointer<OrderDetailState> self(this);
    // Two reads in a row take generations 1 and 2; when the answer to 1 arrives, the member is
    // already 2 and the answer no longer matches.
    const quint64 generation = ++m_electronicInvoiceGeneration;
    m_electronicInvoice.reset();
    emit electronicInvoiceChanged();
    const std::optional<qint64> orderId = orderFacts(m_order).id;
    if (!orderId)
        co_return;
    const WaitingOrderActions waiting;
    // Taken before the request leaves, because settle() judges a read by when it began.
    api::ReadTime read = api::ReadTime::startingNow();
    std::optional<Json> info = co_await m_source.fetchElectronicInvoice(*orderId);
    // What the server holds of the invoice shows what a resend whose answer
    // was lost came to, once the read began after the working time.
    if (info) {
        // Uses only locals and runs before the checks below, so a read whose screen has closed, or
        // which a newer read has replaced, still settles the hold. Without an answer nothing is
        // settled.
        read.answeredNow();
        waiting.settle(*orderId, OrderActionKind::resendInvoice, read);
    }
    // An answer of an earlier read is dropped.
    if (!self || generation != m_electronicInvoiceGeneration)
        co_return;
    m_electronicInvoice = std::move(info);
    emit electronicInvoiceChanged();
}

void OrderDetailState::setElectronicInvoice(const std::optional<Json> &info)
{
    // Moves the generation on, so a read still under way drops its answer instead of overwriting
    // `info`.
    ++m_electronicInvoiceGeneration;
    m_electronicInvoice = info;
    emit electronicInvoiceChanged();
}

OrderActionHold OrderDetailState::actionHold(OrderActionKind kind) const
{
    const std::optional<qint64> orderId = orderFacts(m_order).id;
    if (!orderId)
        return {};
    return WaitingOrderActions().holdOn(*orderId, kind);
}

WaitingRefund OrderDetailState::refundThatMayLand() const
{
    const std::optional<qint64> orderId = orderFacts(m_order).id;
    if (!orderId)
        return {};
    return WaitingRefunds::of(*orderId);
}

// Answers `allowed` only after the server was asked and reported no active return; an order
// without an id counts as failed.
QCoro::Task<ReturnCheck> OrderDetailState::checkReturnAllowed()
{
    const std::optional<qint64> orderId = orderFacts(m_order).id;
    if (!orderId)
        co_return ReturnCheck::failed;
    // What the server cannot show yet: a refund of the order sent from here.
    if (refundThatMayLand().waits())
        co_return ReturnCheck::refundWaits;
    const Json invoices = orderFacts(m_order).invoices;
    bool exists = false;
    const WaitingOrderActions waiting;
    api::ReadTime read = api::ReadTime::startingNow();
    // An exception from the server call leaves before settle(), so a held credit note stays held
    // when nothing was read.
    try {
        exists = co_await m_source.hasActiveReturn(*orderId, invoices);
    } catch (...) {
        co_return ReturnCheck::failed;
    }
    // The order's returns as the server holds them: a credit note whose
    // answer was lost shows here once its working time has passed.
    read.answeredNow();
    waiting.settle(*orderId, OrderActionKind::creditMemo, read);
    if (exists)
        co_return ReturnCheck::alreadyExists;
    co_return ReturnCheck::allowed;
}

QCoro::Task<CreditMemoOutcome> OrderDetailState::createCreditMemo()
{
    const std::optional<qint64> invoiceId = firstInvoiceId(m_order);
    const std::optional<qint64> orderId = orderFacts(m_order).id;
    CreditMemoOutcome outcome;
    const WaitingOrderActions waiting;
    // No co_await stands between these tests and sending(), so another coroutine on this thread
    // gets no turn in which to start the same credit note.
    if (!invoiceId || !orderId
        || waiting.holdOn(*orderId, OrderActionKind::creditMemo).state != OrderActionHold::State::free
        || refundThatMayLand().waits())
        co_return outcome;
    // The write begins here: all of it goes out under this sign-in.
    const api::WriteSession write = api::WriteSession::signedIn();
    // On disk before it leaves: a crash from here on keeps the order held.
    const std::optional<WaitingOrderAction> out = waiting.sending(*orderId, OrderActionKind::creditMemo, write.list());
    if (!out) {
        outcome.notStored = true;
        co_return outcome;
    }
    QCoro::Task<CreditMemoOutcome> crediting = m_source.createCreditMemo(*invoiceId, write);
    outcome = co_await std::move(crediting);
    // With sentNoAnswer set the credit note may still be booked, so its record is marked as
    // unanswered and the order stays held.
    waiting.answered(*out, !outcome.sentNoAnswer);
    co_return outcome;
}

QCoro::Task<ActionResult> OrderDetailState::sendHeld(OrderActionKind kind,
                                                     std::function<QCoro::Task<ActionResult>(api::WriteSession)> send)
{
    // Starts as a refusal, so the early returns report failure without setting it themselves.
    ActionResult result = Json{{"success", false}};
    const std::optional<qint64> orderId = orderFacts(m_order).id;
    if (!orderId)
        co_return result;
    const WaitingOrderActions waiting;
    if (waiting.holdOn(*orderId, kind).state != OrderActionHold::State::free) {
        result["summary"] = tx(QStringLiteral("orderActionHeld")).toStdString();
        co_return result;
    }
    // The write begins here: all of it goes out under this sign-in.
    const api::WriteSession write = api::WriteSession::signedIn();
    // On disk before it leaves: a crash from here on keeps the order held.
    const std::optional<WaitingOrderAction> out = waiting.sending(*orderId, kind, write.list());
    if (!out) {
        result["summary"] = tx(QStringLiteral("orderActionNotStored")).toStdString();
        co_return result;
    }
    QCoro::Task<ActionResult> sending = send(write);
    // After this wait only locals are used, so the answer is recorded even when the screen has
    // gone by then.
    result = co_await std::move(sending);
    waiting.answered(*out, !json::boolean(result, "possiblySent"));
    co_return result;
}

QCoro::Task<ActionResult> OrderDetailState::completeOrder()
{
    const std::optional<qint64> orderId = orderFacts(m_order).id;
    const OrderDetailSource &source = m_source;
    // *orderId is read when `send` is called, and sendHeld calls it only after finding the same id
    // itself, so an empty id is not dereferenced. That call comes before sendHeld's first
    // co_await, while m_source is still there.
    std::function<QCoro::Task<ActionResult>(api::WriteSession)> send
        = [&source, orderId](api::WriteSession write) { return source.completeOrder(*orderId, std::move(write)); };
    ActionResult result = co_await sendHeld(OrderActionKind::complete, std::move(send));
    co_return result;
}

// The hold goes by the order's id and not by `invoiceId`: a resend that is waiting holds back a
// resend of another invoice of the same order too.
QCoro::Task<ActionResult> OrderDetailState::resendElectronicInvoice(qint64 invoiceId)
{
    const OrderDetailSource &source = m_source;
    std::function<QCoro::Task<ActionResult>(api::WriteSession)> send = [&source, invoiceId](api::WriteSession write) {
        return source.resendElectronicInvoice(invoiceId, std::move(write));
    };
    ActionResult result = co_await sendHeld(OrderActionKind::resendInvoice, std::move(send));
    co_return result;
}

QCoro::Task<QList<Json>> OrderDetailState::conversionDocTypes()
{
    QList<Json> types = co_await m_source.conversionDocTypes();
    co_return types;
}
