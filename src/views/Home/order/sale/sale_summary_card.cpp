/*
 * Builds the card's widgets once and fills them from the sale state in refresh(). Nothing here
 * watches that state, so the card's owner has to call refresh() after construction and after each
 * change it wants shown; until then the heading, the rows and the button texts are missing. The
 * clicks and picks go out as signals. To keep a refresh cheap, the amount rows, the action list
 * and the hold button's style are each compared with what was last applied and rebuilt when they
 * differ. A theme change and a one-second clock update the card outside refresh().
 */
#include "views/Home/order/sale/sale_summary_card.h"

#include "API/pos.h"
#include "platform/async.h"
#include "shared/icons/icon.h"
#include "shared/localization/localization.h"
#include "shared/widgets/button_loading.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/settled_layouts.h"
#include "shared/widgets/shimmer_list.h"
#include "theme/app_themes.h"
#include "views/Home/order/sale/order_new_page_state.h"
#include "views/Home/order/sale/sale_money.h"
#include "views/Home/order/sale/sale_reference_reads.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

enum class RowStyle { Normal, Bold, Title };

// Appends one row, label left and amount right. The text also goes into a property on the row's
// widget, which rowTexts() reads back, so the two labels need no lookup. The object name is what
// rowTexts() searches by and has to match there.
void addRow(QVBoxLayout *layout, QWidget *parent, const QString &label, const QString &amount, RowStyle style)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("summaryRow"));
    row->setProperty("rowText", label + QLatin1Char('|') + amount);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto *l = new QLabel(label, row);
    auto *a = new QLabel(amount, row);
    a->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const QFont font = style == RowStyle::Title ? AppTheme::font(15, QFont::Bold)
        : style == RowStyle::Bold               ? AppTheme::font(10, QFont::Bold)
                                                : AppTheme::font(10);
    l->setFont(font);
    a->setFont(font);
    // The label takes the stretch and wraps, so a long name grows the row downwards and leaves the
    // amount its full width.
    l->setWordWrap(true);
    h->addWidget(l, 1);
    h->addWidget(a);
    layout->addWidget(row);
}

QString dollars(double amount) { return QLatin1Char('$') + sale::moneyText(amount); }

QString minusDollars(double amount) { return QStringLiteral("-$") + sale::moneyText(amount); }

} // namespace

