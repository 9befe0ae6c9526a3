/*
 * Shows one page of past orders and receipts, with a filter box, a search drawer, a pager and
 * actions on the cards. An OrderListState holds the data: its changed signal runs refresh, which
 * sets the widgets from that state, and user input goes back as calls on it. Orders are acted on
 * in coroutines that ask, check, write or push another screen, whose result decides whether the
 * page is read again. Such a coroutine can outlast the page, so one that touches the page after a
 * wait first tests a QPointer to it. Wheel and drag at the top of the list feed one shared pull
 * state, which starts a refresh.
 */
#include "views/Home/order/history/order_list_page.h"

#include "shared/app/routes.h"
#include "API/base.h"
#include "API/pos.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "shared/app/navigator.h"
#include "shared/localization/localization.h"
#include "shared/session_bound_outcome.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/menu_drawer/menu_drawer_button.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/custom_container.h"
#include "shared/widgets/custom_pagination.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/read_retry.h"
#include "shared/widgets/shimmer_list.h"
#include "shared/widgets/textfield_theme.h"
#include "shared/widgets/widget_theme.h"
#include "theme/app_themes.h"
#include "views/Home/order/history/convert_sheet.h"
#include "views/Home/order/history/history_actions.h"
#include "views/Home/order/history/history_cards.h"
#include "views/Home/order/history/history_sale_args.h"
#include "shared/icons/icon.h"
#include "views/Home/order/history/history_search_drawer.h"
#include "views/Home/order/history/history_sync_card.h"
#include "views/Home/order/history/order_card_logic.h"
#include "views/Home/order/history/order_detail_page.h"
#include "views/Home/order/history/order_detail_page_args.h"
#include "views/Home/order/sale/order_new_page_args.h"
#include "views/Home/invoice/invoice_payment_details_page_args.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// The label given with most of the work spawned here; the retry of the first read passes its own.
const QString kContext = QStringLiteral("OrderListPage");

// A selected chip is filled, with the container colours for receipts and the primary ones for
// documents, so the two kinds stay apart when chosen. Unselected chips of both kinds look the
// same.
QString filterChipStyle(const WidgetTheme &t, bool selected, bool receipts)
{
    const QColor fill = selected ? (receipts ? t.primaryContainer : t.primary) : t.card;
    const QColor text = selected ? (receipts ? t.onPrimaryContainer : t.onPrimary) : t.onSurface;
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 14px;"
                          " padding: 4px 12px; } QPushButton:focus { border: 2px solid %4; }")
        .arg(fill.name(), text.name(), t.divider.name(), t.secondary.name());
}

} // namespace

// An empty source has no fetchOrders, so the other constructor puts the standard one in its place.
OrderListPage::OrderListPage(QWidget *parent)
    : OrderListPage(HistorySource(), parent)
{}

// The order of the steps matters. The state comes first because build hands it to the drawer,
// build comes before the connections that name m_drawer, and the first refresh needs the widgets.
// Loading starts last, when the signals it may raise already have their receivers.
OrderListPage::OrderListPage(HistorySource source, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("screen"));
    // Its back replaces it with the dashboard (goBack).
    Navigator::declareNeverClosesOntoBeneath(this);
    // fetchOrders alone decides: a source without it is replaced whole, including any other
    // function it carries.
    if (!source.fetchOrders) {
        // The server functions need this screen as their context.
        source = HistorySource::standard(ScreenContext(this));
    }
    m_state = new OrderListState(std::move(source), this);
    build();
    connect(m_state, &OrderListState::changed, this, &OrderListPage::refresh);
    // The first function says whether a retry is due, the second does it. It is due while a load
    // failure stands and nothing else is loading, writing or syncing; m_retryRunning keeps a
    // second retry from starting beside the first.
    m_readRetry = new ReadRetry(
        this,
        [this] {
            return !m_state->loadFailure().isEmpty() && !m_retryRunning && !m_state->isLoading() && !m_state->isBusy()
                && !m_state->isSyncing();
        },
        [this] { async::spawn(retryFirstRead(), QStringLiteral("OrderListPage::retryFirstRead")); });
    // A failed retry stays quiet: the failure already stands in the list's place, and a toast at
    // each attempt would only repeat it.
    connect(m_state, &OrderListState::loadFailed, this, [this](const QString &message) {
        if (!m_retryRunning)
            ToastMessage::show(this, message, ToastType::failure);
    });
    connect(m_state, &OrderListState::drawerCloseRequested, this, &OrderListPage::closeSearchDrawer);
    connect(m_state, &OrderListState::drawerTextsChanged, m_drawer, &HistorySearchDrawer::setTexts);
    // The card key holds neither theme nor language, so it is emptied here. Otherwise rebuildCards
    // would find it unchanged and leave the cards in the old colours and words.
    followThemeAndLanguage(this, [this] {
        retranslate();
        m_cardsKey = {};
        refresh();
    });
    retranslate();
    refresh();
    m_state->listen();
    async::spawn(m_state->initializeHistory(), kContext);
}

