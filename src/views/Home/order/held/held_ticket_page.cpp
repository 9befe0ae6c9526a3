#include "views/Home/order/held/held_ticket_page.h"

#include "platform/async.h"
#include "platform/json_read.h"
#include "shared/app/navigator.h"
#include "shared/app/navigator_session_ui.h"
#include "shared/app/routes.h"
#include "shared/format/formatters.h"
#include "shared/format/money_text.h"
#include "shared/icons/icon.h"
#include "shared/localization/localization.h"
#include "shared/widgets/eliding_label.h"
#include "shared/widgets/own_text_style.h"
#include "shared/widgets/page_frame.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/menu_drawer/menu_drawer_button.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/question_dialog.h"
#include "shared/widgets/widget_theme.h"
#include "views/Home/order/sale/order_new_page_args.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

std::optional<qint64> integerOf(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return json::integer(*it);
}

std::optional<QString> textIfPresent(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || object.at(key).is_null())
        return std::nullopt;
    return json::textOrEmpty(object, key);
}

// A small tinted pill: the icon and the text in `color`.
QWidget *badge(const QString &icon, const QString &text, const QColor &color, QWidget *parent)
{
    auto *pill = new QFrame(parent);
    pill->setObjectName(QStringLiteral("heldTicketPill"));
    QColor tint = color;
    tint.setAlphaF(0.12);
    pill->setStyleSheet(QStringLiteral("QFrame#heldTicketPill { background: %1; border-radius: 10px; }")
                            .arg(tint.name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(pill);
    row->setContentsMargins(8, 3, 10, 3);
    row->setSpacing(5);
    auto *mark = new QLabel(pill);
    mark->setPixmap(icons::pixmap(icon, color, 15, pill->devicePixelRatioF()));
    auto *label = new QLabel(text, pill);
    label->setObjectName(QStringLiteral("heldTicketBadge"));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    row->addWidget(mark);
    row->addWidget(label);
    return pill;
}

// A tinted box with a header strip and rows of a name and a value.
QWidget *ticketSection(const QString &icon, const QString &title, const QColor &color,
                       const QList<QPair<QString, QString>> &rows, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("heldTicketSection"));
    QColor tint = color;
    tint.setAlphaF(0.07);
    box->setStyleSheet(QStringLiteral("#heldTicketSection { background: rgba(%1,%2,%3,%4); border-radius: 10px; }")
                           .arg(tint.red())
                           .arg(tint.green())
                           .arg(tint.blue())
                           .arg(tint.alphaF()));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 8, 12, 10);
    column->setSpacing(4);
    auto *headRow = new QHBoxLayout;
    headRow->setSpacing(6);
    auto *mark = new QLabel(box);
    mark->setPixmap(icons::pixmap(icon, color, 16, box->devicePixelRatioF()));
    auto *head = new QLabel(title, box);
    head->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(color.name()));
    headRow->addWidget(mark);
    headRow->addWidget(head, 1);
    column->addLayout(headRow);
    for (const auto &[name, value] : rows) {
        auto *row = new QHBoxLayout;
        auto *left = new QLabel(name, box);
        left->setWordWrap(true);
        row->addWidget(left, 1);
        auto *right = new QLabel(value, box);
        right->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
        row->addWidget(right);
        column->addLayout(row);
    }
    return box;
}

} // namespace

bool heldTicketIsReturn(const HeldTicket &ticket) { return ticket.isReturn(); }

namespace {

// Why a ticket whose sale or return may be booked is not deleted.
QString heldTicketWaitsText(bool isReturn)
{
    if (isReturn)
        return tx(QStringLiteral("heldReturnWaitsNoDelete"));
    return tx(QStringLiteral("heldTicketWaitsNoDelete"));
}

} // namespace

QString heldTicketTitle(const HeldTicket &ticket)
{
    const QString name = json::textOrEmpty(ticket.data(), "orderName").trimmed();
    if (!name.isEmpty())
        return name;
    return tx(heldTicketIsReturn(ticket) ? QStringLiteral("creditNote") : QStringLiteral("newOrder"));
}

