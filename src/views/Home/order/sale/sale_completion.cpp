#include "views/Home/order/sale/sale_completion.h"

#include "API/pos.h"
#include "API/possibly_done_write.h"
#include "API/session_state.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "shared/app/navigator.h"
#include "shared/app/navigator_session_ui.h"
#include "shared/app/routes.h"
#include "shared/current_log_message.h"
#include "shared/localization/localization.h"
#include "shared/printing_road.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/question_dialog.h"
#include "views/Home/order/history/active_return_check.h"
#include "views/Home/order/held/held_ticket_store.h"
#include "views/Home/order/tickets/my_order_print_generator.h"
#include "views/Home/order/history/order_detail_page_args.h"
#include "views/Home/order/history/order_history_repository.h"
#include "views/Home/order/history/waiting_order_actions.h"
#include "views/Home/order/history/waiting_refunds.h"
#include "views/Home/order/order_http.h"
#include "views/Home/order/held/held_ticket.h"
#include "views/Home/order/sale/booked_orders.h"
#include "views/Home/order/sale/order_service.h"
#include "views/Home/order/sale/possibly_sent_order.h"
#include "views/Home/order/sale/sale_bookings.h"
#include "views/Home/order/sale/sale_reference_reads.h"
#include "views/Home/order/sale/sale_completion_dialogs.h"

