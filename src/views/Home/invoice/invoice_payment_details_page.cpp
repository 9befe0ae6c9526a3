/*
 * Shows a finished invoice payment as a receipt card under its own top bar, and lets the user
 * print or share it as a PDF. The constructor takes the receipt, builds the card from it and from
 * the POS printer data, and then applies the theme colours, which are applied again whenever the
 * theme or language changes. Both buttons start coroutines that go through the same PDF step,
 * which picks a roll ticket or a full page by POS mode. Those coroutines can outlast the page, so
 * they take what they need from it early and check a QPointer before touching it again.
 */
#include "views/Home/invoice/invoice_payment_details_page.h"

#include "API/pos.h"
#include "platform/async.h"
#include "shared/app/navigator.h"
#include "shared/app/navigator_session_ui.h"
#include "shared/doc_status_color.h"
#include "shared/printing_road.h"
#include "shared/widgets/bottom_message_bar.h"
#include "shared/widgets/logo_plate.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/question_dialog.h"
#include "shared/widgets/widget_theme.h"
#include "shared/icons/icon.h"
#include "views/Home/invoice/invoice_payment_print_generator.h"
#include "views/Home/invoice/invoice_payment_widgets.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Fourteen equally stretched one-pixel widgets with 4 px gaps, so the dashes grow with the card
// and their number stays fixed. In a 560 px wide column the 13 gaps take 52 px and each dash gets
// about 36 px.
QWidget *dashedDivider(QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(4);
    for (int i = 0; i < 14; ++i) {
        auto *dash = new QWidget(w);
        dash->setFixedHeight(1);
        dash->setStyleSheet(QStringLiteral("background: #bdbdbd;"));
        row->addWidget(dash, 1);
    }
    return w;
}

// An amount or name on the left with a small grey line under it, and a bold
// amount on the right.
QWidget *amountRow(const QString &title, const QString &subtitle, const QString &amount, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 4, 0, 4);
    auto *left = new QVBoxLayout;
    left->setSpacing(2);
    left->addWidget(invoiceText(title, 10, QFont::Bold, w));
    left->addWidget(invoiceText(subtitle, 8, QFont::Normal, w, invoiceMutedColor()));
    row->addLayout(left, 1);
    auto *value = invoiceText(amount, 10, QFont::Bold, w);
    // The amount stays on one line. The left column has the stretch, so a long name has to give
    // way instead of the figure.
    value->setWordWrap(false);
    row->addWidget(value, 0, Qt::AlignRight | Qt::AlignVCenter);
    return w;
}

// The border is bound to the object name, so the style sheet does not also draw it around the icon
// and text labels inside.
QWidget *chip(const QIcon &icon, const QString &label, const QColor &color, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("statusChip"));
    w->setStyleSheet(QStringLiteral("#statusChip { border: 1px solid %1; border-radius: 12px; }").arg(color.name()));
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(8, 3, 10, 3);
    row->setSpacing(4);
    auto *ic = new QLabel(w);
    ic->setPixmap(icon.pixmap(16, 16));
    row->addWidget(ic);
    row->addWidget(invoiceText(label, 9, QFont::DemiBold, w, color));
    return w;
}

} // namespace