QList<QPair<QString, QString>> heldTicketPayments(const Json &data, const QHash<QString, QString> &methodNames)
{
    QList<QPair<QString, QString>> rows;
    const auto details = data.find("paymentDetails");
    if (details != data.end() && details->is_array()) {
        for (const Json &entry : *details) {
            if (!entry.is_object())
                continue;
            QString name = json::textOrEmpty(entry, "name");
            if (name.isEmpty())
                name = tx(QStringLiteral("paymentMethod"));
            QString amount = json::textOrEmpty(entry, "amount");
            if (amount.isEmpty())
                amount = QStringLiteral("0.00");
            rows.append({name, amount});
        }
        return rows;
    }
    const auto payments = data.find("payments");
    if (payments == data.end() || !payments->is_object())
        return rows;
    for (auto it = payments->begin(); it != payments->end(); ++it) {
        const QString value
            = it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
        const auto amount = readAmount(value);
        if (!amount || *amount == 0)
            continue;
        const QString key = QString::fromStdString(it.key());
        QString name = methodNames.value(key);
        if (name.isEmpty())
            name = tx(QStringLiteral("paymentMethod"));
        rows.append({name, value});
    }
    return rows;
}

// ---- Card -------------------------------------------------------------------------

HeldTicketCard::HeldTicketCard(const HeldTicket &ticket, const QHash<QString, QString> &methodNames, QWidget *parent)
    : QFrame(parent)
    , m_ticket(ticket)
{
    setObjectName(QStringLiteral("heldTicketCard"));
    const WidgetTheme &theme = WidgetTheme::current();
    const bool isReturn = heldTicketIsReturn(ticket);
    m_accent = isReturn ? theme.error : theme.primary;
    // A return's card is the card tinted with the error colour (over the
    // card's colour, not the screen's, so its red texts read on it).
    const QColor background = isReturn ? blend(theme.card, withOpacity(m_accent, 0.06)) : theme.card;
    setStyleSheet(QStringLiteral("#heldTicketCard { background: %1; border: 1px solid %2; border-radius: 14px; }")
                      .arg(background.name(), isReturn ? m_accent.name() : theme.divider.name()));
    setCursor(Qt::PointingHandCursor);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);

    auto *head = new QHBoxLayout;
    auto *title = new ElidingLabel(QString(), this);
    title->setMaximumLines(2);
    title->setFullText(heldTicketTitle(ticket));
    m_titleLabel = title;
    m_titleLabel->setObjectName(QStringLiteral("heldTicketTitle"));
    setOwnTextColor(m_titleLabel, m_accent, QStringLiteral("font-weight: bold; font-size: 15px;"));
    head->addWidget(m_titleLabel, 1);
    m_delete = new QToolButton(this);
    m_delete->setObjectName(QStringLiteral("heldTicketDelete"));
    m_delete->setIcon(icons::icon(QStringLiteral("delete"), theme.error, 22));
    m_delete->setIconSize(QSize(22, 22));
    m_delete->setToolTip(tx(QStringLiteral("deleteHeldTicket")));
    m_delete->setAccessibleName(m_delete->toolTip());
    m_delete->setCursor(Qt::PointingHandCursor);
    connect(m_delete, &QToolButton::clicked, this, &HeldTicketCard::deleteRequested);
    head->addWidget(m_delete);
    m_resume = new QPushButton(tx(QStringLiteral("resumeHeldTicket")), this);
    m_resume->setObjectName(QStringLiteral("heldTicketResume"));
    m_resume->setCursor(Qt::PointingHandCursor);
    // The text takes the colour made to stand on the accent: white on the
    // light theme's dark accents, dark on the dark theme's pale ones.
    const QColor onAccent = theme.dark ? QColor(isReturn ? 0xFF690005 : 0xFF302A56) : QColor(Qt::white);
    m_resume->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 8px; padding: 6px 16px; }")
            .arg(m_accent.name(), onAccent.name()));
    connect(m_resume, &QPushButton::clicked, this, &HeldTicketCard::resumeRequested);
    head->addWidget(m_resume);
    column->addLayout(head);

    const Json &data = ticket.data();
    const QString customer = json::textOrEmpty(data, "customerName").trimmed();
    if (!customer.isEmpty()) {
        auto *name = new QLabel(customer, this);
        name->setObjectName(QStringLiteral("heldTicketCustomer"));
        column->addWidget(name);
    }
    const auto lines = data.find("invoiceLines");
    const int count = lines != data.end() && lines->is_array() ? int(lines->size()) : 0;
    // A sale held while a line's tax was unknown has no total to show.
    const std::optional<double> total = json::number(data, "total");
    auto *badges = new QHBoxLayout;
    badges->setSpacing(8);
    const QString countKey = count == 1 ? QStringLiteral("heldTicketProduct") : QStringLiteral("heldTicketProducts");
    badges->addWidget(badge(QStringLiteral("inventory_2"),
                            tx(countKey, {{QStringLiteral("count"), QString::number(count)}}), m_accent, this));
    badges->addWidget(badge(QStringLiteral("attach_money"),
                            tx(QStringLiteral("total")) + QStringLiteral(": ")
                                + (total ? QStringLiteral("$") + moneyText(*total) : tx(QStringLiteral("totalUnknown"))),
                            theme.success,
                            this));
    badges->addWidget(badge(QStringLiteral("schedule"),
                            formatDateUI(heldTimeToDateTime(ticket.updatedAt()).toString(Qt::ISODateWithMs)),
                            isReturn ? m_accent : theme.secondary, this));
    // Its order may exist: resuming it looks the order up before anything is sent.
    if (ticket.isPossiblySent()) {
        // A 2xx whose body could not be read is an answer, not a silence.
        QString markKey = QStringLiteral("heldTicketSentNoAnswer");
        if (ticket.isBooked())
            markKey = QStringLiteral("heldTicketSentUnreadable");
        m_sentMark = badge(QStringLiteral("warning"), tx(markKey), theme.error, this);
        badges->addWidget(m_sentMark);
    }
    badges->addStretch();
    column->addLayout(badges);

    m_details = new QWidget(this);
    m_details->setObjectName(QStringLiteral("heldTicketDetails"));
    auto *details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 4, 0, 0);
    details->setSpacing(8);
    auto *divider = new QFrame(m_details);
    divider->setFrameShape(QFrame::HLine);
    details->addWidget(divider);
    if (lines != data.end() && lines->is_array() && !lines->empty()) {
        QList<QPair<QString, QString>> rows;
        for (const Json &line : *lines) {
            if (!line.is_object())
                continue;
            QString name = json::textOrEmpty(line, "name");
            if (name.isEmpty())
                name = json::textOrEmpty(line, "Name");
            if (name.isEmpty())
                name = tx(QStringLiteral("product"));
            QString quantity = json::textOrEmpty(line, "quantity");
            if (quantity.isEmpty())
                quantity = json::textOrEmpty(line, "Quantity");
            if (quantity.isEmpty())
                quantity = QStringLiteral("0");
            rows.append({name, QStringLiteral("× ") + quantity});
        }
        details->addWidget(
            ticketSection(QStringLiteral("inventory_2"), tx(QStringLiteral("products")), m_accent, rows, m_details));
    }
    const QList<QPair<QString, QString>> payments = heldTicketPayments(data, methodNames);
    if (!payments.isEmpty()) {
        QList<QPair<QString, QString>> rows;
        for (const auto &[name, amount] : payments) {
            rows.append({name, QStringLiteral("$") + amount});
            m_paymentRows << name + QStringLiteral(" $") + amount;
        }
        details->addWidget(ticketSection(QStringLiteral("payments"), tx(QStringLiteral("paymentMethods")),
                                         theme.success, rows, m_details));
    }
    column->addWidget(m_details);
    m_details->setVisible(false);
}