void OrderListPage::build()
{
    const WidgetTheme &t = WidgetTheme::current();
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Top bar.
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("historyBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 6, 8, 6);
    auto *menuButton = new MenuDrawerButton(this, bar);
    menuButton->setOnAppBar(true);
    barRow->addWidget(menuButton);
    m_title = new QLabel(bar);
    m_title->setObjectName(QStringLiteral("screenTitle"));
    QFont titleFont = t.titleLarge;
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    barRow->addWidget(m_title, 1);
    m_searchButton = new QToolButton(bar);
    m_searchButton->setObjectName(QStringLiteral("advancedSearchButton"));
    m_searchButton->setAutoRaise(true);
    m_searchButton->setIconSize(QSize(24, 24));
    connect(m_searchButton, &QToolButton::clicked, this, &OrderListPage::openSearchDrawer);
    barRow->addWidget(m_searchButton);
    // The dot is a child of the button, not of the bar's layout, so it lies over the icon's upper
    // right and moves with the button. refresh shows it while search criteria are applied.
    m_searchDot = new QLabel(m_searchButton);
    m_searchDot->setFixedSize(8, 8);
    m_searchDot->setStyleSheet(QStringLiteral("background: #E53935; border-radius: 4px;"));
    m_searchDot->move(22, 4);
    m_searchDot->hide();
    bar->setStyleSheet(
        QStringLiteral("QFrame#historyBar { background: %1; } QFrame#historyBar QLabel { color: %2; }")
            .arg(t.dark ? t.surface.name() : t.primary.name(), t.dark ? t.onSurface.name() : t.onPrimary.name()));
    MenuDrawer::markScreen(this, DrawerAction::myOrders);
    auto *frame = new PageFrame(bar, this);
    frame->setFooterMargins(QMargins());
    root->addWidget(frame);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // 1. The local filter box.
    auto *filterBox = new QFrame(content);
    filterBox->setObjectName(QStringLiteral("localFilterBox"));
    filterBox->setStyleSheet(
        QStringLiteral("QFrame#localFilterBox { border: 1px solid %1; border-radius: 12px; }").arg(t.divider.name()));
    auto *filterColumn = new QVBoxLayout(filterBox);
    filterColumn->setContentsMargins(12, 10, 12, 10);
    filterColumn->setSpacing(6);
    m_filterTitle = new QLabel(filterBox);
    QFont bold = m_filterTitle->font();
    bold.setBold(true);
    m_filterTitle->setFont(bold);
    filterColumn->addWidget(m_filterTitle);
    TextfieldOptions filterOptions;
    filterOptions.icono = icons::icon(QStringLiteral("filter_list"), t.bodyText);
    // Typing goes straight to the state, which keeps the filter text; rebuildCards takes it from
    // there as part of its key.
    filterOptions.onChanged = [this](const QString &text) { m_state->setLocalFilterText(text); };
    m_localFilter = new TextfieldTheme(QString(), filterOptions, filterBox);
    m_localFilter->setObjectName(QStringLiteral("localFilterField"));
    filterColumn->addWidget(m_localFilter);
    m_docTypeLabel = new QLabel(filterBox);
    m_docTypeLabel->setFont(bold);
    filterColumn->addWidget(m_docTypeLabel);
    auto *chipScroll = new QScrollArea(filterBox);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With a fixed height and no vertical bar the chips stay on one row, and a row wider than the
    // box scrolls sideways.
    chipScroll->setFixedHeight(44);
    // The chips are the stops; the strip itself would take the keys unseen.
    chipScroll->setFocusPolicy(Qt::NoFocus);
    m_chipHolder = new QWidget(chipScroll);
    m_chipRow = new QHBoxLayout(m_chipHolder);
    m_chipRow->setContentsMargins(0, 2, 0, 2);
    m_chipRow->setSpacing(8);
    // The stretch stays last: rebuildChips inserts from index 0, in front of it, so the chips keep
    // to the left at their own width.
    m_chipRow->addStretch();
    chipScroll->setWidget(m_chipHolder);
    filterColumn->addWidget(chipScroll);
    column->addWidget(filterBox);

    // 2. The sync slot.
    m_syncSlot = new QWidget(content);
    auto *slotLayout = new QVBoxLayout(m_syncSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_syncCard = new HistorySyncCard(m_syncSlot);
    slotLayout->addWidget(m_syncCard, 0, Qt::AlignLeft);
    // Closed means a maximum height of 0 and hidden. Both are needed: the height is what the
    // animation moves, and hiding also takes away the column's spacing around an empty slot.
    m_syncSlot->setMaximumHeight(0);
    m_syncSlot->hide();
    m_syncAnimation = new QVariantAnimation(this);
    connect(m_syncAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_syncSlot->setMaximumHeight(v.toInt()); });
    // The end of an opening comes here too, so the slot is hidden only if it is meant to be
    // closed. A stopped animation does not emit finished, so turning round midway hides nothing.
    connect(m_syncAnimation, &QVariantAnimation::finished, this, [this] {
        if (!m_syncSlotShown)
            m_syncSlot->hide();
    });
    column->addWidget(m_syncSlot);

    // After a write that may have been done, when the page could not be read
    // again: says so, with the retry.
    m_unsureBanner = new QFrame(content);
    m_unsureBanner->setObjectName(QStringLiteral("unsureWriteBanner"));
    m_unsureBanner->setAttribute(Qt::WA_StyledBackground, true);
    auto *bannerRow = new QHBoxLayout(m_unsureBanner);
    bannerRow->setContentsMargins(12, 8, 12, 8);
    m_unsureText = new QLabel(m_unsureBanner);
    m_unsureText->setWordWrap(true);
    bannerRow->addWidget(m_unsureText, 1);
    m_unsureRetry = new QPushButton(m_unsureBanner);
    m_unsureRetry->setObjectName(QStringLiteral("unsureWriteRetry"));
    // Runs the same recheck that a card action or an unsure result from the detail screen starts.
    connect(m_unsureRetry, &QPushButton::clicked, this,
            [this] { async::spawn(m_state->recheckAfterUnsureWrite(), kContext); });
    bannerRow->addWidget(m_unsureRetry);
    m_unsureBanner->hide();
    column->addWidget(m_unsureBanner);

    // 3. The list area.
    m_body = new QStackedWidget(content);
    // The order of adding is fixed: index 0 is the shimmer, index 1 the list. refresh and
    // shimmerShown use these numbers.
    m_body->addWidget(new ShimmerList(5, 8, m_body));
    m_listScroll = new QScrollArea(m_body);
    m_listScroll->setObjectName(QStringLiteral("historyList"));
    m_listScroll->setFrameShape(QFrame::NoFrame);
    m_listScroll->setWidgetResizable(true);
    m_listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The cards and the pager are the stops; the area itself would take the
    // keys with no ring to show where they are.
    m_listScroll->setFocusPolicy(Qt::NoFocus);
    auto *holder = new QWidget(m_listScroll);
    m_cardColumn = new QVBoxLayout(holder);
    m_cardColumn->setContentsMargins(0, 0, 4, 16);
    m_cardColumn->setSpacing(8);
    // First in the column, so that the cards move down as the area grows.
    m_pullArea = new PullArea(holder);
    m_cardColumn->addWidget(m_pullArea);
    m_cardList = new HistoryCardList(holder);
    m_cardColumn->addWidget(m_cardList);
    // The handlers get references that hold for the signal only. The coroutines take the order by
    // value, so they keep their own copy across their waits.
    connect(m_cardList, &HistoryCardList::orderActivated, this,
            [this](const OrderRecord &order) { async::spawn(openOrder(order), kContext); });
    connect(m_cardList, &HistoryCardList::orderActionChosen, this,
            [this](const QString &value, const OrderRecord &order) {
                async::spawn(onOrderAction(value, order), kContext);
            });
    connect(m_cardList, &HistoryCardList::receiptActivated, this,
            [this](const InvoicePaymentReceipt &receipt) { openReceipt(receipt); });
    connect(m_cardList, &HistoryCardList::receiptPrintRequested, this, [this](const InvoicePaymentReceipt &receipt) {
        async::spawn(printInvoicePaymentReceipt(this, receipt), kContext);
    });
    m_empty = new QLabel(holder);
    m_empty->setObjectName(QStringLiteral("noMatches"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(80);
    m_cardColumn->addWidget(m_empty);
    m_range = new QLabel(holder);
    m_range->setObjectName(QStringLiteral("historyRange"));
    m_range->setAlignment(Qt::AlignCenter);
    m_range->setFont(t.bodySmall);
    // The filtered line is long: on one line it would widen the list past
    // the window, cutting every card's right side.
    m_range->setWordWrap(true);
    m_cardColumn->addWidget(m_range);
    m_cardColumn->addSpacing(10);
    // Starts with no moves at all; refresh sets the real page, the page count and the two
    // callbacks.
    m_pagination = new CustomPagination(0, 1, nullptr, nullptr, holder);
    m_cardColumn->addWidget(m_pagination);
    m_cardColumn->addStretch();
    m_listScroll->setWidget(holder);
    // A scroll area gets its wheel and mouse events at the viewport, so the filter sits there and
    // not on the area.
    m_listScroll->viewport()->installEventFilter(this);
    // Once the list has scrolled off its top, by whatever means, the pull is told so; a pull
    // belongs to the top only.
    connect(m_listScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value > 0)
            m_pull.leaveTop();
    });
    m_body->addWidget(m_listScroll);
    column->addWidget(m_body, 1);

    // The list scrolls inside the box; the box itself does not scroll.
    auto *boxHolder = new QWidget;
    auto *center = new QHBoxLayout(boxHolder);
    center->setContentsMargins(0, 0, 0, 0);
    CustomContainer::Options boxOptions;
    center->addWidget(new CustomContainer(content, boxOptions, boxHolder));
    frame->setBareBody(boxHolder);

    // A wheel has no release event. Each notch restarts this timer, and 250 ms without another
    // notch counts as letting go.
    m_wheelRelease = new QTimer(this);
    m_wheelRelease->setSingleShot(true);
    m_wheelRelease->setInterval(250);
    connect(m_wheelRelease, &QTimer::timeout, this, &OrderListPage::releasePull);

    // The floating add button: a new document of the terminal's sales type.
    if (POS::docTypeID) {
        // Made only if the terminal has a document type when the screen is built. Otherwise
        // m_addButton stays null, which is why retranslate and placeOverlays test it.
        m_addButton = new QPushButton(this);
        m_addButton->setObjectName(QStringLiteral("historyAddButton"));
        m_addButton->setFixedSize(56, 56);
        m_addButton->setIconSize(QSize(28, 28));
        m_addButton->setIcon(icons::icon(QStringLiteral("add"), t.onPrimary, 28));
        m_addButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 28px; }"
                                                  " QPushButton:focus { border: 3px solid %2; }")
                                       .arg(t.primary.name(), t.primaryContainer.name()));
        connect(m_addButton, &QPushButton::clicked, this, &OrderListPage::openNewOrder);
    }

    // The search drawer, over a scrim, at the right edge.
    m_scrim = new QWidget(this);
    m_scrim->setObjectName(QStringLiteral("drawerScrim"));
    m_scrim->setAttribute(Qt::WA_StyledBackground, true);
    m_scrim->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 90);"));
    m_scrim->installEventFilter(this);
    m_scrim->hide();
    m_drawer = new HistorySearchDrawer(*m_state, this);
    m_drawer->hide();
    // Cancelling drops the draft before the drawer closes, as Escape and a click on the scrim do.
    connect(m_drawer, &HistorySearchDrawer::cancelRequested, this, [this] {
        m_state->resetSearchDraft();
        closeSearchDrawer();
    });
}