InvoicePaymentDetailsPage::InvoicePaymentDetailsPage(InvoicePaymentReceipt receipt, QWidget *parent)
    : QWidget(parent)
    , m_receipt(std::move(receipt))
{
    setObjectName(QStringLiteral("invoicePaymentDetailsPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("receiptTopBar"));
    m_bar->setAttribute(Qt::WA_StyledBackground, true);
    auto *bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(8, 8, 8, 8);
    m_back = new QToolButton(m_bar);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setAutoRaise(true);
    m_back->setIconSize(QSize(22, 22));
    // Pops only while this page is the current one, so a late click cannot close a different page
    // that has come on top.
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (Navigator *nav = navigatorFor(this); nav && nav->current() == this)
            nav->pop();
    });
    bar->addWidget(m_back);
    m_title = new QLabel(title(), m_bar);
    m_title->setObjectName(QStringLiteral("receiptTitle"));
    bar->addWidget(m_title, 1);
    m_share = new QToolButton(m_bar);
    m_share->setObjectName(QStringLiteral("shareReceipt"));
    m_share->setToolTip(QStringLiteral("Compartir"));
    m_print = new QToolButton(m_bar);
    m_print->setObjectName(QStringLiteral("printReceipt"));
    m_print->setToolTip(QStringLiteral("Imprimir"));
    for (QToolButton *b : {m_share, m_print}) {
        b->setAutoRaise(true);
        b->setIconSize(QSize(22, 22));
        b->setFocusPolicy(Qt::StrongFocus);
        bar->addWidget(b);
    }
    // The clicks only start the coroutines and return. Each coroutine makes its own QPointer as
    // well, since this one guards just the moment of the click.
    QPointer<InvoicePaymentDetailsPage> self(this);
    connect(m_share, &QToolButton::clicked, this, [self] {
        if (self)
            async::spawn(self->_share(), QStringLiteral("InvoicePaymentDetailsPage::_share"));
    });
    connect(m_print, &QToolButton::clicked, this, [self] {
        if (self)
            async::spawn(self->_print(), QStringLiteral("InvoicePaymentDetailsPage::_print"));
    });
    // The receipt's own bar: primary in both themes, a smaller title and icons
    // than the app bar.
    m_frame = new PageFrame(m_bar, this);
    m_frame->setFooterMargins(QMargins(0, 0, 0, 8));
    layout->addWidget(m_frame);

    // Created without a parent and handed to the frame below as its scrolling body, once the card
    // has been placed in it.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("receiptContent"));
    auto *centre = new QHBoxLayout(content);
    centre->setContentsMargins(16, 16, 16, 16);
    centre->addStretch(1);
    auto *column = new QVBoxLayout;
    // The card arrives without a parent and is adopted here. The 1:100:1 stretches give it nearly
    // the full width until its 600 px maximum, and the equal sides keep it in the middle.
    m_card = buildCard();
    m_card->setParent(content);
    column->addWidget(m_card);
    column->addStretch();
    centre->addLayout(column, 100);
    centre->addStretch(1);
    m_frame->setScrollingBody(content);

    // Must come after the bar, frame and card exist, because refreshTheme uses all of them without
    // null checks. The direct call below gives the first colours, and the registered one repeats
    // them on later changes.
    followThemeAndLanguage(this, [this] { refreshTheme(); });
    refreshTheme();
}

QString InvoicePaymentDetailsPage::title() const
{
    return QStringLiteral("Pago a facturas #") + m_receipt.displayDocumentNo();
}

// Serves as the suggested file name for sharing and as the name passed along when printing.
// Document number 1001 gives "Recibo_Pago_1001.pdf".
QString InvoicePaymentDetailsPage::fileName() const
{
    return QStringLiteral("Recibo_Pago_") + m_receipt.displayDocumentNo() + QStringLiteral(".pdf");
}

QString InvoicePaymentDetailsPage::headerTitle() const { return m_header ? m_header->text() : QString(); }

// The widget exists only when the receipt carries a trace conflict, so the pointer itself is the
// answer and buildCard must reset it before deciding.
bool InvoicePaymentDetailsPage::showsTraceWarning() const { return m_warning != nullptr; }

