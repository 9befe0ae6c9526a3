/*
 * Builds the display pieces of the invoice payment screen out of plain Qt labels, layouts and
 * style sheets. The widgets copy what they show out of their arguments while they are being
 * constructed and offer no setters, so a changed amount or theme colour needs a new widget. The
 * larger pieces are put together from the smaller ones: a selected invoice's card holds InfoRow
 * lines and a PaymentStatusBlock, which has an InfoRow of its own, and their texts come from
 * invoiceText. The open invoice entry is the exception in behaviour: it goes on listening for font
 * changes after construction, so that its height follows the text.
 */
#include "views/Home/invoice/invoice_payment_widgets.h"

#include "platform/json_read.h"
#include "shared/format/money_text.h"
#include "shared/localization/localization.h"
#include "shared/widgets/eliding_label.h"
#include "shared/widgets/own_text_style.h"
#include "shared/widgets/widget_theme.h"
#include "theme/app_themes.h"
#include "shared/icons/icon.h"
#include "views/Home/invoice/invoice_payment_state.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

// The size is in points and the text wraps unless the caller switches that off afterwards, as the
// amounts do. An invalid colour, the default, sets no style sheet at all, so the label keeps the
// colour it inherits. A valid one is written with its alpha, so translucent colours survive.
QLabel *invoiceText(const QString &text, int pointSize, QFont::Weight weight, QWidget *parent, const QColor &color)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPointSize(pointSize);
    f.setWeight(weight);
    l->setFont(f);
    l->setWordWrap(true);
    if (color.isValid())
        l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    return l;
}

// The theme is looked up on each call: a light green for dark themes, a deep one for light themes.
// A widget that has already put the colour into its style sheet keeps the old one.
QColor invoicePaidGreen() { return WidgetTheme::current().dark ? QColor(0x69, 0xf0, 0xae) : QColor(0x1b, 0x5e, 0x20); }

QColor invoiceErrorColor() { return WidgetTheme::current().error; }

QColor invoiceMutedColor() { return appThemeNotifier().value().scheme.onSurfaceVariant; }

// Emphasis raises both texts to 11 points bold. Without it the row is 9 points, with the value
// still a little heavier than its label.
InfoRow::InfoRow(const QString &label, const QString &value, bool emphasized, std::optional<QColor> color,
                 QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("infoRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    // A missing colour becomes an invalid QColor, which invoiceText takes as "leave the inherited
    // colour".
    const QColor c = color.value_or(QColor());
    const int size = emphasized ? 11 : 9;
    const QFont::Weight weight = emphasized ? QFont::Bold : QFont::Normal;
    m_label = invoiceText(label, size, weight, this, c);
    m_value = invoiceText(value, size, emphasized ? QFont::Bold : QFont::DemiBold, this, c);
    // The value must stay on one line: the label has the stretch and wraps when the row is narrow,
    // so an amount is not broken in two.
    m_value->setWordWrap(false);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_label, 1);
    row->addWidget(m_value);
}

QString InfoRow::label() const { return m_label->text(); }
QString InfoRow::value() const { return m_value->text(); }

