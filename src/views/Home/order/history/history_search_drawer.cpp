/*
 * Builds the history's search drawer and ties it to the OrderListState. Typing, choosing an entry
 * and turning the switch change the state's pending criteria at once, and the buttons start the
 * state's asynchronous work. In the other direction, refresh() redraws the choices, the switch and
 * the buttons from the state, while the two text fields are written through setTexts(). The
 * constructor creates most widgets without words; retranslate() then fills them in and ends with
 * refresh().
 */
#include "views/Home/order/history/history_search_drawer.h"

#include "platform/async.h"
#include "shared/localization/localization.h"
#include "shared/widgets/glass_switch.h"
#include "shared/icons/icon.h"
#include "shared/widgets/textfield_theme.h"
#include "shared/widgets/widget_theme.h"
#include "views/Home/order/history/order_card_logic.h"
#include "views/Home/order/history/order_list_state.h"
#include "views/Home/order/history/order_history_repository.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Works on a copy of the label's own font, so only the weight changes. The text comes later, from
// retranslate().
QLabel *boldLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

} // namespace

// A window of 400 gives 400, one of 1280 gives 460. One of 300 gives 320, so there the drawer is
// wider than its window.
int HistorySearchDrawer::widthFor(int windowWidth) { return std::clamp(windowWidth, 320, 460); }

