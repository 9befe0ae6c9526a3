#include "views/Home/order/history/history_cards.h"

#include "shared/format/formatters.h"
#include "shared/localization/localization.h"
#include "shared/widgets/doc_type_chip.h"
#include "shared/widgets/widget_theme.h"
#include "shared/icons/icon.h"
#include "views/Home/order/history/order_card_logic.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kReceiptGreen(0x388E3C);

QIcon statusIcon(StatusGlyph glyph, const QColor &color)
{
    switch (glyph) {
    case StatusGlyph::Draft: return icons::icon(QStringLiteral("edit"), color, 14);
    case StatusGlyph::Completed: return icons::icon(QStringLiteral("check_circle"), color, 14);
    case StatusGlyph::Closed: return icons::icon(QStringLiteral("lock"), color, 14);
    case StatusGlyph::Voided: return icons::icon(QStringLiteral("cancel"), color, 14);
    case StatusGlyph::HourglassBottom:
    case StatusGlyph::HourglassTop: return icons::icon(QStringLiteral("hourglass_empty"), color, 14);
    case StatusGlyph::Approved: return icons::icon(QStringLiteral("thumb_up"), color, 14);
    case StatusGlyph::Rejected: return icons::icon(QStringLiteral("thumb_down"), color, 14);
    case StatusGlyph::Unknown: break;
    }
    return icons::icon(QStringLiteral("flag"), color, 14);
}

QLabel *pixmapLabel(const QIcon &icon, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(icon.pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

QLabel *avatar(const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(40, 40);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(icons::icon(QStringLiteral("person"), color, 22).pixmap(22, 22));
    label->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px;")
                             .arg(withOpacity(color, 0.15).name(QColor::HexArgb)));
    return label;
}

// One amount entry: icon, "label: " and the amount in bold.
QWidget *amountItem(const QIcon &icon, const QString &label, const QString &amount, bool highlight, QWidget *parent)
{
    const WidgetTheme &t = WidgetTheme::current();
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(pixmapLabel(icon, 16, box));
    auto *text = new QLabel(label + QStringLiteral(": "), box);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(t.bodyText.name()));
    row->addWidget(text);
    auto *value = new QLabel(amount, box);
    value->setObjectName(QStringLiteral("amount"));
    QFont bold = value->font();
    bold.setBold(true);
    value->setFont(bold);
    value->setStyleSheet(QStringLiteral("color: %1;").arg((highlight ? t.secondary : t.onSurface).name()));
    row->addWidget(value);
    return box;
}

QString cardStyle(const QString &name, const QColor &background, const WidgetTheme &t)
{
    return QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }"
                          " QFrame#%1:focus { border: 2px solid %4; }"
                          " QLabel { background: transparent; border: none; }")
        .arg(name, background.name(QColor::HexArgb), t.divider.name(), t.primary.name());
}

QFrame *summaryBox(QWidget *parent, const QString &date)
{
    const WidgetTheme &t = WidgetTheme::current();
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("summaryBox"));
    box->setStyleSheet(QStringLiteral("QFrame#summaryBox { background: %1; border-radius: 8px; }")
                           .arg(withOpacity(t.secondary, 0.08).name(QColor::HexArgb)));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(pixmapLabel(icons::icon(QStringLiteral("payments"), t.primary, 16), 16, box));
    auto *title = new QLabel(tx(QStringLiteral("summary")), box);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    head->addWidget(title);
    head->addStretch();
    head->addWidget(pixmapLabel(icons::icon(QStringLiteral("calendar_month"), t.bodyText, 16), 16, box));
    auto *when = new QLabel(date, box);
    when->setObjectName(QStringLiteral("cardDate"));
    when->setFont(t.bodySmall);
    when->setStyleSheet(QStringLiteral("color: %1;").arg(t.bodyText.name()));
    head->addWidget(when);
    column->addLayout(head);
    return box;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(WidgetTheme::current().divider.name()));
    return line;
}

bool activationKey(QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
}

} // namespace

// ---- HistoryPill --------------------------------------------------------------