namespace {

const QString kCompletionTag = QStringLiteral("SaleCompletion");

std::optional<qint64> idFromText(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    const QString text
        = value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace

SaleCompletion::SaleCompletion(OrderNewPageState &state, QWidget *screen)
    : QObject(screen)
    , m_state(&state)
    , m_screen(screen)
{}

bool SaleCompletion::alive() const { return present() && isScreenShown(m_screen); }

bool SaleCompletion::present() const { return m_state && m_screen; }

bool SaleCompletion::pressGoesOn() const { return alive() && !m_state->pressHeld(); }

bool SaleCompletion::shownInItsSession() const
{
    return present() && isCurrentScreen(m_screen) && sameSession();
}

bool SaleCompletion::sameSession() const { return SessionState::generation() == m_session; }

void SaleCompletion::toast(const QString &text, int kind)
{
    if (m_screen)
        ToastMessage::show(m_screen, text, static_cast<ToastType>(kind));
}

QString SaleCompletion::actionName(const std::optional<QString> &code)
{
    const QString wanted = code.value_or(QString());
    for (const auto &entry : std::as_const(POS::documentActions))
        if (entry.value(QStringLiteral("code")) == wanted)
            return documentActionText(entry);
    if (POS::documentActions.isEmpty())
        return QString();
    return documentActionText(POS::documentActions.first());
}

namespace {

// The read-back of an order whose screen has closed: it stores the order in
// the history; nothing is shown.
QCoro::Task<> storeSaleOfClosedScreen(qint64 orderId)
{
    const ScreenContext noScreen;
    const std::optional<OrderRecord> order = co_await fetchOrderById(noScreen, orderId);
    Q_UNUSED(order);
}

} // namespace

QCoro::Task<> SaleCompletion::createInvoice()
{
    if (!alive() || m_state->isSubmitting())
        co_return;
    QPointer<OrderNewPageState> state = m_state;
    m_session = SessionState::generation();
    state->setSubmitting(true);
    const qint64 customer = state->customerId().value_or(0);
    const QList<CartLine> lines = state->invoiceLines();
    std::exception_ptr failure;
    try {
        co_await _createInvoiceOnce(customer, lines);
    } catch (...) {
        failure = std::current_exception();
    }
    if (state)
        state->setSubmitting(false);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> SaleCompletion::_createInvoiceOnce(qint64 customerId, QList<CartLine> lines)
{
    QPointer<SaleCompletion> self(this);
    // A hold taken meanwhile (the window's close, the drawer) has the sale:
    // the press ends at its next step.
    auto stillHere = [self] { return self && self->pressGoesOn(); };

    // A sale whose request may have been booked goes straight to the look-up:
    // the checks below belong to a new send only.
    if (m_state->isCartLocked()) {
        co_await resolvePossiblySent();
        co_return;
    }

    // The lists the sale is booked with: while one is missing, or the taxes
    // lack a line's tax, the press reads again those that failed (and the
    // taxes) and books nothing, so the cashier sees the amounts the server
    // will book, with the payments checked, before the next press sends them.
    if (m_state->referencesMissing()) {
        co_await m_state->readMissingReferences();
        if (!stillHere())
            co_return;
        if (m_state->referencesMissing()) {
            // Names the line whose tax is still unknown, when that is why.
            const QString why = m_state->bookingBlockedNotice();
            toast(why.isEmpty() ? tx(QStringLiteral("saleReferencesUnread")) : why, int(ToastType::failure));
        } else {
            toast(tx(QStringLiteral("saleReferencesReadAgain")), int(ToastType::warning));
        }
        co_return;
    }

    // A return of a discounted order goes out only with its share of the
    // order's discount: never at full price.
    const QString discountRefusal = m_state->returnedDiscountRefusal();
    if (!discountRefusal.isEmpty()) {
        CurrentLogMessage::add(discountRefusal, kCompletionTag, QStringLiteral("ERROR"));
        toast(discountRefusal, int(ToastType::failure));
        co_return;
    }

    // 1. Prices confirmed by the server.
    const bool pricesValid = co_await m_state->_ensurePricesValid();
    if (!stillHere() || !pricesValid)
        co_return;

    OrderNewPageState &state = *m_state;
    const OrderNewPageArgs args = state.args();

    // 2-3. The user confirms.
    QString action = actionName(state.docActionCode());
    if (action.isEmpty())
        action = tx(QStringLiteral("process"));
    Question confirm;
    confirm.title = tx(QStringLiteral("process"));
    QString confirmKey = QStringLiteral("confirmCompleteOrder");
    if (args.isRefund) {
        confirmKey = QStringLiteral("confirmCompleteCreditNote");
    }
    confirm.text = tx(confirmKey, {{QStringLiteral("action"), action}});
    confirm.noText = tx(QStringLiteral("cancel"));
    confirm.yesText = tx(QStringLiteral("confirm"));
    const bool confirmed = co_await askQuestion(m_screen, confirm);
    if (!stillHere() || !confirmed)
        co_return;

    // 4. A return of an existing order: not when it already has one.
    if (const std::optional<qint64> refunded = state.refundedOrderId()) {
        const qint64 sourceId = *refunded;
        const SourceReturn check = co_await checkSourceOrder(sourceId);
        if (!stillHere() || check != SourceReturn::None)
            co_return;
    }

    // 5. The request: the lines the press started with, the rest as the sale stands.
    SalesOrderInput input = m_state->orderInput();
    input.customerId = customerId;
    input.productLines = sale::orderLineEntries(lines);

    // 6. A seller is required.
    if (!m_state->salesRepID()) {
        toast(tx(QStringLiteral("saleSellerRequired")), int(ToastType::failure));
        co_return;
    }

    // 7. The order, unless the terminal cannot send it as it stands.
    const QString refusal = orderRefusedBeforeSending(input);
    if (!refusal.isEmpty()) {
        CurrentLogMessage::add(refusal, QStringLiteral("postInvoice"), QStringLiteral("ERROR"));
        toast(refusal, int(ToastType::failure));
        co_return;
    }
    PossiblySentSale sending = PossiblySentSale::ofRequest(salesOrderBody(input));
    co_await sendOrder(std::move(sending));
}

QCoro::Task<SaleCompletion::SourceReturn> SaleCompletion::checkSourceOrder(qint64 sourceId)
{
    QPointer<SaleCompletion> self(this);
    // Another refund of the order sent from this workstation may still be
    // booked (a held return of any user or terminal on its way, without an
    // answer, answered unreadably, or booked and not found; a credit note of
    // the history): the server may not show it yet, so its check cannot
    // tell. The sale's own ticket is not another return.
    const std::optional<QString> ownTicket = m_state->activeHeldTicketId();
    if (WaitingRefunds::of(sourceId, ownTicket).waits()) {
        toast(tx(QStringLiteral("saleOtherReturnWaiting")), int(ToastType::warning));
        co_return SourceReturn::OtherWaiting;
    }
    const WaitingOrderActions historyWrites;
    bool hasReturn = false;
    bool checkFailed = false;
    const Json readInvoices = Json::array();
    api::ReadTime read = api::ReadTime::startingNow();
    try {
        hasReturn = co_await hasActiveReturnForOrder(sourceId, readInvoices);
        // A credit note of the history past its working time: this read shows it.
        read.answeredNow();
        historyWrites.settle(sourceId, OrderActionKind::creditMemo, read);
    } catch (...) {
        checkFailed = true;
        CurrentLogMessage::add(QStringLiteral("No se pudo verificar la devolución: ")
                                   + orderhttp::errorText(std::current_exception()),
                               kCompletionTag, QStringLiteral("ERROR"));
    }
    if (!self || !self->pressGoesOn())
        co_return SourceReturn::CheckFailed;
    if (checkFailed) {
        toast(tx(QStringLiteral("returnValidationError")), int(ToastType::failure));
        co_return SourceReturn::CheckFailed;
    }
    if (hasReturn) {
        toast(tx(QStringLiteral("returnAlreadyExists")), int(ToastType::warning));
        co_return SourceReturn::Active;
    }
    co_return SourceReturn::None;
}

QCoro::Task<> SaleCompletion::sendOrder(PossiblySentSale sending)
{
    QPointer<SaleCompletion> self(this);
    // From the store on, the outcome is given even when the screen was left
    // meanwhile (kept, hidden, by its ScreenWork), over whatever is shown.
    auto stillHere = [self] { return self && self->present(); };
    QPointer<OrderNewPageState> state = m_state;
    // Held while the press ran its checks: nothing of it goes out.
    if (!state || state->pressHeld())
        co_return;
    state->markSendStarted();
    const OrderNewPageArgs args = state->args();
    HeldTicketStore &store = HeldTicketStore::instance();

    // 1. On disk before it leaves: the sale's held ticket (its own, when it
    // continues one) with the request, marked as on its way; until the
    // answer it is neither listed nor counted. What that id held before is
    // what a refusal puts back. Every write of this send goes to the
    // screen's list, the one the ticket is saved in now, whoever is signed in
    // when the answer comes (a log-out, a change of role or another user's
    // sign-in may come first).
    const HeldTicketList heldList = state->heldList();
    std::optional<HeldTicket> before;
    if (const std::optional<QString> id = state->activeHeldTicketId())
        before = store.storedTicket(heldList, *id);
    const bool continuesTicket = state->activeHeldTicketId().has_value();
    sending.sendingNow();
    state->markPossiblySent(sending);
    const bool stored = co_await state->_saveHeldInPlace();
    if (!stored || !state) {
        if (state) {
            state->clearPossiblySent();
            if (!continuesTicket)
                state->clearHeldTicket();
        }
        if (stillHere())
            toast(tx(QStringLiteral("saleNotStoredNotSent")), int(ToastType::failure));
        co_return;
    }
    const QString ticketId = state->activeHeldTicketId().value_or(QString());
    const QDateTime ticketCreated = state->activeHeldTicketCreatedAt().value_or(Clock::now());
    const Json heldData = state->_heldTicketData();

    // 2. The request, once. From here until its read-back is stored, a
    // history that opens waits for it.
    OrderHistoryRepository::SaleInFlight inFlight = OrderHistoryRepository::instance().saleInFlight();
    ScreenContext context(m_screen.data());
    Json body = sending.body;
    // Until its number is settled, the sale screens of its type show none
    // (but this one while it shows this sale).
    SaleBookings::Send numberTaking = SaleBookings::instance().sending(args.doctypeID, {heldList.key(), ticketId});
    const ActionResult result = co_await postSalesOrder(context, std::move(body));
    if (json::boolean(result, "possiblySent") && !json::boolean(result, "booked"))
        numberTaking.answerLost();
    else
        numberTaking.answered();

    if (json::boolean(result, "success")) {
        const std::optional<qint64> created = idFromText(result.value("Record_ID", Json()));
        storeBookedSale(heldList, args.isRefund, sending.sourceOrderId(), ticketId, created);
        if (!stillHere()) {
            // The screen went with the program's window: the history is to
            // list it all the same.
            if (created)
                co_await storeSaleOfClosedScreen(*created);
            co_return;
        }
        m_state->clearPossiblySent();
        co_await completeSale(created, sending.sourceOrderId(), std::move(inFlight));
        co_return;
    }

    if (json::boolean(result, "possiblySent")) {
        // 3. Possibly booked: the cart stays locked and the ticket waits,
        // marked, so neither a press nor a restart sends it blind.
        sending.answerLost(json::boolean(result, "booked"));
        if (state)
            state->markPossiblySent(sending);
        Json data = heldData;
        data[kPossiblySentKey] = sending.toJson();
        HeldTicket ticket(ticketId, heldTimeFrom(ticketCreated), heldTimeFrom(Clock::now()), std::move(data));
        try {
            store.saveNow(heldList, std::move(ticket));
        } catch (...) {
            CurrentLogMessage::add(QStringLiteral("No se pudo guardar la venta enviada sin respuesta: ")
                                       + orderhttp::errorText(std::current_exception()),
                                   kCompletionTag, QStringLiteral("ERROR"));
        }
        if (stillHere()) {
            QString lostKey = QStringLiteral("saleSentNoAnswer");
            if (sending.booked)
                lostKey = QStringLiteral("saleSentUnreadable");
            if (args.isRefund) {
                lostKey = QStringLiteral("returnSentNoAnswer");
                if (sending.booked)
                    lostKey = QStringLiteral("returnSentUnreadable");
            }
            toast(tx(lostKey), int(ToastType::failure));
        }
        co_return;
    }

    // 4. Refused by the server itself: nothing was saved, and the sale may
    // change again. On a screen still shown the sale is there: its ticket
    // goes back to what it was before this send (a new sale's goes). A
    // screen not shown (left, under another screen, about to be replaced by
    // another session's) may never be seen again: its ticket keeps what was
    // sent, no longer on its way, among the held tickets of its list, to be
    // sent again only by a press through the whole flow; the screen keeps
    // the ticket's id, so its next hold or press replaces that ticket and
    // its booking removes it.
    const bool shown = self && self->shownInItsSession();
    bool keptHeld = false;
    try {
        if (!shown) {
            Json data = heldData;
            data.erase(kPossiblySentKey);
            data.erase(kPossiblySentAtKey);
            HeldTime created = heldTimeFrom(ticketCreated);
            if (before)
                created = before->createdAt();
            store.saveNow(heldList, HeldTicket(ticketId, created, heldTimeFrom(Clock::now()), std::move(data)));
            keptHeld = true;
        } else if (before) {
            Json data = before->data();
            data.erase(kPossiblySentKey);
            data.erase(kPossiblySentAtKey);
            store.saveNow(heldList,
                          HeldTicket(before->id(), before->createdAt(), before->updatedAt(), std::move(data)));
        } else {
            store.deleteNow(heldList, ticketId);
        }
    } catch (...) {
        CurrentLogMessage::add(QStringLiteral("No se pudo devolver el ticket en espera de la venta rechazada: ")
                                   + orderhttp::errorText(std::current_exception()),
                               kCompletionTag, QStringLiteral("ERROR"));
    }
    if (state) {
        state->clearPossiblySent();
        if (!before && !keptHeld)
            state->clearHeldTicket();
    }
    if (!stillHere())
        co_return;
    QString message = json::text(result, "message");
    if (message.isEmpty())
        message = tx(QStringLiteral("errorCompleteOrder"));
    if (keptHeld) {
        QString keptKey = QStringLiteral("saleRefusedKeptHeld");
        if (args.isRefund)
            keptKey = QStringLiteral("returnRefusedKeptHeld");
        message = tx(keptKey, {{QStringLiteral("message"), message}});
    }
    toast(message, int(ToastType::failure));
}

QCoro::Task<> SaleCompletion::resolvePossiblySent()
{
    QPointer<SaleCompletion> self(this);
    auto stillHere = [self] { return self && self->alive(); };
    const PossiblySentSale sent = *m_state->possiblySent();
    const bool isReturn = m_state->args().isRefund;
    // The sale's ticket is in its screen's list.
    const HeldTicketList heldList = m_state->heldList();
    m_state->setSentCheck(OrderNewPageState::SentCheck::Checking);
    OrderHistoryRepository::SaleInFlight inFlight = OrderHistoryRepository::instance().saleInFlight();
    const SentOrderLookup lookup = co_await findPossiblySentOrder(sent);
    // A screen gone meanwhile keeps the sale in its held ticket: looked up
    // again when it is resumed.
    if (!stillHere())
        co_return;
    std::optional<qint64> adopted;
    bool sendAgain = false;
    switch (nextSentCheckStep(sent, lookup)) {
    case SentCheckStep::CheckFailed:
        m_state->setSentCheck(OrderNewPageState::SentCheck::None);
        toast(tx(QStringLiteral("saleSentCheckFailed")), int(ToastType::failure));
        co_return;
    case SentCheckStep::Wait: {
        m_state->setSentCheck(OrderNewPageState::SentCheck::Waiting);
        const QString elapsed = elapsedSinceSent(sent);
        QString checkingKey = QStringLiteral("saleSentStillChecking");
        if (isReturn)
            checkingKey = QStringLiteral("returnSentStillChecking");
        toast(tx(checkingKey, {{QStringLiteral("elapsed"), elapsed}}), int(ToastType::warning));
        co_return;
    }
    case SentCheckStep::BookedNotFound: {
        m_state->setSentCheck(OrderNewPageState::SentCheck::BookedNotFound);
        QString notFoundKey = QStringLiteral("saleSentBookedNotFound");
        if (isReturn)
            notFoundKey = QStringLiteral("returnSentBookedNotFound");
        toast(tx(notFoundKey), int(ToastType::warning));
        co_return;
    }
    case SentCheckStep::Adopt: adopted = lookup.candidates.first().id; break;
    case SentCheckStep::SendAgain: sendAgain = true; break;
    case SentCheckStep::Choose: {
        const bool sendAllowed = !sent.booked && sent.workingTimeOver(lookup.serverNow);
        const QList<SentOrderCandidate> candidates = lookup.candidates;
        const SentOrderChoice choice = co_await chooseSentOrder(m_screen, candidates, sendAllowed, isReturn);
        if (!stillHere())
            co_return;
        if (choice.kind == SentOrderChoice::Kind::Take)
            adopted = choice.orderId;
        else if (choice.kind == SentOrderChoice::Kind::SendAgain && sendAllowed)
            sendAgain = true;
        break;
    }
    }
    if (adopted) {
        CurrentLogMessage::add(QStringLiteral("La venta enviada sin respuesta es la orden %1").arg(*adopted),
                               kCompletionTag, QStringLiteral("INFO"));
        const std::optional<QString> ticketId = m_state->activeHeldTicketId();
        storeBookedSale(heldList, isReturn, sent.sourceOrderId(), ticketId, adopted);
        if (ticketId)
            SaleBookings::instance().announce({heldList.key(), *ticketId});
        QString documentNo;
        for (const SentOrderCandidate &candidate : lookup.candidates)
            if (candidate.id == *adopted)
                documentNo = candidate.documentNo;
        m_state->takeSentOrder(documentNo);
        co_await completeSale(adopted, sent.sourceOrderId(), std::move(inFlight));
        co_return;
    }
    if (!sendAgain) {
        m_state->setSentCheck(OrderNewPageState::SentCheck::None);
        co_return;
    }
    inFlight.end();
    // A return goes out again only after the check a new return gets: its
    // order may have had another return booked since the first send. With
    // one, nothing is sent and the cart stays locked; the held ticket may
    // then be let go.
    if (const std::optional<qint64> source = sent.sourceOrderId()) {
        const qint64 sourceId = *source;
        const SourceReturn check = co_await checkSourceOrder(sourceId);
        if (!stillHere())
            co_return;
        if (check != SourceReturn::None) {
            m_state->setSentCheck(OrderNewPageState::SentCheck::None);
            if (check == SourceReturn::Active) {
                PossiblySentSale kept = sent;
                kept.otherReturnActive = true;
                m_state->markPossiblySent(std::move(kept));
                const bool stored = co_await m_state->_saveHeldInPlace();
                if (!stored)
                    CurrentLogMessage::add(QStringLiteral("No se pudo guardar que la orden ya tiene otra devolución"),
                                           kCompletionTag, QStringLiteral("ERROR"));
            }
            co_return;
        }
    }
    // Nothing came of the request within the working time: the same request
    // goes out once more (as it was sent, whatever the cart shows).
    PossiblySentSale again = sent;
    co_await sendOrder(std::move(again));
}

QCoro::Task<> SaleCompletion::completeSale(std::optional<qint64> orderId, std::optional<qint64> refundedOrder,
                                           OrderHistoryRepository::SaleInFlight inFlight)
{
    QPointer<SaleCompletion> self(this);
    // The screen may have been left while the order was on its way: the
    // outcome is given all the same, over whatever screen is shown.
    auto stillHere = [self] { return self && self->present(); };
    // Signed out or another role chosen meanwhile: nothing is asked over the
    // screens of that session; the success toast says the sale was booked.
    auto mayAsk = [self] { return self && self->present() && self->sameSession(); };
    const OrderNewPageArgs args = m_state->args();
    emit orderCreated(orderId.value_or(0));

    // 9. The held tickets of the sale went with the booking (storeBookedSale).
    m_state->clearHeldTicket();

    // 10. The change.
    if (m_state->changeAmount() > 0 && mayAsk()) {
        const double change = m_state->changeAmount();
        co_await showChangeDialog(m_screen, change);
        if (!stillHere())
            co_return;
    }

    // 11-12. Read-back, then the ticket or the detail.
    bool detailNotShown = false;
    QString documentNo;
    if (orderId) {
        std::optional<OrderRecord> order;
        if (sameSession()) {
            ScreenContext context(m_screen.data());
            order = co_await fetchOrderById(context, *orderId);
        } else {
            // The session's end is not this read's to handle.
            const ScreenContext noScreen;
            order = co_await fetchOrderById(noScreen, *orderId);
        }
        inFlight.end();
        if (!stillHere())
            co_return;
        if (order && mayAsk()) {
            if (POS::isPOSMode) {
                const bool print = co_await _printTicketConfirmation();
                if (!stillHere())
                    co_return;
                if (print) {
                    co_await printTicket(*order);
                    if (!stillHere())
                        co_return;
                }
            } else if (!args.isRefund && alive()) {
                co_await openDetail(*order);
                if (!stillHere())
                    co_return;
            } else if (!args.isRefund) {
                // Left for another screen: the detail is not pushed over it.
                detailNotShown = true;
                documentNo = printText(order->value("DocumentNo", Json()));
            }
        }
    } else {
        CurrentLogMessage::add(QStringLiteral("La orden creada no trae un Record_ID legible"), kCompletionTag,
                               QStringLiteral("WARNING"));
    }

    // 13. Success.
    QString done = tx(QStringLiteral("newOrder"));
    if (args.isRefund) {
        done = tx(QStringLiteral("creditNote"));
    } else if (detailNotShown) {
        done = tx(QStringLiteral("saleBookedScreenLeft"), {{QStringLiteral("documentNo"), documentNo}});
    }
    toast(done, int(ToastType::success));

    // 14. A return of an existing order closes the screen; anything else
    // starts the next sale. A screen left meanwhile only goes.
    if (!alive())
        co_return;
    if (refundedOrder) {
        closeScreen(QVariant(true));
        co_return;
    }
    m_state->_resetAfterCompletion();
}

QCoro::Task<bool> SaleCompletion::_printTicketConfirmation()
{
    Question question;
    question.title = tx(QStringLiteral("confirmPrintTicket"));
    question.text = tx(QStringLiteral("printTicketMessage"));
    question.noText = tx(QStringLiteral("no"));
    question.yesText = tx(QStringLiteral("yes"));
    const bool yes = co_await askQuestion(m_screen, question);
    co_return yes;
}

QCoro::Task<> SaleCompletion::printTicket(OrderRecord order)
{
    const QString fileName = documentFileName(QStringLiteral("Order_"), printText(order.value("DocumentNo", Json())));
    const QString title = orderRollTicketTitle(order);
    PdfMaker make = [order]() { return generatePOSTicket(order); };
    const PrintingRoadOutcome outcome = co_await printOrShareMade(make, title, fileName);
    if (!outcome.printed && !outcome.printMessage.isEmpty())
        CurrentLogMessage::add(QStringLiteral("Ticket no impreso: ") + outcome.printMessage, kCompletionTag,
                               QStringLiteral("WARNING"));
}

QCoro::Task<> SaleCompletion::openDetail(OrderRecord order)
{
    Navigator *nav = navigatorFor(m_screen);
    if (!nav)
        co_return;
    QWidget *page = makeScreen(route::orderDetail, OrderDetailPageArgs{std::move(order)});
    co_await nav->push(page);
}

void SaleCompletion::closeScreen(const QVariant &result)
{
    Navigator *nav = navigatorFor(m_screen);
    if (nav && nav->current() == m_screen)
        nav->pop(result);
}