InlineWarning::InlineWarning(const QString &message, QWidget *parent)
    : QWidget(parent)
    , m_message(message)
{
    setObjectName(QStringLiteral("inlineWarning"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the tinted strip would not show.
    setAttribute(Qt::WA_StyledBackground, true);
    const QColor error = invoiceErrorColor();
    // The rule names the object, so the tint and the rounded corners stay on the strip and are not
    // inherited by the icon and text labels inside it.
    setStyleSheet(QStringLiteral("#inlineWarning { background: %1; border-radius: 10px; }")
                      .arg(withOpacity(error, 0.10).name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    auto *icon = new QLabel(this);
    icon->setPixmap(icons::icon(QStringLiteral("warning"), error, 20).pixmap(20, 20));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *text = invoiceText(message, 9, QFont::Normal, this, error);
    text->setObjectName(QStringLiteral("inlineWarningText"));
    row->addWidget(text, 1);
}

// The icon is drawn at 48 pixels above the centred message. The action may be null, in which case
// nothing is added below the text.
EmptyState::EmptyState(const QIcon &icon, const QString &message, QWidget *action, QWidget *parent)
    : QWidget(parent)
    , m_message(message)
{
    setObjectName(QStringLiteral("emptyState"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 16, 8, 16);
    auto *image = new QLabel(this);
    image->setPixmap(icon.pixmap(48, 48));
    image->setAlignment(Qt::AlignCenter);
    column->addWidget(image);
    auto *text = invoiceText(message, 9, QFont::Normal, this, invoiceMutedColor());
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    if (action) {
        // From here on the action is a child of this widget and is deleted with it, so the caller
        // must not delete it as its own.
        action->setParent(this);
        column->addWidget(action, 0, Qt::AlignCenter);
    }
}

// Rounds to the nearest whole percent, halves away from zero: 0.125 gives 12.5 and so "13%", and
// 0.996 already reads "100%". The value is not limited here; the constructor below passes one
// already held between 0 and 1.
QString PaymentStatusBlock::percentText(double progress)
{
    return QString::number(static_cast<long long>(std::llround(progress * 100))) + QStringLiteral("%");
}

// The flag compact only narrows the spacing between the rows. The flag highlightDebt chooses how
// the debt is drawn, as a tinted box with a wallet icon or as an emphasized InfoRow; the amount is
// formatted the same way in both.
PaymentStatusBlock::PaymentStatusBlock(double totalPaid, double outstandingDebt, double progress, bool compact,
                                       bool highlightDebt, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("paymentStatusBlock"));
    const QColor error = invoiceErrorColor();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(compact ? 4 : 8);
    column->addWidget(
        new InfoRow(tx(QStringLiteral("totalPaid")), invoiceScreenMoney(totalPaid), false, std::nullopt, this));
    if (highlightDebt) {
        auto *box = new QWidget(this);
        box->setObjectName(QStringLiteral("debtBox"));
        box->setAttribute(Qt::WA_StyledBackground, true);
        box->setStyleSheet(QStringLiteral("#debtBox { background: %1; border-radius: 10px; }")
                               .arg(withOpacity(error, 0.10).name(QColor::HexArgb)));
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(10, 8, 10, 8);
        auto *wallet = new QLabel(box);
        wallet->setPixmap(icons::icon(QStringLiteral("account_balance_wallet"), error, 22).pixmap(22, 22));
        row->addWidget(wallet);
        row->addWidget(invoiceText(tx(QStringLiteral("outstandingDebt")), 10, QFont::Bold, box, error), 1);
        auto *amount = invoiceText(invoiceScreenMoney(outstandingDebt), 13, QFont::ExtraBold, box, error);
        amount->setObjectName(QStringLiteral("debtAmount"));
        amount->setWordWrap(false);
        row->addWidget(amount);
        column->addWidget(box);
    } else {
        column->addWidget(
            new InfoRow(tx(QStringLiteral("outstandingDebt")), invoiceScreenMoney(outstandingDebt), true, error, this));
    }
    // NaN and infinity are caught first, because clamp would let NaN through and rounding it to an
    // integer has no defined result. An overpaid 1.4 becomes 1.0 and a negative progress 0, so the
    // bar and the percentage stay within their range.
    const double clamped = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("paymentProgressBar"));
    // QProgressBar counts in whole numbers, so the bar runs in thousandths to move more finely
    // than the percentage text: 0.3333 sets 333 while the text reads "33%".
    m_bar->setRange(0, 1000);
    m_bar->setValue(static_cast<int>(std::lround(clamped * 1000)));
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    m_bar->setAccessibleName(tx(QStringLiteral("paymentProgress")));
    // The bar draws no text of its own, so its name and percentage are given to screen readers
    // separately.
    m_bar->setAccessibleDescription(percentText(clamped));
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 4px; }"
                                        "QProgressBar::chunk { background: %2; border-radius: 4px; }")
                             .arg(withOpacity(error, 0.35).name(QColor::HexArgb), invoicePaidGreen().name()));
    column->addWidget(m_bar);
    // Made from the same clamped value as the bar, so that the two cannot contradict each other.
    m_percent = invoiceText(percentText(clamped), 8, QFont::Normal, this);
    m_percent->setAlignment(Qt::AlignRight);
    column->addWidget(m_percent);
}

