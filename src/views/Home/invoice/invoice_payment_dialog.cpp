/*
 * Builds the modal dialog in which one amount is entered against an invoice's balance, and turns
 * its signals into a value that a coroutine can await. showInvoicePaymentDialog() puts the dialog
 * in an overlay and suspends. Submitting, cancelling, Escape, a press on the backdrop and the loss
 * of the overlay all end in DialogAnswer::give(), which keeps the first answer and wakes the
 * coroutine. The dialog itself checks the amount and emits submitted() or cancelled(), but does
 * not close itself. The lines table and its scroller only display the invoice's JSON.
 */
#include "views/Home/invoice/invoice_payment_dialog.h"

#include "shared/format/money_text.h"
#include "shared/localization/localization.h"
#include "shared/icons/icon.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/textfield_theme.h"
#include "shared/widgets/widget_theme.h"
#include "views/Home/invoice/invoice_payment_state.h"
#include "views/Home/invoice/invoice_payment_widgets.h"

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Product, quantity, price and subtotal. They add up to 560, the table's kWidth, so the two must
// change together or the cells no longer fit the least width.
constexpr int kColumnWidths[] = {230, 90, 110, 130};

// Both emphasis and header give bold type, but headerColor counts for a header only. Left-aligned
// body cells wrap, so a long product name makes its row taller, while numbers and headings stay on
// one line.
QLabel *_cell(const QString &text, QWidget *parent, Qt::Alignment align = Qt::AlignLeft, bool emphasized = false,
              bool header = false, const QColor &headerColor = {})
{
    auto *l = invoiceText(text, 9, (header || emphasized) ? QFont::Bold : QFont::Normal, parent,
                          header ? headerColor : QColor());
    l->setWordWrap(!header && align == Qt::AlignLeft);
    l->setAlignment(align | Qt::AlignVCenter);
    return l;
}

// The lines table's sideways scroller: as tall as the table (and the bar
// under it when the dialog is narrower than the table), following the table
// when the style sheet's font changes its rows after it was built.
class InvoiceLinesScroll : public QScrollArea
{
public:
    explicit InvoiceLinesScroll(InvoiceLinesTable *table, QWidget *parent)
        : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("invoiceLinesScroll"));
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setWidgetResizable(true);
        // With a fixed vertical policy the layout takes the height from sizeHint(), so vertical
        // scrolling is left to the dialog's own scroll area.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setWidget(table);
        table->installEventFilter(this);
    }
    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), neededHeight()}; }
    QSize minimumSizeHint() const override { return {0, neededHeight()}; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A LayoutRequest means the rows may need another height; updateGeometry() makes the
        // surrounding layout ask for sizeHint() again.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        // The bar comes and goes with the width.
        if (height() != neededHeight())
            updateGeometry();
    }

private:
    // For a given table the result depends on the width, not on the current height, so the
    // updateGeometry() in resizeEvent() settles instead of looping. With no frame, a width of 500
    // is below the table's 560 and the bar's height is added; at 600 it is not. Before a table is
    // set the height is 0.
    int neededHeight() const
    {
        const QWidget *table = widget();
        if (!table)
            return 0;
        const int frame = 2 * frameWidth();
        const bool sideways = width() - frame < table->minimumWidth();
        return table->sizeHint().height() + frame + (sideways ? horizontalScrollBar()->sizeHint().height() : 0);
    }
};

} // namespace

