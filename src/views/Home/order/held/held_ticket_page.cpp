/*
 * Shows the held tickets as a message or a list of cards, and runs what a press on a card starts.
 * The state object loads the tickets and reports with changed(), on which the page rebuilds
 * itself. Resuming and deleting run as coroutines that end in a reload, unless they stop early or
 * leave for another screen. The page can be destroyed or covered while such a coroutine waits, so
 * a QPointer to it is tested after the waits before its members are used again. A deletion passes
 * the state's check, then the user's answer, then the store's own check.
 */
#include "views/Home/order/held/held_ticket_page.h"

#include "views/Home/order/held/held_ticket_cards.h"

#include "platform/async.h"
#include "platform/json_read.h"
#include "shared/app/navigator.h"
#include "shared/app/navigator_session_ui.h"
#include "shared/app/routes.h"
#include "shared/localization/localization.h"
#include "shared/widgets/page_frame.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/question_dialog.h"
#include "shared/widgets/widget_theme.h"
#include "views/Home/order/sale/order_new_page_args.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// A non-object, a missing key and an explicit null all give no value, so the sale's arguments keep
// "not there" apart from a number such as 0.
std::optional<qint64> integerOf(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return json::integer(*it);
}

// Keeps a missing or null text apart from an empty one: {"orderName": ""} gives an empty string,
// {} gives no value.
std::optional<QString> textIfPresent(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || object.at(key).is_null())
        return std::nullopt;
    return json::textOrEmpty(object, key);
}

} // namespace

namespace {

// Why a ticket whose sale or return may be booked is not deleted.
QString heldTicketWaitsText(bool isReturn)
{
    // Used both for a refusal before the question and for a deletion the store turns down after
    // it, so the two read the same.
    if (isReturn)
        return tx(QStringLiteral("heldReturnWaitsNoDelete"));
    return tx(QStringLiteral("heldTicketWaitsNoDelete"));
}

} // namespace

// ---- Page -------------------------------------------------------------------------