// Sets whatever depends on the language, and the colours that go with it, so it can run again at
// any time. The constructor also relies on it for the first texts, since build leaves the labels
// empty.
void OrderListPage::retranslate()
{
    const WidgetTheme &t = WidgetTheme::current();
    m_title->setText(tx(QStringLiteral("myOrders")));
    m_searchButton->setToolTip(tx(QStringLiteral("advancedSearch")));
    m_searchButton->setAccessibleName(tx(QStringLiteral("advancedSearch")));
    m_searchButton->setIcon(icons::icon(QStringLiteral("tune"), t.dark ? t.onSurface : t.onPrimary));
    m_filterTitle->setText(tx(QStringLiteral("filterThisPage")));
    m_localFilter->setLabel(tx(QStringLiteral("customerOrderReceipt")));
    m_docTypeLabel->setText(tx(QStringLiteral("documentTypeFilter")));
    m_empty->setText(tx(QStringLiteral("noMatchesThisPage")));
    m_unsureBanner->setStyleSheet(
        QStringLiteral("QFrame#unsureWriteBanner { border: 1px solid %1; border-radius: 12px; }"
                       " QFrame#unsureWriteBanner QLabel { color: %1; }")
            .arg(t.error.name()));
    m_unsureText->setText(tx(QStringLiteral("unsureWriteCheckFailed")));
    m_unsureRetry->setText(tx(QStringLiteral("retry")));
    if (m_addButton)
        m_addButton->setAccessibleName(POS::docTypeName.value_or(QString()));
}