// Texts and colours are copied into the rows here, once; a later change to `lines` or to the theme
// does not reach them.
InvoiceLinesTable::InvoiceLinesTable(const Json &lines, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("invoiceLinesTable"));
    // As wide as the box above it; narrower than this it scrolls sideways.
    setMinimumWidth(kWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A QWidget subclass does not paint its style sheet's border and background by itself; this
    // attribute makes it do so.
    setAttribute(Qt::WA_StyledBackground, true);
    const WidgetTheme &theme = WidgetTheme::current();
    setStyleSheet(
        QStringLiteral("#invoiceLinesTable { border: 1px solid %1; border-radius: 10px; }").arg(theme.divider.name()));
    auto *column = new QVBoxLayout(this);
    // One pixel on each side keeps the rows from covering the border.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    const auto addRow = [&](const QStringList &texts, const QColor &background, bool header) {
        auto *row = new QWidget(this);
        row->setObjectName(header ? QStringLiteral("linesHeader") : QStringLiteral("linesRow"));
        row->setAttribute(Qt::WA_StyledBackground, true);
        row->setStyleSheet(QStringLiteral("#%1 { background: %2; border-top: 1px solid %3; }")
                               .arg(row->objectName(), background.name(QColor::HexArgb), theme.divider.name()));
        auto *cells = new QHBoxLayout(row);
        cells->setContentsMargins(10, 6, 10, 6);
        // The columns' widths hold their gaps: a row of the least width is
        // exactly as wide as the table inside its border.
        cells->setSpacing(0);
        for (int i = 0; i < texts.size(); ++i) {
            const Qt::Alignment align = i == 0 ? Qt::AlignLeft : Qt::AlignRight;
            QLabel *cell = _cell(texts[i], row, align, i == 3, header, theme.onPrimaryContainer);
            // The product takes the width the table gets beyond its least;
            // its least leaves room for the row's margins and the border.
            if (i == 0) {
                // 230 less the row's side margins (10 + 10) and the table's border (1 + 1) is 208.
                // Then 208 + 90 + 110 + 130 = 538, and with those 22 pixels the row is back at
                // 560.
                cell->setMinimumWidth(kColumnWidths[i] - 20 - 2);
                cells->addWidget(cell, 1);
            } else {
                cell->setFixedWidth(kColumnWidths[i]);
                cells->addWidget(cell);
            }
        }
        column->addWidget(row);
    };
    addRow({tx(QStringLiteral("product")), tx(QStringLiteral("quantityShort")), tx(QStringLiteral("price")),
            tx(QStringLiteral("subtotal"))},
           theme.primaryContainer, true);
    const QColor tint = withOpacity(theme.primary, theme.dark ? 0.16 : 0.08);
    const QColor plain = theme.dark ? theme.surface : QColor(Qt::white);
    int index = 0;
    // Anything but an array leaves the header row alone.
    if (lines.is_array()) {
        for (const Json &line : lines) {
            // An entry that is not an object still gets a row: it is named "Producto", and a null
            // value is read for its quantity and price.
            QString name = line.is_object() ? json::text(line, "productName") : QString();
            if (name.isEmpty())
                name = QStringLiteral("Producto");
            const double quantity = invoiceScreenNumber(line.is_object() ? line.value("quantity", Json()) : Json());
            const double price = invoiceScreenNumber(line.is_object() ? line.value("price", Json()) : Json());
            // The subtotal is worked out here, not read from the line, and uses the quantity
            // before it is cut to two decimals for display: 1.255 at 100 counts as 125.5.
            const QStringList texts{name, fixedDecimals(quantity, 2), invoiceScreenMoney(price),
                                    invoiceScreenMoney(quantity * price)};
            // Blend the tint onto the card so the colour reads back as drawn.
            const QColor background = index % 2 == 1 ? blend(plain, tint) : plain;
            // Both lists grow together, so one row number fits rowTexts() and rowBackground(). The
            // header is not in them: row 0 is the first invoice line.
            m_rows.append(texts);
            m_backgrounds.append(background);
            addRow(texts, background, false);
            ++index;
        }
    }
}

