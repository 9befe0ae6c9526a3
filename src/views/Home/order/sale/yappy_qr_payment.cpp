/*
 * Asks the service for a payment code, shows it in a modal with a countdown, and settles the
 * tender's field by how the session ended. YappyPayment drives the flow: it builds a
 * YappyQrSession and a YappyQrCard wired to it, then waits for the session's finished signal. The
 * session polls on a timer and closes once, so the first of paid, expired or cancelled decides.
 * The screen can go away during a wait, so the coroutines that touch the state hold a QPointer to
 * their object and test it again before going on.
 */
#include "views/Home/order/sale/yappy_qr_payment.h"

#include "platform/async.h"
#include "platform/clock.h"
#include "platform/pdf/barcode_symbol.h"
#include "shared/format/money_text.h"
#include "shared/localization/localization.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/question_dialog.h"
#include "shared/widgets/widget_theme.h"
#include "views/Home/order/sale/sale_money.h"
#include "views/Home/order/sale/yappy_service.h"

#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

const QString kPaid = QStringLiteral("Pago recibido correctamente");
const QString kCancelled = QStringLiteral("Pago cancelado o tiempo agotado");

// The code of the hash, painted from the same vector path as printed codes.
class QrCodeView : public QWidget
{
public:
    // The data is encoded once, here. When no symbol comes of it, m_symbol stays empty and the
    // widget paints only its white square.
    QrCodeView(const QString &data, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("yappyQrCode"));
        setFixedSize(260, 260);
        m_symbol = encodeBarcode(BarcodeKind::QrCode, data);
    }
    bool hasSymbol() const { return m_symbol.has_value(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        // The inset of 6 on each side leaves a white margin round the code: 260 wide gives a
        // symbol area of 248.
        if (m_symbol)
            m_symbol->paint(painter, QRectF(rect()).adjusted(6, 6, -6, -6), Qt::black);
    }

private:
    std::optional<BarcodeSymbol> m_symbol;
};

// An amount to the cent by the money rule, as every amount sent.
double twoDecimals(double value) { return roundMoney(value); }

} // namespace

