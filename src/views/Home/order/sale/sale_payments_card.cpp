/*
 * Shows one amount row per tender type and keeps the rows in step with the sale state, which it
 * only reads. The constructor makes the fixed parts; the rows first appear with refresh, which
 * calls rebuild when the tender records, the language or the set-up changed, and then writes
 * texts, locks and visibility into the rows. What the cashier does leaves as signals carrying the
 * tender id. The result comes back through the state, on the next refresh or at once when the
 * state reports a rewritten text.
 */
#include "views/Home/order/sale/sale_payments_card.h"

#include "API/pos.h"
#include "platform/async.h"
#include "shared/format/formatters.h"
#include "shared/localization/localization.h"
#include "shared/widgets/themed_icon.h"
#include "shared/widgets/widget_theme.h"
#include "shared/widgets/question_dialog.h"
#include "shared/widgets/textfield_theme.h"
#include "theme/app_themes.h"
#include "views/Home/order/sale/order_new_page_state.h"
#include "views/Home/order/sale/sale_money.h"
#include "views/Home/order/sale/shimmer_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Longer amounts would leave the range the money rounding keeps.
constexpr int kAmountLength = 12;

QToolButton *rowButton(const QString &glyph, const QString &tooltip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setText(glyph);
    b->setToolTip(tooltip);
    // The glyph alone, such as "$", tells a screen reader nothing, so the tooltip doubles as the
    // spoken name.
    b->setAccessibleName(tooltip);
    b->setAutoRaise(true);
    // A tool button takes the focus by Tab only unless told otherwise; this lets a click take it
    // too, and so leave the amount field.
    b->setFocusPolicy(Qt::StrongFocus);
    b->setMinimumSize(32, 32);
    return b;
}

} // namespace

// A zero amount is selected when the field gains the focus, so what the
// cashier types replaces it: the formatter would refuse digits after "0.00".
bool SalePaymentsCard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        if (auto *edit = qobject_cast<QLineEdit *>(watched); edit && !edit->isReadOnly()) {
            // After the click that gave the focus has placed the cursor.
            QTimer::singleShot(0, edit, [edit] {
                // The edit is the timer's context, so the call is dropped if a rebuild deletes the
                // field first. Focus is tested again because it may have moved on before the timer
                // fired.
                if (edit->hasFocus() && sale::parseAmount(edit->text()) == 0 && !edit->text().isEmpty())
                    edit->selectAll();
            });
        }
    // The event is only watched, not consumed: the line edit still handles its own focus change.
    return QWidget::eventFilter(watched, event);
}

