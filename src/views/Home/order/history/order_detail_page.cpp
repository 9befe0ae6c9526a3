/*
 * Shows one order as a white card under an action bar and runs the actions started there. The
 * constructor builds both from m_order and then asks OrderDetailState for the electronic invoice,
 * whose change signal redoes just that block. A theme or language change rebuilds everything,
 * while crossing the wide limit redoes the bar and the header block. The longer actions are
 * coroutines that watch the page through a QPointer, since it may be destroyed while they wait.
 * Actions that may have changed the order end in closeWith, whose result tells the opener so.
 */
#include "views/Home/order/history/order_detail_page.h"

#include "API/base.h"
#include "API/pos.h"
#include "platform/async.h"
#include "shared/app/navigator.h"
#include "shared/app/navigator_session_ui.h"
#include "shared/app/routes.h"
#include "platform/pdf/barcode_symbol.h"
#include "shared/format/formatters.h"
#include "shared/format/money_text.h"
#include "shared/localization/localization.h"
#include "shared/session_bound_outcome.h"
#include "shared/toast/toast_message.h"
#include "shared/url_opener.h"
#include "shared/widgets/bottom_message_bar.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/doc_type_chip.h"
#include "shared/widgets/own_text_style.h"
#include "shared/widgets/widget_theme.h"
#include "shared/icons/icon.h"
#include "views/Home/order/history/convert_sheet.h"
#include "views/Home/order/history/history_actions.h"
#include "views/Home/order/history/history_cards.h"
#include "views/Home/order/history/history_sale_args.h"
#include "views/Home/order/history/order_card_logic.h"
#include "views/Home/order/history/order_detail_logic.h"
#include "views/Home/order/history/order_detail_page_args.h"
#include "views/Home/order/history/order_detail_state.h"
#include "views/Home/order/tickets/order_line_helper.h"
#include "views/Home/order/sale/order_new_page_args.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kDetailContext = QStringLiteral("OrderDetailPage");
// The card is paper white in both themes: its inks are fixed, each reading
// at 4.5 or more on white, small print included.
const QColor kDark(0x212121);
const QColor kGrey(0x616161);
const QColor kDiscountRed(0xD72A2A);

QString money(double value) { return QStringLiteral("$") + formatAmount(value); }

QLabel *styledLabel(const QString &text, int pixelSize, const QColor &color, QWidget *parent, bool bold = false)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    l->setFont(f);
    // A label's own style sheet wins over its ancestors' sheets, so this colour holds against the
    // card's rule that makes its labels dark.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    return l;
}

QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    QLabel *l = styledLabel(text.toUpper(), 12, kGrey, parent, true);
    QFont f = l->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    l->setFont(f);
    return l;
}

// A row of dashes across the width: width / 10 dashes of 5 x 1, spread evenly.
class DashedDivider : public QWidget
{
public:
    explicit DashedDivider(QWidget *parent)
        : QWidget(parent)
    {
        // The dash is drawn at y 12 and is 1 high, which leaves 12 pixels above and below: the
        // divider brings its own spacing.
        setFixedHeight(25);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // At width 560 there are 56 dashes with a step of 555 / 55, about 10.09, so the last one
        // starts at 555 and ends flush at 560. Below width 10 nothing is drawn, and a single dash
        // gets a step of 0 instead of a division by zero.
        const int count = width() / 10;
        if (count <= 0)
            return;
        QColor grey(0x9E9E9E);
        grey.setAlphaF(0.5);
        const double gap = count > 1 ? (width() - 5.0) / (count - 1) : 0;
        for (int i = 0; i < count; ++i)
            p.fillRect(QRectF(i * gap, 12, 5, 1), grey);
    }
};

// Deletes what a layout holds, nested layouts and their widgets included.
void clearLayout(QLayout *layout)
{
    // takeAt hands the item over, so it must be deleted here. A nested layout is its own item:
    // deleting it also deletes the item, and a second delete would free it twice. Spacers have no
    // widget, and deleting null does nothing. Widgets are destroyed at once, so pointers kept to
    // them must be dropped by the caller.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QLayout *inner = item->layout()) {
            clearLayout(inner);
            delete inner;
        } else {
            delete item->widget();
            delete item;
        }
    }
}

} // namespace

// ---- InvoiceQrView -------------------------------------------------------------

InvoiceQrView::InvoiceQrView(const QString &url, QWidget *parent)
    : QWidget(parent)
    , m_url(url)
{
    setObjectName(QStringLiteral("invoiceQr"));
    // A plain widget made to act as a button: it takes focus by click and Tab, shows the hand
    // cursor and has a name for screen readers. The activated signal serves mouse and keyboard
    // alike.
    setFixedSize(80, 80);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tx(QStringLiteral("electronicBill")));
}

void InvoiceQrView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xE0E0E0), 1));
    p.setBrush(Qt::white);
    // The half-pixel inset centres the 1 pixel pen on whole pixels; without it the border would
    // straddle the widget's edge and be partly cut.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    // Black on white whatever the theme, to keep the contrast a scanner needs. The 5 pixel margin
    // leaves 70 x 70 for the symbol. When encoding gives nothing the frame stays empty, yet it can
    // still be activated.
    if (const std::optional<BarcodeSymbol> symbol = encodeBarcode(BarcodeKind::QrCode, m_url))
        symbol->paint(p, QRectF(rect()).adjusted(5, 5, -5, -5), Qt::black);
    if (hasFocus()) {
        p.setPen(QPen(WidgetTheme::current().primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

void InvoiceQrView::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the square cancels the click, as with an ordinary button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit activated();
}

void InvoiceQrView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit activated();
        return;
    }
    // Other keys go to the base class, which leaves them unaccepted, so Escape can travel up to
    // the page and close it.
    QWidget::keyPressEvent(event);
}