// The order of the addWidget calls is the order on screen, and refresh() relies on the heading
// being at index 0 when it inserts the rows at index 1. The dropdown starts with no items and the
// hold button with no text, as refresh() supplies both.
SaleSummaryCard::SaleSummaryCard(const OrderNewPageState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("saleSummaryCard"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    m_heading = new QLabel(this);
    m_heading->setAlignment(Qt::AlignCenter);
    m_heading->setFont(AppTheme::font(13, QFont::Bold));
    m_layout->addWidget(m_heading);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    m_layout->addWidget(divider);
    m_actionShimmer = new ShimmerList(1, 8, this);
    m_layout->addWidget(m_actionShimmer);
    SearchableDropdown::Options actionOptions;
    actionOptions.valueKey = QStringLiteral("code");
    // A code scanned into the open list belongs to the products.
    actionOptions.handsOverScans = true;
    m_action = new SearchableDropdown(
        {}, Json(), tx(QStringLiteral("documentAction")),
        [this](const Json &value) {
            // The dropdown hands over the chosen action's code.
            const QString code = value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
            // Both a value that is not a string and an empty code are passed on as "no action", so
            // a receiver need not test for an empty string.
            emit documentActionPicked(code.isEmpty() ? std::nullopt : std::optional<QString>(code));
        },
        actionOptions, this);
    m_action->setFocusPolicy(Qt::StrongFocus);
    m_layout->addWidget(m_action);
    m_hold = new QPushButton(this);
    m_hold->setObjectName(QStringLiteral("holdButton"));
    m_hold->setMinimumHeight(40);
    connect(m_hold, &QPushButton::clicked, this, &SaleSummaryCard::holdRequested);
    m_layout->addWidget(m_hold);
    m_priceWarning = new QLabel(this);
    m_priceWarning->setAlignment(Qt::AlignCenter);
    m_priceWarning->setWordWrap(true);
    m_priceWarning->setFont(AppTheme::font(9, QFont::Bold));
    m_layout->addWidget(m_priceWarning);
    m_readsNotice = new QLabel(this);
    m_readsNotice->setObjectName(QStringLiteral("saleReadsNotice"));
    m_readsNotice->setWordWrap(true);
    m_readsNotice->setFont(AppTheme::font(9, QFont::Bold));
    m_layout->addWidget(m_readsNotice);
    m_sentNotice = new QLabel(this);
    m_sentNotice->setObjectName(QStringLiteral("saleSentNotice"));
    m_sentNotice->setWordWrap(true);
    m_sentNotice->setFont(AppTheme::font(9, QFont::Bold));
    m_sentNotice->setAccessibleName(QStringLiteral("saleSentNotice"));
    m_layout->addWidget(m_sentNotice);
    // The notice's elapsed time moves while the sale is being checked.
    m_sentClock = new QTimer(this);
    m_sentClock->setInterval(1000);
    // The tick replaces the text alone. Showing or hiding the notice, and starting or stopping
    // this clock, is left to refresh().
    connect(m_sentClock, &QTimer::timeout, this, [this] { m_sentNotice->setText(m_state->possiblySentNotice()); });
    m_process = new ButtonPrimary(
        tx(QStringLiteral("process")), [this] { emit processRequested(); }, this);
    m_process->setObjectName(QStringLiteral("processButton"));
    m_process->setFocusPolicy(Qt::StrongFocus);
    m_layout->addWidget(m_process);
    m_loading = new ButtonLoading(true, this);
    m_layout->addWidget(m_loading);
    // The colours follow the theme, not the sale: set here and on a theme
    // change, never on a refresh (a style sheet set again re-polishes the
    // label, which a keystroke on a long sale would pay for).
    applyThemeColours();
    connect(&appThemeNotifier(), &AppThemeNotifier::changed, this, &SaleSummaryCard::applyThemeColours);
}

// Touches the three notices and the hold button, whose pointers have no initial value, so the
// constructor may call it only after creating them.
void SaleSummaryCard::applyThemeColours()
{
    const QString error = QStringLiteral("color: %1;").arg(appThemeNotifier().value().scheme.error.name());
    for (QLabel *notice : {m_priceWarning, m_readsNotice, m_sentNotice})
        notice->setStyleSheet(error);
    applyHoldStyle();
}

// Draws from m_holdStyledEnabled, not from the button's own enabled state, so a caller sets that
// flag first. It starts false, which gives the grey look until a refresh finds the button usable.
void SaleSummaryCard::applyHoldStyle()
{
    const AppTheme &theme = appThemeNotifier().value();
    const QColor ink = m_holdStyledEnabled ? theme.scheme.primary : QColor(Qt::gray);
    m_hold->setIcon(icons::icon(QStringLiteral("pause_circle"), ink, 20));
    m_hold->setIconSize(QSize(20, 20));
    QColor frame = ink;
    frame.setAlphaF(m_holdStyledEnabled ? 0.35 : 0.2);
    // The frame's colour is written with its alpha (35 % when enabled, 20 % when not); the plain
    // name() would drop it and draw a solid border.
    m_hold->setStyleSheet(QStringLiteral("QPushButton#holdButton { color: %1; border: 1px solid %2; "
                                         "border-radius: 8px; font-weight: 600; background: transparent; }")
                              .arg(ink.name(), frame.name(QColor::HexArgb)));
}

QList<QWidget *> SaleSummaryCard::tabChain() const { return {m_action, m_hold, m_process}; }

// Empty before the first refresh. The search covers the current box alone, so rows of a replaced
// box that still awaits deletion are not listed.
QStringList SaleSummaryCard::rowTexts() const
{
    QStringList out;
    if (!m_rowsBox)
        return out;
    for (QWidget *row : m_rowsBox->findChildren<QWidget *>(QStringLiteral("summaryRow"), Qt::FindDirectChildrenOnly))
        out.append(row->property("rowText").toString());
    return out;
}

// Safe to call often: it reads the state anew and sets the widgets from it, leaving out the costly
// rebuilds when their keys are unchanged.
void SaleSummaryCard::refresh()
{
    const OrderNewPageState &s = *m_state;
    m_heading->setText(tx(QStringLiteral("summary")));

    // Rows.
    QList<std::pair<QString, std::pair<QString, RowStyle>>> rows;
    const double lineDiscounts = s.lineDiscountTotal();
    // The list price and the line discounts are shown as a pair or not at all; without a line
    // discount the rows start at the subtotal.
    if (lineDiscounts > 0) {
        rows.append({tx(QStringLiteral("priceList")), {dollars(s.listSubtotal()), RowStyle::Normal}});
        rows.append({tx(QStringLiteral("lineDiscounts")), {minusDollars(lineDiscounts), RowStyle::Normal}});
    }
    rows.append({tx(QStringLiteral("subtotal")), {dollars(s.subtotal()), RowStyle::Normal}});
    // While a line's tax is unknown no figure that holds the tax total is
    // shown: the server books that tax, the screen cannot say how much.
    const bool totalKnown = s.isTotalKnown();
    const QString unknown = tx(QStringLiteral("totalUnknown"));
    const double taxTotal = s.invoiceLines().isEmpty() ? 0 : s.getTotalTaxAmount();
    // The block also appears with a tax total of 0 while a line's tax is unknown, so that the gap
    // is visible. Tax groups above 0 keep their amounts then, and only the sum reads as unknown.
    if (taxTotal > 0 || !totalKnown) {
        rows.append({tx(QStringLiteral("taxes")), {QString(), RowStyle::Bold}});
        for (const auto &[label, amount] : s.getGroupedTaxTotals())
            if (amount > 0)
                rows.append({label, {dollars(amount), RowStyle::Normal}});
        rows.append({tx(QStringLiteral("totalTaxes")), {totalKnown ? dollars(taxTotal) : unknown, RowStyle::Bold}});
    }
    // The largest style marks the last figure: the net subtotal when there are no special
    // discounts, otherwise the total to pay, with the net subtotal reduced to bold.
    const QList<DiscountSummaryEntry> special = s.specialDiscountSummary();
    rows.append({tx(QStringLiteral("netSubtotal")),
                 {totalKnown ? dollars(s.total()) : unknown, special.isEmpty() ? RowStyle::Title : RowStyle::Bold}});
    if (!special.isEmpty()) {
        for (const Json &entry : special)
            rows.append({json::text(entry, "Name"),
                         {minusDollars(sale::numberOf(entry.value("Amount", Json())).value_or(0)), RowStyle::Normal}});
        rows.append(
            {tx(QStringLiteral("totalToPay")), {totalKnown ? dollars(s.netTotalAmount()) : unknown, RowStyle::Title}});
    }
    // One text for the whole list, a line per row with the style as a number (0 normal, 1 bold, 2
    // title). The net subtotal's line ends in "|2" without special discounts and in "|1" with
    // them, so a change of style alone would also count as a change.
    QString key;
    for (const auto &row : rows)
        key += row.first + QLatin1Char('|') + row.second.first + QLatin1Char('|')
            + QString::number(int(row.second.second)) + QLatin1Char('\n');
    if (key != m_rowsKey) {
        m_rowsKey = key;
        if (m_rowsBox) {
            // deleteLater() leaves the old box alive until control is back in the event loop.
            // Hidden, it takes no room in the layout, so old and new rows are not seen together.
            m_rowsBox->hide();
            m_rowsBox->deleteLater();
        }
        m_rowsBox = new QWidget(this);
        auto *v = new QVBoxLayout(m_rowsBox);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(4);
        for (const auto &row : rows)
            addRow(v, m_rowsBox, row.first, row.second.first, row.second.second);
        // Index 1 is directly below the heading and above the divider, also while the old box is
        // still in the layout.
        m_layout->insertWidget(1, m_rowsBox);
        // Shown and laid out now, not a frame after the old rows went: the
        // frame that draws the cart's new line draws its totals.
        m_rowsBox->show();
        settleLayoutsAbove(m_rowsBox);
    }

    // Document action.
    m_actionShimmer->setVisible(s.isLoadingDocumentActions());
    m_action->setVisible(!s.isLoadingDocumentActions());
    // The key starts with the language because the names are translated: the same actions in
    // another language need new items and a new label.
    QString actionsKey = Localization::instance().language();
    std::vector<Json> actions;
    for (const auto &a : POS::documentActions) {
        actions.push_back(Json{{"code", a.value(QStringLiteral("code")).toStdString()},
                               {"name", documentActionText(a).toStdString()}});
        actionsKey += a.value(QStringLiteral("code")) + a.value(QStringLiteral("name"));
    }
    if (actionsKey != m_actionsKey) {
        m_actionsKey = actionsKey;
        m_action->setItems(actions);
        m_action->setLabel(tx(QStringLiteral("documentAction")));
    }
    // Set on each refresh, also when the items stay, so the dropdown follows the state. Null
    // clears the choice when the sale has no action.
    m_action->setSelectedValue(s.docActionCode() ? Json(s.docActionCode()->toStdString()) : Json());

    // Hold.
    const bool holdEnabled = s._hasMeaningfulContent() && !s.isSubmitting();
    m_hold->setEnabled(holdEnabled);
    m_hold->setText(tx(QStringLiteral("putOnHold")));
    // The style sheet is set again only when the button changes between usable and not; a theme
    // change is handled apart from this.
    if (holdEnabled != m_holdStyledEnabled) {
        m_holdStyledEnabled = holdEnabled;
        applyHoldStyle();
    }

    // One line whose price state is "changed" is enough to show the warning for the whole cart.
    bool changedPrice = false;
    for (const CartLine &line : std::as_const(s.invoiceLines()))
        changedPrice = changedPrice || sale::priceSyncState(line) == QLatin1String("changed");
    m_priceWarning->setVisible(changedPrice);
    m_priceWarning->setText(tx(QStringLiteral("priceValidationRequired")));

    // The text decides the visibility: an empty notice from the state hides the label.
    m_readsNotice->setText(s.bookingBlockedNotice());
    m_readsNotice->setVisible(!m_readsNotice->text().isEmpty());

    const bool locked = s.isCartLocked();
    m_sentNotice->setText(s.possiblySentNotice());
    m_sentNotice->setVisible(!m_sentNotice->text().isEmpty());
    // Starting a running QTimer begins its interval again, so refreshes less than a second apart
    // would keep the tick from coming. Hence the check for a clock that already runs.
    if (locked && !m_sentClock->isActive())
        m_sentClock->start();
    else if (!locked)
        m_sentClock->stop();

    // The button and the loading indicator take turns in the same place while the sale is
    // submitted.
    m_process->setVisible(!s.isSubmitting());
    m_loading->setVisible(s.isSubmitting());
    // The button offers a repeated check only when the last one ended in BookedNotFound; any other
    // state keeps the usual text.
    QString processKey = QStringLiteral("process");
    if (s.sentCheck() == OrderNewPageState::SentCheck::BookedNotFound)
        processKey = QStringLiteral("retrySentCheck");
    m_process->setText(tx(processKey));
    // A possibly-sent sale can always be looked up again, and lists that
    // failed read again.
    m_process->setButtonEnabled(s.canPressProcess());
}