// Runs at every change of the state and must stay cheap and repeatable: it reads the state and
// sets the widgets, and keeps no result of its own but the last listed page. Cards are rebuilt
// only when their key changed.
void OrderListPage::refresh()
{
    const OrderListState &s = *m_state;
    m_body->setCurrentIndex(s.isLoading() ? 0 : 1);
    // A sync that belongs to a refresh does not open the slot.
    showSyncSlot(s.isSyncing() && !s.isRefreshing());
    m_searchDot->setVisible(!s.appliedCriteria().isEmpty());
    // A write may have been done: its card is not offered again before the
    // server was read.
    m_cardList->setEnabled(s.unsureWriteCheck() != UnsureWriteCheck::reading);
    // The banner stands only while the recheck has failed. While it is still reading, the disabled
    // cards are the sign.
    m_unsureBanner->setVisible(s.unsureWriteCheck() == UnsureWriteCheck::failed);
    rebuildCards();
    rebuildChips();
    // Only another page goes back to the top; reading the same page again keeps the reader's
    // place. Going from page 0 to 1, the refresh during loading is skipped, and the first one
    // after it stores 1 and scrolls to 0. Later refreshes of page 1 leave the bar alone.
    if (!s.isLoading() && s.currentPage() != m_listedPage) {
        m_listedPage = s.currentPage();
        m_listScroll->verticalScrollBar()->setValue(0);
    }
    // Nothing read and the server away: its failure, not a page of 0 activities.
    const QString failure = s.loadFailure();
    // rebuildCards has already decided whether this label is visible; here it gets its text. It
    // must come after retranslate, which sets the plain "no matches" text.
    m_empty->setText(failure.isEmpty() ? tx(QStringLiteral("noMatchesThisPage")) : failure);
    m_empty->setStyleSheet(QStringLiteral("color: %1;")
                               .arg(failure.isEmpty() ? appThemeNotifier().value().scheme.onSurfaceVariant.name()
                                                      : WidgetTheme::current().error.name()));
    m_empty->setWordWrap(true);
    // With a failure standing, a range of 0 and a pager would pass for a real, empty result.
    m_range->setVisible(failure.isEmpty());
    m_pagination->setVisible(failure.isEmpty());
    m_range->setText(s.rangeText());
    // Pages count from 0, and the callbacks hold the page by value: on page 2 they load 1 and 3,
    // even if the state has moved on before the click. A null callback means there is no move that
    // way. The last argument, false, keeps the cache.
    const HistoryPagerView pager = s.pagination();
    const int page = int(s.currentPage());
    m_pagination->setState(page, pager.pageCount,
                           pager.canGoPrevious ? std::function<void()>(
                               [this, page] { async::spawn(m_state->loadHistory(false, page - 1, false), kContext); })
                                               : nullptr,
                           pager.canGoNext ? std::function<void()>(
                               [this, page] { async::spawn(m_state->loadHistory(false, page + 1, false), kContext); })
                                           : nullptr);
    // The drawer shows the same state and has to follow its changes too.
    m_drawer->refresh();
}

// Building cards is the costly part of a refresh, so it is skipped while the key is the same. The
// key must hold all that the cards depend on; an input left out of it would leave old cards
// standing. Theme and language are handled by emptying the key.
void OrderListPage::rebuildCards()
{
    const CardsKey key{m_state->itemsVersion(), POS::isPOSMode, m_state->localFilterText(), m_state->docTypeFilter()};
    if (key == m_cardsKey)
        return;
    m_cardsKey = key;
    const QList<HistoryItem> items = m_state->unifiedHistory();
    m_cardList->setItems(items, POS::isPOSMode);
    m_cardList->setVisible(!items.isEmpty());
    // The tab order is filter field, cards, previous, next. It is set again after the items, so
    // that the chain runs through the list as it now is.
    setTabOrder(m_localFilter->editor(), m_cardList);
    QWidget *previous = m_cardList;
    m_empty->setVisible(items.isEmpty());
    setTabOrder(previous, m_pagination->previousButton());
    setTabOrder(m_pagination->previousButton(), m_pagination->nextButton());
}

// Unlike the cards, the chips are made anew at every refresh, so their checked look comes from the
// state and not from the toggle Qt makes on a click.
void OrderListPage::rebuildChips()
{
    const QList<LocalFilterChip> chips = m_state->localFilterChips();
    // The clicked chip is the sender of the change that rebuilds them: it
    // goes from the event loop, not under its own click handler.
    for (QPushButton *chip : m_chips) {
        // Hidden and out of the row at once, since deleteLater leaves the chip alive until the
        // event loop; it would otherwise stand beside its successor until then.
        chip->hide();
        m_chipRow->removeWidget(chip);
        chip->deleteLater();
    }
    m_chips.clear();
    const WidgetTheme &t = WidgetTheme::current();
    int at = 0;
    for (const LocalFilterChip &chip : chips) {
        auto *button = new QPushButton(chip.label, m_chipHolder);
        button->setObjectName(QStringLiteral("localFilterChip"));
        button->setCheckable(true);
        button->setChecked(chip.selected);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(filterChipStyle(t, chip.selected, chip.receipts));
        if (chip.receipts)
            button->setIcon(
                icons::icon(QStringLiteral("payments"), chip.selected ? t.onPrimaryContainer : t.onSurface, 16));
        // Copied, because the click comes long after the loop's chip is gone.
        const std::optional<QString> value = chip.value;
        const bool selected = chip.selected;
        connect(button, &QPushButton::clicked, this, [this, value, selected] {
            // Tapping "All" always clears; another chip toggles itself.
            if (!value || selected)
                m_state->setDocTypeFilter(std::nullopt);
            else
                m_state->setDocTypeFilter(value);
        });
        // Indexes 0, 1, 2 and so on keep the chips in the state's order and before the closing
        // stretch.
        m_chipRow->insertWidget(at++, button);
        m_chips.append(button);
    }
}