// The title and the buttons stay in place while the part between them scrolls. An initial amount
// fills the field and also switches the dialog to edit mode, which changes only the submit
// button's icon and label.
InvoicePaymentDialog::InvoicePaymentDialog(Json invoice, std::optional<double> initialAmount, QWidget *parent)
    : QWidget(parent)
    , m_invoice(std::move(invoice))
    , m_initial(initialAmount)
{
    setObjectName(QStringLiteral("invoicePaymentDialog"));
    const WidgetTheme &theme = WidgetTheme::current();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);

    // 1. Title.
    auto *title = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(icons::icon(QStringLiteral("receipt"), theme.primary, 26).pixmap(26, 26));
    title->addWidget(icon);
    auto *titleText
        = invoiceText(tx(QStringLiteral("invoice")) + QStringLiteral(" ") + json::text(m_invoice, "documentNo"), 14,
                      QFont::Bold, this);
    titleText->setObjectName(QStringLiteral("invoiceDialogTitle"));
    title->addWidget(titleText, 1);
    outer->addLayout(title);

    // The scrolling middle: value and status, the lines, the amount field.
    auto *scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(12);

    // 2. The framed value and status.
    auto *frame = new QWidget(body);
    frame->setObjectName(QStringLiteral("invoiceValueFrame"));
    frame->setAttribute(Qt::WA_StyledBackground, true);
    frame->setStyleSheet(
        QStringLiteral("#invoiceValueFrame { border: 1px solid %1; border-radius: 12px; }").arg(theme.divider.name()));
    auto *frameColumn = new QVBoxLayout(frame);
    frameColumn->setContentsMargins(12, 10, 12, 10);
    frameColumn->addWidget(new InfoRow(tx(QStringLiteral("invoiceValue")),
                                       invoiceScreenMoney(invoiceScreenAmount(m_invoice.value("grandTotal", Json()))),
                                       true, std::nullopt, frame));
    frameColumn->addWidget(new PaymentStatusBlock(invoiceScreenAmount(m_invoice.value("totalPaid", Json())),
                                                  invoiceScreenAmount(m_invoice.value("outstandingDebt", Json())),
                                                  invoiceScreenAmount(m_invoice.value("paymentProgress", Json())), true,
                                                  true, frame));
    column->addWidget(frame);

    // 3./4. The lines.
    column->addWidget(invoiceText(tx(QStringLiteral("invoiceDetail")), 11, QFont::Bold, body));
    const auto lines = m_invoice.find("lines");
    // Missing, of another type or empty: the message takes the table's place, and m_table stays
    // null, so callers of linesTable() must expect that.
    if (lines == m_invoice.end() || !lines->is_array() || lines->empty()) {
        auto *none = invoiceText(tx(QStringLiteral("noInvoiceLines")), 9, QFont::Normal, body);
        none->setObjectName(QStringLiteral("noInvoiceLines"));
        column->addWidget(none);
    } else {
        // Made without a parent because QScrollArea::setWidget(), called in the scroller's
        // constructor, takes ownership of it.
        m_table = new InvoiceLinesTable(*lines);
        column->addWidget(new InvoiceLinesScroll(m_table, body));
    }

    // 5. The amount field.
    TextfieldOptions options;
    options.inputType = InputType::Decimal;
    options.maxLines = 1;
    // Accepts digits, dots and commas in any arrangement, even none, so "1.2.3" can be typed;
    // whether the text is a usable amount is decided in _submit().
    options.inputFormatters = {new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")))};
    options.icono = icons::icon(QStringLiteral("attach_money"), WidgetTheme::current().bodyText, 20);
    options.onSubmitted = [this](const QString &) { _submit(); };
    // The first edit after a refusal removes the error and brings the balance back. With no error
    // nothing happens, so a change reported while the constructor fills the field does not reach
    // refreshHelp() before m_help exists.
    options.onChanged = [this](const QString &) {
        if (m_amountError) {
            m_amountError.reset();
            refreshHelp();
        }
    };
    m_field = new TextfieldTheme(tx(QStringLiteral("amountToPayInvoice")), options, body);
    m_field->setObjectName(QStringLiteral("invoiceAmountField"));
    if (m_initial)
        m_field->setText(moneyText(*m_initial));
    column->addWidget(m_field);
    m_help = invoiceText(QString(), 9, QFont::DemiBold, body);
    m_help->setObjectName(QStringLiteral("invoiceAmountHelp"));
    column->addWidget(m_help);
    // Needs both m_field and m_help, so it can run only once the two have been created.
    refreshHelp();
    column->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    // The field has the keys from the start: it is brought into view
    // whenever the dialog's height or its body's changes (opening on a low
    // window, an error under the field taking another line).
    scroll->viewport()->installEventFilter(this);
    body->installEventFilter(this);

    // 6. Actions.
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    m_cancel = new QPushButton(tx(QStringLiteral("cancel")), this);
    m_cancel->setObjectName(QStringLiteral("invoiceDialogCancel"));
    m_cancel->setProperty("flat", true);
    m_submit = new QPushButton(isEditMode() ? icons::icon(QStringLiteral("save"), theme.onPrimary, 18)
                                            : icons::icon(QStringLiteral("add"), theme.onPrimary, 18),
                               tx(isEditMode() ? QStringLiteral("edit") : QStringLiteral("add")), this);
    m_submit->setObjectName(QStringLiteral("invoiceDialogSubmit"));
    m_submit->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 8px; padding: 6px 14px; }")
            .arg(theme.primary.name(), theme.onPrimary.name()));
    for (QPushButton *b : {m_cancel, m_submit}) {
        b->setMinimumHeight(36);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setCursor(Qt::PointingHandCursor);
        actions->addWidget(b);
    }
    connect(m_cancel, &QPushButton::clicked, this, &InvoicePaymentDialog::cancelled);
    connect(m_submit, &QPushButton::clicked, this, &InvoicePaymentDialog::_submit);
    outer->addLayout(actions);
}