// Lays the receipt out from top to bottom and returns it without a parent, so the caller has to
// adopt it. It also fills m_header, m_rows and m_warning, which the accessors above read. The
// printer's logo, name and tax id are taken from POS as they are at this moment, not from the
// receipt.
QWidget *InvoicePaymentDetailsPage::buildCard()
{
    const WidgetTheme &theme = WidgetTheme::current();
    const QColor muted = invoiceMutedColor();
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("receiptCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setMaximumWidth(600);
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 40));
    card->setGraphicsEffect(shadow);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(6);

    // 1. Header.
    if (POS::printerLogo && !POS::printerLogo->isEmpty()) {
        QPixmap logo;
        // Logo bytes that cannot be decoded leave the logo out, so no empty plate is shown.
        if (logo.loadFromData(*POS::printerLogo)) {
            auto *image = new QLabel(card);
            image->setObjectName(QStringLiteral("receiptLogo"));
            // The width follows the height, so a 300 by 120 logo becomes 150 by 60.
            image->setPixmap(logo.scaledToHeight(60, Qt::SmoothTransformation));
            image->setAlignment(Qt::AlignCenter);
            image->setStyleSheet(
                QStringLiteral("QLabel#receiptLogo { %1 border-radius: 8px; padding: 6px; }").arg(logoPlateStyle()));
            // As wide as the logo: the plate stands behind it alone.
            column->addWidget(image, 0, Qt::AlignHCenter);
        }
    }
    // A missing name and an empty one are treated alike: both fall back to the generic heading, so
    // the header is never blank.
    const QString orgName = POS::printerName.value_or(QString());
    m_header
        = invoiceText(orgName.isEmpty() ? QStringLiteral("Recibo de pago a facturas") : orgName, 15, QFont::Bold, card);
    m_header->setObjectName(QStringLiteral("receiptHeader"));
    m_header->setAlignment(Qt::AlignCenter);
    column->addWidget(m_header);
    const QString taxId = POS::printerTaxId.value_or(QString());
    if (!taxId.isEmpty()) {
        auto *ruc = invoiceText(QStringLiteral("RUC: ") + taxId, 8, QFont::Normal, card, muted);
        ruc->setObjectName(QStringLiteral("receiptTaxId"));
        ruc->setAlignment(Qt::AlignCenter);
        column->addWidget(ruc);
    }
    column->addSpacing(10);

    // 2. Label and value rows.
    m_rows.clear();
    // The receipt number has to stay first, because the loop below prints row 0 in bold.
    m_rows.append({QStringLiteral("Recibo"), m_receipt.displayDocumentNo()});
    m_rows.append({QStringLiteral("Cliente"), m_receipt.customerName});
    if (!m_receipt.customerTaxId.isEmpty())
        m_rows.append({QStringLiteral("Identificación"), m_receipt.customerTaxId});
    m_rows.append({QStringLiteral("Representante"), m_receipt.salesRepName});
    // The row depends on the id, not on the name. With id 5 and no name the value shown is "5";
    // with a name and no id there is no row.
    if (m_receipt.posId)
        m_rows.append({QStringLiteral("POS"),
                       m_receipt.posName.isEmpty() ? QString::number(*m_receipt.posId) : m_receipt.posName});
    for (int i = 0; i < m_rows.size(); ++i) {
        auto *row = new QHBoxLayout;
        auto *label = invoiceText(m_rows[i].first, 9, QFont::Normal, card, muted);
        label->setFixedWidth(120);
        row->addWidget(label);
        auto *value = invoiceText(m_rows[i].second, 10, i == 0 ? QFont::Bold : QFont::Normal, card);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(value, 1);
        column->addLayout(row);
    }

    // 3. The trace warning.
    m_warning = nullptr;
    if (m_receipt.hasTraceConflict) {
        m_warning = new QWidget(card);
        m_warning->setObjectName(QStringLiteral("traceConflictWarning"));
        auto *row = new QHBoxLayout(m_warning);
        row->setContentsMargins(0, 6, 0, 6);
        const QColor orange = cautionColor(theme.dark);
        auto *ic = new QLabel(m_warning);
        ic->setPixmap(icons::icon(QStringLiteral("warning"), orange, 20).pixmap(20, 20));
        row->addWidget(ic, 0, Qt::AlignTop);
        row->addWidget(invoiceText(QStringLiteral("Esta operación contiene trazas con vendedores o POS diferentes."), 9,
                                   QFont::Normal, m_warning, orange),
                       1);
        column->addWidget(m_warning);
    }

    // 4. The two status chips.
    auto *chips = new QHBoxLayout;
    chips->addWidget(chip(icons::icon(QStringLiteral("receipt"), theme.primary, 16), QStringLiteral("Pago a facturas"),
                          theme.primary, card));
    // The status is fixed here and not read from the receipt. The batch validation accepts only
    // completed payments and a completed allocation, so a receipt built from such a reply has no
    // other status to show.
    const QColor completed = docStatusColor(QStringLiteral("CO"), theme.dark);
    chips->addWidget(chip(icons::icon(QStringLiteral("check_circle"), completed, 16), QStringLiteral("Completado"),
                          completed, card));
    chips->addStretch();
    column->addSpacing(6);
    column->addLayout(chips);

    // 5. The invoices.
    column->addWidget(dashedDivider(card));
    column->addWidget(invoiceText(QStringLiteral("Facturas aplicadas").toUpper(), 9, QFont::Bold, card, muted));
    // The bold figure is what this payment applied, and the grey line is the invoice's original
    // amount. An invoice of 100 paid with 40 shows 100 under its number and 40 on the right.
    for (const InvoicePaymentReceiptInvoice &invoice : m_receipt.invoices)
        column->addWidget(amountRow(QStringLiteral("Factura ") + invoice.documentNo,
                                    QStringLiteral("Valor: ") + _money(invoice.originalAmount),
                                    _money(invoice.appliedAmount), card));

    // 6. The payments.
    column->addWidget(dashedDivider(card));
    column->addWidget(invoiceText(QStringLiteral("Métodos de pago").toUpper(), 9, QFont::Bold, card, muted));
    // One row per payment, with the amount taken by that method and the number of its own payment
    // document, which differs from the receipt number in the first row's role.
    for (const InvoicePaymentReceiptPayment &payment : m_receipt.payments)
        column->addWidget(
            amountRow(payment.methodName, QStringLiteral("Pago ") + payment.documentNo, _money(payment.amount), card));

    // 7. The total.
    column->addWidget(dashedDivider(card));
    auto *total = new QHBoxLayout;
    total->addWidget(invoiceText(QStringLiteral("Total aplicado"), 11, QFont::Bold, card), 1);
    // The total comes from the receipt itself and is not added up from the rows above, so a change
    // to the rows does not alter it.
    auto *totalValue = invoiceText(_money(m_receipt.totalApplied()), 12, QFont::Bold, card);
    totalValue->setObjectName(QStringLiteral("receiptTotal"));
    totalValue->setWordWrap(false);
    total->addWidget(totalValue);
    column->addLayout(total);
    return card;
}