// Opens or closes the slot by animating its maximum height. m_syncSlotShown is the aim, not the
// present look: it changes at once, while the slot itself may need another 180 ms to close.
void OrderListPage::showSyncSlot(bool show)
{
    // refresh calls this at each change; without the test it would restart a running animation
    // every time.
    if (show == m_syncSlotShown)
        return;
    m_syncSlotShown = show;
    m_syncAnimation->stop();
    const int full = m_syncCard->sizeHint().height();
    // Starts from the height reached so far, so that a turn midway does not jump: a closing caught
    // at 30 opens again from 30. A slot that is not visible starts from 0.
    m_syncAnimation->setStartValue(m_syncSlot->isVisible() ? m_syncSlot->maximumHeight() : 0);
    m_syncAnimation->setEndValue(show ? full : 0);
    m_syncAnimation->setDuration(show ? 280 : 180);
    // Shown before the start, or the growth would run on a hidden widget. The closing is hidden at
    // its end, in the finished handler.
    if (show)
        m_syncSlot->show();
    m_syncAnimation->start();
}

bool OrderListPage::shimmerShown() const { return m_body->currentIndex() == 0; }

// The aim of the slot: true from the start of the opening and false from the start of the closing.
bool OrderListPage::syncCardShown() const { return m_syncSlotShown; }

QString OrderListPage::rangeText() const { return m_range->text(); }

QString OrderListPage::emptyText() const { return m_empty->text(); }

// isHidden asks about the label itself, while isVisible would also be false whenever the page is
// not on screen.
bool OrderListPage::emptyShown() const { return !m_empty->isHidden(); }

QString OrderListPage::unsureWriteText() const { return m_unsureText->text(); }

bool OrderListPage::searchDotShown() const { return !m_searchDot->isHidden(); }

// ---- Drawer ---------------------------------------------------------------------

void OrderListPage::openSearchDrawer()
{
    // The draft is reset before the drawer reads it, so that edits left from an earlier opening do
    // not show up again.
    m_state->resetSearchDraft();
    m_drawerOpen = true;
    m_drawer->refresh();
    // m_drawerOpen is already set, so this both sizes the overlays to the present page and stacks
    // them. They are placed while hidden and do not appear at an old size.
    placeOverlays();
    m_scrim->show();
    // The scrim goes up first and the drawer after it; the other way round the scrim would cover
    // the drawer and take its clicks.
    m_scrim->raise();
    m_drawer->show();
    m_drawer->raise();
    m_drawer->customerField()->editor()->setFocus();
}

void OrderListPage::closeSearchDrawer()
{
    // The state can ask for closing when no drawer is open; without this test the focus would jump
    // to the search button.
    if (!m_drawerOpen)
        return;
    m_drawerOpen = false;
    m_drawer->hide();
    m_scrim->hide();
    // The focus was in the drawer; it goes back to the button that opened it, so the keyboard
    // keeps its place.
    m_searchButton->setFocus();
}

// These widgets are in no layout, so each resize, each show and each opening of the drawer has to
// place them again.
void OrderListPage::placeOverlays()
{
    // A narrow page caps the drawer: if widthFor gave 400 on a page 360 wide, the drawer would
    // take 360 and start at x = 0.
    const int width = std::min(HistorySearchDrawer::widthFor(this->width()), this->width());
    m_drawer->setGeometry(this->width() - width, 0, width, height());
    m_scrim->setGeometry(rect());
    if (m_addButton) {
        // Keeps 24 from the right and 64 from the bottom: on a page of 1280 by 800 the 56 wide
        // button stands at 1200, 680.
        m_addButton->move(this->width() - 24 - m_addButton->width(), height() - 64 - m_addButton->height());
        m_addButton->raise();
    }
    // Raised after the add button, which would otherwise float above the scrim and stay clickable.
    if (m_drawerOpen) {
        m_scrim->raise();
        m_drawer->raise();
    }
}

void OrderListPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void OrderListPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeOverlays();
    // Only the first show puts the focus in the filter field. When the page is shown again after
    // another screen, the focus is left where it is.
    if (!m_started) {
        m_started = true;
        m_localFilter->editor()->setFocus();
    }
}

// Reads page 0 again as an initial load, without clearing the cache. The flag is up before the
// load starts, since it both silences the failure toast and holds back a further retry.
QCoro::Task<> OrderListPage::retryFirstRead()
{
    QPointer<OrderListPage> self(this);
    m_retryRunning = true;
    const bool initialLoad = true;
    const qint64 firstPage = 0;
    const bool resetCache = false;
    co_await m_state->loadHistory(initialLoad, firstPage, resetCache);
    if (self)
        m_retryRunning = false;
}

// ---- Pull to refresh ------------------------------------------------------------

void OrderListPage::pullTo(double distance)
{
    // The distance is the whole way above the top, not the step since the last call; 0 takes the
    // pull back.
    followPull(m_pull.pullTo(distance));
}

// Every pull, by wheel or drag, ends here. The area is redrawn first; armed is true when this
// movement was the one to start a refresh.
void OrderListPage::followPull(bool armed)
{
    m_pullArea->follow(m_pull);
    if (armed)
        async::spawn(runPullRefresh(), kContext);
}