HistoryPill::HistoryPill(const QString &text, const QColor &color, const QIcon &icon, QWidget *parent)
    : QWidget(parent), m_text(text), m_color(color), m_icon(icon)
{
    setObjectName(QStringLiteral("historyPill"));
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont HistoryPill::pillFont() const
{
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize HistoryPill::sizeHint() const
{
    return {10 + 14 + 4 + QFontMetrics(pillFont()).horizontalAdvance(m_text) + 12, 24};
}

void HistoryPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_color, 1));
    p.setBrush(withOpacity(m_color, 0.12));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    m_icon.paint(&p, QRect(10, (height() - 14) / 2, 14, 14));
    p.setFont(pillFont());
    p.setPen(m_color);
    p.drawText(QRectF(28, 0, width() - 28, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

HistoryPill *makeDocStatusPill(const OrderRecord &order, QWidget *parent)
{
    const QString code = order.is_object() ? recordText(order.value("DocStatus", Json())) : QString();
    if (code.isEmpty())
        return nullptr;
    const WidgetTheme &t = WidgetTheme::current();
    const DocStatusStyle style = docStatusStyle(code, t.primary);
    QColor color = style.color;
    if (t.dark)
        color = blend(color, withOpacity(Qt::white, 0.4));
    return new HistoryPill(tx(style.labelKey), color, statusIcon(style.glyph, color), parent);
}

HistoryPill *makeReturnPill(QWidget *parent)
{
    const QColor red = WidgetTheme::current().dark ? QColor(0xEF9A9A) : QColor(0xD32F2F);
    return new HistoryPill(tx(QStringLiteral("refundGenerated")), red, icons::icon(QStringLiteral("receipt"), red, 14), parent);
}

// ---- OrderHistoryCard ---------------------------------------------------------

OrderHistoryCard::OrderHistoryCard(const OrderRecord &order, bool posMode, QWidget *parent)
    : QFrame(parent), m_order(order)
{
    const WidgetTheme &t = WidgetTheme::current();
    const OrderFacts facts = orderFacts(order);
    setObjectName(QStringLiteral("orderHistoryCard"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(cardStyle(objectName(), t.card, t));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);

    // Header.
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(avatar(t.primary, this));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    const QString customer = referenceText(order, "bpartner", "name");
    auto *title = new QLabel(this);
    title->setObjectName(QStringLiteral("cardTitle"));
    QFont bold = t.bodyLarge;
    bold.setBold(true);
    title->setFont(bold);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setMinimumWidth(1);
    title->setText(customer);
    title->setToolTip(customer);
    names->addWidget(title);
    const QString docTypeName = referenceText(order, "doctypetarget", "name");
    const QString number = order.is_object() ? recordText(order.value("DocumentNo", Json())) : QString();
    auto *subtitle = new QLabel(docTypeName + QStringLiteral(" #") + number, this);
    subtitle->setObjectName(QStringLiteral("cardSubtitle"));
    subtitle->setFont(t.bodySmall);
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(t.bodyText.name()));
    names->addWidget(subtitle);
    head->addLayout(names, 1);

    m_values = orderMenuValues(order, posMode);
    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("orderMenuButton"));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setIcon(icons::icon(QStringLiteral("more_vert"), t.onSurface));
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setAccessibleName(tx(QStringLiteral("moreOptions")));
    m_menu = new QMenu(m_menuButton);
    struct Entry { const char *value; const char *key; QIcon icon; };
    const Entry entries[] = {
        {"printTicket", "printTicket", icons::icon(QStringLiteral("print"), QColor(0x4CAF50))},
        {"printGiftInvoice", "giftInvoice", icons::icon(QStringLiteral("card_giftcard"), QColor(0xFF5722))},
        {"duplicate", "duplicate", icons::icon(QStringLiteral("content_copy"), t.primary)},
        {"convert", "copyToNewDocument", icons::icon(QStringLiteral("transform"), QColor(0x9C27B0))},
        {"docComplete", "complete", icons::icon(QStringLiteral("check"), QColor(0x4CAF50))},
        {"refund", "refund", icons::icon(QStringLiteral("undo"), QColor(0xF44336))},
        {"arc", "arc", icons::icon(QStringLiteral("receipt"), QColor(0xF44336))},
    };
    for (const Entry &e : entries) {
        const QString value = QString::fromLatin1(e.value);
        if (!m_values.contains(value))
            continue;
        QAction *action = m_menu->addAction(e.icon, tx(QString::fromLatin1(e.key)));
        action->setData(value);
        connect(action, &QAction::triggered, this, [this, value] { emit actionChosen(value); });
    }
    m_menuButton->setMenu(m_menu);
    head->addWidget(m_menuButton, 0, Qt::AlignTop);
    column->addLayout(head);

    // Summary.
    const QString created = order.is_object() ? recordText(order.value("Created", Json())) : QString();
    QFrame *box = summaryBox(this, formatIdempiereDateUI(created));
    auto *amounts = new QHBoxLayout;
    amounts->setSpacing(14);
    m_netText = formatAmount(facts.net);
    m_taxesText = formatAmount(facts.total - facts.net);
    m_totalText = formatAmount(facts.total);
    amounts->addWidget(amountItem(icons::icon(QStringLiteral("receipt"), t.primary, 16), tx(QStringLiteral("subtotal")), m_netText,
                                  false, box));
    amounts->addWidget(amountItem(icons::icon(QStringLiteral("account_balance_wallet"), t.primary, 16), tx(QStringLiteral("taxes")), m_taxesText,
                                  false, box));
    amounts->addWidget(amountItem(icons::icon(QStringLiteral("payments"), t.secondary, 16), tx(QStringLiteral("total")),
                                  m_totalText, true, box));
    amounts->addStretch();
    static_cast<QVBoxLayout *>(box->layout())->addLayout(amounts);
    column->addWidget(box);

    // Pills.
    column->addWidget(divider(this));
    auto *pills = new QHBoxLayout;
    pills->setSpacing(6);
    pills->addWidget(new DocTypeChip(docTypeName.isEmpty() ? std::nullopt : std::optional<QString>(docTypeName),
                                     facts.isReturn, this));
    if (HistoryPill *status = makeDocStatusPill(order, this))
        pills->addWidget(status);
    if (facts.activeReturn)
        pills->addWidget(makeReturnPill(this));
    pills->addStretch();
    column->addLayout(pills);
    setAccessibleName(customer + QStringLiteral(" ") + docTypeName + QStringLiteral(" #") + number);
}

QList<HistoryPill *> OrderHistoryCard::pills() const
{
    return findChildren<HistoryPill *>();
}

void OrderHistoryCard::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit activated();
}