// ---- OrderDetailPage -----------------------------------------------------------

OrderDetailPage::OrderDetailPage(OrderRecord order, QWidget *parent)
    : QWidget(parent)
    , m_order(std::move(order))
{
    setObjectName(QStringLiteral("screen"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_bar = new QFrame(this);
    m_bar->setObjectName(QStringLiteral("detailBar"));
    m_bar->setAttribute(Qt::WA_StyledBackground, true);
    auto *frame = new PageFrame(m_bar, this);
    frame->setFooterMargins(QMargins());
    root->addWidget(frame);
    m_cardHolder = new QWidget;
    frame->setScrollingBody(m_cardHolder);
    // Both layouts start empty and are owned by their widgets. buildBar and buildCard cast them
    // back to exactly these types without a check, so a change of type here must be made there
    // too.
    new QHBoxLayout(m_bar);
    new QVBoxLayout(m_cardHolder);
    // Must exist before the first rebuild, because the card asks it for the electronic invoice
    // while its header is being built.
    m_state = new OrderDetailState(m_order, OrderDetailSource::standard(), this);
    // Connected before the first request goes out, so that its answer cannot be missed.
    connect(m_state, &OrderDetailState::electronicInvoiceChanged, this, &OrderDetailPage::buildElectronicInvoiceBlock);
    followThemeAndLanguage(this, [this] {
        // A rebuild asks for the electronic invoice again.
        rebuild();
        requestElectronicInvoice();
    });
    // Set before rebuild, since both builders choose their arrangement from it. The page may not
    // be in its final window yet; showEvent and resizeEvent correct the value later.
    m_wide = isWideDetailWindow(windowWidth());
    rebuild();
    requestElectronicInvoice();
}

int OrderDetailPage::windowWidth() const
{
    // A page without a parent is its own window(), and then its own width counts. Otherwise the
    // limit is applied to the whole window, even when the page fills just part of it.
    const QWidget *w = window();
    return w && w != this ? w->width() : width();
}

QString OrderDetailPage::titleText() const { return m_title ? m_title->text() : QString(); }

void OrderDetailPage::rebuild()
{
    buildBar();
    buildCard();
}

void OrderDetailPage::buildBar()
{
    const WidgetTheme &t = WidgetTheme::current();
    const bool isReturn = isReturnOrder(m_order);
    QLayout *row = m_bar->layout();
    // The row holds nothing but widgets, so no walk through nested layouts is needed. The old
    // title is deleted here as well, and m_title is set again below.
    while (QLayoutItem *item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The map and the menu button pointer refer to widgets that were just deleted. In the narrow
    // layout the map stays empty, in the wide one the menu button stays null.
    m_actionButtons.clear();
    m_menuButton = nullptr;
    // A return is red in both themes. Other orders take the primary colour in the light theme and
    // the surface colour in the dark one.
    const QColor background = isReturn ? QColor(0xD32F2F) : (t.dark ? t.surface : t.primary);
    const QColor foreground = t.dark ? t.onSurface : QColor(Qt::white);
    m_bar->setStyleSheet(QStringLiteral("QFrame#detailBar { background: %1; } QFrame#detailBar QLabel { color: %2; }")
                             .arg(background.name(), foreground.name()));
    auto *bar = static_cast<QHBoxLayout *>(row);
    bar->setContentsMargins(8, 6, 8, 6);
    auto *back = new QToolButton(m_bar);
    back->setObjectName(QStringLiteral("detailBack"));
    back->setAutoRaise(true);
    back->setIcon(icons::icon(QStringLiteral("arrow_back"), foreground));
    back->setAccessibleName(tx(QStringLiteral("back")));
    connect(back, &QToolButton::clicked, this, &OrderDetailPage::goBack);
    bar->addWidget(back);
    // The value() call throws on anything but an object, hence the test before it. A type named
    // "Invoice" with number 1001 gives "Invoice #1001"; without a type name the text begins with
    // the space.
    m_title = new QLabel(referenceText(m_order, "doctypetarget", "name") + QStringLiteral(" #")
                             + recordText(m_order.is_object() ? m_order.value("DocumentNo", Json()) : Json()),
                         m_bar);
    m_title->setObjectName(QStringLiteral("screenTitle"));
    QFont titleFont = t.titleLarge;
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    // The label's own width wish is ignored, so a long title is cut instead of widening the page
    // or pushing the action buttons out. The stretch gives it whatever room is left.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(m_title, 1);

    // Decides which actions exist; the order on screen comes from the addAction calls below.
    const QStringList offered = detailActionValues(m_order, POS::isPOSMode);
    // Adds an action as a bar button or a menu entry, or skips it when the order does not offer
    // it. It captures by reference because it is used just within this method, while the handlers
    // it connects outlive the call and so take their own copy of the value. In the narrow layout
    // the menu must exist before the first call.
    auto addAction = [&](const QString &value, const QString &text, const QIcon &icon) {
        if (!offered.contains(value))
            return;
        if (m_wide) {
            auto *button = new QToolButton(m_bar);
            button->setObjectName(QStringLiteral("detailAction_") + value);
            button->setAutoRaise(true);
            button->setIcon(icon);
            button->setToolTip(text);
            button->setAccessibleName(text);
            connect(button, &QToolButton::clicked, this, [this, value] { async::spawn(runAction(value), kDetailContext); });
            bar->addWidget(button);
            m_actionButtons.insert(value, button);
        } else {
            QAction *action = m_menuButton->menu()->addAction(icon, text);
            action->setData(value);
            connect(action, &QAction::triggered, this, [this, value] { async::spawn(runAction(value), kDetailContext); });
        }
    };
    const QColor red(0xF44336);
    if (m_wide) {
        // The icons lie directly on the bar here and take its foreground colour. In the narrow
        // layout they lie on the menu and take the theme's onSurface instead, since white ones
        // could vanish there.
        addAction(QStringLiteral("share"), tx(QStringLiteral("exportPdf")),
                  icons::icon(QStringLiteral("share"), foreground));
        addAction(QStringLiteral("duplicate"), tx(QStringLiteral("duplicate")),
                  icons::icon(QStringLiteral("content_copy"), foreground));
        addAction(QStringLiteral("convert"), QStringLiteral("Convertir Documento"),
                  icons::icon(QStringLiteral("transform"), foreground));
        addAction(QStringLiteral("complete"), QStringLiteral("Completar"),
                  icons::icon(QStringLiteral("check"), QColor(0x69F0AE)));
        addAction(QStringLiteral("refund"), tx(QStringLiteral("refund")),
                  icons::icon(QStringLiteral("undo"), QColor(0xFF8A80)));
        addAction(QStringLiteral("arc"), tx(QStringLiteral("arc")),
                  icons::icon(QStringLiteral("receipt"), QColor(0xFF8A80)));
        addAction(QStringLiteral("printTicket"), tx(QStringLiteral("printTicket")),
                  icons::icon(QStringLiteral("print"), foreground));
    } else {
        m_menuButton = new QToolButton(m_bar);
        m_menuButton->setObjectName(QStringLiteral("detailMenuButton"));
        m_menuButton->setAutoRaise(true);
        m_menuButton->setIcon(icons::icon(QStringLiteral("more_vert"), foreground));
        m_menuButton->setPopupMode(QToolButton::InstantPopup);
        // Its menu's arrow is drawn in the button's text colour: the bar's.
        setOwnTextColor(m_menuButton, foreground);
        m_menuButton->setAccessibleName(tx(QStringLiteral("moreOptions")));
        // The menu is a child of the button, so deleting the button in the next buildBar removes
        // the menu and its actions too.
        m_menuButton->setMenu(new QMenu(m_menuButton));
        bar->addWidget(m_menuButton);
        addAction(QStringLiteral("share"), tx(QStringLiteral("exportPdf")),
                  icons::icon(QStringLiteral("share"), t.onSurface));
        addAction(QStringLiteral("printTicket"), tx(QStringLiteral("printTicket")),
                  icons::icon(QStringLiteral("print"), t.onSurface));
        addAction(QStringLiteral("duplicate"), tx(QStringLiteral("duplicate")),
                  icons::icon(QStringLiteral("content_copy"), t.onSurface));
        addAction(QStringLiteral("convert"), QStringLiteral("Convertir"),
                  icons::icon(QStringLiteral("transform"), t.onSurface));
        addAction(QStringLiteral("complete"), QStringLiteral("Completar"),
                  icons::icon(QStringLiteral("check"), QColor(0x4CAF50)));
        addAction(QStringLiteral("refund"), tx(QStringLiteral("refund")), icons::icon(QStringLiteral("undo"), red));
        addAction(QStringLiteral("arc"), tx(QStringLiteral("arc")), icons::icon(QStringLiteral("receipt"), red));
    }
}

void OrderDetailPage::buildCard()
{
    const WidgetTheme &t = WidgetTheme::current();
    auto *outer = static_cast<QVBoxLayout *>(m_cardHolder->layout());
    // Takes the whole old card with it, including the customer column and the header slot. Those
    // two get new objects further down, before buildElectronicInvoiceBlock touches them; the four
    // pointers below are cleared for the same reason.
    clearLayout(outer);
    m_feBlock = nullptr;
    m_retry = nullptr;
    m_qr = nullptr;
    m_feMessage = nullptr;
    m_cardHolder->setObjectName(QStringLiteral("detailBody"));
    m_cardHolder->setStyleSheet(QStringLiteral("QWidget#detailBody { background: %1; }").arg(t.background.name()));
    outer->setContentsMargins(16, 16, 16, 16);

    auto *card = new QFrame(m_cardHolder);
    card->setObjectName(QStringLiteral("detailCard"));
    // Together with the stretches on both sides this centres the card. The card's factor of 100
    // lets it take the full width up to 600, and what is left beyond that is shared by the two
    // sides.
    card->setMaximumWidth(600);
    card->setStyleSheet(QStringLiteral("QFrame#detailCard { background: white; border-radius: 12px; }"
                                       " QFrame#detailCard QLabel { color: %1; background: transparent; }")
                            .arg(kDark.name()));
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 40));
    card->setGraphicsEffect(shadow);
    auto *centre = new QHBoxLayout;
    centre->addStretch();
    centre->addWidget(card, 100);
    centre->addStretch();
    outer->addLayout(centre);
    // Takes the spare height, so a short order keeps its card at the top instead of being
    // stretched.
    outer->addStretch();

    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(6);

    // Organisation.
    if (POS::printerLogo && !POS::printerLogo->isEmpty()) {
        QPixmap logo;
        // Image data that cannot be read leaves the logo out altogether rather than adding an
        // empty row. The height is brought to 60 and the width follows in proportion.
        if (logo.loadFromData(*POS::printerLogo)) {
            auto *l = new QLabel(card);
            l->setPixmap(logo.scaledToHeight(60, Qt::SmoothTransformation));
            l->setAlignment(Qt::AlignCenter);
            column->addWidget(l);
        }
    }
    // The heading falls back from the printer's name to the document type's name and then to a
    // fixed word, so it is not left blank.
    QString orgName = POS::printerName.value_or(QString());
    if (orgName.isEmpty())
        orgName = referenceText(m_order, "doctypetarget", "name");
    if (orgName.isEmpty())
        orgName = QStringLiteral("Documento");
    QLabel *org = styledLabel(orgName, 22, kDark, card, true);
    org->setObjectName(QStringLiteral("detailOrganization"));
    org->setAlignment(Qt::AlignCenter);
    org->setWordWrap(true);
    column->addWidget(org);
    if (POS::printerTaxId && !POS::printerTaxId->isEmpty()) {
        QLabel *ruc = styledLabel(QStringLiteral("RUC: ") + *POS::printerTaxId, 12, kGrey, card);
        ruc->setAlignment(Qt::AlignCenter);
        column->addWidget(ruc);
    }
    column->addSpacing(10);

    // Header: customer column and the electronic-invoice block.
    m_customerColumn = new QWidget(card);
    // The column is filled here but placed by buildElectronicInvoiceBlock, which sets it beside or
    // above the invoice block.
    auto *customer = new QVBoxLayout(m_customerColumn);
    customer->setContentsMargins(0, 0, 0, 0);
    customer->setSpacing(4);
    QLabel *name = styledLabel(referenceText(m_order, "bpartner", "name"), 18, kDark, m_customerColumn, true);
    name->setObjectName(QStringLiteral("detailCustomer"));
    name->setWordWrap(true);
    // Caps the wrapped name at two lines: with a line spacing of 22 the limit is 46 pixels, and a
    // longer name is cut off.
    name->setMaximumHeight(QFontMetrics(name->font()).lineSpacing() * 2 + 2);
    customer->addWidget(name);
    QLabel *date = styledLabel(
        formatIdempiereDateUI(recordText(m_order.is_object() ? m_order.value("Created", Json()) : Json())), 14, kGrey,
        m_customerColumn);
    date->setObjectName(QStringLiteral("detailDate"));
    customer->addWidget(date);
    auto *pills = new QHBoxLayout;
    pills->setSpacing(6);
    const OrderFacts facts = orderFacts(m_order);
    // An empty name is handed to the chip as no value at all, not as empty text.
    const QString typeName = referenceText(m_order, "doctypetarget", "name");
    // The card is paper white in both themes: its pills take the light look.
    auto *typeChip = new DocTypeChip(typeName.isEmpty() ? std::nullopt : std::optional<QString>(typeName),
                                     facts.isReturn, m_customerColumn);
    typeChip->setOnWhiteCard(true);
    pills->addWidget(typeChip);
    // The status pill can be null, and the row then goes without it.
    if (HistoryPill *status = makeDocStatusPill(m_order, false, m_customerColumn))
        pills->addWidget(status);
    if (facts.activeReturn)
        pills->addWidget(makeReturnPill(false, m_customerColumn));
    pills->addStretch();
    customer->addLayout(pills);
    // Kept as a member so that the header can be redone when the invoice answer arrives or the
    // width changes, without building the lines and payments again.
    m_headerSlot = new QVBoxLayout;
    m_headerSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_headerSlot);
    buildElectronicInvoiceBlock();

    // Lines.
    column->addWidget(new DashedDivider(card));
    column->addWidget(sectionTitle(tx(QStringLiteral("productSummary")), card));
    // Anything but an array counts as no lines. The index operator is reached just when the key
    // holds an array, so it does not add a key to the record.
    const Json lines = m_order.is_object() && m_order.value("C_OrderLine", Json()).is_array() ? m_order["C_OrderLine"]
                                                                                              : Json::array();
    bool first = true;
    for (const Json &line : lines) {
        // Rules go between lines, so the first line has none above it.
        if (!first) {
            auto *thin = new QFrame(card);
            thin->setFixedHeight(1);
            thin->setStyleSheet(QStringLiteral("background: #EEEEEE;"));
            column->addSpacing(8);
            column->addWidget(thin);
            column->addSpacing(8);
        }
        first = false;
        auto *row = new QHBoxLayout;
        auto *left = new QVBoxLayout;
        left->setSpacing(2);
        QLabel *lineName = styledLabel(orderLineDisplayName(line), 14, kDark, card);
        QFont semi = lineName->font();
        semi.setWeight(QFont::DemiBold);
        lineName->setFont(semi);
        lineName->setWordWrap(true);
        lineName->setObjectName(QStringLiteral("lineName"));
        left->addWidget(lineName);
        // A quantity or price that cannot be read shows as 0 and the line still appears. Whole
        // quantities go without decimals: 2 is written "2", 1.5 is written "1.50".
        const double qty = json::number(line, "QtyOrdered").value_or(0);
        const double price = json::number(line, "PriceActual").value_or(0);
        QLabel *qtyPrice
            = styledLabel(detailQuantityText(qty) + QStringLiteral(" x $") + formatAmount(price), 13, kGrey, card);
        qtyPrice->setObjectName(QStringLiteral("lineQuantity"));
        left->addWidget(qtyPrice);
        const double discount = detailLineDiscount(line);
        // A price above the list gives a negative discount, which is not shown.
        if (discount > 0) {
            QLabel *d = styledLabel(QStringLiteral("Desc: ") + fixedDecimals(discount, 0) + QStringLiteral("%"), 12,
                                    kDiscountRed, card);
            d->setObjectName(QStringLiteral("lineDiscount"));
            QFont italic = d->font();
            italic.setItalic(true);
            d->setFont(italic);
            left->addWidget(d);
        }
        // Name and figures share the width 3 to 2.
        row->addLayout(left, 3);
        auto *right = new QVBoxLayout;
        right->setSpacing(2);
        QLabel *total = styledLabel(money(detailLineTotal(line)), 14, kDark, card, true);
        total->setObjectName(QStringLiteral("lineTotal"));
        total->setAlignment(Qt::AlignRight);
        right->addWidget(total);
        QLabel *tax = styledLabel(detailLineTaxLabel(line), 11, kGrey, card);
        tax->setObjectName(QStringLiteral("lineTax"));
        tax->setAlignment(Qt::AlignRight);
        right->addWidget(tax);
        // Keeps the figures level with the first text row when a long name wraps.
        right->addStretch();
        row->addLayout(right, 2);
        column->addLayout(row);
    }

    // Payments.
    column->addWidget(new DashedDivider(card));
    column->addWidget(sectionTitle(tx(QStringLiteral("paymentMethods")), card));
    const Json payments = detailPayments(m_order);
    if (payments.empty()) {
        QLabel *none = styledLabel(tx(QStringLiteral("noData")), 13, kGrey, card);
        none->setObjectName(QStringLiteral("noPayments"));
        QFont italic = none->font();
        italic.setItalic(true);
        none->setFont(italic);
        column->addWidget(none);
    }
    for (const Json &payment : payments) {
        auto *row = new QHBoxLayout;
        QLabel *tender = styledLabel(detailTenderName(payment), 14, kDark, card);
        tender->setObjectName(QStringLiteral("paymentTender"));
        row->addWidget(tender, 1);
        QLabel *amount = styledLabel(money(detailPaymentAmount(payment)), 14, kDark, card, true);
        amount->setObjectName(QStringLiteral("paymentAmount"));
        row->addWidget(amount);
        column->addLayout(row);
    }

    // Final summary.
    column->addWidget(new DashedDivider(card));
    const TaxSummary summary = detailTaxSummary(m_order);
    // Captures the card and its column by reference and is called only while this method runs.
    // Several tax rows carry the same object name.
    auto summaryRow = [&](const QString &left, const QString &right, const QString &objectName) {
        auto *row = new QHBoxLayout;
        row->addWidget(styledLabel(left, 14, kGrey, card), 1);
        QLabel *value = styledLabel(right, 14, kDark, card);
        value->setObjectName(objectName);
        row->addWidget(value);
        column->addLayout(row);
    };
    double net = 0, taxes = 0;
    // Adds up the rates: net 100 with tax 7 and net 50 with tax 0 give a gross total of 150,
    // followed by one row for each rate.
    for (const auto &[key, entry] : summary) {
        net += entry.net;
        taxes += entry.tax;
    }
    summaryRow(tx(QStringLiteral("grossTotal")), money(net), QStringLiteral("grossTotal"));
    for (const auto &[key, entry] : summary)
        summaryRow(key, money(entry.tax), QStringLiteral("taxRow"));
    // The sum is still 0 here, so an order without a summary shows a single zero tax row instead
    // of none.
    if (summary.empty())
        summaryRow(tx(QStringLiteral("taxTotal")), money(taxes), QStringLiteral("taxTotal"));
    auto *totalBox = new QFrame(card);
    totalBox->setObjectName(QStringLiteral("finalTotalBox"));
    totalBox->setStyleSheet(QStringLiteral("QFrame#finalTotalBox { border: 1px solid #BDBDBD; border-radius: 8px; }"));
    auto *totalRow = new QHBoxLayout(totalBox);
    totalRow->addWidget(styledLabel(tx(QStringLiteral("finalTotal")).toUpper(), 14, kDark, totalBox, true), 1);
    // Taken from the record, not from the sums above, so it holds even when the tax summary is
    // empty. If json::number gives no value the text is parsed, "12.50" becoming 12.5, and
    // unreadable text ends as 0.
    const double grand
        = json::number(m_order, "GrandTotal")
              .value_or(recordText(m_order.is_object() ? m_order.value("GrandTotal", Json()) : Json()).toDouble());
    QLabel *grandLabel = styledLabel(money(grand), 22, kDark, totalBox, true);
    grandLabel->setObjectName(QStringLiteral("finalTotal"));
    totalRow->addWidget(grandLabel);
    column->addSpacing(8);
    column->addWidget(totalBox);
}