SalePaymentsCard::SalePaymentsCard(const OrderNewPageState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("salePaymentsCard"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    m_shimmer = new ShimmerField(this);
    m_layout->addWidget(m_shimmer);
    m_mustCover = new QLabel(this);
    m_mustCover->setObjectName(QStringLiteral("paymentSumMustEqualTotal"));
    m_mustCover->setWordWrap(true);
    m_mustCover->setFont(AppTheme::font(8));
    const auto paintMustCover = [this] {
        m_mustCover->setStyleSheet(QStringLiteral("color: %1;").arg(WidgetTheme::current().alert.name()));
    };
    paintMustCover();
    // The colour is written into a style sheet as a fixed name, so it has to be written again
    // whenever the theme changes.
    connect(&WidgetThemeNotifier::instance(), &WidgetThemeNotifier::changed, m_mustCover, paintMustCover);
    m_layout->addWidget(m_mustCover);
    // A text the state rewrote goes into its field at once, without waiting for refresh, and the
    // cursor goes to the end so that typing continues there. An id without a row is passed over.
    connect(state, &OrderNewPageState::paymentTextRewritten, this, [this](qint64 id) {
        if (const Row *r = row(id); r && r->field->lineEdit()) {
            r->field->setText(m_state->paymentText(id));
            r->field->lineEdit()->setCursorPosition(r->field->lineEdit()->text().size());
        }
    });
}

bool SalePaymentsCard::discountsConfigured()
{
    return POS::discountChargeID.has_value() && POS::discountTaxID.has_value() && POS::discountTaxRate.has_value();
}

// The pointer leads into m_rows and is valid only until the next rebuild, so look the row up again
// rather than keep it.
const SalePaymentsCard::Row *SalePaymentsCard::row(qint64 tenderId) const
{
    for (const Row &r : m_rows)
        if (r.id == tenderId)
            return &r;
    return nullptr;
}

// Asks whether the shimmer would show if the card did, so the answer holds while the card itself
// is hidden.
bool SalePaymentsCard::showsShimmer() const { return m_shimmer->isVisibleTo(this); }

// Throws all rows away and builds them anew: discount tenders first, when configured, then the
// others. Rows get their first text here, but locks, button visibility and the change text are
// left to refresh, which must follow.
void SalePaymentsCard::rebuild()
{
    if (m_rowsBox) {
        m_rowsBox->hide();
        // Deletion waits for the event loop, so a rebuild reached from a signal of one of the old
        // widgets does not destroy its sender. Hiding takes the old rows off the screen meanwhile.
        m_rowsBox->deleteLater();
    }
    m_rows.clear();
    m_rowsBox = new QWidget(this);
    auto *v = new QVBoxLayout(m_rowsBox);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    // Index 1 is just below the shimmer, which keeps the rows above the "must cover" line.
    m_layout->insertWidget(1, m_rowsBox);
    QList<PaymentMethodRecord> ordered;
    const bool discounts = discountsConfigured();
    if (discounts)
        ordered = m_state->_orderedDiscountMethods();
    // Marks the border in the ordered list: with 2 discounts, indexes 0 and 1 are discounts and
    // the payment methods start at 2. Without discounts it is 0, and the methods heading comes
    // first.
    const int discountCount = int(ordered.size());
    for (const PaymentMethodRecord &m : std::as_const(m_state->paymentMethods()))
        if (!sale::isDiscountMethod(m))
            ordered.append(m);
    // The old labels go away with the old box. Null here means "not shown", which refresh tests
    // before it touches the note.
    m_discountsHeading = nullptr;
    m_returnedDiscountNote = nullptr;
    m_methodsHeading = nullptr;
    QWidget *previous = nullptr;
    for (int i = 0; i < ordered.size(); ++i) {
        const PaymentMethodRecord &method = ordered[i];
        const auto id = json::integer(method, "id");
        // Texts, locks and signals all go by tender id, so a record without one cannot have a row.
        if (!id)
            continue;
        if (i == 0 && discountCount > 0) {
            m_discountsHeading = new QLabel(tx(QStringLiteral("discounts")), m_rowsBox);
            m_discountsHeading->setFont(AppTheme::font(11, QFont::DemiBold));
            v->addWidget(m_discountsHeading);
            m_returnedDiscountNote = new QLabel(tx(QStringLiteral("returnedDiscountLocked")), m_rowsBox);
            m_returnedDiscountNote->setObjectName(QStringLiteral("returnedDiscountNote"));
            m_returnedDiscountNote->setWordWrap(true);
            m_returnedDiscountNote->setFont(AppTheme::font(8));
            v->addWidget(m_returnedDiscountNote);
        }
        if (i == discountCount) {
            if (discountCount > 0)
                v->addSpacing(16);
            m_methodsHeading = new QLabel(
                tx(m_state->args().isRefund ? QStringLiteral("refundMethods") : QStringLiteral("paymentMethods")),
                m_rowsBox);
            m_methodsHeading->setFont(AppTheme::font(11, QFont::DemiBold));
            v->addWidget(m_methodsHeading);
        }
        Row r;
        r.id = *id;
        r.box = new QWidget(m_rowsBox);
        auto *group = new QVBoxLayout(r.box);
        group->setContentsMargins(0, 0, 0, 0);
        group->setSpacing(2);
        auto *line = new QHBoxLayout;
        TextfieldOptions options;
        options.inputType = InputType::Decimal;
        options.maxLines = 1;
        options.inputFormatters = {new NumericTextFormatterWithDecimal()};
        const qint64 tender = *id;
        options.onChanged = [this, tender](const QString &text) {
            // A text that refresh copied from the state equals the state's and is not reported
            // back as typing; without this test the two could answer each other.
            if (m_state->paymentText(tender) != text)
                emit paymentTyped(tender, text);
        };
        r.field = new TextfieldTheme(json::text(method, "name"), options, r.box);
        r.field->setObjectName(QStringLiteral("tenderField_%1").arg(tender));
        if (r.field->lineEdit()) {
            r.field->lineEdit()->setMaxLength(kAmountLength);
            r.field->lineEdit()->installEventFilter(this);
        }
        r.field->setText(m_state->paymentText(tender));
        line->addWidget(r.field, 1);
        // The flags decide the row's buttons: a retire discount gets "%", an ordinary tender "$",
        // and a discount a remove button, which a retire discount can have beside its "%".
        const bool retire = sale::flag(method, "isRetireDiscount");
        const bool global = sale::flag(method, "isGlobalDiscount");
        const bool discount = sale::isDiscountMethod(method);
        if (retire) {
            // Only its button fills it: Tab and clicks pass the field by, so
            // nobody types into a field that takes nothing.
            r.field->setReadOnly(true);
            r.field->editor()->setFocusPolicy(Qt::NoFocus);
            r.percent = rowButton(QStringLiteral("%"), QStringLiteral("Aplicar descuento 25%"), r.box);
            connect(r.percent, &QToolButton::clicked, this, [this, tender] { emit retireDiscountRequested(tender); });
            line->addWidget(r.percent);
        } else if (!discount && !global) {
            r.fill = rowButton(QStringLiteral("$"), QStringLiteral("Llenar con el máximo disponible"), r.box);
            connect(r.fill, &QToolButton::clicked, this, [this, tender] {
                emit fillRemainingRequested(tender);
                // A directly connected slot has already changed the state when emit returns, so
                // the new amount is shown at once. The row is looked up afresh because the slot
                // may have caused a rebuild.
                if (const Row *rr = row(tender))
                    rr->field->setText(m_state->paymentText(tender));
            });
            line->addWidget(r.fill);
        }
        if (discount) {
            r.remove = iconToolButton(QStringLiteral("close"), tx(QStringLiteral("removeDiscount")), r.box, errorTint);
            connect(r.remove, &QToolButton::clicked, this, [this, tender] { emit discountRemoveRequested(tender); });
            line->addWidget(r.remove);
        }
        // Button, hourglass and cancel button are all made here; refresh decides which of them
        // shows at each stage of the QR payment.
        if (sale::isQrMethod(method)) {
            r.qr = rowButton(QStringLiteral("QR"), QStringLiteral("Mostrar código QR"), r.box);
            connect(r.qr, &QToolButton::clicked, this, [this, tender] { emit qrRequested(tender); });
            line->addWidget(r.qr);
            r.qrSpinner = new QLabel(r.box);
            setThemedIcon(r.qrSpinner, QStringLiteral("hourglass_empty"));
            line->addWidget(r.qrSpinner);
            r.qrCancel = iconToolButton(QStringLiteral("cancel"), QStringLiteral("Anular transacción Yappy"), r.box,
                                        errorTint);
            connect(r.qrCancel, &QToolButton::clicked, this, [this, tender] { emit qrCancelRequested(tender); });
            line->addWidget(r.qrCancel);
        }
        group->addLayout(line);
        // Every cash row gets a change line, and refresh writes the whole change into each, not a
        // share per tender.
        if (sale::flag(method, "isCash")) {
            r.change = new QLabel(r.box);
            r.change->setObjectName(QStringLiteral("changeLine"));
            r.change->setFont(AppTheme::font(10, QFont::DemiBold));
            group->addWidget(r.change);
        }
        v->addWidget(r.box);
        // The retire field takes no focus, so the next typed field is linked to the one before it
        // instead.
        if (!retire) {
            if (previous && r.field->lineEdit())
                setTabOrder(previous, r.field->lineEdit());
            previous = r.field->lineEdit();
        }
        m_rows.append(r);
    }
}

// Collected from the rows, not from Qt's own focus chain. Buttons hidden at the moment are
// included; a field without focus and buttons a row never had are left out.
QList<QWidget *> SalePaymentsCard::tabChain() const
{
    QList<QWidget *> chain;
    for (const Row &r : m_rows)
        for (QWidget *w :
             {r.field->editor()->focusPolicy() == Qt::NoFocus ? nullptr : r.field->editor(),
              static_cast<QWidget *>(r.percent), static_cast<QWidget *>(r.fill), static_cast<QWidget *>(r.remove),
              static_cast<QWidget *>(r.qr), static_cast<QWidget *>(r.qrCancel)})
            if (w)
                chain << w;
    return chain;
}

void SalePaymentsCard::refresh()
{
    const OrderNewPageState &s = *m_state;
    m_shimmer->setVisible(s.isLoadingPaymentMethods());
    // The key holds what decides which widgets exist and how they are labelled. Amounts are not
    // part of it, so typing does not rebuild the rows and take the focus from the field. Whole
    // records are dumped, so a changed name or flag counts too. The key is never empty, hence the
    // first refresh always builds.
    QString key = QString::number(discountsConfigured()) + QString::number(s.args().isRefund)
        + Localization::instance().language();
    for (const PaymentMethodRecord &m : std::as_const(s.paymentMethods()))
        key += QString::fromUtf8(json::dump(m));
    if (key != m_key) {
        m_key = key;
        rebuild();
    }
    if (m_rowsBox)
        m_rowsBox->setVisible(!s.isLoadingPaymentMethods());
    const QColor primary = appThemeNotifier().value().scheme.primary;
    // The amount due and the 25 % are of a total a line's unknown tax leaves unknown.
    const bool totalKnown = s.isTotalKnown();
    // A return of a discounted order gives back the order's discount: no
    // discount of its own is typed, applied or removed.
    const bool discountsLocked = s.carriesOrderDiscount();
    if (m_returnedDiscountNote)
        m_returnedDiscountNote->setVisible(discountsLocked);
    for (const Row &r : std::as_const(m_rows)) {
        const QString text = s.paymentText(r.id);
        // Setting a line edit's text moves its cursor and drops the selection, so an equal text is
        // left alone while the cashier types.
        if (r.field->text() != text)
            r.field->setText(text);
        const PaymentMethodRecord method = s._paymentMethod(r.id);
        const bool discount = sale::isDiscountMethod(method);
        // Set on every pass because locks come and go: a payment may be locked by the state, and
        // discounts are locked during a return that carries the order's own.
        r.field->setReadOnly(sale::flag(method, "isRetireDiscount") || s.lockedPayments().contains(r.id)
                             || (discount && discountsLocked));
        // Tested after rounding, so an amount such as 0.004, which is 0.00 in cents, offers
        // nothing to remove.
        if (r.remove)
            r.remove->setVisible(!discountsLocked && sale::r2(sale::parseAmount(text)) > 0);
        if (r.fill)
            r.fill->setEnabled(totalKnown);
        if (r.percent)
            r.percent->setEnabled(totalKnown && !discountsLocked);
        if (r.qr) {
            // Before a transaction exists, a positive amount offers the QR button, or the
            // hourglass while the code is being requested. Once there is a transaction both are
            // hidden and only the cancel button can show.
            const bool offer = s.isYappyEnabled() && !s.yappyTransactionId() && sale::parseAmount(text) > 0;
            r.qr->setVisible(offer && !s.isRequestingQr());
            r.qrSpinner->setVisible(offer && s.isRequestingQr());
            r.qrCancel->setVisible(s.yappyTransactionId().has_value() && text != QLatin1String("0.0"));
        }
        if (r.change) {
            r.change->setVisible(s.changeAmount() > 0);
            r.change->setText(QStringLiteral("Vuelto: $") + sale::moneyText(s.changeAmount()));
            // A style set again re-polishes the label: only a new colour is set.
            const QString changeStyle = QStringLiteral("color: %1;").arg(primary.name());
            if (r.change->styleSheet() != changeStyle)
                r.change->setStyleSheet(changeStyle);
        }
    }
    // This label lives outside the rebuilt rows, so a change of language reaches it only here.
    m_mustCover->setText(tx(QStringLiteral("paymentSumMustEqualTotal")));
    // Without its tender rows the card has nothing to cover with, and
    // without a line's tax no total to cover: the summary says why the sale waits.
    // A return the terminal cannot book at its discount's share: the summary says so.
    m_mustCover->setVisible(!s.isFormValid() && s.customerId() && !s.invoiceLines().isEmpty()
                            && !s.isUnread(OrderNewPageState::ReferenceList::TenderTypes) && totalKnown
                            && s.returnedDiscountRefusal().isEmpty());
}