HeldTicketPage::HeldTicketPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The state takes both functions by value, so the static members must be set before the page
    // is built; setting them later does not reach this page.
    m_state = new HeldTicketState(paymentMethodReader, bookedSaleLookUp, this);
    // changed() comes at the start and at the end of a load. Both redraw the page, but reloaded()
    // goes out only for the end, whether the load succeeded or failed.
    connect(m_state, &HeldTicketState::changed, this, [this] {
        rebuild();
        if (m_state->loadState() != LoadState::Loading)
            emit reloaded();
    });
    m_frame = new PageFrame(this, PageFrame::Leading::menu, this);
    m_frame->setTitle(tx(QStringLiteral("heldTickets")));
    layout->addWidget(m_frame);
    MenuDrawer::markScreen(this, DrawerAction::heldTickets);
    // It leads with the drawer's menu and has no back: what lies beneath it
    // can never be shown again (a sale left for it was held first).
    Navigator::declareNeverClosesOntoBeneath(this);

    // The message and the list share the body; one of them shows.
    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    m_message = new QLabel(body);
    m_message->setObjectName(QStringLiteral("heldTicketsMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    bodyLayout->addWidget(m_message, 1);

    // The cards, painted, at most 900 wide and centred, 20 around them.
    m_scroll = new QScrollArea(body);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setObjectName(QStringLiteral("heldTicketsList"));
    // Tab goes from the bar straight to the first card: the area itself is no
    // stop (it would take the keys with no ring to show where they are).
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto *holder = new QWidget;
    auto *center = new QHBoxLayout(holder);
    center->setContentsMargins(20, 20, 20, 20);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    m_cards = new HeldTicketCardList(holder);
    m_cards->setMaximumWidth(900);
    column->addWidget(m_cards);
    column->addStretch();
    center->addStretch();
    // The column's stretch of 100 against 0 gives it the width first; what it cannot use past the
    // cards' maximum goes to the two sides. In a 1240 wide area the margins leave 1200, the cards
    // take 900 and each side gets 150.
    center->addLayout(column, 100);
    center->addStretch();
    m_scroll->setWidget(holder);
    bodyLayout->addWidget(m_scroll, 1);
    // The handlers get a reference from the signal, but the coroutines take the ticket by value:
    // their copy must outlive the signal once they suspend.
    connect(m_cards, &HeldTicketCardList::resumeRequested, this,
            [this](const HeldTicket &ticket) { async::spawn(_resume(ticket), QStringLiteral("HeldTicketPage")); });
    connect(m_cards, &HeldTicketCardList::deleteRequested, this,
            [this](const HeldTicket &ticket) { async::spawn(_delete(ticket), QStringLiteral("HeldTicketPage")); });
    m_frame->setBareBody(body);
    // Comes last because a QCoro task starts at once: load() emits changed() before its first
    // wait, and rebuild() then needs the message, the scroll area and the cards to exist.
    _reload();
}

void HeldTicketPage::_reload() { async::spawn(m_state->load(), QStringLiteral("HeldTicketPage")); }

std::function<QCoro::Task<QList<Json>>()> HeldTicketPage::paymentMethodReader;
HeldTicketState::BookedSaleLookUp HeldTicketPage::bookedSaleLookUp;

// Draws the page from the state alone. The list shows only for a finished load with at least one
// ticket; otherwise the message takes its place, with a text for loading, failure or no tickets.
void HeldTicketPage::rebuild()
{
    const LoadState loadState = m_state->loadState();
    const QList<HeldTicket> &tickets = m_state->tickets();
    const bool showList = loadState == LoadState::Loaded && !tickets.isEmpty();
    m_scroll->setVisible(showList);
    m_message->setVisible(!showList);
    if (loadState == LoadState::Loading)
        m_message->setText(QStringLiteral("…"));
    else if (loadState == LoadState::Failed)
        m_message->setText(tx(QStringLiteral("heldTicketsLoadError")));
    else if (tickets.isEmpty())
        m_message->setText(tx(QStringLiteral("noHeldTickets")));
    // Cards are emptied whenever the list is hidden, so a reload leaves no card of the earlier
    // tickets behind the message.
    m_cards->setTickets(showList ? tickets : QList<HeldTicket>{}, m_state->paymentMethodNames());
}

QCoro::Task<> HeldTicketPage::_resume(HeldTicket ticket)
{
    // Tested after both waits below: the first may save an open sale, the second lasts as long as
    // the pushed sale screen.
    QPointer<HeldTicketPage> self(this);
    const HeldTicket chosen = co_await m_state->ticketToResume(std::move(ticket));
    if (!self || !isScreenShown(self))
        co_return;
    // From here on the stored ticket counts, not the one on the pressed card, which may be older
    // than the last hold.
    const Json &data = chosen.data();
    OrderNewPageArgs args;
    args.isRefund = heldTicketIsReturn(chosen);
    args.doctypeID = integerOf(data, "doctypeID");
    args.orderName = textIfPresent(data, "orderName");
    args.sourceOrderId = integerOf(data, "sourceOrderId");
    args.docSubTypeSO = textIfPresent(data, "docSubTypeSO");
    args.heldTicket = chosen.toJson();
    Navigator *nav = navigatorFor(this);
    if (!nav)
        co_return;
    QWidget *sale = makeScreen(route::sale, args);
    const QVariant result = co_await nav->push(sale);
    if (!self || !isScreenShown(self))
        co_return;
    // A finished return with a known source order leads on to the order list in place of this
    // page. With sourceOrderId 57 and a true result the page is replaced; with a false result, or
    // for a plain sale, it stays and reloads.
    if (result.toBool() && args.isRefund && args.sourceOrderId) {
        nav->replace(makeScreen(route::orderList));
        co_return;
    }
    _reload();
}

QCoro::Task<> HeldTicketPage::_delete(HeldTicket ticket)
{
    QPointer<HeldTicketPage> self(this);
    const QString id = ticket.id();
    // Set only while a booked sale is being looked up; a second press in that time is dropped, so
    // two look-ups do not run side by side.
    if (m_state->isCheckingDelete())
        co_return;
    // Its sale may be booked already: deleting it and ringing the sale again
    // would book it twice. Resuming it looks the order up; a sale the server
    // booked is looked up here, and may go once its order is not found.
    using Step = HeldTicketState::DeleteStep;
    const HeldTicketState::DeleteCheck check = co_await m_state->checkBeforeDelete(id);
    if (!self || !isScreenShown(self))
        co_return;
    // A return's texts name a return.
    const bool isReturn = ticket.isReturn();
    // Stays empty for the three steps that lead to a question; a text in it means the deletion
    // ends with a warning.
    QString refusal;
    switch (check.step) {
    case Step::Ask:
    case Step::AskBookedNotFound:
    case Step::AskOtherReturn: break;
    case Step::Refused: refusal = heldTicketWaitsText(isReturn); break;
    case Step::LookUpFailed:
        refusal = tx(QStringLiteral("heldTicketBookedCheckFailed"));
        if (isReturn)
            refusal = tx(QStringLiteral("heldReturnBookedCheckFailed"));
        break;
    case Step::StillWorking:
        refusal = tx(QStringLiteral("heldTicketBookedStillWorking"));
        if (isReturn)
            refusal = tx(QStringLiteral("heldReturnBookedStillWorking"));
        break;
    // The look-up has already settled this ticket, so there is nothing left to ask: the document
    // number is shown and the list is read again without it.
    case Step::Taken: {
        QString takenKey = QStringLiteral("heldTicketBookedTaken");
        if (isReturn)
            takenKey = QStringLiteral("heldReturnBookedTaken");
        ToastMessage::show(this, tx(takenKey, {{QStringLiteral("number"), check.takenDocumentNo}}),
                           ToastType::success);
        _reload();
        co_return;
    }
    }
    if (!refusal.isEmpty()) {
        ToastMessage::show(this, refusal, ToastType::warning);
        co_return;
    }
    Question question;
    question.title = tx(QStringLiteral("deleteHeldTicket"));
    QString questionKey = QStringLiteral("deleteHeldTicketMessage");
    // Only the not-found case has separate texts for sale and return; AskOtherReturn arises for
    // returns alone, and a plain Ask keeps the usual question.
    if (check.step == Step::AskBookedNotFound) {
        questionKey = QStringLiteral("heldTicketBookedNotFoundMessage");
        if (isReturn)
            questionKey = QStringLiteral("heldReturnBookedNotFoundMessage");
    }
    else if (check.step == Step::AskOtherReturn)
        questionKey = QStringLiteral("heldTicketOtherReturnMessage");
    question.text = tx(questionKey);
    question.noText = tx(QStringLiteral("no"));
    question.yesText = tx(QStringLiteral("yes"));
    question.icon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    auto *card = new QuestionCard(question);
    auto *warning = new QLabel(tx(QStringLiteral("deleteCannotBeUndone")), card);
    warning->setObjectName(QStringLiteral("deleteCannotBeUndone"));
    warning->setStyleSheet(QStringLiteral("color: %1;").arg(WidgetTheme::current().error.name()));
    // Index count() - 1 places the warning just before the card's last item: with three items it
    // goes in at index 2 and the last one moves to 3.
    if (auto *column = qobject_cast<QVBoxLayout *>(card->layout()))
        column->insertWidget(column->count() - 1, warning);
    card->yesButton()->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 8px;"
                                                    " padding: 6px 16px; }")
                                         .arg(WidgetTheme::current().error.name()));
    const bool yes = co_await askWithCard(this, card);
    if (!self || !yes)
        co_return;
    // The ticket may have changed while the question was open, so the store reads it again and can
    // still refuse.
    const bool deleted = co_await m_state->deleteTicket(id);
    if (!self || !isScreenShown(self))
        co_return;
    if (!deleted)
        ToastMessage::show(self, heldTicketWaitsText(isReturn), ToastType::warning);
    // Reads again after a refusal too, so the cards show the ticket as it is stored now.
    self->_reload();
}
