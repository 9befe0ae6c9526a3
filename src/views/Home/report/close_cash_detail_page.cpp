/*
 * Shows one cash close with its totals, payments and print buttons, and lets the user carry the
 * close out. The record lives in a CloseCashDetailState; its changed signal, a new theme or
 * language, and a resize across the narrow limit each rebuild the whole body from it. Button
 * clicks spawn coroutines: closing and printing ask the user first, then call the state or build a
 * PDF through one of the shared layouts. The page can be deleted while they wait, so a QPointer is
 * checked before the page is used again.
 */
#include "views/Home/report/close_cash_detail_page.h"

#include "platform/async.h"
#include "shared/app/navigator.h"
#include "shared/doc_status_color.h"
#include "shared/localization/localization.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/printing_road.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/shimmer_list.h"
#include "shared/widgets/widget_theme.h"
#include "theme/app_themes.h"
#include "shared/icons/icon.h"
#include "shared/widgets/page_frame.h"
#include "views/Home/report/report_funtions.h"
#include "views/Home/report/report_widgets.h"

#include <QCoro/QCoroSignal>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// Shared by all instances of the page. A layout left empty makes build() return no bytes, and the
// print action then ends without a message.
CloseCashLayouts CloseCashDetailPage::layouts;

namespace {

QLabel *label(const QString &text, int size, QFont::Weight weight, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(AppTheme::font(size, weight));
    // Wrapping is the default here; a caller that needs a single line, as summaryCard does for its
    // values, turns it off again.
    l->setWordWrap(true);
    return l;
}

QString dateOf(const Json &record, const char *key)
{
    const QString text = json::text(record, key);
    // An empty text gets a placeholder and does not reach the date formatter.
    return text.isEmpty() ? QStringLiteral("---") : formatCloseCashDateUI(text);
}

qint64 countOf(const Json &record, const char *key)
{
    const auto it = record.find(key);
    if (it == record.end())
        return 0;
    // A value that yields no integer falls back to the amount reader, and the cast drops its
    // fraction, so an amount of 12.7 counts as 12. The fallback is worked out in both cases, being
    // an argument of value_or.
    return json::integer(*it).value_or(static_cast<qint64>(closeCashAmount(*it)));
}

// An icon, a small bold caption and the value below it.
QWidget *infoLine(const QString &icon, const QString &caption, QWidget *value, int iconSize, bool alignEnd,
                  QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 4, 0, 4);
    auto *ic = new QLabel(w);
    ic->setPixmap(icons::icon(icon, appThemeNotifier().value().scheme.primary, iconSize).pixmap(iconSize, iconSize));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *cap = label(caption, 9, QFont::Bold, w);
    if (alignEnd)
        cap->setAlignment(Qt::AlignRight);
    texts->addWidget(cap);
    // The value was created under the caller's column widget. Once this layout joins the row, Qt
    // makes it a child of w, so it is shown and deleted together with the line.
    texts->addWidget(value, 0, alignEnd ? Qt::AlignRight : Qt::AlignLeft);
    // The mirrored form puts the stretch first and the icon last, which pushes caption and value
    // against the right edge.
    if (alignEnd) {
        row->addStretch();
        row->addLayout(texts);
        row->addWidget(ic, 0, Qt::AlignTop);
    } else {
        row->addWidget(ic, 0, Qt::AlignTop);
        row->addLayout(texts, 1);
    }
    return w;
}

QFrame *summaryCard(const QString &objectName, const QString &title, const QList<QPair<QString, QString>> &rows,
                    QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(objectName);
    card->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(card);
    layout->addWidget(label(title, 11, QFont::Bold, card));
    for (const auto &r : rows) {
        auto *line = new QHBoxLayout;
        line->addWidget(label(r.first, 9, QFont::Normal, card), 1);
        auto *value = label(r.second, 9, QFont::DemiBold, card);
        value->setAlignment(Qt::AlignRight);
        // The caption takes the spare width and may wrap; the value stays on one line so that a
        // figure is not broken in two.
        value->setWordWrap(false);
        line->addWidget(value);
        layout->addLayout(line);
    }
    return card;
}

} // namespace