HistorySearchDrawer::HistorySearchDrawer(OrderListState &state, QWidget *parent)
    : QFrame(parent)
    , m_state(state)
{
    const WidgetTheme &t = WidgetTheme::current();
    setObjectName(QStringLiteral("historySearchDrawer"));
    setAttribute(Qt::WA_StyledBackground, true);
    // The rule names this object because the drawer's labels and footer line are QFrames too; a
    // rule for the bare type would give each of them the left border.
    setStyleSheet(QStringLiteral("QFrame#historySearchDrawer { background: %1; border-left: 1px solid %2; }")
                      .arg(t.surface.name(), t.divider.name()));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(10);

    // Header.
    auto *head = new QHBoxLayout;
    auto *searchIcon = new QLabel(this);
    searchIcon->setPixmap(icons::icon(QStringLiteral("search"), t.primary).pixmap(22, 22));
    head->addWidget(searchIcon);
    m_title = boldLabel(this);
    m_title->setFont(t.titleLarge);
    head->addWidget(m_title, 1);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("drawerClose"));
    m_close->setAutoRaise(true);
    m_close->setIcon(icons::icon(QStringLiteral("close"), t.onSurface));
    connect(m_close, &QToolButton::clicked, this, &HistorySearchDrawer::cancelRequested);
    head->addWidget(m_close);
    root->addLayout(head);

    // Scrolling middle.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The pin row depends on the viewport's width, which also changes when the vertical scroll bar
    // takes its share, so the viewport is watched and not the drawer.
    m_scroll->viewport()->installEventFilter(this);
    auto *middle = new QWidget(m_scroll);
    auto *column = new QVBoxLayout(middle);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    TextfieldOptions customerOptions;
    customerOptions.icono = icons::icon(QStringLiteral("person"), t.bodyText);
    // Each change goes to the pending criteria through textsEdited(); Enter takes the same path as
    // the search button.
    customerOptions.onChanged = [this](const QString &) { textsEdited(); };
    customerOptions.onSubmitted = [this](const QString &) { submit(); };
    m_customer = new TextfieldTheme(QString(), customerOptions, middle);
    column->addWidget(m_customer);
    TextfieldOptions documentOptions;
    documentOptions.icono = icons::icon(QStringLiteral("receipt"), t.bodyText);
    documentOptions.onChanged = [this](const QString &) { textsEdited(); };
    documentOptions.onSubmitted = [this](const QString &) { submit(); };
    m_document = new TextfieldTheme(QString(), documentOptions, middle);
    column->addWidget(m_document);

    m_statusLabel = new QLabel(middle);
    column->addWidget(m_statusLabel);
    m_status = new ChoiceBox(middle);
    m_status->setObjectName(QStringLiteral("statusBox"));
    // The lists take the drawer's width; a long entry (an organisation's
    // name) ends with "…" in the box instead of widening it past the edge.
    m_status->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_status->setMinimumContentsLength(12);
    column->addWidget(m_status);
    // activated fires only when the user picks an entry, so the setCurrentIndex() calls in
    // rebuildChoices() stage nothing.
    connect(m_status, &QComboBox::activated, this, [this](int index) {
        const QString code = m_status->itemData(index).toString();
        HistorySearchCriteria::Changes changes;
        // The "all statuses" row carries an empty code. It has to become clearDocStatus, since
        // copyWith() takes an unset docStatus as "keep the current one".
        if (code.isEmpty())
            changes.clearDocStatus = true;
        else
            changes.docStatus = code;
        m_state.stageCriteria(m_state.pendingCriteria().copyWith(changes));
    });

    m_organizationLabel = new QLabel(middle);
    column->addWidget(m_organizationLabel);
    m_organization = new ChoiceBox(middle);
    m_organization->setObjectName(QStringLiteral("organizationBox"));
    m_organization->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_organization->setMinimumContentsLength(12);
    column->addWidget(m_organization);
    connect(m_organization, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_organization->itemData(index);
        HistorySearchCriteria::Changes changes;
        // The "all organizations" row carries an invalid QVariant, so validity tells it apart from
        // a real id, even from 0.
        if (!id.isValid())
            changes.clearOrganization = true;
        else
            changes.organizationId = id.toLongLong();
        m_state.stageCriteria(m_state.pendingCriteria().copyWith(changes));
    });

    auto *mineRow = new QHBoxLayout;
    auto *mineTexts = new QVBoxLayout;
    m_onlyMineTitle = boldLabel(middle);
    m_onlyMineSubtitle = new QLabel(middle);
    m_onlyMineSubtitle->setWordWrap(true);
    m_onlyMineSubtitle->setFont(t.bodySmall);
    mineTexts->addWidget(m_onlyMineTitle);
    mineTexts->addWidget(m_onlyMineSubtitle);
    mineRow->addLayout(mineTexts, 1);
    m_onlyMine = new GlassSwitch(
        false,
        [this](bool on) {
            HistorySearchCriteria::Changes changes;
            // Turning the switch off stages a set member holding false, which copyWith() applies;
            // leaving the member unset would keep the old value.
            changes.onlyMyMovements = on;
            m_state.stageCriteria(m_state.pendingCriteria().copyWith(changes));
        },
        middle);
    mineRow->addWidget(m_onlyMine, 0, Qt::AlignVCenter);
    column->addLayout(mineRow);

    auto *pinnedHead = new QHBoxLayout;
    m_pinnedTitle = boldLabel(middle);
    pinnedHead->addWidget(m_pinnedTitle);
    m_pinnedInfo = new QLabel(middle);
    m_pinnedInfo->setPixmap(icons::icon(QStringLiteral("info"), t.bodyText).pixmap(18, 18));
    pinnedHead->addWidget(m_pinnedInfo);
    pinnedHead->addStretch();
    column->addLayout(pinnedHead);
    // Starts side by side; fitPinRow() turns the direction when the width is too small.
    m_pinRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_pin = new QPushButton(middle);
    m_pin->setObjectName(QStringLiteral("pinButton"));
    m_reset = new QPushButton(middle);
    m_reset->setObjectName(QStringLiteral("resetPinnedButton"));
    for (QPushButton *b : {m_pin, m_reset}) {
        b->setProperty("outlined", true);
        b->setCursor(Qt::PointingHandCursor);
        m_pinRow->addWidget(b);
    }
    column->addLayout(m_pinRow);
    connect(m_pin, &QPushButton::clicked, this, [this] {
        // The button's enabled state is only as recent as the last refresh(), so the state is
        // asked again at the click.
        if (m_state.isBusy())
            return;
        // The texts are handed over straight from the fields, whereas applyDrawerSearch() is given
        // none.
        async::spawn(m_state.pinAndApplyFilters(m_customer->text(), m_document->text()),
                     QStringLiteral("HistorySearchDrawer"));
    });
    connect(m_reset, &QPushButton::clicked, this, [this] {
        // The same condition by which refresh() enables the button, read afresh at the click.
        if (m_state.isBusy() || !m_state.hasPinnedFilters())
            return;
        async::spawn(m_state.resetPinnedFilters(), QStringLiteral("HistorySearchDrawer"));
    });
    // Takes up spare height, so the rows stay together at the top when the drawer is taller than
    // they are.
    column->addStretch();
    m_scroll->setWidget(middle);
    // Only the middle stretches and scrolls; the header and the footer stay in view at any height.
    root->addWidget(m_scroll, 1);

    // Footer.
    auto *line = new QFrame(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(t.divider.name()));
    root->addWidget(line);
    auto *foot = new QHBoxLayout;
    foot->setSpacing(4);
    m_clear = new QPushButton(this);
    m_clear->setObjectName(QStringLiteral("drawerClear"));
    m_clear->setProperty("flat", true);
    foot->addWidget(m_clear);
    foot->addStretch();
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("drawerCancel"));
    m_cancel->setProperty("flat", true);
    foot->addWidget(m_cancel);
    m_search = new QPushButton(this);
    m_search->setObjectName(QStringLiteral("drawerSearch"));
    m_search->setIcon(icons::icon(QStringLiteral("search"), t.onPrimary));
    m_search->setDefault(true);
    foot->addWidget(m_search);
    root->addLayout(foot);
    // The three footer buttons share the narrowest drawer's width: their
    // sides are kept lean, and focus trades padding for the wider ring so a
    // focused button keeps its size.
    for (QPushButton *b : {m_clear, m_cancel})
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 6px 8px; } QPushButton:focus { padding: 4px 6px; }"));
    // On focus the sides go from 16 to 14 and the top and bottom from 10 to 8, the same 2 pixels
    // the other two buttons give up.
    m_search->setStyleSheet(
        QStringLiteral("QPushButton { padding: 10px 16px; } QPushButton:focus { padding: 8px 14px; }"));
    connect(m_clear, &QPushButton::clicked, this, [this] {
        if (m_state.isBusy())
            return;
        if (QWidget *focused = focusWidget())
            focused->clearFocus();
        // Clearing also searches at once, and the pending criteria must be emptied before that
        // search starts. This handler does not write to the two text fields itself.
        m_state.clearPendingCriteria();
        async::spawn(m_state.applyDrawerSearch(), QStringLiteral("HistorySearchDrawer"));
    });
    connect(m_cancel, &QPushButton::clicked, this, &HistorySearchDrawer::cancelRequested);
    connect(m_search, &QPushButton::clicked, this, [this] { submit(); });

    followThemeAndLanguage(this, [this] { retranslate(); });
    // Must come after every widget exists, because it writes to nearly all of them and its
    // refresh() measures the pin row.
    retranslate();
}