// Negative counts read as zero. 125 gives 125 / 60 = 2 and 125 % 60 = 5, so "02:05".
QString yappyCountdownText(int secondsLeft)
{
    const int s = std::max(0, secondsLeft);
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// ---- Session -------------------------------------------------------------------

YappyQrSession::YappyQrSession(QString transactionId, QObject *parent)
    : QObject(parent)
    , m_transactionId(std::move(transactionId))
{
    // The countdown counts ticks, not elapsed time, so a scaled interval shortens or stretches the
    // whole countdown with it.
    m_timer.setInterval(Clock::scaled(1000ms));
    connect(&m_timer, &QTimer::timeout, this, &YappyQrSession::onTick);
}

// A session cancelled before its start stays stopped, since a closed session never runs its timer.
void YappyQrSession::start()
{
    if (!m_closed)
        m_timer.start();
}

void YappyQrSession::cancel() { finish(Outcome::Cancelled); }

// The only place that closes a session. Later calls return at once, so finished is emitted at most
// once and the first outcome stands.
void YappyQrSession::finish(Outcome outcome)
{
    if (m_closed)
        return;
    // Set before any wait, so answers that arrive later do nothing.
    m_closed = true;
    // This ends the polling, but a check already sent still gets its answer; check() drops it on
    // seeing m_closed.
    m_timer.stop();
    // Stored before the signal, so a slot that reads outcome() already finds the final value.
    m_outcome = outcome;
    emit finished(outcome);
}

// Counts down first and then asks, so the tick that goes from 1 to 0 still sends a check. The
// session does not expire here: it waits for an answer, and while none has come the ticks go on
// asking with the count held at 0.
void YappyQrSession::onTick()
{
    if (m_closed)
        return;
    if (m_secondsLeft > 0) {
        --m_secondsLeft;
        emit secondsLeftChanged(m_secondsLeft);
    }
    // The ticks do not wait for each other: a slow answer may overlap the next.
    async::spawn(check(), QStringLiteral("YappyQrSession"));
}

// One status poll. An answer that is not "completed" changes nothing while seconds remain, which
// lets a failed request pass until the next tick.
QCoro::Task<> YappyQrSession::check()
{
    QPointer<YappyQrSession> self(this);
    ++m_checks;
    const QString id = m_transactionId;
    const bool completed = co_await checkYappyStatus(id);
    // The session may have been deleted during the wait, so the pointer is tested before any
    // member is read.
    if (!self || self->m_closed)
        co_return;
    // The payment is tested before the count, so one reported at second 0 ends as Paid and not as
    // Expired. The count is read as it stands when the answer arrives, not when the check was
    // sent.
    if (completed)
        self->finish(Outcome::Paid);
    else if (self->m_secondsLeft == 0)
        self->finish(Outcome::Expired);
}

// ---- Card ------------------------------------------------------------------------

YappyQrCard::YappyQrCard(const QString &hash, YappyQrSession &session, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("yappyQrCard"));
    const WidgetTheme &theme = WidgetTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->setAlignment(Qt::AlignHCenter);

    auto *logo = new QLabel(this);
    QPixmap pixmap(QStringLiteral(":/assets/img/yappyLogo.png"));
    // A pixmap that cannot be loaded leaves the label empty, and the rest of the card is built as
    // usual.
    if (!pixmap.isNull())
        logo->setPixmap(pixmap.scaledToWidth(240, Qt::SmoothTransformation));
    logo->setAlignment(Qt::AlignCenter);
    column->addWidget(logo, 0, Qt::AlignHCenter);

    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("yappyInnerCard"));
    card->setFixedWidth(280);
    // White card and dark text are fixed here, whatever the theme. The object name in the
    // selectors keeps the style to this frame and its labels.
    card->setStyleSheet(QStringLiteral("#yappyInnerCard { background: white; border-radius: 12px; }"
                                       " #yappyInnerCard QLabel { color: #222; }"));
    auto *inner = new QVBoxLayout(card);
    inner->setContentsMargins(10, 10, 10, 12);
    inner->setSpacing(8);
    m_code = new QrCodeView(hash, card);
    inner->addWidget(m_code, 0, Qt::AlignHCenter);
    m_countdown = new QLabel(card);
    m_countdown->setObjectName(QStringLiteral("yappyCountdown"));
    m_countdown->setAlignment(Qt::AlignCenter);
    QFont bold = theme.bodyLarge;
    bold.setBold(true);
    m_countdown->setFont(bold);
    auto showSeconds = [this](int seconds) {
        m_countdown->setText(QStringLiteral("Tiempo restante: ") + yappyCountdownText(seconds));
    };
    // Shown at once, because the session's first signal comes only after its first tick.
    showSeconds(session.secondsLeft());
    // The label is the connection's context, so the lambda is no longer called once the label is
    // destroyed.
    connect(&session, &YappyQrSession::secondsLeftChanged, m_countdown, showSeconds);
    inner->addWidget(m_countdown);
    auto *transaction = new QLabel(QStringLiteral("Transacción: ") + session.transactionId(), card);
    transaction->setObjectName(QStringLiteral("yappyTransaction"));
    transaction->setAlignment(Qt::AlignCenter);
    transaction->setWordWrap(true);
    transaction->setTextInteractionFlags(Qt::TextSelectableByMouse);
    inner->addWidget(transaction);
    m_cancel = new QPushButton(tx(QStringLiteral("cancel")), card);
    m_cancel->setObjectName(QStringLiteral("yappyCancel"));
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setMinimumHeight(36);
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { background: #d32f2f; color: white; border-radius: 8px;"
                                           " padding: 6px 18px; }"));
    // The button only closes the session. The cancellation at the service follows in
    // _showYappyQRDialog, once its wait ends.
    connect(m_cancel, &QPushButton::clicked, &session, &YappyQrSession::cancel);
    inner->addWidget(m_cancel);
    column->addWidget(card, 0, Qt::AlignHCenter);

    auto *hint = new QLabel(QStringLiteral("Escanéalo desde Yappy App o desde Yappy en el App de tu banco"), this);
    hint->setObjectName(QStringLiteral("yappyHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    column->addWidget(hint);
}

// ---- Sale screen side -----------------------------------------------------------

YappyPayment::YappyPayment(OrderNewPageState &state, QWidget *screen)
    : QObject(screen)
    , m_state(&state)
    , m_screen(screen)
{}

// The kind is a ToastType passed as an int and cast back here.
void YappyPayment::toast(const QString &text, int kind)
{
    if (m_screen)
        ToastMessage::show(m_screen, text, static_cast<ToastType>(kind));
}

QCoro::Task<bool> YappyPayment::cancelTransaction(QString transactionId)
{
    const bool cancelled = co_await cancelYappyTransaction(std::move(transactionId));
    co_return cancelled;
}

// Starts a code for the amount typed in the tender's field.
QCoro::Task<> YappyPayment::requestQrPayment(qint64 tenderId)
{
    // Only one code at a time: the requesting flag covers the wait for the code, and m_session
    // covers the open dialog until the session is deleted.
    if (!alive() || m_state->isRequestingQr() || m_session)
        co_return;
    const double amount = sale::controllerAmount(m_state->paymentText(tenderId));
    // Written as a negation so that a NaN amount is refused too, along with zero and negative
    // ones.
    if (!(amount > 0))
        co_return;
    co_await _showYappyQRDialog(tenderId, amount, amount);
}

// The transaction id stored when the code was made is left in the state, next to the locked field.
void YappyPayment::keepAsPaid(qint64 tenderId)
{
    m_state->lockPayment(tenderId);
    toast(kPaid, int(ToastType::success));
}

// The whole life of one code: request, dialog, wait for the outcome, then lock the field or drop
// the transaction.
QCoro::Task<> YappyPayment::_showYappyQRDialog(qint64 tenderId, double subTotal, double total)
{
    QPointer<YappyPayment> self(this);
    // Whatever road asked (the row's button, its keys, a resumed ticket), a
    // return or a screen without the service's keys asks the customer for no code.
    if (!alive() || !m_state->isYappyEnabled())
        co_return;
    // Set before the first wait, so a second press meanwhile is turned away by requestQrPayment.
    m_state->setRequestingQr(true);
    const std::optional<QString> orderId = m_state->expectedDocumentNo();
    const double sub = twoDecimals(subTotal);
    const double all = twoDecimals(total);
    // The tax is sent as zero; requestQrPayment passes the same amount as sub-total and total.
    const YappyQrResult result = co_await showYappyQR(orderId, sub, all, 0.00);
    if (!self || !self->alive())
        co_return;
    // A refusal ends here, with no transaction stored. The flag is cleared so that another code
    // can be asked for.
    if (!json::boolean(result, "success")) {
        QString message = json::text(result, "message");
        if (message.isEmpty())
            message = QStringLiteral("No se pudo generar el QR");
        toast(message, int(ToastType::failure));
        m_state->setRequestingQr(false);
        co_return;
    }
    const QString hash = json::text(result, "hash");
    const QString transactionId = json::text(result, "transactionId");
    // Stored before the dialog opens and kept if the payment arrives; the cancelled road removes
    // it again at the end.
    m_state->setYappyTransactionId(transactionId);
    m_state->setRequestingQr(false);

    auto *session = new YappyQrSession(transactionId, this);
    m_session = session;
    auto *card = new YappyQrCard(hash, *session);
    // Not closed by a click outside or Escape; going back is refused meanwhile.
    auto *overlay = new ModalOverlay(m_screen, card, 640);
    overlay->setObjectName(QStringLiteral("yappyQrDialog"));
    // The overlay can be destroyed with the screen during the wait, so it is dismissed later only
    // if it still exists.
    QPointer<ModalOverlay> overlayGuard(overlay);
    // The screen (and the dialog with it) went away: nothing more is shown.
    connect(overlay, &QObject::destroyed, session, [session] {
        if (!session->isClosed())
            session->cancel();
    });
    overlay->open();
    session->start();
    // A signal emitted before the wait begins would be missed, so the outcome is read first and
    // the wait is skipped when the session has already closed.
    YappyQrSession::Outcome outcome = session->outcome();
    if (outcome == YappyQrSession::Outcome::Open)
        outcome = co_await qCoro(session, &YappyQrSession::finished);
    if (overlayGuard)
        overlayGuard->dismiss();
    // Deletion is left to the event loop, as this code may still be running inside the session's
    // own signal. Once it happens m_session becomes null and a new code can be requested.
    session->deleteLater();
    if (!self || !self->alive())
        co_return;

    if (outcome == YappyQrSession::Outcome::Paid) {
        keepAsPaid(tenderId);
        co_return;
    }
    // Expired or cancelled: the service cancels, or tells that it was paid.
    const bool cancelled = co_await cancelYappyTransaction(transactionId);
    if (!self || !self->alive())
        co_return;
    // False covers a refusal as well as a failed request, so it does not show that the customer
    // has not paid. The status is asked once more before the transaction is given up.
    if (!cancelled) {
        const bool completed = co_await checkYappyStatus(transactionId);
        if (!self || !self->alive())
            co_return;
        if (completed) {
            keepAsPaid(tenderId);
            co_return;
        }
    }
    // Reached when the service confirmed the cancellation, or when it did not and the last check
    // did not report the payment as completed.
    m_state->dropYappyTransaction(transactionId);
    toast(kCancelled, int(ToastType::failure));
}

// Undoes a QR payment from its row. The field is released only after the service confirms;
// otherwise the state is left as it was.
QCoro::Task<> YappyPayment::cancelFromRow(qint64 tenderId)
{
    QPointer<YappyPayment> self(this);
    if (!alive() || !m_state->yappyTransactionId())
        co_return;
    Question question;
    question.title = tx(QStringLiteral("cancelYappyTransaction"));
    question.noText = tx(QStringLiteral("cancel"));
    question.yesText = tx(QStringLiteral("confirm"));
    const bool confirmed = co_await askQuestion(m_screen, question);
    // The transaction is tested again because the state may have changed while the question was
    // open.
    if (!self || !self->alive() || !confirmed || !m_state->yappyTransactionId())
        co_return;
    // Copied out of the state, so the request does not depend on what happens to the stored id
    // during the wait.
    const QString id = *m_state->yappyTransactionId();
    const bool cancelled = co_await cancelYappyTransaction(id);
    if (!self || !self->alive() || !cancelled)
        co_return;
    // The field is usable again: a new code can be asked for.
    m_state->clearQrPayment(tenderId);
    toast(QStringLiteral("Pago anulado correctamente"), int(ToastType::help));
}