// Called when the wheel has been quiet and when a dragging button is let go. The area follows
// whatever state the release leaves.
void OrderListPage::releasePull()
{
    m_pull.release();
    m_pullArea->follow(m_pull);
}

// travel is the whole vertical way since the press, down being positive. The caller has made sure
// that m_drag is set.
void OrderListPage::followDrag(double travel)
{
    // The list moves with the pointer. Above its top the drag pulls (the
    // area grows under the pointer, so the cards still follow it); at its
    // end it stops.
    QScrollBar *bar = m_listScroll->verticalScrollBar();
    // Pressed with the bar at 120, a drag of 50 down gives 70, and one of 150 gives -30: the bar
    // goes to 0 and the remaining 30 become the pull. Dragging 80 up gives 200.
    const double offset = m_drag->scrollAtPress - travel;
    if (offset < 0) {
        bar->setValue(0);
        // One refresh a drag: a hand still down once it is over arms nothing more.
        if (!m_drag->armed) {
            pullTo(-offset);
            // A state past Drag means that this pull has started its refresh. The mark stays until
            // the next press, so the rest of the drag pulls no more.
            m_drag->armed = m_pull.state() != PullState::Drag && m_pull.state() != PullState::Inactive;
        }
        return;
    }
    // The hand came back below the top before arming, so the pull is closed before the list
    // scrolls again.
    if (m_pull.state() == PullState::Drag)
        pullTo(0);
    bar->setValue(std::min(int(std::lround(offset)), bar->maximum()));
}

// The state is told of the start before the wait and of the end after it, also when the refresh
// failed; otherwise the area would stay open.
QCoro::Task<> OrderListPage::runPullRefresh()
{
    QPointer<OrderListPage> self(this);
    m_pull.refreshStarted();
    m_pullArea->follow(m_pull);
    try {
        co_await m_state->refreshHistory();
    } catch (...) {
        // The refresh's failure is the load's to report; the area closes anyway.
    }
    if (!self)
        co_return;
    m_pull.refreshEnded();
    m_pullArea->follow(m_pull);
    // The ended state stays for 200 ms before the area settles. With the page as its context the
    // timer does nothing once the page is gone.
    QTimer::singleShot(200, this, [this] {
        m_pull.settle();
        m_pullArea->follow(m_pull);
    });
}

bool OrderListPage::eventFilter(QObject *watched, QEvent *event)
{
    // A click beside the drawer cancels it. The event ends here, so nothing beneath reacts to the
    // same click.
    if (watched == m_scrim && event->type() == QEvent::MouseButtonPress) {
        m_state->resetSearchDraft();
        closeSearchDrawer();
        return true;
    }
    if (watched == m_listScroll->viewport()) {
        const bool atTop = m_listScroll->verticalScrollBar()->value() == 0;
        switch (event->type()) {
        case QEvent::Wheel: {
            auto *wheel = static_cast<QWheelEvent *>(event);
            const int dy = wheel->angleDelta().y();
            // An upward notch at the top starts a pull. While one is under way, downward notches
            // come here too and take it back instead of scrolling the list.
            if (atTop && (dy > 0 || m_pull.state() == PullState::Drag)) {
                // The notch's own time, as the desktop stamped it; its arrival when it carries none.
                const qint64 at = wheel->timestamp() != 0 ? qint64(wheel->timestamp()) : Clock::steadyMs();
                // Wheel angle is scaled to pull distance: a usual notch of 120 adds 24, and one of
                // -120 takes 24 off.
                followPull(m_pull.wheelNotch(dy / 5.0, at));
                m_wheelRelease->start();
                return true;
            }
            break;
        }
        // The press is noted but passed on, as it may still be a plain click.
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // A press on a card or between cards, wherever the list stands.
            if (mouse->button() == Qt::LeftButton)
                m_drag = ListDrag{mouse->globalPosition(), m_listScroll->verticalScrollBar()->value()};
            break;
        }
        case QEvent::MouseMove: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (!m_drag || !(mouse->buttons() & Qt::LeftButton))
                break;
            // Measured in global positions, because the content moves under the pointer during the
            // drag and local ones would shift with it.
            const QPointF travel = mouse->globalPosition() - m_drag->pressedAt;
            // Within the distance a click may wander the press stays a click
            // on its card; past it the pointer drags and the card opens nothing.
            if (!m_drag->moving && travel.toPoint().manhattanLength() <= QApplication::startDragDistance())
                break;
            // Stays set until the release, so coming back near the starting point does not turn
            // the drag into a click again.
            m_drag->moving = true;
            followDrag(travel.y());
            return true;
        }
        case QEvent::MouseButtonRelease:
            // A press that never moved has no pull to let go. The drag record is dropped in either
            // case.
            if (m_drag && m_drag->moving)
                releasePull();
            m_drag.reset();
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Keys and back ---------------------------------------------------------------

void OrderListPage::goBack()
{
    // Queued: the key or click that asked must not be inside this screen when it goes.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Checked when the queued call runs: a second Escape pressed at once finds another
            // screen current, or this one gone, and replaces nothing.
            if (Navigator *nav = navigatorKey().currentState(); nav && nav->current() == this)
                nav->replace(makeScreen(route::dashboard));
        },
        Qt::QueuedConnection);
}

// Escape undoes one layer at a time: first the open drawer, then the text in the filter field, and
// only then does it leave the screen. The order of these tests is what keeps that so.
void OrderListPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_drawerOpen) {
        m_state->resetSearchDraft();
        closeSearchDrawer();
        return;
    }
    // Escape first empties the filter field that holds text, then leaves.
    if (event->key() == Qt::Key_Escape && !m_localFilter->text().isEmpty()) {
        // Field and state are emptied separately, so the cards follow without depending on the
        // field to report a text set from code.
        m_localFilter->setText(QString());
        m_state->setLocalFilterText(QString());
        return;
    }
    // Alt must be the only modifier: with Ctrl+Alt+Left the key goes on to the base class.
    if (event->key() == Qt::Key_Back || event->key() == Qt::Key_Escape
        || (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier)) {
        goBack();
        return;
    }
    if (event->key() == Qt::Key_F5) {
        async::spawn(m_state->refreshHistory(), kContext);
        return;
    }
    QWidget::keyPressEvent(event);
}