QString PaymentStatusBlock::percentShown() const { return m_percent->text(); }

namespace {

// Makes one text of an open invoice entry, cut to the given number of lines. It starts empty and
// receives its text after the font and the line limit have been set.
ElidingLabel *entryText(const QString &text, int pointSize, QFont::Weight weight, int lines, QWidget *parent)
{
    auto *l = new ElidingLabel(QString(), parent);
    QFont f = l->font();
    f.setPointSize(pointSize);
    f.setWeight(weight);
    l->setFont(f);
    l->setMaximumLines(lines);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label lies on top of the button. Letting mouse events through means that a press on the
    // text counts as a press on the entry.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->setFullText(text);
    return l;
}

} // namespace

OpenInvoiceEntry::OpenInvoiceEntry(const Json &invoice, bool chosen, QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("invoiceEntry"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setProperty("selected", chosen);
    // The height is fixed to the size hint, which comes from the layout below, so a full list can
    // neither squeeze nor stretch the entry.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    const WidgetTheme &theme = WidgetTheme::current();
    const QColor main = theme.primary;
    setStyleSheet(QStringLiteral("#invoiceEntry { border: 1px solid %1; border-radius: 10px; background: %2; }")
                      .arg(chosen ? main.name() : QStringLiteral("#e0e0e0"),
                           chosen ? withOpacity(main, 0.10).name(QColor::HexArgb) : QStringLiteral("transparent")));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    auto *icon = new QLabel(this);
    icon->setPixmap((chosen ? icons::icon(QStringLiteral("check_circle"), main, 22)
                            : icons::icon(QStringLiteral("receipt"), main, 22))
                        .pixmap(22, 22));
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = entryText(tx(QStringLiteral("invoice")) + QStringLiteral(" ") + json::text(invoice, "documentNo"),
                            10, QFont::Bold, 1, this);
    title->setObjectName(QStringLiteral("invoiceEntryTitle"));
    texts->addWidget(title);
    // A description of blanks counts as none. Then no label is made and m_description stays null,
    // which the code further down has to allow for.
    const QString description = json::text(invoice, "description").trimmed();
    if (!description.isEmpty()) {
        m_description = entryText(description, 8, QFont::DemiBold, 2, this);
        m_description->setObjectName(QStringLiteral("invoiceEntryDescription"));
        texts->addWidget(m_description);
        keepDescriptionRoom();
    }
    // Read with the comma rule, so a stored "12,5" counts as 12.5; a missing or unreadable debt
    // shows as 0.
    auto *owed = entryText(tx(QStringLiteral("outstandingDebt")) + QStringLiteral(": $")
                               + moneyText(invoiceScreenAmount(invoice.value("outstandingDebt", Json()))),
                           8, QFont::Normal, 1, this);
    owed->setObjectName(QStringLiteral("invoiceEntryDebt"));
    setOwnTextColor(owed, invoiceErrorColor());
    texts->addWidget(owed);
    row->addLayout(texts, 1);
    auto *chevron = new QLabel(this);
    chevron->setPixmap(
        icons::icon(QStringLiteral("chevron_right"), invoiceMutedColor(), 18).pixmap(18, 18));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chevron);
    // Without a description there is no room to keep up to date and no filter is needed.
    if (m_description)
        m_description->installEventFilter(this);
}

// Only watches: the event is passed on to the base class, so the label still handles it. For an
// entry without a description the comparison with the null pointer fails and keepDescriptionRoom
// is not reached.
bool OpenInvoiceEntry::eventFilter(QObject *watched, QEvent *event)
{
    // The application's style sheet gives the texts their font only when
    // they are polished, after the entry was built: the room follows.
    if (watched == m_description
        && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
            || event->type() == QEvent::Polish))
        keepDescriptionRoom();
    return QAbstractButton::eventFilter(watched, event);
}

bool OpenInvoiceEntry::event(QEvent *event)
{
    const bool handled = QAbstractButton::event(event);
    // A text's new font changed what the entry needs: its list is told.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return handled;
}