QString InvoicePaymentDialog::amountText() const { return m_field->text(); }

bool InvoicePaymentDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Only watches: the base class's result is returned, so the resize still reaches the viewport
    // or the body.
    if (event->type() == QEvent::Resize && (watched == m_scroll->viewport() || watched == m_scroll->widget()))
        revealAmountField();
    return QWidget::eventFilter(watched, event);
}

void InvoicePaymentDialog::revealAmountField()
{
    // The line under the field first, then the field, which wins when the
    // two do not fit together.
    m_scroll->ensureWidgetVisible(m_help, 0, 8);
    m_scroll->ensureWidgetVisible(m_field, 0, 8);
}

// Shows one of two texts on the same line, the refusal or the outstanding balance, both in the
// error colour. What sets a refusal apart is the text and the mark on the field.
void InvoicePaymentDialog::refreshHelp()
{
    const QColor error = invoiceErrorColor();
    if (m_amountError) {
        m_help->setText(*m_amountError);
    } else {
        m_help->setText(tx(QStringLiteral("outstandingDebt")) + QStringLiteral(": $")
                        + moneyText(invoiceScreenAmount(m_invoice.value("outstandingDebt", Json()))));
    }
    m_help->setStyleSheet(QStringLiteral("color: %1;").arg(error.name()));
    m_field->setColorEmpty(m_amountError.has_value());
}

void InvoicePaymentDialog::_submit()
{
    const double amount = invoiceScreenAmount(m_field->text());
    // Read with the same function as the typed text, so that both sides of the comparison are
    // converted alike. With a balance of 150, the amounts 150 and 0.01 pass, while 0 and 150.01
    // are refused; the negated test below also refuses a NaN.
    const double outstanding = invoiceScreenAmount(m_invoice.value("outstandingDebt", Json()));
    // The numbers as read: the balance itself is accepted, a cent more is not.
    if (!(amount > 0) || amount > outstanding) {
        m_amountError = tx(QStringLiteral("invalidInvoicePaymentAmount"));
        refreshHelp();
        revealAmountField();
        return;
    }
    // The dialog stays open until the receiver of this signal dismisses the overlay.
    emit submitted(amount);
}