// Sets the words that depend on the language alone. The pin button's text also depends on whether
// filters are pinned, so it is left to refresh(), which rebuilds the entries of both boxes in the
// current language as well.
void HistorySearchDrawer::retranslate()
{
    m_title->setText(tx(QStringLiteral("advancedSearch")));
    m_close->setToolTip(tx(QStringLiteral("close")));
    m_close->setAccessibleName(tx(QStringLiteral("close")));
    m_customer->setLabel(tx(QStringLiteral("customerOrIdentification")));
    m_document->setLabel(tx(QStringLiteral("orderReceiptInvoiceNumber")));
    m_statusLabel->setText(tx(QStringLiteral("documentStatus")));
    m_status->setAccessibleName(tx(QStringLiteral("documentStatus")));
    m_organizationLabel->setText(tx(QStringLiteral("organization")));
    m_organization->setAccessibleName(tx(QStringLiteral("organization")));
    m_onlyMineTitle->setText(tx(QStringLiteral("onlyMyMovements")));
    m_onlyMineSubtitle->setText(tx(QStringLiteral("onlyMyMovementsSubtitle")));
    m_onlyMine->setAccessibleName(tx(QStringLiteral("onlyMyMovements")));
    m_pinnedTitle->setText(tx(QStringLiteral("pinnedFilters")));
    m_pinnedInfo->setToolTip(tx(QStringLiteral("pinnedFiltersInfo")));
    m_reset->setText(tx(QStringLiteral("reset")));
    // Raised buttons: their icons in the button's own text colour.
    m_reset->setIcon(icons::icon(QStringLiteral("restart_alt"), WidgetTheme::current().onPrimary));
    m_clear->setText(tx(QStringLiteral("clear")));
    m_cancel->setText(tx(QStringLiteral("cancel")));
    m_search->setText(tx(QStringLiteral("search")));
    refresh();
}