void OrderDetailPage::buildElectronicInvoiceBlock()
{
    // The slot is made by buildCard; until then there is nothing to fill.
    if (!m_headerSlot)
        return;
    while (QLayoutItem *item = m_headerSlot->takeAt(0)) {
        if (QLayout *l = item->layout()) {
            while (QLayoutItem *inner = l->takeAt(0)) {
                // The customer column survives the clearing: just its layout item goes, and the
                // widget is placed again below. The old invoice block is destroyed with its
                // message, button and QR code. Deleting the column here would leave
                // m_customerColumn dangling for the lines that follow.
                if (inner->widget() && inner->widget() != m_customerColumn)
                    delete inner->widget();
                delete inner;
            }
        }
        // For the nested header this deletes the layout itself, which is why its items are taken
        // out first.
        delete item;
    }
    m_feBlock = nullptr;
    m_retry = nullptr;
    m_qr = nullptr;
    m_feMessage = nullptr;
    // This is the card, so the new block inherits the card's style rules and is deleted along with
    // it.
    QWidget *parent = m_customerColumn->parentWidget();
    // The leading :: picks the free function that reads the raw answer. While no information has
    // arrived the block is not shown and the customer column stands alone.
    const ElectronicInvoiceBlock block = ::electronicInvoiceBlock(m_state->electronicInvoice());
    if (block.shown) {
        const Qt::Alignment align = m_wide ? Qt::AlignRight : Qt::AlignHCenter;
        m_feBlock = new QWidget(parent);
        m_feBlock->setObjectName(QStringLiteral("electronicInvoiceBlock"));
        auto *fe = new QVBoxLayout(m_feBlock);
        fe->setContentsMargins(0, 0, 0, 0);
        fe->setSpacing(4);
        QLabel *title = styledLabel(tx(QStringLiteral("electronicBill")), 10, kGrey, m_feBlock);
        fe->addWidget(title, 0, align);
        // The message and the retry button come on top of the QR code, not in its place: the block
        // depends on the url alone, so a failed invoice with a url shows all three.
        if (block.failed) {
            m_feMessage = styledLabel(block.message, 10, QColor(0xD32F2F), m_feBlock);
            m_feMessage->setObjectName(QStringLiteral("feMessage"));
            m_feMessage->setWordWrap(true);
            m_feMessage->setAlignment(align);
            fe->addWidget(m_feMessage);
            m_retry = new QPushButton(tx(QStringLiteral("retryFE")), m_feBlock);
            m_retry->setObjectName(QStringLiteral("retryFE"));
            m_retry->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #1976D2; border-radius: 6px;"
                                                  " padding: 4px 10px; font-size: 11px; }"));
            // Copied for the handler, which runs long after the local block is gone. Without an
            // invoice id a press does nothing.
            const std::optional<qint64> invoiceId = block.invoiceId;
            connect(m_retry, &QPushButton::clicked, this, [this, invoiceId] {
                if (invoiceId)
                    async::spawn(syncFE(*invoiceId), kDetailContext);
            });
            fe->addWidget(m_retry, 0, align);
        }
        m_qr = new InvoiceQrView(block.url, m_feBlock);
        const QString url = block.url;
        connect(m_qr, &InvoiceQrView::activated, this, [url] {
            // Only to the external browser: the address comes from the server.
            UrlOpener::open(QUrl(url, QUrl::StrictMode));
        });
        fe->addWidget(m_qr, 0, align);
    }
    // The two layouts have different types, so one is cast to their common base to give the
    // conditional a single type. Wide puts the block to the right of the customer, narrow puts it
    // below.
    QBoxLayout *header = m_wide ? static_cast<QBoxLayout *>(new QHBoxLayout) : new QVBoxLayout;
    header->setSpacing(m_wide ? 12 : 16);
    header->addWidget(m_customerColumn, 1);
    if (m_feBlock)
        header->addWidget(m_feBlock, 0, m_wide ? Qt::AlignTop | Qt::AlignRight : Qt::AlignHCenter);
    m_headerSlot->addLayout(header);
}