// Safe to repeat, since it sets values on existing widgets and creates none. The selectors name
// the bar and the card, so the backgrounds do not spread to their children.
void InvoicePaymentDetailsPage::refreshTheme()
{
    const WidgetTheme &theme = WidgetTheme::current();
    // The primary colour is light in the dark theme: the bar's text and
    // icons take the colour that reads on it.
    const QColor onBar = theme.onPrimary;
    m_bar->setStyleSheet(QStringLiteral("#receiptTopBar { background: %1; } #receiptTopBar QLabel { color: %2; }")
                             .arg(theme.primary.name(), onBar.name()));
    QFont f = m_title->font();
    f.setPointSize(13);
    f.setWeight(QFont::DemiBold);
    m_title->setFont(f);
    // The colour is drawn into the icon when it is made, so a style sheet cannot recolour it and
    // the icons have to be made again on each theme change.
    m_back->setIcon(icons::icon(QStringLiteral("arrow_back"), onBar));
    m_share->setIcon(icons::icon(QStringLiteral("share"), onBar));
    m_print->setIcon(icons::icon(QStringLiteral("print"), onBar));
    const QColor background = theme.dark ? QColor(0x12, 0x12, 0x12) : QColor(0xf2, 0xf2, 0xf2);
    m_frame->setBackground(background);
    m_card->setStyleSheet(QStringLiteral("#receiptCard { background: %1; border-radius: 16px; }")
                              .arg(theme.dark ? theme.card.name() : QStringLiteral("white")));
}