// Fills both boxes anew from the state. clear() drops the selection too, so the pending choice is
// looked up by its data once the rows are in.
void HistorySearchDrawer::rebuildChoices()
{
    const HistorySearchCriteria &pending = m_state.pendingCriteria();
    m_status->clear();
    m_status->addItem(tx(QStringLiteral("allStatuses")), QString());
    for (const DocStatusStyle &row : docStatusStyles())
        m_status->addItem(tx(row.labelKey), row.code);
    // findData() returns -1 for a code that no row carries, and max() turns that into row 0, "all
    // statuses". The pending criteria are not changed by this.
    const int statusIndex = pending.docStatus() ? m_status->findData(*pending.docStatus()) : 0;
    m_status->setCurrentIndex(std::max(0, statusIndex));

    m_organization->clear();
    m_organization->addItem(tx(QStringLiteral("allOrganizations")), QVariant());
    for (const Json &org : m_state.organizations()) {
        // value() throws on an element that is not an object, so such an element is read as null.
        // An entry that yields no id gets no row, and its name is never looked up.
        const std::optional<qint64> id = json::referenceId(org.is_object() ? org.value("id", Json()) : Json());
        if (!id)
            continue;
        m_organization->addItem(recordText(org.value("name", Json())), QVariant::fromValue<qlonglong>(*id));
    }
    // The id is wrapped as qlonglong just as it was when the row was added, so that findData()
    // compares variants of one type.
    const int orgIndex = pending.organizationId()
        ? m_organization->findData(QVariant::fromValue<qlonglong>(*pending.organizationId()))
        : 0;
    m_organization->setCurrentIndex(std::max(0, orgIndex));
}

void HistorySearchDrawer::refresh()
{
    // While this is set, textsEdited() passes nothing on, so redrawing from the state cannot write
    // back into it.
    m_refreshing = true;
    rebuildChoices();
    m_onlyMine->setValue(m_state.pendingCriteria().onlyMyMovements());
    const bool busy = m_state.isBusy();
    const bool pinned = m_state.hasPinnedFilters();
    const WidgetTheme &t = WidgetTheme::current();
    m_pin->setText(tx(pinned ? QStringLiteral("updatePinnedFilters") : QStringLiteral("pinAndApply")));
    m_pin->setIcon(
        icons::icon(pinned ? QStringLiteral("push_pin") : QStringLiteral("push_pin_outlined"), t.onPrimary));
    // Pin, reset, clear and search are off while the state is busy. Cancel and close are left
    // alone, so the drawer can still be dismissed during a search.
    m_pin->setEnabled(!busy);
    m_reset->setEnabled(pinned && !busy);
    m_clear->setEnabled(!busy);
    m_search->setEnabled(!busy);
    m_refreshing = false;
    // The pin button's two texts differ in length, so the row is fitted after the new text is in
    // place.
    fitPinRow();
}

void HistorySearchDrawer::fitPinRow()
{
    // The pin and reset buttons stand side by side while both fit the width,
    // else one above the other: side by side they would widen the scrolling
    // middle past the drawer's right edge, cutting every row in it.
    m_pin->ensurePolished();
    m_reset->ensurePolished();
    // In a 320-pixel drawer the 12-pixel margins leave at most 296. Buttons of 190 and 110 with a
    // spacing of 6 want 306, so they are stacked; a 460-pixel drawer leaves up to 436, enough for
    // one row.
    const int wanted = m_pin->sizeHint().width() + m_pinRow->spacing() + m_reset->sizeHint().width();
    const QBoxLayout::Direction direction
        = wanted <= m_scroll->viewport()->width() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_pinRow->direction() != direction)
        m_pinRow->setDirection(direction);
}

bool HistorySearchDrawer::eventFilter(QObject *watched, QEvent *event)
{
    // The resize is only observed: the base class decides the result, so the viewport still
    // handles its own event.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        fitPinRow();
    return QFrame::eventFilter(watched, event);
}

// Writes a field only when its text differs, so an update that repeats what the user has just
// typed leaves the field and its cursor alone.
void HistorySearchDrawer::setTexts(const QString &customerText, const QString &documentText)
{
    if (m_customer->text() != customerText)
        m_customer->setText(customerText);
    if (m_document->text() != documentText)
        m_document->setText(documentText);
}

// Sends both texts whichever field changed, so the state gets them as a pair.
void HistorySearchDrawer::textsEdited()
{
    if (!m_refreshing)
        m_state.updatePendingTextCriteria(m_customer->text(), m_document->text());
}

// Shared by the search button and by Enter in either field. Enter does not pass through the
// button, so its disabled state cannot hold back a second search; the busy check here does.
void HistorySearchDrawer::submit()
{
    if (m_state.isBusy())
        return;
    async::spawn(m_state.applyDrawerSearch(), QStringLiteral("HistorySearchDrawer"));
}

void HistorySearchDrawer::keyPressEvent(QKeyEvent *event)
{
    // Escape asks for the same as the cancel button and stops here, so the key does not travel on
    // to the parent widget.
    if (event->key() == Qt::Key_Escape) {
        emit cancelRequested();
        return;
    }
    QFrame::keyPressEvent(event);
}
