/*
 * Builds the dialog that edits one line of the sale and keeps its fields in step while the user
 * types. The constructor fills each control from the start values and wires the signals; a typed
 * price then rewrites the discount, and a typed discount the price, both against the same list
 * price. Confirm, Return in the quantity and the description's callback all raise submitRequested.
 * Nothing here writes the line or accepts the dialog: the owner reads the texts and the tax id
 * back through the getters. A scanned code takes another way out, which records it, rejects the
 * dialog and then passes the code on.
 */
#include "views/Home/order/sale/line_editor_dialog.h"

#include "shared/icons/icon.h"
#include "shared/localization/localization.h"
#include "shared/widgets/scan_catcher.h"
#include "shared/widgets/themed_icon.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/text_field_comments.h"
#include "shared/widgets/textfield_theme.h"
#include "shared/widgets/widget_theme.h"
#include "theme/app_themes.h"
#include "views/Home/order/sale/sale_money.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Amounts longer than this would leave the range the money rounding keeps.
constexpr int kLineAmountLength = 12;

// The label of one tax in the drop-down. A whole rate of 7 gives "(7%)" after the name; a
// fractional one is written as its JSON text, so 7.5 gives "(7.5%)"; a rate held as text is taken
// as it stands. With a missing or null rate the brackets hold just the percent sign.
QString taxEntryText(const Json &tax)
{
    const auto rate = tax.find("rate");
    QString rateText;
    if (rate != tax.end() && rate->is_number_integer())
        rateText = QString::number(rate->get<qint64>());
    else if (rate != tax.end() && rate->is_number())
        rateText = QString::fromStdString(rate->dump());
    else if (rate != tax.end() && rate->is_string())
        rateText = QString::fromStdString(rate->get<std::string>());
    return json::text(tax, "name") + QStringLiteral(" (") + rateText + QStringLiteral("%)");
}

} // namespace