void HeldTicketCard::setExpanded(bool expanded) { m_details->setVisible(expanded); }

void HeldTicketCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        setExpanded(!m_details->isVisible());
    QFrame::mouseReleaseEvent(event);
}

// ---- Page -------------------------------------------------------------------------

HeldTicketPage::HeldTicketPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_state = new HeldTicketState(paymentMethodReader, bookedSaleLookUp, this);
    connect(m_state, &HeldTicketState::changed, this, [this] {
        rebuild();
        if (m_state->loadState() != LoadState::Loading)
            emit reloaded();
    });
    m_frame = new PageFrame(this, PageFrame::Leading::menu, this);
    m_frame->setTitle(tx(QStringLiteral("heldTickets")));
    layout->addWidget(m_frame);
    MenuDrawer::markScreen(this, DrawerAction::heldTickets);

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

    auto *scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listHolder = new QWidget;
    auto *center = new QHBoxLayout(m_listHolder);
    center->setContentsMargins(20, 20, 20, 20);
    auto *listWidget = new QWidget(m_listHolder);
    listWidget->setMaximumWidth(900);
    m_list = new QVBoxLayout(listWidget);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(14);
    center->addStretch();
    center->addWidget(listWidget, 100);
    center->addStretch();
    scroll->setWidget(m_listHolder);
    scroll->setObjectName(QStringLiteral("heldTicketsList"));
    bodyLayout->addWidget(scroll, 1);
    m_frame->setBareBody(body);
    _reload();
}