namespace {

// Carries the dialog's one answer to the waiting coroutine, however the
// dialog goes away; a press on the backdrop outside the card cancels.
class DialogAnswer : public QObject
{
    Q_OBJECT
public:
    // Has no parent, so showInvoicePaymentDialog() must delete it after reading the amount.
    explicit DialogAnswer(ModalOverlay *overlay)
        : m_overlay(overlay)
    {}
    void give(std::optional<double> amount)
    {
        if (m_given)
            return;
        // Set before dismiss(), because the overlay's dismissed signal calls give() again with no
        // amount. For a submitted 50, that second call returns at once and the 50 is kept.
        m_given = true;
        m_amount = amount;
        if (m_overlay)
            m_overlay->dismiss();
        // Comes last, since the waiting coroutine may resume inside this emit and must find
        // m_amount already stored.
        emit answered();
    }
    // The overlay is being destroyed with its window: it is not touched again.
    void overlayGone()
    {
        // With the pointer cleared, give() skips dismiss(). If an answer was given earlier, the
        // call below changes nothing.
        m_overlay = nullptr;
        give(std::nullopt);
    }
    std::optional<double> amount() const { return m_amount; }

signals:
    void answered();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The type first: the overlay's hide while it is destroyed also comes
        // here, and reading the guarded pointer then would name a dead type.
        if (event->type() == QEvent::MouseButtonPress && watched == m_overlay) {
            auto *press = static_cast<QMouseEvent *>(event);
            // A press that lands within the card's rectangle is ignored even when it reaches the
            // overlay, so clicking an empty spot of the dialog does not cancel it.
            if (!m_overlay->card()->geometry().contains(press->position().toPoint()))
                give(std::nullopt);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<ModalOverlay> m_overlay;
    std::optional<double> m_amount;
    bool m_given = false;
};

} // namespace

// The invoice is taken by value, so it lives in the coroutine's frame and is moved into the
// dialog; the caller's copy is not needed while waiting. An empty result means that no amount was
// chosen.
QCoro::Task<std::optional<double>> showInvoicePaymentDialog(QWidget *context, Json invoice,
                                                            std::optional<double> initialAmount)
{
    auto *dialog = new InvoicePaymentDialog(std::move(invoice), initialAmount);
    auto *overlay = new ModalOverlay(context, dialog, 676);
    overlay->setObjectName(QStringLiteral("invoicePaymentOverlay"));
    // At most 72% of the window's height, but not limited below 240: a window 800 high gives 576,
    // one 300 high gives 240 instead of 216. It is measured once, at opening, and left out when
    // there is no context.
    if (QWidget *window = context ? context->window() : nullptr)
        dialog->setMaximumHeight(qMax(240, int(window->height() * 0.72)));
    auto *answer = new DialogAnswer(overlay);
    overlay->installEventFilter(answer);
    QPointer<DialogAnswer> guard(answer);
    QObject::connect(dialog, &InvoicePaymentDialog::submitted, answer,
                     [answer](double amount) { answer->give(amount); });
    QObject::connect(dialog, &InvoicePaymentDialog::cancelled, answer, [answer] { answer->give(std::nullopt); });
    // A plain callback is not dropped with `answer` as the connections are, so it checks a guarded
    // pointer in case Escape comes after the answer object is deleted.
    overlay->setEscapeAction([guard] {
        if (guard)
            guard->give(std::nullopt);
    });
    // Covers a dismissal that did not start in give(); without it the coroutine would go on
    // waiting.
    QObject::connect(overlay, &ModalOverlay::dismissed, answer, [answer] { answer->give(std::nullopt); });
    QObject::connect(overlay, &QObject::destroyed, answer, [answer] { answer->overlayGone(); });
    overlay->open();
    dialog->amountField()->editor()->setFocus(Qt::OtherFocusReason);
    // Only an emit that comes after this point is noticed, so nothing between open() and here may
    // give an answer.
    co_await qCoro(answer, &DialogAnswer::answered);
    const std::optional<double> amount = answer->amount();
    // Not a direct delete: the coroutine may be running inside give()'s emit, with that object's
    // method still on the stack.
    answer->deleteLater();
    co_return amount;
}

#include "invoice_payment_dialog.moc"