void OrderHistoryCard::keyPressEvent(QKeyEvent *event)
{
    if (activationKey(event)) {
        emit activated();
        return;
    }
    if (event->key() == Qt::Key_Menu) {
        m_menuButton->showMenu();
        return;
    }
    QFrame::keyPressEvent(event);
}

// ---- ReceiptHistoryCard -------------------------------------------------------

ReceiptHistoryCard::ReceiptHistoryCard(const InvoicePaymentReceipt &receipt, QWidget *parent)
    : QFrame(parent), m_receipt(receipt)
{
    const WidgetTheme &t = WidgetTheme::current();
    setObjectName(QStringLiteral("receiptHistoryCard"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(cardStyle(objectName(), blend(t.card, withOpacity(kReceiptGreen, t.dark ? 0.12 : 0.07)), t));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);

    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(avatar(kReceiptGreen, this));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *title = new QLabel(receipt.customerName, this);
    title->setObjectName(QStringLiteral("cardTitle"));
    QFont bold = t.bodyLarge;
    bold.setBold(true);
    title->setFont(bold);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setMinimumWidth(1);
    names->addWidget(title);
    m_numberText = tx(QStringLiteral("receiptNumber"), {{QStringLiteral("number"), receipt.displayDocumentNo()}});
    auto *subtitle = new QLabel(m_numberText, this);
    subtitle->setObjectName(QStringLiteral("cardSubtitle"));
    subtitle->setFont(t.bodySmall);
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(t.bodyText.name()));
    names->addWidget(subtitle);
    head->addLayout(names, 1);
    m_print = new QToolButton(this);
    m_print->setObjectName(QStringLiteral("receiptPrintButton"));
    m_print->setAutoRaise(true);
    m_print->setIcon(icons::icon(QStringLiteral("print"), kReceiptGreen));
    m_print->setToolTip(tx(QStringLiteral("printTicket")));
    m_print->setAccessibleName(tx(QStringLiteral("printTicket")));
    connect(m_print, &QToolButton::clicked, this, &ReceiptHistoryCard::printRequested);
    head->addWidget(m_print, 0, Qt::AlignTop);
    column->addLayout(head);

    QFrame *box = summaryBox(this, formatDateUI(receipt.date.toString(Qt::ISODateWithMs)));
    auto *amount = new QHBoxLayout;
    amount->setSpacing(4);
    amount->addWidget(pixmapLabel(icons::icon(QStringLiteral("account_balance_wallet"), kReceiptGreen, 16), 16, box));
    amount->addWidget(new QLabel(tx(QStringLiteral("amountLabel")) + QLatin1Char(' '), box));
    auto *value = new QLabel(QStringLiteral("B/.") + formatAmount(receipt.totalApplied()), box);
    value->setObjectName(QStringLiteral("amount"));
    QFont strong = value->font();
    strong.setBold(true);
    value->setFont(strong);
    amount->addWidget(value);
    amount->addStretch();
    static_cast<QVBoxLayout *>(box->layout())->addLayout(amount);
    column->addWidget(box);

    column->addWidget(divider(this));
    auto *pills = new QHBoxLayout;
    pills->setSpacing(6);
    pills->addWidget(new HistoryPill(tx(QStringLiteral("invoicePayments")), kReceiptGreen,
                                     icons::icon(QStringLiteral("receipt"), kReceiptGreen, 14), this));
    pills->addWidget(new HistoryPill(tx(QStringLiteral("statusCompleted")), QColor(0x4CAF50),
                                     icons::icon(QStringLiteral("check_circle"), QColor(0x4CAF50), 14), this));
    pills->addStretch();
    column->addLayout(pills);
    setAccessibleName(receipt.customerName + QLatin1Char(' ') + m_numberText);
}

void ReceiptHistoryCard::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit activated();
}

void ReceiptHistoryCard::keyPressEvent(QKeyEvent *event)
{
    if (activationKey(event)) {
        emit activated();
        return;
    }
    QFrame::keyPressEvent(event);
}
