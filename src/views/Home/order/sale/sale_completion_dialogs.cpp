/*
 * Builds two modal cards, one with the change to give back and one with the orders a sent sale may
 * have become, and lets a coroutine wait for the cashier's answer. The card classes only lay out
 * labels and buttons; the show functions place a card in a ModalOverlay, connect its buttons and
 * await a relay object. Button presses, Escape, a dismissal and the overlay's destruction all lead
 * to that relay, so the first of them ends the wait. Connections are made before the overlay
 * opens, and the relay is released only after the wait.
 */
#include "views/Home/order/sale/sale_completion_dialogs.h"

#include "platform/server_clock.h"
#include "shared/format/money_text.h"
#include "shared/localization/localization.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include <optional>

namespace {

// The object a dialog coroutine waits on. It has no parent, so it outlives the overlay and can
// still report when the overlay is destroyed; the coroutine that created it deletes it.
class ClosedRelay : public QObject
{
    Q_OBJECT
public:
    void give()
    {
        if (m_given)
            return;
        // Set before the signal goes out, so a second call made while closed() is being handled
        // finds it set and emits nothing.
        m_given = true;
        emit closed();
    }
signals:
    void closed();

private:
    bool m_given = false;
};

} // namespace

// Pressing the close button has no effect by itself: showChangeDialog connects it through
// closeButton().
ChangeCard::ChangeCard(double changeAmount, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("changeCard"));
    const WidgetTheme &theme = WidgetTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *title = new QLabel(tx(QStringLiteral("change")), this);
    QFont titleFont = theme.titleLarge;
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);
    m_amount = new QLabel(QStringLiteral("$") + moneyText(changeAmount), this);
    m_amount->setObjectName(QStringLiteral("changeAmount"));
    // Large bold type: the title style at 2.2 times its size. The theme's
    // styles are pixel fonts (no point size), so the pixels are scaled.
    QFont big = theme.titleLarge;
    // pixelSize() is -1 for a font set in points, and then the point size is scaled instead. A
    // title of 20 pixels gives an amount of 44.
    if (big.pixelSize() > 0)
        big.setPixelSize(qRound(big.pixelSize() * 2.2));
    else
        big.setPointSizeF(big.pointSizeF() * 2.2);
    big.setBold(true);
    m_amount->setFont(big);
    m_amount->setAlignment(Qt::AlignCenter);
    column->addWidget(m_amount);
    auto *row = new QHBoxLayout;
    row->addStretch();
    m_close = new QPushButton(tx(QStringLiteral("close")), this);
    m_close->setObjectName(QStringLiteral("changeClose"));
    m_close->setDefault(true);
    m_close->setMinimumHeight(36);
    m_close->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_close);
    column->addLayout(row);
}

// The context is used only before the wait, to build the overlay, so it may go away while the
// dialog is open.
QCoro::Task<> showChangeDialog(QWidget *context, double changeAmount)
{
    auto *relay = new ClosedRelay;
    auto *card = new ChangeCard(changeAmount);
    auto *overlay = new ModalOverlay(context, card, 360);
    overlay->setObjectName(QStringLiteral("changeDialog"));
    QPointer<ModalOverlay> guard(overlay);
    QPointer<ClosedRelay> relayGuard(relay);
    // Gives the relay first and then dismisses the overlay; the dismissal that follows calls
    // give() again, which the relay ignores. Both pointers are guarded because the first step can
    // let the coroutine go on, and either object may be gone by the second.
    auto close = [relayGuard, guard] {
        if (relayGuard)
            relayGuard->give();
        if (guard)
            guard->dismiss();
    };
    QObject::connect(card->closeButton(), &QPushButton::clicked, relay, close);
    overlay->setEscapeAction(close);
    QObject::connect(overlay, &ModalOverlay::dismissed, relay, [relay] { relay->give(); });
    // Covers an overlay deleted without a dismissal, for instance together with its window;
    // without it the coroutine would wait forever. The relay is the context object of these
    // connections, so Qt drops them when it is deleted and the raw pointer is not used after that.
    QObject::connect(overlay, &QObject::destroyed, relay, [relay] { relay->give(); });
    overlay->open();
    card->closeButton()->setFocus(Qt::OtherFocusReason);
    co_await qCoro(relay, &ClosedRelay::closed);
    // Deleted later rather than at once, since the coroutine may be running inside the relay's own
    // signal.
    relay->deleteLater();
}

namespace {

// The server's time in this workstation's local time. A text that can't be read as a time is shown
// as it came, so the cashier still has something to compare.
QString candidateTime(const QString &created)
{
    const QDateTime at = ServerClock::read(created, ServerClock::convention());
    return at.isValid() ? at.toLocalTime().toString(QStringLiteral("dd/MM HH:mm:ss")) : created;
}

} // namespace