// Does not wait for the answer; the block is redone through the state's electronicInvoiceChanged
// signal.
void OrderDetailPage::requestElectronicInvoice() { async::spawn(m_state->loadElectronicInvoice(), kDetailContext); }

void OrderDetailPage::setElectronicInvoiceInfo(const std::optional<Json> &info) { m_state->setElectronicInvoice(info); }

void OrderDetailPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    followWindowWidth();
}

void OrderDetailPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Once shown, the page is in its real window, so a width guessed in the constructor is
    // corrected here even if no resize follows.
    followWindowWidth();
}

void OrderDetailPage::followWindowWidth()
{
    const bool wide = isWideDetailWindow(windowWidth());
    // Just crossing the limit rebuilds: from 599 to 600 does, from 700 to 800 does not. m_wide is
    // set first because both builders read it. Lines, payments and totals look the same in both
    // arrangements and are left alone.
    if (wide != m_wide) {
        m_wide = wide;
        buildBar();
        buildElectronicInvoiceBlock();
    }
}

void OrderDetailPage::keyPressEvent(QKeyEvent *event)
{
    // Key_Back is the back key of a device, and Alt+Left the usual desktop shortcut. The left
    // arrow counts with exactly Alt held, so other combinations go on to the base class.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back
        || (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier)) {
        goBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

// An invalid QVariant means there is nothing to report; closeWith does not pass it on when the
// page has already been left.
void OrderDetailPage::goBack() { closeWith(QVariant()); }

void OrderDetailPage::closeWith(const QVariant &result)
{
    // Pops just while this page is the current one. With another screen on top, pop would close
    // that screen and give it this page's result.
    if (Navigator *nav = navigatorKey().currentState(); nav && nav->current() == this) {
        nav->pop(result);
        return;
    }
    // Left while a write on the order ran: its opener had an empty answer
    // then, and is to read the order all the same.
    if (result.isValid() && !isScreenShown(this))
        emit resultAfterLeaving(result);
}

// ---- Actions --------------------------------------------------------------------

QCoro::Task<> OrderDetailPage::runAction(QString value)
{
    // The value is a by-value parameter, so the coroutine keeps its own copy after the click
    // handler has returned. An unknown value does nothing, so a new entry in detailActionValues
    // needs a branch here as well as a call in buildBar.
    if (value == QLatin1String("share"))
        co_await actionShare();
    else if (value == QLatin1String("printTicket"))
        co_await actionPrint();
    else if (value == QLatin1String("duplicate"))
        actionDuplicate();
    else if (value == QLatin1String("convert"))
        co_await actionConvert();
    else if (value == QLatin1String("complete"))
        co_await actionComplete();
    else if (value == QLatin1String("arc"))
        co_await actionArc();
    else if (value == QLatin1String("refund"))
        co_await actionRefund();
}

QCoro::Task<> OrderDetailPage::actionPrint()
{
    // A local of the coroutine, so the layouts live until printing has finished.
    const OrderTicketLayouts layouts = OrderTicketLayouts::standard();
    co_await printOrderTicket(this, m_order, layouts);
}

QCoro::Task<> OrderDetailPage::actionShare() { co_await shareOrderTicket(m_order); }

void OrderDetailPage::actionDuplicate()
{
    Navigator *nav = navigatorKey().currentState();
    if (!nav)
        return;
    const OrderNewPageArgs args = duplicateOrderArgs(m_order);
    // Spawned without waiting, because the page has no use for the sale screen's result;
    // actionRefund, which does, awaits it.
    async::spawn(nav->push(makeScreen(route::sale, args)), kDetailContext);
}

QCoro::Task<> OrderDetailPage::actionConvert()
{
    // Turns null when the page is destroyed. The coroutine can outlive the page, so the pointer is
    // tested after the waits below before a member is used again.
    QPointer<OrderDetailPage> self(this);
    const QList<Json> docTypes = co_await m_state->conversionDocTypes();
    if (!self)
        co_return;
    // Returns, the refund type and the order's own type are dropped, so the choice can be empty
    // even when document types were loaded.
    const QList<ConvertTarget> targets = convertTargets(m_order, QStringLiteral("Documento"), docTypes);
    if (targets.isEmpty()) {
        ToastMessage::show(this, QStringLiteral("No hay tipos de documento disponibles para convertir."),
                           ToastType::failure);
        co_return;
    }
    const QString title = QStringLiteral("Convertir documento a...");
    const std::optional<ConvertTarget> chosen = co_await chooseConvertTarget(this, title, targets);
    // An empty choice means no target was picked, and nothing is opened.
    if (!self || !chosen)
        co_return;
    Navigator *nav = navigatorKey().currentState();
    if (!nav)
        co_return;
    const OrderNewPageArgs args = convertOrderArgs(m_order, *chosen);
    async::spawn(nav->push(makeScreen(route::sale, args)), kDetailContext);
}

bool OrderDetailPage::refusedWhileItMayLand(OrderActionKind kind)
{
    // Handles one of the hold states: true means the user has been told and the caller must stop.
    // The readFirst state gives false here, so callers test it themselves afterwards.
    const OrderActionHold hold = m_state->actionHold(kind);
    if (hold.state != OrderActionHold::State::mayStillLand)
        return false;
    ToastMessage::show(this, hold.refusalText(), ToastType::warning);
    return true;
}

QCoro::Task<> OrderDetailPage::actionComplete()
{
    QPointer<OrderDetailPage> self(this);
    // A completion whose answer was lost: refused while it may land, then
    // the history reads the order again (its status shows what it did).
    if (refusedWhileItMayLand(OrderActionKind::complete))
        co_return;
    if (m_state->actionHold(OrderActionKind::complete).state == OrderActionHold::State::readFirst) {
        // Ends without asking or sending again; the result makes the opener read the order, and
        // the status found there decides what is offered next.
        closeWith(QVariant(kOrderDetailPossiblyChanged));
        co_return;
    }
    const bool yes = co_await askCompleteOrder(this);
    if (!yes || !self)
        co_return;
    // Closed by its back action meanwhile, the page lives on, hidden, until
    // the write has said how it ended (over the screen then shown).
    const ScreenWork completing(this);
    // Taken before the request is sent, since after the wait someone else could be signed in. The
    // outcome is reported through it below.
    const SessionBoundOutcome told = SessionBoundOutcome::ofSignedIn();
    const ActionResult result = co_await m_state->completeOrder();
    if (!self)
        co_return;
    // Comparing with Json(true) accepts a real boolean and nothing else: 1 or "true" is no
    // success, and no type can make it throw. An answer with both success and isError set is
    // handled as a failure.
    const bool success = result.is_object() && result.value("success", Json()) == Json(true);
    const bool isError = result.is_object() && result.value("isError", Json()) == Json(true);
    QString summary;
    if (result.is_object()) {
        summary = recordText(result.value("summary", Json()));
    }
    if (success && !isError) {
        QString shown = summary;
        if (shown.isEmpty()) {
            shown = QStringLiteral("Orden completada con éxito");
        }
        // The message is shown first, because closeWith may take this page off the screen. The
        // result true tells the opener that the order has changed.
        told.tell([&] {
            ToastMessage::show(this, shown, ToastType::success);
            closeWith(QVariant(true));
        });
        co_return;
    }
    QString shown = summary;
    if (shown.isEmpty()) {
        shown = QStringLiteral("Error al completar la orden");
    }
    told.tell([&] {
        ToastMessage::show(this, shown, ToastType::failure);
        // Sent without a readable answer: the server may have completed it. The
        // history reads the order again rather than offer the action on a stale copy.
        if (json::boolean(result, "possiblySent"))
            closeWith(QVariant(kOrderDetailPossiblyChanged));
    });
}

QCoro::Task<bool> OrderDetailPage::returnCheckPasses()
{
    QPointer<OrderDetailPage> self(this);
    // Each refusal below informs the user itself, so callers simply stop on false. False also
    // stands for a page that was destroyed during the check, and callers must not touch members
    // before testing for that.
    const ReturnCheck check = co_await m_state->checkReturnAllowed();
    if (!self)
        co_return false;
    if (check == ReturnCheck::failed) {
        ToastMessage::show(this, tx(QStringLiteral("returnValidationError")), ToastType::failure);
        co_return false;
    }
    if (check == ReturnCheck::alreadyExists) {
        ToastMessage::show(this, tx(QStringLiteral("returnAlreadyExists")), ToastType::warning);
        // The order on this page is out of date, so the page closes with true. The other two
        // refusals leave it open, and the user can try again later.
        closeWith(QVariant(true));
        co_return false;
    }
    if (check == ReturnCheck::refundWaits) {
        ToastMessage::show(this, m_state->refundThatMayLand().historyText(), ToastType::warning);
        co_return false;
    }
    // What is left passes: the three refusing results have been handled above.
    co_return true;
}

QCoro::Task<bool> OrderDetailPage::confirmReturn(QCoro::Task<bool> (*ask)(QWidget *))
{
    QPointer<OrderDetailPage> self(this);
    // The check comes before the question, so nobody is asked to confirm a return that would be
    // refused anyway. The credit note and the refund share this sequence and differ just in the
    // question passed as ask.
    const bool passes = co_await returnCheckPasses();
    if (!passes || !self)
        co_return false;
    const bool yes = co_await ask(this);
    // A yes given while the page was being destroyed counts as no.
    const bool goOn = yes && self;
    co_return goOn;
}

QCoro::Task<> OrderDetailPage::actionArc()
{
    QPointer<OrderDetailPage> self(this);
    // Used here as a gate alone: without a readable id the action ends silently, before any check
    // or question.
    const std::optional<qint64> orderId = orderFacts(m_order).id;
    if (!orderId)
        co_return;
    // A refund of the order sent from this workstation that may still land
    // (a credit note whose answer was lost, a held return) is refused by the
    // return check below; past a credit note's working time that check is
    // the read that shows it.
    const bool confirmed = co_await confirmReturn(&askDetailCreditMemo);
    if (!confirmed || !self)
        co_return;
    // A return may have been made by another terminal while the question was open.
    const bool stillPasses = co_await returnCheckPasses();
    if (!stillPasses || !self)
        co_return;
    // Held until the coroutine ends, so the page stays alive for the outcome even if the user goes
    // back while the credit note is being sent.
    const ScreenWork crediting(this);
    const SessionBoundOutcome told = SessionBoundOutcome::ofSignedIn();
    const CreditMemoOutcome outcome = co_await m_state->createCreditMemo();
    if (!self)
        co_return;
    // The storage message does not end the handling, and the closing tests run after it. A lost
    // answer is tested before a created note, so an uncertain result is reported as uncertain.
    told.tell([&] {
        if (outcome.notStored)
            ToastMessage::show(this, tx(QStringLiteral("orderActionNotStored")), ToastType::failure);
        // Sent without a readable answer, the credit note may exist: the history
        // reads the order again (the action stays held past the working time).
        if (outcome.sentNoAnswer)
            closeWith(QVariant(kOrderDetailPossiblyChanged));
        else if (outcome.created)
            closeWith(QVariant(true));
    });
}

QCoro::Task<> OrderDetailPage::actionRefund()
{
    QPointer<OrderDetailPage> self(this);
    const std::optional<qint64> orderId = orderFacts(m_order).id;
    if (!orderId)
        co_return;
    // A refund of the order that may still land: no return either (the
    // return check says so).
    const bool confirmed = co_await confirmReturn(&askDetailReturn);
    if (!confirmed || !self)
        co_return;
    Navigator *nav = navigatorKey().currentState();
    if (!nav)
        co_return;
    // Unlike the credit note, nothing is sent from here: the sale screen receives the order id and
    // carries the return out.
    const OrderNewPageArgs args = refundOrderArgs(orderId);
    QWidget *sale = makeScreen(route::sale, args);
    // This page waits beneath the sale screen and may be destroyed in the meantime, which is why
    // self is tested before closing.
    const QVariant result = co_await nav->push(sale);
    // The type is tested because toBool also converts other values, such as non-empty text.
    // Leaving the sale screen without a boolean true keeps this page open.
    if (self && result.typeId() == QMetaType::Bool && result.toBool())
        closeWith(QVariant(true));
}

QCoro::Task<> OrderDetailPage::syncFE(qint64 invoiceId)
{
    QPointer<OrderDetailPage> self(this);
    // A resend whose answer was lost: refused while it may land, then the
    // invoice is read again (what it shows decides the next press).
    if (refusedWhileItMayLand(OrderActionKind::resendInvoice))
        co_return;
    // Here the page stays open and just the invoice is read again, while a completion in the same
    // state closes the page.
    if (m_state->actionHold(OrderActionKind::resendInvoice).state == OrderActionHold::State::readFirst) {
        requestElectronicInvoice();
        co_return;
    }
    const bool yes = co_await askResendElectronicInvoice(this);
    if (!yes || !self)
        co_return;
    const ScreenWork resending(this);
    // Made before the resend starts, as in actionComplete, so the result is tied to the session
    // that asked for it.
    const SessionBoundOutcome told = SessionBoundOutcome::ofSignedIn();
    const ActionResult result = co_await m_state->resendElectronicInvoice(invoiceId);
    if (!self)
        co_return;
    // The answer is read by the same strict rule as a completion: a boolean true for success and
    // no boolean true for isError.
    const bool success = result.is_object() && result.value("success", Json()) == Json(true);
    const bool isError = result.is_object() && result.value("isError", Json()) == Json(true);
    QString summary;
    if (result.is_object()) {
        summary = recordText(result.value("summary", Json()));
    }
    constexpr int kLongToastMs = 3500;
    if (success && !isError) {
        QString shown = summary;
        if (shown.isEmpty()) {
            shown = tx(QStringLiteral("invoiceSentSuccess"));
        }
        // Success closes the page with true, so its opener learns that the order's invoice has
        // changed.
        told.tell([&] {
            showBottomMessageBar(this, shown, QColor(0x2E7D32), kLongToastMs);
            closeWith(QVariant(true));
        });
        co_return;
    }
    QString shown = summary;
    if (shown.isEmpty()) {
        shown = tx(QStringLiteral("invoiceSendError"));
    }
    // A plain failure leaves the page open with its retry button, so the user can press it again.
    told.tell([&] {
        showBottomMessageBar(this, shown, QColor(0xC62828), kLongToastMs);
        // Sent without a readable answer: the invoice may have been sent.
        if (json::boolean(result, "possiblySent"))
            closeWith(QVariant(kOrderDetailPossiblyChanged));
    });
}