void OrderListPage::mousePressEvent(QMouseEvent *event)
{
    // The mouse's back button leaves at once, without the steps that Escape takes first.
    if (event->button() == Qt::BackButton) {
        goBack();
        return;
    }
    QWidget::mousePressEvent(event);
}

// ---- Opening screens ------------------------------------------------------------

void OrderListPage::reload() { async::spawn(m_state->loadHistory(false, m_state->currentPage(), true), kContext); }

// Shows the order's detail and waits until it closes. The result can arrive in two ways, as the
// answer of push or later by the signal, and both go to takeDetailResult.
QCoro::Task<> OrderListPage::openOrder(OrderRecord order)
{
    QPointer<OrderListPage> self(this);
    Navigator *nav = navigatorKey().currentState();
    if (!nav)
        co_return;
    QWidget *detail = makeScreen(route::orderDetail, OrderDetailPageArgs{std::move(order)});
    // Closed while its write ran, the detail gives that write's result when it ends.
    if (auto *page = qobject_cast<OrderDetailPage *>(detail))
        connect(page, &OrderDetailPage::resultAfterLeaving, this, &OrderListPage::takeDetailResult);
    const QVariant result = co_await nav->push(detail);
    if (!self)
        co_return;
    takeDetailResult(result);
}

// The type is tested before the value because QVariant converts freely: a non-empty string such as
// the "possibly changed" mark would also read as true. An unsure write is rechecked, a sure change
// reloads the page, and anything else leaves it as it is.
void OrderListPage::takeDetailResult(const QVariant &result)
{
    if (result.typeId() == QMetaType::QString && result.toString() == kOrderDetailPossiblyChanged)
        async::spawn(m_state->recheckAfterUnsureWrite(), kContext);
    else if (result.typeId() == QMetaType::Bool && result.toBool())
        reload();
}

// The result of the receipt screen is not read, so closing it does not reload the page.
void OrderListPage::openReceipt(const InvoicePaymentReceipt &receipt)
{
    if (Navigator *nav = navigatorKey().currentState()) {
        async::spawn(nav->push(makeScreen(route::receiptDetail, InvoicePaymentDetailsPageArgs{receipt})), kContext);
    }
}

void OrderListPage::openNewOrder()
{
    Navigator *nav = navigatorKey().currentState();
    // The document type is tested again at the click, since it is shared and the button was made
    // when the screen was built.
    if (!nav || !POS::docTypeID)
        return;
    OrderNewPageArgs args;
    args.isRefund = POS::docSubTypeSO == QStringLiteral("RM");
    args.doctypeID = POS::docTypeID;
    args.orderName = POS::docTypeName;
    async::spawn(nav->push(makeScreen(route::sale, args)), kContext);
}

// ---- Card actions ---------------------------------------------------------------

QCoro::Task<> OrderListPage::onOrderAction(QString value, OrderRecord order)
{
    // While a write may have been done and the page was not read since, the
    // writes on an order read the page first instead of going out.
    const bool writes = value == QLatin1String("arc") || value == QLatin1String("docComplete")
        || value == QLatin1String("refund");
    // The chosen action is dropped in both cases: a read under way is left to finish, a failed one
    // is started again. The user then chooses anew, from cards that show what the server has.
    if (writes && m_state->unsureWriteCheck() != UnsureWriteCheck::none) {
        if (m_state->unsureWriteCheck() == UnsureWriteCheck::failed)
            co_await m_state->recheckAfterUnsureWrite();
        co_return;
    }
    // A completion of this order whose answer was lost may still land: it is
    // refused until the server's working time has passed; then the page is
    // read first. A return or a credit note asks the return check, which
    // first refuses while a refund of the order sent from this workstation
    // may still land (a credit note whose answer was lost, a held return).
    const std::optional<qint64> orderId = orderFacts(order).id;
    // Only completion asks for its hold here; refund and credit note meet theirs in
    // returnCheckPasses. An order without an id skips the hold.
    if (value == QLatin1String("docComplete") && orderId) {
        const OrderActionHold hold = m_state->actionHold(*orderId, OrderActionKind::complete);
        if (hold.state == OrderActionHold::State::mayStillLand) {
            ToastMessage::show(this, hold.refusalText(), ToastType::warning);
            co_return;
        }
        // The page is read and the completion is not sent; the user can choose it again on the
        // fresh card.
        if (hold.state == OrderActionHold::State::readFirst) {
            co_await m_state->recheckAfterUnsureWrite();
            co_return;
        }
    }
    if (value == QLatin1String("duplicate")) {
        Navigator *nav = navigatorKey().currentState();
        if (!nav)
            co_return;
        const OrderNewPageArgs args = duplicateOrderArgs(order);
        async::spawn(nav->push(makeScreen(route::sale, args)), kContext);
    } else if (value == QLatin1String("convert")) {
        co_await convertOrder(std::move(order));
    } else if (value == QLatin1String("refund")) {
        co_await refundOrder(std::move(order));
    } else if (value == QLatin1String("arc")) {
        co_await creditMemo(std::move(order));
    } else if (value == QLatin1String("docComplete")) {
        co_await completeOrder(std::move(order));
    } else if (value == QLatin1String("printTicket")) {
        const OrderTicketLayouts layouts = OrderTicketLayouts::standard();
        co_await printOrderTicket(this, std::move(order), layouts);
    } else if (value == QLatin1String("printGiftInvoice")) {
        // Taken before the order is moved into the print. The gift print is for completed orders
        // that are no returns; for others the choice does nothing.
        const OrderFacts facts = orderFacts(order);
        if (facts.completed && !facts.isReturn)
            co_await printGiftInvoice(this, std::move(order));
    }
}