QList<HeldTicketCard *> HeldTicketPage::cards() const { return m_listHolder->findChildren<HeldTicketCard *>(); }

void HeldTicketPage::_reload() { async::spawn(m_state->load(), QStringLiteral("HeldTicketPage")); }

std::function<QCoro::Task<QList<Json>>()> HeldTicketPage::paymentMethodReader;
HeldTicketState::BookedSaleLookUp HeldTicketPage::bookedSaleLookUp;

void HeldTicketPage::rebuild()
{
    for (HeldTicketCard *card : cards())
        delete card;
    QLayoutItem *item = nullptr;
    while ((item = m_list->takeAt(0)) != nullptr)
        delete item;
    const LoadState loadState = m_state->loadState();
    const QList<HeldTicket> &tickets = m_state->tickets();
    const bool showList = loadState == LoadState::Loaded && !tickets.isEmpty();
    m_listHolder->parentWidget()->parentWidget()->setVisible(showList);
    m_message->setVisible(!showList);
    if (loadState == LoadState::Loading)
        m_message->setText(QStringLiteral("…"));
    else if (loadState == LoadState::Failed)
        m_message->setText(tx(QStringLiteral("heldTicketsLoadError")));
    else if (tickets.isEmpty())
        m_message->setText(tx(QStringLiteral("noHeldTickets")));
    if (!showList)
        return;
    QWidget *listWidget = m_list->parentWidget();
    for (const HeldTicket &ticket : tickets) {
        auto *card = new HeldTicketCard(ticket, m_state->paymentMethodNames(), listWidget);
        QPointer<HeldTicketPage> self(this);
        connect(card, &HeldTicketCard::resumeRequested, this,
                [this, ticket] { async::spawn(_resume(ticket), QStringLiteral("HeldTicketPage")); });
        connect(card, &HeldTicketCard::deleteRequested, this,
                [this, ticket] { async::spawn(_delete(ticket), QStringLiteral("HeldTicketPage")); });
        m_list->addWidget(card);
    }
    m_list->addStretch();
}

QCoro::Task<> HeldTicketPage::_resume(HeldTicket ticket)
{
    QPointer<HeldTicketPage> self(this);
    const HeldTicket chosen = co_await m_state->ticketToResume(std::move(ticket));
    if (!self || !isScreenShown(self))
        co_return;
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
    if (auto *column = qobject_cast<QVBoxLayout *>(card->layout()))
        column->insertWidget(column->count() - 1, warning);
    card->yesButton()->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 8px;"
                                                    " padding: 6px 16px; }")
                                         .arg(WidgetTheme::current().error.name()));
    const bool yes = co_await askWithCard(this, card);
    if (!self || !yes)
        co_return;
    const bool deleted = co_await m_state->deleteTicket(id);
    if (!self || !isScreenShown(self))
        co_return;
    if (!deleted)
        ToastMessage::show(self, heldTicketWaitsText(isReturn), ToastType::warning);
    self->_reload();
}