// m_taxId is read from m_start and not from the parameter, which has already been moved from. This
// relies on m_start being declared before m_taxId in the class, since members are initialised in
// that order.
LineEditorDialog::LineEditorDialog(sale::LineEditorStart start, QList<TaxRecord> taxes, QWidget *parent)
    : QDialog(parent)
    , m_start(std::move(start))
    , m_taxId(m_start.taxId)
{
    setObjectName(QStringLiteral("lineEditorDialog"));
    setWindowTitle(m_start.title);
    setModal(true);
    setMinimumWidth(360);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);

    auto *title = new QLabel(m_start.title, this);
    title->setFont(AppTheme::font(14, QFont::Bold));
    title->setWordWrap(true);
    layout->addWidget(title);

    auto *stepper = new QHBoxLayout;
    m_minus = iconToolButton(QStringLiteral("remove"), tx(QStringLiteral("decreaseQuantity")), this);
    m_minus->setObjectName(QStringLiteral("minusButton"));
    m_minus->setFixedSize(40, 40);
    m_quantity = new QLineEdit(m_start.quantityText, this);
    m_quantity->setObjectName(QStringLiteral("quantityField"));
    m_quantity->setAlignment(Qt::AlignCenter);
    m_quantity->setPlaceholderText(tx(QStringLiteral("quantity")));
    m_quantity->setToolTip(tx(QStringLiteral("quantity")));
    m_quantity->setMaxLength(9);
    // The pattern also matches an empty text and a lone minus, so the field can pass through them
    // while it is being typed. It also means that Return still emits returnPressed on an empty
    // field; whether the text is a usable quantity is decided by the owner on submit.
    m_quantity->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^-?[0-9.,]*$")), m_quantity));
    m_plus = iconToolButton(QStringLiteral("add"), tx(QStringLiteral("increaseQuantity")), this);
    m_plus->setObjectName(QStringLiteral("plusButton"));
    m_plus->setFixedSize(40, 40);
    stepper->addWidget(m_minus);
    stepper->addWidget(m_quantity, 1);
    stepper->addWidget(m_plus);
    layout->addLayout(stepper);
    m_quantityReason = new QLabel(tx(QStringLiteral("quantityAtLeastOne")), this);
    m_quantityReason->setObjectName(QStringLiteral("quantityReason"));
    m_quantityReason->setAlignment(Qt::AlignCenter);
    m_quantityReason->setWordWrap(true);
    m_quantityReason->setStyleSheet(QStringLiteral("color: #D32F2F;"));
    m_quantityReason->hide();
    layout->addWidget(m_quantityReason);
    // setText does not emit textEdited, so the stepper buttons have to take the refused mark away
    // themselves; the textEdited connection below does it for typed changes.
    connect(m_minus, &QToolButton::clicked, this, [this] {
        m_quantity->setText(sale::steppedQuantity(m_quantity->text(), -1));
        markQuantityRefused(false);
    });
    connect(m_plus, &QToolButton::clicked, this, [this] {
        m_quantity->setText(sale::steppedQuantity(m_quantity->text(), 1));
        markQuantityRefused(false);
    });
    connect(m_quantity, &QLineEdit::textEdited, this, [this] { markQuantityRefused(false); });
    connect(m_quantity, &QLineEdit::returnPressed, this, &LineEditorDialog::submitRequested);

    auto *listRow = new QHBoxLayout;
    listRow->addWidget(new QLabel(tx(QStringLiteral("priceList")), this));
    m_listPrice = new QLabel(QLatin1Char('$') + sale::moneyText(sale::r2local(m_start.listPrice)), this);
    m_listPrice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_listPrice->setFont(AppTheme::font(11, QFont::DemiBold));
    listRow->addWidget(m_listPrice, 1);
    layout->addLayout(listRow);

    // Where the terminal keeps its prices, the two fields look as locked as
    // they are: shaded, with a lock, out of the Tab order.
    const WidgetTheme &theme = WidgetTheme::current();
    const QIcon lock = m_start.priceEditable ? QIcon() : icons::icon(QStringLiteral("lock"), theme.secondary);
    const std::optional<QColor> lockedFill
        = m_start.priceEditable ? std::nullopt : std::optional<QColor>(withOpacity(theme.onSurface, 0.08));
    TextfieldOptions priceOptions;
    priceOptions.inputType = InputType::Decimal;
    priceOptions.maxLines = 1;
    priceOptions.readOnly = !m_start.priceEditable;
    priceOptions.icono = lock;
    priceOptions.fillColor = lockedFill;
    priceOptions.inputFormatters = {new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9.,]*$")))};
    priceOptions.pista = m_start.priceHint;
    m_price = new TextfieldTheme(tx(QStringLiteral("price")), priceOptions, this);
    m_price->setText(m_start.priceText);
    layout->addWidget(m_price);

    TextfieldOptions discountOptions;
    discountOptions.inputType = InputType::Decimal;
    discountOptions.maxLines = 1;
    discountOptions.readOnly = !m_start.priceEditable;
    discountOptions.icono = lock;
    discountOptions.fillColor = lockedFill;
    // Unlike the price's pattern, this one lets a minus through, and onDiscountEdited waits while
    // the minus stands alone.
    discountOptions.inputFormatters
        = {new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[-0-9.,]*$")))};
    m_discount = new TextfieldTheme(QStringLiteral("% Desc."), discountOptions, this);
    m_discount->setText(m_start.discountText);
    layout->addWidget(m_discount);
    m_priceLocked = new QLabel(tx(QStringLiteral("priceChangeNotAllowed")), this);
    m_priceLocked->setObjectName(QStringLiteral("priceLockedNote"));
    m_priceLocked->setWordWrap(true);
    m_priceLocked->setVisible(!m_start.priceEditable);
    layout->addWidget(m_priceLocked);
    if (!m_start.priceEditable)
        for (TextfieldTheme *field : {m_price, m_discount}) {
            field->editor()->setFocusPolicy(Qt::NoFocus);
            field->setToolTip(m_priceLocked->text());
        }
    // The length limit and the link to the other field need a single-line editor, so both are
    // skipped when the field has none. textEdited reports the user's typing and not setText, so
    // one field rewriting the other does not come back as a new edit.
    if (m_price->lineEdit()) {
        m_price->lineEdit()->setMaxLength(kLineAmountLength);
        connect(m_price->lineEdit(), &QLineEdit::textEdited, this, &LineEditorDialog::onPriceEdited);
    }
    if (m_discount->lineEdit()) {
        m_discount->lineEdit()->setMaxLength(kLineAmountLength);
        connect(m_discount->lineEdit(), &QLineEdit::textEdited, this, &LineEditorDialog::onDiscountEdited);
    }

    std::vector<Json> taxItems(taxes.begin(), taxes.end());
    SearchableDropdown::Options taxOptions;
    taxOptions.itemText = taxEntryText;
    taxOptions.handsOverScans = true;
    m_tax = new SearchableDropdown(
        taxItems, m_taxId, tx(QStringLiteral("taxType")),
        // The drop-down hands over the chosen tax's id.
        [this](const Json &id) {
            // A null id leaves the tax chosen before, so the line keeps the tax it came with until
            // another one is picked.
            if (!id.is_null())
                m_taxId = id;
        },
        taxOptions, this);
    m_tax->setFocusPolicy(Qt::StrongFocus);
    connect(m_tax, &SearchableDropdown::scanned, this, &LineEditorDialog::leaveForScan);
    layout->addWidget(m_tax);

    m_description = new TextFieldComments(
        tx(QStringLiteral("descriptionOptional")), [this](const QString &) { emit submitRequested(); }, this);
    m_description->setText(m_start.descriptionText);
    layout->addWidget(m_description);

    auto *actions = new QHBoxLayout;
    actions->addStretch();
    m_cancel = new QPushButton(tx(QStringLiteral("cancel")), this);
    m_confirm = new QPushButton(m_start.isEdit ? tx(QStringLiteral("edit")) : tx(QStringLiteral("add")), this);
    m_confirm->setObjectName(QStringLiteral("lineEditorConfirm"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return would then
    // press one of them. In the quantity field that would come on top of the submit its
    // returnPressed already asks for.
    m_confirm->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    actions->addWidget(m_cancel);
    actions->addWidget(m_confirm);
    layout->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &LineEditorDialog::submitRequested);

    // The quantity has the keys: a scanner's digits would replace it and
    // its Return confirm them.
    connect(new ScanCatcher(this), &ScanCatcher::scanned, this, &LineEditorDialog::leaveForScan);

    setTabOrder(m_minus, m_quantity);
    setTabOrder(m_quantity, m_plus);
    m_quantity->setFocus();
    // With the text selected, the first digit typed replaces the quantity: over a 1, typing 5
    // gives 5 and not 15.
    m_quantity->selectAll();
}

QString LineEditorDialog::quantityText() const { return m_quantity->text(); }

QString LineEditorDialog::priceText() const { return m_price->text(); }

QString LineEditorDialog::discountText() const { return m_discount->text(); }

QString LineEditorDialog::descriptionText() const { return m_description->text(); }

// Sets or clears the border, the property, the tooltip and the reason label together, so they
// cannot disagree. The owner sets the mark when it turns a quantity down; the next keystroke or
// step in this dialog clears it.
void LineEditorDialog::markQuantityRefused(bool refused)
{
    m_quantity->setStyleSheet(refused ? QStringLiteral("QLineEdit { border: 2px solid #D32F2F; }") : QString());
    m_quantity->setProperty("refused", refused);
    m_quantity->setToolTip(refused ? m_quantityReason->text() : tx(QStringLiteral("quantity")));
    m_quantityReason->setVisible(refused);
}

// Works from the list price held in m_start, not from the rounded figure on the label. The field
// being typed in is left alone, so the cursor and a half-typed number stay as they are.
void LineEditorDialog::onPriceEdited(const QString &text)
{
    if (!m_start.priceEditable)
        return;
    const double discount = sale::calcDiscount(m_start.listPrice, sale::parseAmount(text));
    m_discount->setText(sale::moneyText(discount));
}

void LineEditorDialog::onDiscountEdited(const QString &text)
{
    // A lone minus is the start of a negative discount and has no value yet. Typing "-5" leaves
    // the price unchanged at "-" and recalculates it at "-5".
    if (!m_start.priceEditable || text == QLatin1String("-"))
        return;
    const double price = sale::calcPrice(m_start.listPrice, sale::parseAmount(text));
    m_price->setText(sale::moneyText(price));
}

void LineEditorDialog::leaveForScan(const QString &code)
{
    // Recorded before the dialog is rejected: the owner, once its wait for the answer ends, asks
    // scannedCode() to tell a scan from an ordinary cancel.
    m_scannedCode = code;
    // Closed first: the keys go back where they were before it opened, and
    // the owner moves them on from there.
    QPointer<LineEditorDialog> self(this);
    reject();
    // Slots that run during reject() may delete the dialog, so the signal is emitted only if it is
    // still there.
    if (self)
        emit scannedAway(code);
}