// True only when the state allows the return. Each refusal tells its reason in a toast, and a
// check that failed counts as a refusal. If the page is gone, the answer is false and nothing is
// shown.
QCoro::Task<bool> OrderListPage::returnCheckPasses(qint64 orderId, Json invoices)
{
    QPointer<OrderListPage> self(this);
    const ReturnCheck check = co_await m_state->checkReturnAllowed(orderId, std::move(invoices));
    if (!self)
        co_return false;
    if (check == ReturnCheck::failed) {
        ToastMessage::show(this, tx(QStringLiteral("returnValidationError")), ToastType::failure);
        co_return false;
    }
    if (check == ReturnCheck::alreadyExists) {
        ToastMessage::show(this, tx(QStringLiteral("returnAlreadyExists")), ToastType::warning);
        co_return false;
    }
    if (check == ReturnCheck::refundWaits) {
        const QString waiting = m_state->refundThatMayLand(orderId).historyText();
        ToastMessage::show(this, waiting, ToastType::warning);
        co_return false;
    }
    co_return true;
}

// The check comes before the question, so the user is not asked about a return that would be
// refused anyway.
QCoro::Task<bool> OrderListPage::confirmReturn(qint64 orderId, Json invoices)
{
    QPointer<OrderListPage> self(this);
    const bool passes = co_await returnCheckPasses(orderId, invoices);
    if (!passes || !self)
        co_return false;
    const bool yes = co_await askCreditNote(this);
    // A yes given after the page has gone counts as no, so the callers do not go on with it.
    const bool goOn = yes && self;
    co_return goOn;
}

// The refund itself is made on the sale screen, which gets the order's id. Only a result of true,
// a bool, reads the shown page again; closing the sale without one changes nothing here.
QCoro::Task<> OrderListPage::refundOrder(OrderRecord order)
{
    QPointer<OrderListPage> self(this);
    const std::optional<qint64> orderId = refundOrderId(order);
    if (!orderId)
        co_return;
    const Json invoices = orderFacts(order).invoices;
    const bool confirmed = co_await confirmReturn(*orderId, invoices);
    if (!confirmed || !self)
        co_return;
    Navigator *nav = navigatorKey().currentState();
    if (!nav)
        co_return;
    const OrderNewPageArgs args = refundOrderArgs(orderId);
    QWidget *sale = makeScreen(route::sale, args);
    const QVariant result = co_await nav->push(sale);
    if (self && result.typeId() == QMetaType::Bool && result.toBool())
        co_await m_state->reloadShownPage();
}

// Unlike refundOrder this writes directly, with no further screen in between, hence the second
// check right before the write.
QCoro::Task<> OrderListPage::creditMemo(OrderRecord order)
{
    QPointer<OrderListPage> self(this);
    const std::optional<qint64> orderId = orderFacts(order).id;
    if (!orderId)
        co_return;
    const Json invoices = orderFacts(order).invoices;
    const bool confirmed = co_await confirmReturn(*orderId, invoices);
    if (!confirmed || !self)
        co_return;
    // A return may have been made while the question was open.
    const bool stillPasses = co_await returnCheckPasses(*orderId, invoices);
    if (!stillPasses || !self)
        co_return;
    // Left meanwhile through the drawer, the page lives on, hidden, until
    // the write has said how it ended.
    const ScreenWork crediting(this);
    // Taken before the write starts, so the outcome is bound to the session that asked for it and
    // not to one signed in during the wait.
    const SessionBoundOutcome told = SessionBoundOutcome::ofSignedIn();
    const QString failure = co_await m_state->createCreditMemo(std::move(order));
    // An empty text means success, which needs no message here.
    if (self && !failure.isEmpty())
        told.tell([&] { ToastMessage::show(this, failure, ToastType::failure); });
}

// onOrderAction has already asked for the hold of a lost completion, so only the question stands
// before the write. Failure comes back as text, as with the credit note.
QCoro::Task<> OrderListPage::completeOrder(OrderRecord order)
{
    QPointer<OrderListPage> self(this);
    const bool yes = co_await askCompleteOrder(this);
    if (!yes || !self)
        co_return;
    // Lives to the end of the coroutine and so covers the whole write, as in creditMemo.
    const ScreenWork completing(this);
    const SessionBoundOutcome told = SessionBoundOutcome::ofSignedIn();
    const QString failure = co_await m_state->completeOrder(std::move(order));
    if (self && !failure.isEmpty())
        told.tell([&] { ToastMessage::show(this, failure, ToastType::failure); });
}

QCoro::Task<> OrderListPage::convertOrder(OrderRecord order)
{
    QPointer<OrderListPage> self(this);
    // Read before the sheet opens, since the targets are built from the order and these types
    // together.
    const QList<Json> docTypes = co_await m_state->conversionDocTypes();
    if (!self)
        co_return;
    const QList<ConvertTarget> targets = convertTargets(order, tx(QStringLiteral("genericDocument")), docTypes);
    // A sheet with a title and nothing to pick helps no one.
    if (targets.isEmpty()) {
        ToastMessage::show(this, tx(QStringLiteral("noDocTypesAvailable")), ToastType::help);
        co_return;
    }
    const QString title = tx(QStringLiteral("documentType"));
    const std::optional<ConvertTarget> chosen = co_await chooseConvertTarget(this, title, targets);
    // Nothing chosen means the sheet was closed, and the order stays as it is.
    if (!self || !chosen)
        co_return;
    Navigator *nav = navigatorKey().currentState();
    if (!nav)
        co_return;
    const OrderNewPageArgs args = convertOrderArgs(order, *chosen);
    QWidget *sale = makeScreen(route::sale, args);
    const QVariant result = co_await nav->push(sale);
    // A finished conversion loads the current page anew with the cache reset, so the list does not
    // show the order from before it.
    if (self && result.typeId() == QMetaType::Bool && result.toBool())
        reload();
}