CloseCashDetailPage::CloseCashDetailPage(Json firstRecord, QWidget *parent)
    : QWidget(parent)
    , m_state(new CloseCashDetailState(std::move(firstRecord), ScreenContext(this), this))
{
    setObjectName(QStringLiteral("closeCashDetailPage"));
    MenuDrawer::markScreen(this, DrawerAction::closeCash);
    // It leads with the drawer's menu and has no back: what lies beneath it
    // can never be shown again.
    Navigator::declareNeverClosesOntoBeneath(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new PageFrame(this, PageFrame::Leading::menu, this);
    m_frame->setBarGap(-1);
    layout->addWidget(m_frame);
    // Texts and colours are fixed in the widgets when they are built, so a new theme or language
    // needs a full rebuild, not just a repaint.
    followThemeAndLanguage(this, [this] {
        m_frame->setTitle(tx(QStringLiteral("closeCash")));
        rebuild();
    });
    m_frame->setTitle(tx(QStringLiteral("closeCash")));
    rebuild();
    // Connected before the load is spawned, so that a change it signals at once is not missed.
    connect(m_state, &CloseCashDetailState::changed, this, &CloseCashDetailPage::rebuild);
    connect(m_state, &CloseCashDetailState::closeFailed, this, [this] {
        ToastMessage::show(this, QStringLiteral("Error al cerrar el cierre de caja."), ToastType::failure);
    });
    // A constructor cannot wait, so the load runs on its own and the page follows it through the
    // changed signal.
    async::spawn(_load(), QStringLiteral("CloseCashDetailPage::_load"));
}

QCoro::Task<> CloseCashDetailPage::_load() { co_await m_state->load(); }

QCoro::Task<> CloseCashDetailPage::_reread() { co_await m_state->reread(); }

QCoro::Task<> CloseCashDetailPage::_closeAction()
{
    // Taken before the first wait: the page may be deleted while the dialog is open, and after
    // that no member may be touched without this check.
    QPointer<CloseCashDetailPage> self(this);
    if (!m_state->closeId())
        co_return; // no close to write to
    QPointer<QuestionDialog> dialog
        = new QuestionDialog(tx(QStringLiteral("closeCash")), QStringLiteral("¿Desea realizar el cierre de caja?"),
                             QStringLiteral("Cancelar"), QStringLiteral("Sí"), true, window());
    // Inside the window, over a backdrop, like every other question.
    ModalOverlay::embed(dialog.data(), this, 420);
    const int answer = co_await qCoro(dialog.data(), &QDialog::finished);
    // The pointer is null if the dialog went away with its parent meanwhile. deleteLater is used
    // because the coroutine may resume inside the dialog's own finished signal, where deleting it
    // at once would destroy the object that is still emitting.
    if (dialog)
        dialog->deleteLater();
    // Any result other than Accepted counts as no, and nothing is written.
    if (!self || answer != QDialog::Accepted)
        co_return;
    // Left meanwhile through the drawer, the page lives on, hidden, until
    // the close has said how it ended.
    const ScreenWork closing(this);
    // `closing` is a named local so that it lasts across this wait; a temporary would end with its
    // own statement.
    co_await m_state->close();
}

QCoro::Task<bool> CloseCashDetailPage::askToPrint()
{
    QPointer<CloseCashDetailPage> self(this);
    QPointer<QuestionDialog> dialog
        = new QuestionDialog(tx(QStringLiteral("confirmPrintTicket")), tx(QStringLiteral("printTicketMessage")),
                             tx(QStringLiteral("no")), tx(QStringLiteral("yes")), false, window());
    // Inside the window, over a backdrop, like every other question.
    ModalOverlay::embed(dialog.data(), this, 420);
    const int answer = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    // A page deleted while the question was open gives false even after a yes, so a caller that
    // returns on false does not touch the page again.
    co_return self &&answer == QDialog::Accepted;
}

QCoro::Task<> CloseCashDetailPage::_printRoll()
{
    QPointer<CloseCashDetailPage> self(this);
    if (!co_await askToPrint())
        co_return;
    // A yes from askToPrint means the page still existed when it answered, so build() can be
    // called on it here. The wait on the layout opens a new gap, hence the second check below.
    const QByteArray pdf = co_await build(layouts.roll);
    if (!self || pdf.isEmpty())
        co_return; // the bytes could not be built: nothing is printed or shared
    // The name is taken while the page is known to exist; from here on the coroutine uses only its
    // own locals, so leaving the page does not disturb the printing.
    const QString fileName = m_state->shareFileName();
    co_await printOrShare(pdf, fileName, fileName);
}

QCoro::Task<> CloseCashDetailPage::_printLetter()
{
    QPointer<CloseCashDetailPage> self(this);
    if (!co_await askToPrint())
        co_return;
    const QByteArray pdf = co_await build(layouts.letter);
    if (!self || pdf.isEmpty())
        co_return;
    // The letter form goes straight to the share service, while the roll goes through
    // printOrShare.
    co_await ShareService::instance().shareFile(pdf, m_state->shareFileName());
}

QCoro::Task<QByteArray> CloseCashDetailPage::build(CloseCashLayout layout)
{
    // An unset layout and one that throws end alike, in an empty array, which both print actions
    // take as the sign to stop.
    if (!layout) {
        const QByteArray result;
        co_return result;
    }
    try {
        // A copy held by the coroutine, so the layout works on one unchanging record even if the
        // state reads a new one while the PDF is being built.
        const CloseCashRecord record = m_state->shownRecord();
        QByteArray pdf = co_await layout(record);
        co_return pdf;
    } catch (...) {}
    const QByteArray result;
    co_return result;
}

void CloseCashDetailPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rebuilds only when the width crosses the narrow limit, not at each step of a resize.
    // m_builtNarrow keeps the form that was last built.
    if (isNarrow() != m_builtNarrow)
        rebuild();
}