// Builds the document for both printing and sharing. An exception from a generator passes through
// to the caller, and each caller handles it differently: _print stays silent, _share reports it.
QCoro::Task<QByteArray> InvoicePaymentDetailsPage::_pdf()
{
    // The copy lives in the coroutine, so generation does not depend on m_receipt if the page is
    // closed while it is awaited.
    const InvoicePaymentReceipt receipt = m_receipt;
    if (POS::isPOSMode) {
        QByteArray roll = co_await generateInvoicePaymentPOSTicket(receipt);
        co_return roll;
    }
    QByteArray page = co_await generateInvoicePaymentReceipt(receipt);
    co_return page;
}

QCoro::Task<bool> InvoicePaymentDetailsPage::_printConfirmation()
{
    Question question;
    question.title = QStringLiteral("Confirmar imprimir");
    question.text = QStringLiteral("¿Desea imprimir?");
    question.noText = QStringLiteral("No");
    question.yesText = QStringLiteral("Sí");
    question.icon = icons::icon(QStringLiteral("print"), WidgetTheme::current().primary, 48);
    // The page may be gone when the answer arrives, so nothing of it is used after this await.
    const bool yes = co_await askQuestion(this, question);
    co_return yes;
}

// Runs in a fixed order: ask, take the file name, build the PDF, print. Refusal, a closed page, a
// failed build or an empty document each end it without a message.
QCoro::Task<> InvoicePaymentDetailsPage::_print()
{
    QPointer<InvoicePaymentDetailsPage> self(this);
    const bool yes = co_await _printConfirmation();
    // The page can be closed while the question is open. This check has to come before fileName(),
    // which reads the receipt.
    if (!self || !yes)
        co_return;
    // Taken before the next await, so the printing step needs no member of the page.
    const QString name = fileName();
    QByteArray pdf;
    try {
        pdf = co_await _pdf();
    } catch (...) {
        co_return; // nothing could be built: nothing is shown
    }
    if (pdf.isEmpty())
        co_return;
    // A printer that answers "not printed" counts as a failure: the same
    // bytes go to the save dialog.
    try {
        // The bytes and name are locals, so printing can go on after the page has closed. An
        // exception is swallowed here and does not reach the spawned task.
        co_await printOrShare(pdf, name, name);
    } catch (...) {}
}

// Every failure ends up as text in one string, and an empty string means there is nothing to
// report. The page is needed only at the start and for the message at the end.
QCoro::Task<> InvoicePaymentDetailsPage::_share()
{
    QPointer<InvoicePaymentDetailsPage> self(this);
    const QString name = fileName();
    QString failure;
    try {
        const QByteArray pdf = co_await _pdf();
        // Thrown so that an empty document takes the same route through the catch below as a
        // failed build.
        if (pdf.isEmpty())
            throw std::runtime_error("el documento está vacío");
        const ShareOutcome outcome = co_await ShareService::instance().shareFile(pdf, name);
        // A share that did not happen but came back without a message is passed over quietly.
        if (!outcome.shared && !outcome.message.isEmpty())
            failure = outcome.message;
    } catch (...) {
        failure = async::describe(std::current_exception());
        // An exception without text still needs some wording, because an empty string would be
        // read below as no failure.
        if (failure.isEmpty())
            failure = QStringLiteral("error desconocido");
    }
    // The page may have closed while the PDF was built or shared, and the message bar needs it as
    // its parent, so the failure is then dropped.
    if (failure.isEmpty() || !self)
        co_return;
    showBottomMessageBar(self, QStringLiteral("No se pudo compartir el recibo: ") + failure, QColor(0x32, 0x32, 0x32),
                         4000);
}