// Like the change card it only shows: chooseSentOrder connects the buttons and gives them their
// meaning. Each candidate gets its own row, and an empty list leaves just the texts and the bottom
// buttons.
SentOrderChoiceCard::SentOrderChoiceCard(const QList<SentOrderCandidate> &candidates, bool sendAllowed,
                                         bool isReturn, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sentOrderChoiceCard"));
    const WidgetTheme &theme = WidgetTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *title = new QLabel(tx(isReturn ? QStringLiteral("returnSentChooseTitle") : QStringLiteral("saleSentChooseTitle")),
                             this);
    QFont titleFont = theme.titleLarge;
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setWordWrap(true);
    column->addWidget(title);
    QString textKey = isReturn ? QStringLiteral("returnSentChooseTextNoSend") : QStringLiteral("saleSentChooseTextNoSend");
    // The text has to match the buttons: the wording that offers another send is used only when
    // the button for it is created below.
    if (sendAllowed)
        textKey = isReturn ? QStringLiteral("returnSentChooseText") : QStringLiteral("saleSentChooseText");
    auto *text = new QLabel(tx(textKey), this);
    text->setWordWrap(true);
    column->addWidget(text);
    for (const SentOrderCandidate &candidate : candidates) {
        auto *row = new QHBoxLayout;
        auto *label = new QLabel(tx(QStringLiteral("saleSentCandidate"),
                                    {{QStringLiteral("number"), candidate.documentNo},
                                     {QStringLiteral("time"), candidateTime(candidate.created)},
                                     {QStringLiteral("total"), QStringLiteral("$") + moneyText(candidate.grandTotal)}}),
                                 this);
        label->setObjectName(QStringLiteral("sentOrderCandidate"));
        label->setWordWrap(true);
        row->addWidget(label, 1);
        auto *take = new QPushButton(tx(QStringLiteral("saleSentTake")), this);
        take->setObjectName(QStringLiteral("sentOrderTake"));
        take->setMinimumHeight(36);
        take->setCursor(Qt::PointingHandCursor);
        row->addWidget(take);
        // Appended in the order of the candidates, because chooseSentOrder pairs button i with
        // candidate i.
        m_take.append(take);
        column->addLayout(row);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(tx(QStringLiteral("cancel")), this);
    m_cancel->setObjectName(QStringLiteral("sentOrderCancel"));
    m_cancel->setMinimumHeight(36);
    m_cancel->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(m_cancel);
    // When no send is allowed the pointer stays null, and chooseSentOrder tests it before
    // connecting.
    if (sendAllowed) {
        m_sendAgain = new QPushButton(tx(QStringLiteral("saleSentSendAgain")), this);
        m_sendAgain->setObjectName(QStringLiteral("sentOrderSendAgain"));
        m_sendAgain->setMinimumHeight(36);
        m_sendAgain->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(m_sendAgain);
    }
    column->addLayout(buttons);
}

// The candidates come by value, so the coroutine keeps its own list. The answer is written by the
// button handlers into a shared slot and read once the relay has reported.
QCoro::Task<SentOrderChoice> chooseSentOrder(QWidget *context, QList<SentOrderCandidate> candidates, bool sendAllowed,
                                             bool isReturn)
{
    auto *relay = new ClosedRelay;
    auto *card = new SentOrderChoiceCard(candidates, sendAllowed, isReturn);
    auto *overlay = new ModalOverlay(context, card, 460);
    overlay->setObjectName(QStringLiteral("sentOrderChoiceDialog"));
    QPointer<ModalOverlay> guard(overlay);
    QPointer<ClosedRelay> relayGuard(relay);
    // The first answer counts; a dismissal without one is a cancel.
    auto chosen = std::make_shared<std::optional<SentOrderChoice>>();
    // The choice is stored before the relay is given, because the waiting code may go on at once
    // and read it. The lambda is copied into several connections, and the shared pointer lets
    // every copy see the same slot.
    auto answer = [relayGuard, guard, chosen](SentOrderChoice choice) {
        if (!*chosen)
            *chosen = choice;
        if (relayGuard)
            relayGuard->give();
        if (guard)
            guard->dismiss();
    };
    for (int i = 0; i < candidates.size(); ++i) {
        // Captured by value: the press comes long after this loop has ended.
        const qint64 id = candidates[i].id;
        QObject::connect(card->takeButtons()[i], &QPushButton::clicked, relay,
                         [answer, id] { answer(SentOrderChoice{SentOrderChoice::Kind::Take, id}); });
    }
    if (card->sendAgainButton())
        QObject::connect(card->sendAgainButton(), &QPushButton::clicked, relay,
                         [answer] { answer(SentOrderChoice{SentOrderChoice::Kind::SendAgain, 0}); });
    // A default choice is Cancel with order 0, the same result as a dismissal that stored nothing.
    auto cancel = [answer] { answer(SentOrderChoice{}); };
    QObject::connect(card->cancelButton(), &QPushButton::clicked, relay, cancel);
    overlay->setEscapeAction(cancel);
    QObject::connect(overlay, &ModalOverlay::dismissed, relay, [relay] { relay->give(); });
    QObject::connect(overlay, &QObject::destroyed, relay, [relay] { relay->give(); });
    overlay->open();
    // Focus starts on Cancel, so a stray key press neither takes an order nor sends the request
    // again.
    card->cancelButton()->setFocus(Qt::OtherFocusReason);
    co_await qCoro(relay, &ClosedRelay::closed);
    // Copied out before the relay is released; an empty slot means the overlay went away without
    // an answer.
    const SentOrderChoice choice = chosen->value_or(SentOrderChoice{});
    relay->deleteLater();
    co_return choice;
}

#include "sale_completion_dialogs.moc"