void CloseCashDetailPage::rebuild()
{
    m_builtNarrow = isNarrow();
    // These buttons belong to the body being replaced. They are cleared first because the new body
    // may lack some of them: the loading placeholder has none, and the close and retry buttons
    // depend on the state.
    m_closeButton = nullptr;
    m_retryButton = nullptr;
    m_letter = nullptr;
    m_roll = nullptr;
    m_body = buildBody();
    m_frame->setContent(m_body);
}

QWidget *CloseCashDetailPage::buildBody()
{
    // While loading, the placeholder replaces the whole body, print buttons included, so nothing
    // can be closed or printed before there is a record.
    if (m_state->isLoading()) {
        auto *placeholder = new ShimmerList(4);
        placeholder->setObjectName(QStringLiteral("closeCashLoading"));
        return placeholder;
    }
    const AppTheme &theme = appThemeNotifier().value();
    // Used only while the body is being built; the click handlers below capture the page guard and
    // fetch the record from the state when they run.
    const Json &r = m_state->shownRecord();
    const bool narrow = isNarrow();
    const int iconSize = narrow ? 18 : 22;

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("closeCashDetailBody"));
    auto *column = new QVBoxLayout(body);
    column->setSpacing(12);

    // The message stands above the record and does not replace it.
    if (m_state->message()) {
        auto *message = label(*m_state->message(), 8, QFont::Normal, body);
        message->setObjectName(QStringLiteral("closeCashMessage"));
        column->addWidget(message);
    }

    // Header: terminal, from-date and processed flag; representative,
    // transaction date and status.
    auto *first = new QWidget(body);
    auto *firstCol = new QVBoxLayout(first);
    firstCol->setContentsMargins(0, 0, 0, 0);
    firstCol->addWidget(infoLine(QStringLiteral("terminal"), QStringLiteral("Terminal PDV"),
                                 label(closeCashRefName(r, "C_POS_ID"), 10, QFont::Normal, first), iconSize, false,
                                 first));
    firstCol->addWidget(infoLine(QStringLiteral("calendar_month"), QStringLiteral("Desde Fecha"),
                                 label(dateOf(r, "DateFrom"), 10, QFont::Normal, first), iconSize, false, first));
    // This flag comes from the state, while the pill in the second column shows the record's
    // DocStatus text; they are separate values.
    const bool processed = m_state->processed();
    // The green of a completed document and the grey of a draft, from the status table.
    const bool dark = theme.isDark();
    firstCol->addWidget(processed ? new StatusPillLabel(QStringLiteral("Procesado"),
                                                        docStatusColor(QStringLiteral("CO"), dark),
                                                        QStringLiteral("check_circle"), first)
                                  : new StatusPillLabel(QStringLiteral("No procesado"),
                                                        docStatusColor(QStringLiteral("DR"), dark),
                                                        QStringLiteral("circle"), first));
    auto *second = new QWidget(body);
    auto *secondCol = new QVBoxLayout(second);
    secondCol->setContentsMargins(0, 0, 0, 0);
    // Side by side, the second column is mirrored towards the right edge; stacked in the narrow
    // form, both columns align left.
    const bool end = !narrow;
    secondCol->addWidget(infoLine(QStringLiteral("badge"), QStringLiteral("Representante Compañía"),
                                  label(closeCashRefName(r, "SalesRep_ID"), 10, QFont::Normal, second), iconSize, end,
                                  second));
    secondCol->addWidget(infoLine(QStringLiteral("schedule"), QStringLiteral("Fecha Transacción"),
                                  label(dateOf(r, "DateTrx"), 10, QFont::Normal, second), iconSize, end, second));
    // A record without a status text gets no pill instead of an empty one.
    const QString status = json::text(r, "DocStatus");
    if (!status.isEmpty())
        secondCol->addWidget(new StatusPillLabel(status, second), 0, end ? Qt::AlignRight : Qt::AlignLeft);
    // One box layout serves both forms, only its direction changes; the equal stretch shares the
    // width evenly when the halves stand side by side.
    auto *header = new QBoxLayout(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    header->addWidget(first, 1);
    header->addWidget(second, 1);
    column->addLayout(header);

    column->addWidget(label(QStringLiteral("Resumen"), 12, QFont::Bold, body));
    const double grand = closeCashAmount(r, "GrandTotal");
    QList<QPair<QString, QString>> orders{
        {QStringLiteral("Cantidad de órdenes"), QString::number(countOf(r, "QtyOrders"))},
        {QStringLiteral("Total base del impuesto"), closeCashMoney(closeCashAmount(r, "TaxBaseAmt"))},
        {QStringLiteral("Total impuesto"), closeCashMoney(closeCashAmount(r, "TaxAmt"))},
        {QStringLiteral("Total exento"), closeCashMoney(closeCashAmount(r, "ExemptAmt"))},
        {QStringLiteral("Total órdenes"), closeCashMoney(closeCashAmount(r, "TotalOrdersAmt"))},
    };
    // The narrow form also lists the grand total at the foot of the orders card; the banner
    // further down shows it in both forms.
    if (narrow)
        orders.append({QStringLiteral("Gran Total"), closeCashMoney(grand)});
    const QList<QPair<QString, QString>> returns{
        {QStringLiteral("Cantidad de devoluciones"), QString::number(countOf(r, "QtyReturns"))},
        {QStringLiteral("Total base del impuesto (devolución)"),
         closeCashMoney(closeCashAmount(r, "ReturnTaxBaseAmt"))},
        {QStringLiteral("Total impuesto (devolución)"), closeCashMoney(closeCashAmount(r, "ReturnTaxAmt"))},
        {QStringLiteral("Total exento (devolución)"), closeCashMoney(closeCashAmount(r, "ReturnExemptAmt"))},
        {QStringLiteral("Total devoluciones"), closeCashMoney(closeCashAmount(r, "TotalReturnsAmt"))},
    };
    auto *cards = new QBoxLayout(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    cards->addWidget(summaryCard(QStringLiteral("ordersCard"), QStringLiteral("Órdenes"), orders, body), 1);
    cards->addWidget(summaryCard(QStringLiteral("returnsCard"), QStringLiteral("Devoluciones"), returns, body), 1);
    column->addLayout(cards);

    // The grand-total banner.
    auto *banner = new QFrame(body);
    banner->setObjectName(QStringLiteral("grandTotalBanner"));
    QColor tint = theme.scheme.primary;
    // The rule is bound to the banner's object name, so the border and background are not repeated
    // on the labels inside it; renaming the object would drop the style. Each arg() fills the
    // lowest marker left in both places, so %1 is red, %2 green and %3 blue.
    banner->setStyleSheet(
        QStringLiteral("#grandTotalBanner { background: rgba(%1,%2,%3,0.08); border: 1px solid rgba(%1,%2,%3,0.35); "
                       "border-radius: 12px; }")
            .arg(tint.red())
            .arg(tint.green())
            .arg(tint.blue()));
    auto *bannerRow = new QHBoxLayout(banner);
    auto *wallet = new QLabel(banner);
    wallet->setPixmap(icons::icon(QStringLiteral("account_balance_wallet"), theme.scheme.primary, 28).pixmap(28, 28));
    bannerRow->addWidget(wallet);
    bannerRow->addWidget(label(QStringLiteral("Gran Total"), 11, QFont::Bold, banner), 1);
    auto *grandLabel = label(closeCashMoney(grand), 16, QFont::Bold, banner);
    grandLabel->setObjectName(QStringLiteral("grandTotalValue"));
    grandLabel->setStyleSheet(QStringLiteral("color: %1;").arg(theme.scheme.primary.name()));
    bannerRow->addWidget(grandLabel);
    column->addWidget(banner);

    column->addWidget(label(tx(QStringLiteral("paymentMethods")), 11, QFont::Bold, body));
    const auto payments = r.find("payments");
    // A missing, non-array or empty payments value all lead to the same no-data line, so the loop
    // below can rely on having an array.
    if (payments == r.end() || !payments->is_array() || payments->empty()) {
        auto *none = label(tx(QStringLiteral("noData")), 9, QFont::Normal, body);
        none->setObjectName(QStringLiteral("noPayments"));
        column->addWidget(none);
    } else {
        for (const Json &p : *payments) {
            auto *line = new QHBoxLayout;
            QString name = QStringLiteral("---");
            // The name comes from the identifier of the tender type object. A missing type, one
            // that is not an object, or an empty identifier keeps the "---", and the amount is
            // still listed.
            if (const auto t = p.find("C_POSTenderType_ID"); t != p.end() && t->is_object()) {
                const QString n = json::text(*t, "identifier");
                if (!n.isEmpty())
                    name = n;
            }
            auto *nameLabel = new QLabel(body);
            // Cut to at most 420 pixels, measured in the label's own font, with an ellipsis at the
            // end. This label does not wrap, so a long name would otherwise widen the whole page.
            nameLabel->setText(nameLabel->fontMetrics().elidedText(name, Qt::ElideRight, 420));
            line->addWidget(nameLabel, 1);
            line->addWidget(label(closeCashMoney(closeCashAmount(p, "PayAmt")), 9, QFont::DemiBold, body));
            column->addLayout(line);
        }
    }

    // Captured by the click handlers below, which start work on the page only while it still
    // exists.
    QPointer<CloseCashDetailPage> self(this);
    // The close action, or in its place the retry of a read that must
    // settle whether a lost close went through: full width, in the primary
    // colour.
    auto actionButton = [&](const QString &icon, const QString &text, const QString &name) {
        auto *button = new QPushButton(icons::icon(icon, theme.scheme.onPrimary), text, body);
        button->setObjectName(name);
        button->setMinimumHeight(44);
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 10px; }")
                                  .arg(theme.scheme.primary.name(), theme.scheme.onPrimary.name()));
        column->addWidget(button);
        return button;
    };
    // Which of the two buttons appears is decided by the state alone. Since each change signal
    // rebuilds the body, a button goes away as soon as the state reports that it is no longer
    // offered.
    if (m_state->offersClose()) {
        m_closeButton = actionButton(QStringLiteral("lock"), QStringLiteral("Cerrar Caja"),
                                     QStringLiteral("closeCashButton"));
        connect(m_closeButton, &QPushButton::clicked, this, [self] {
            if (self)
                async::spawn(self->_closeAction(), QStringLiteral("CloseCashDetailPage::_closeAction"));
        });
    }
    if (m_state->offersRetry()) {
        m_retryButton = actionButton(QStringLiteral("refresh"), tx(QStringLiteral("retry")),
                                     QStringLiteral("closeCashRetry"));
        connect(m_retryButton, &QPushButton::clicked, this, [self] {
            if (self)
                async::spawn(self->_reread(), QStringLiteral("CloseCashDetailPage::_reread"));
        });
    }

    // Printing is offered for any loaded record, whether or not it is processed or can still be
    // closed.
    auto *printBox = new QFrame(body);
    printBox->setObjectName(QStringLiteral("printBox"));
    printBox->setFrameShape(QFrame::StyledPanel);
    auto *printCol = new QVBoxLayout(printBox);
    auto *printTitle = new QHBoxLayout;
    auto *printer = new QLabel(printBox);
    printer->setPixmap(icons::icon(QStringLiteral("print"), theme.scheme.primary, 22).pixmap(22, 22));
    printTitle->addWidget(printer);
    printTitle->addWidget(label(QStringLiteral("Imprimir Cierre de Caja"), 10, QFont::Bold, printBox), 1);
    printCol->addLayout(printTitle);
    auto *printButtons = new QHBoxLayout;
    // Raised buttons: their icons in the button's own text colour.
    m_letter = new QPushButton(icons::icon(QStringLiteral("print"), theme.raisedButtonText), QStringLiteral("Carta"),
                               printBox);
    m_letter->setObjectName(QStringLiteral("printLetter"));
    m_roll
        = new QPushButton(icons::icon(QStringLiteral("receipt"), theme.raisedButtonText), QStringLiteral("POS 80mm"),
                          printBox);
    m_roll->setObjectName(QStringLiteral("printRoll"));
    printButtons->addWidget(m_letter, 1);
    printButtons->addWidget(m_roll, 1);
    printCol->addLayout(printButtons);
    // The click returns at once; the spawned coroutine asks for confirmation before it builds
    // anything.
    connect(m_letter, &QPushButton::clicked, this, [self] {
        if (self)
            async::spawn(self->_printLetter(), QStringLiteral("CloseCashDetailPage::_printLetter"));
    });
    connect(m_roll, &QPushButton::clicked, this, [self] {
        if (self)
            async::spawn(self->_printRoll(), QStringLiteral("CloseCashDetailPage::_printRoll"));
    });
    column->addWidget(printBox);
    // Takes up the spare height at the end, so the sections stay packed at the top on a tall
    // window.
    column->addStretch();
    return body;
}