// QAbstractButton leaves painting to its subclasses. Drawing the plain widget primitive makes the
// style apply the border and background set in the constructor; the icon and the texts are child
// widgets and paint themselves.
void OpenInvoiceEntry::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// Needs a description label; both callers make sure of it. With a line spacing of 14 pixels the
// room is 14 x 2 + 2 = 30.
void OpenInvoiceEntry::keepDescriptionRoom()
{
    // Two lines whatever the text holds, so the entries of one list keep
    // their texts in the same places.
    const int room = m_description->fontMetrics().lineSpacing() * 2 + 2;
    // The height is set only when it differs. This runs from the event filter, and setting it each
    // time would ask for a new layout without need.
    if (m_description->minimumHeight() != room || m_description->maximumHeight() != room)
        m_description->setFixedHeight(room);
}

// The callbacks are copied into the button connections, and either may be empty. With enabled
// false both buttons are shown but cannot be pressed.
SelectedInvoiceCard::SelectedInvoiceCard(const Json &invoice, std::function<void()> onEdit,
                                         std::function<void()> onRemove, bool enabled, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("selectedInvoiceCard"));
    setAttribute(Qt::WA_StyledBackground, true);
    const WidgetTheme &theme = WidgetTheme::current();
    setStyleSheet(QStringLiteral("#selectedInvoiceCard { border: 1px solid %1; border-radius: 12px; }")
                      .arg(theme.divider.name()));
    // Only a whole number is taken as the id. If it is missing or of another type, invoiceId()
    // gives 0.
    if (const auto it = invoice.find("id"); it != invoice.end() && it->is_number_integer())
        m_id = it->get<qint64>();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 8, 10);
    column->setSpacing(4);
    auto *title = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(icons::icon(QStringLiteral("receipt"), theme.primary, 20).pixmap(20, 20));
    title->addWidget(icon);
    const QString number = json::text(invoice, "documentNo");
    title->addWidget(invoiceText(tx(QStringLiteral("invoice")) + QStringLiteral(" ") + number, 10, QFont::Bold, this),
                     1);
    m_edit = new QToolButton(this);
    m_edit->setObjectName(QStringLiteral("editSelectedInvoice"));
    m_edit->setToolTip(tx(QStringLiteral("edit")));
    m_edit->setIcon(icons::icon(QStringLiteral("edit"), theme.bodyText, 20));
    m_remove = new QToolButton(this);
    m_remove->setObjectName(QStringLiteral("removeSelectedInvoice"));
    m_remove->setToolTip(tx(QStringLiteral("remove")));
    m_remove->setIcon(icons::icon(QStringLiteral("delete"), theme.error, 20));
    for (QToolButton *b : {m_edit, m_remove}) {
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setEnabled(enabled);
        title->addWidget(b);
    }
    // The emptiness check matters because calling an empty std::function throws. The card is the
    // connection's context, so the connection ends with it.
    connect(m_edit, &QToolButton::clicked, this, [onEdit] {
        if (onEdit)
            onEdit();
    });
    connect(m_remove, &QToolButton::clicked, this, [onRemove] {
        if (onRemove)
            onRemove();
    });
    column->addLayout(title);
    // The card's amounts are read without the comma rule, unlike the debt in the open invoice
    // entry. A missing field is read as 0 and shows "$0.00".
    column->addWidget(new InfoRow(tx(QStringLiteral("invoiceValue")),
                                  invoiceScreenMoney(invoiceScreenNumber(invoice.value("grandTotal", Json()))), false,
                                  std::nullopt, this));
    column->addWidget(new InfoRow(tx(QStringLiteral("amountToPayInvoice")),
                                  invoiceScreenMoney(invoiceScreenNumber(invoice.value("amountToPay", Json()))), true,
                                  std::nullopt, this));
    // Compact spacing, and the debt as an emphasized row instead of the tinted box.
    column->addWidget(new PaymentStatusBlock(invoiceScreenNumber(invoice.value("totalPaid", Json())),
                                             invoiceScreenNumber(invoice.value("outstandingDebt", Json())),
                                             invoiceScreenNumber(invoice.value("paymentProgress", Json())), true, false,
                                             this));
}
