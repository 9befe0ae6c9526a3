/*
 * Shows the customers as a searchable, paged list, with a card for the synchronisation and a
 * floating add button. Searches and page changes go to m_state, whose changed signal makes
 * rebuildBody() draw the body anew from what the state holds. The synchronisation belongs to a
 * shared controller, and rebuildSync() mirrors it in the same way. Loads and visits to other
 * screens are coroutines started with async::spawn; those that open a screen check that this page
 * still exists before they touch it again.
 */
#include "views/Home/bpartner/bpartner_list_page.h"

#include "shared/app/routes.h"
#include "platform/async.h"
#include "shared/app/keyboard_behaviour.h"
#include "shared/current_log_message.h"
#include "shared/toast/toast_message.h"
#include "shared/app/navigator.h"
#include "shared/localization/localization.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/menu_drawer/menu_drawer_button.h"
#include "shared/widgets/animated_action_button.h"
#include "shared/widgets/custom_container.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/custom_pagination.h"
#include "shared/widgets/eliding_label.h"
#include "shared/widgets/own_text_style.h"
#include "shared/icons/icon.h"
#include "shared/widgets/shimmer_list.h"
#include "shared/widgets/textfield_theme.h"
#include "theme/app_themes.h"
#include "views/Home/bpartner/bpartner_create_page.h"
#include "views/Home/bpartner/bpartner_detail_page.h"
#include "views/Home/bpartner/bpartner_repository.h"
#include "views/Home/bpartner/bpartner_sync_controller.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

namespace {

// Another copy holding the caches is no matter of the connection.
QString customerListFailureText(const BPartnerListState &state)
{
    return tx(state.cachesInUse() ? QStringLiteral("cachesInUse") : QStringLiteral("listLoadFailed"));
}

// The same over the rows of an earlier read, which stay on show.
QString customerListFailureOverOlderText(const BPartnerListState &state)
{
    return tx(state.cachesInUse() ? QStringLiteral("cachesInUse") : QStringLiteral("listLoadFailedShowingOlder"));
}

// These follow the order in which the constructor adds the pages to m_body: shimmer, scroll area,
// empty text. Change both together.
constexpr int kShimmerIndex = 0;
constexpr int kListIndex = 1;
constexpr int kEmptyIndex = 2;

// A card that opens its customer on a click, Enter or Space.
class CustomerCard : public QFrame
{
public:
    // Both handlers call the function without testing it, so it must not be empty.
    CustomerCard(std::function<void()> open, QWidget *parent)
        : QFrame(parent)
        , m_open(std::move(open))
    {
        setProperty("role", "card");
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The release counts only inside the card, so a press can be taken back by dragging off it
        // before letting go.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            m_open();
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        // Other keys go to the base class, which ignores them, so that Escape and Alt+Left still
        // reach the page.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)
            m_open();
        else
            QFrame::keyPressEvent(e);
    }

private:
    std::function<void()> m_open;
};

// Gives the result a closed screen left only if it is a JSON object whose "created" is true. An
// empty QVariant, another type or a missing flag gives nothing, and the callers then leave the
// list as it is. The object test comes before the look-up by key.
std::optional<Json> createdResult(const QVariant &v)
{
    if (!v.canConvert<Json>())
        return std::nullopt;
    const Json r = v.value<Json>();
    if (!r.is_object() || !r.value("created", false))
        return std::nullopt;
    return r;
}

// The name is written with its alpha, as #AARRGGBB, because the short form would drop it: a tint
// with alpha 30 starts with #1e and stays translucent in the style sheet.
QString card(const QColor &c) { return c.name(QColor::HexArgb); }

} // namespace

// The widgets are built first, then filled by retranslate() and the two rebuilds, and only then
// are the signals connected and the first load started. The fill steps use nearly every widget, so
// a new one must be created before them.
BPartnerListPage::BPartnerListPage(QWidget *parent)
    : QWidget(parent)
    , m_state(ScreenContext(this))
{
    setObjectName(QStringLiteral("screen"));
    // Its back replaces it with the dashboard (goBack).
    Navigator::declareNeverClosesOntoBeneath(this);
    // Lets this QWidget subclass paint the background a style sheet gives it.
    setAttribute(Qt::WA_StyledBackground, true);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_frame = new PageFrame(this, PageFrame::Leading::menu, this);
    m_frame->setBarGap(8);
    // The drawer's menu button leads the bar; back (Escape, Alt+Left) goes to the dashboard.
    m_menuButton = m_frame->menuButton();
    m_menuButton->setOnAppBar(true);
    MenuDrawer::markScreen(this, DrawerAction::customers);
    root->addWidget(m_frame);

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    // Search row.
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    TextfieldOptions searchOptions;
    searchOptions.maxLines = 1;
    searchOptions.onSubmitted
        = [this](const QString &) { async::spawn(loadPage(0), QStringLiteral("BPartnerListPage")); };
    m_search = new TextfieldTheme(QString(), searchOptions, content);
    searchRow->addWidget(m_search, 1);
    // The button does the same as Enter in the field: a search starts at the first page, index 0,
    // whatever page was on show.
    auto searchAction = [this] { async::spawn(loadPage(0), QStringLiteral("BPartnerListPage")); };
    m_searchButton = new AnimatedActionButton(icons::icon(QStringLiteral("search"), Qt::white),
                                              QStringLiteral("Buscar"), searchAction, content);
    m_searchButton->setFixedSize(48, 48);
    searchRow->addWidget(m_searchButton);
    AnimatedActionButton::Options syncOptions;
    // The products' deep green, at 0.8: the white icon reads on it on either screen.
    syncOptions.background = QColor(0x2E, 0x7D, 0x32, int(255 * 0.8));
    syncOptions.iconColor = Qt::white;
    // The button starts without an action; rebuildSync() gives it one whenever no run is under
    // way.
    m_syncButton
        = new AnimatedActionButton(icons::icon(QStringLiteral("sync"), Qt::white), QString(), {}, syncOptions, content);
    m_syncButton->setFixedSize(48, 48);
    searchRow->addWidget(m_syncButton);
    layout->addLayout(searchRow);

    // Under the field: the list below is not the one asked for.
    m_loadFailure = new QLabel(content);
    m_loadFailure->setObjectName(QStringLiteral("customerLoadFailure"));
    m_loadFailure->setWordWrap(true);
    m_loadFailure->hide();
    layout->addWidget(m_loadFailure);

    m_pageProgress = new QProgressBar(content);
    // A range of 0 to 0 makes the bar a busy indicator, since a page load has no measurable
    // progress.
    m_pageProgress->setRange(0, 0);
    m_pageProgress->setTextVisible(false);
    m_pageProgress->setFixedHeight(4);
    layout->addWidget(m_pageProgress);

    // Synchronisation card.
    m_syncCard = new QFrame(content);
    m_syncCard->setProperty("role", "card");
    auto *syncLayout = new QVBoxLayout(m_syncCard);
    syncLayout->setContentsMargins(14, 10, 10, 10);
    auto *syncTop = new QHBoxLayout;
    m_syncTitle = new QLabel(m_syncCard);
    m_syncTitle->setStyleSheet(QStringLiteral("font-weight: 700;"));
    m_syncCount = new QLabel(m_syncCard);
    m_syncStop = new QToolButton(m_syncCard);
    m_syncStop->setAutoRaise(true);
    // The run belongs to the shared controller, not to this page, so the stop goes straight there.
    // rebuildSync() disables the button once the stop has been asked for.
    connect(m_syncStop, &QToolButton::clicked, this, [] { BPartnerSyncController::instance().stop(); });
    syncTop->addWidget(m_syncTitle);
    syncTop->addWidget(m_syncCount, 1);
    syncTop->addWidget(m_syncStop);
    syncLayout->addLayout(syncTop);
    m_syncProgress = new QProgressBar(m_syncCard);
    m_syncProgress->setObjectName(QStringLiteral("customerSyncProgress"));
    m_syncProgress->setTextVisible(false);
    m_syncProgress->setFixedHeight(6);
    syncLayout->addWidget(m_syncProgress);
    m_syncError = new QLabel(m_syncCard);
    syncLayout->addWidget(m_syncError);
    layout->addWidget(m_syncCard);

    // Body: shimmer, list or the empty text.
    m_body = new QStackedWidget(content);
    m_body->addWidget(new ShimmerList(5, 8, m_body));
    auto *scroll = new QScrollArea(m_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The selectors reach the viewport and the widget inside it, so the container behind the list
    // shows through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 4, 0);
    m_listLayout->setSpacing(8);
    scroll->setWidget(m_list);
    m_body->addWidget(scroll);
    m_empty = new QLabel(m_body);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setProperty("role", "muted");
    m_body->addWidget(m_empty);
    layout->addWidget(m_body, 1);
    // One pagination widget serves every rebuild of the list. It has no place in the layout until
    // rebuildBody() adds it below the cards.
    m_pagination = new CustomPagination(0, 1, {}, {}, m_list);

    CustomContainer::Options boxOptions;
    auto *box = new CustomContainer(content, boxOptions, this);
    // The list scrolls by itself: the box fills the body.
    auto *body = new QWidget;
    auto *middle = new QHBoxLayout(body);
    middle->setContentsMargins(8, 8, 8, 8);
    // The box has all the stretch, so the spacers on either side get only the width it cannot
    // take, which keeps it in the middle.
    middle->addStretch();
    middle->addWidget(box, 100);
    middle->addStretch();
    m_frame->setFooterMargins(QMargins());
    m_frame->setBareBody(body);

    // The floating add button at the lower right.
    m_add = new QToolButton(this);
    m_add->setFixedSize(56, 56);
    m_add->setIconSize(QSize(28, 28));
    m_add->setCursor(Qt::PointingHandCursor);
    connect(m_add, &QToolButton::clicked, this,
            [this] { async::spawn(openNewCustomer(), QStringLiteral("BPartnerListPage")); });

    // The outlined fields draw their own border; the plain editor inside
    // them must not add a second one.
    setStyleSheet(QStringLiteral("OutlinedFieldFrame QLineEdit { border: none; padding: 0; }"));
    retranslate();
    rebuildSync();
    rebuildBody();
    connect(&Localization::instance(), &Localization::languageChanged, this, &BPartnerListPage::retranslate);
    connect(&appThemeNotifier(), &AppThemeNotifier::changed, this, &BPartnerListPage::retranslate);
    connect(&BPartnerSyncController::instance(), &BPartnerSyncController::changed, this,
            &BPartnerListPage::rebuildSync);
    connect(&m_state, &BPartnerListState::changed, this, &BPartnerListPage::rebuildBody);
    connect(&m_state, &BPartnerListState::loadFailed, this,
            [this] { ToastMessage::show(this, customerListFailureText(m_state), ToastType::failure); });
    // When the stored customers change, the list is read again from the cache with the text that
    // stands in the field at that moment.
    connect(&BPartnerRepository::instance(), &BPartnerRepository::changed, this, [this] {
        async::spawn(m_state.rereadCached(m_search->text()), QStringLiteral("BPartnerListPage"));
    });
    // The first load comes after the connections, so that its changed and loadFailed signals find
    // their listeners.
    async::spawn(m_state.loadFirst(), QStringLiteral("BPartnerListPage"));
    focusOnFirstShow(this, m_search->lineEdit());
}

BPartnerListPage::~BPartnerListPage() = default;

bool BPartnerListPage::showsShimmer() const { return m_body->currentIndex() == kShimmerIndex; }

QCoro::Task<> BPartnerListPage::loadPage(int page)
{
    // The text is taken once and kept in the coroutine's frame, so typing during the load does not
    // alter the search under way.
    const QString typed = m_search->text();
    co_await m_state.loadPage(page, typed);
}

// Opens the creation screen and resumes when that closes. If a customer was created, its name
// becomes the search text, replacing what was there, and the first page of that search is loaded.
QCoro::Task<> BPartnerListPage::openNewCustomer()
{
    Navigator *nav = navigatorKey().currentState();
    if (!nav)
        co_return;
    // The page may be destroyed while the other screen is open; the pointer turns null then, and
    // it is tested before any member is used.
    QPointer<BPartnerListPage> self(this);
    const QVariant result = co_await nav->push(new BPartnerNewPage());
    const auto created = createdResult(result);
    if (!self || !created)
        co_return;
    // The stored record names the customer under "name"; the server's under "Name".
    const Json &bpartner = (*created)["bpartner"];
    QString name = json::text(bpartner, "Name");
    if (name.isEmpty())
        name = json::text(bpartner, "name");
    m_search->setText(name);
    co_await loadPage(0);
}

// The record is taken by value because the coroutine outlasts the click: a rebuild of the list may
// delete the card, with its own copy, while the detail screen is open.
QCoro::Task<> BPartnerListPage::openCustomer(Json record)
{
    Navigator *nav = navigatorKey().currentState();
    if (!nav)
        co_return;
    QPointer<BPartnerListPage> self(this);
    const QVariant result = co_await nav->push(new BPartnerDetailPage(std::move(record)));
    const auto created = createdResult(result);
    if (!self || !created)
        co_return;
    const Json name = (*created)["bpartner"];
    QString searchText;
    // This result carries the customer as a plain string, the name, where a creation carries an
    // object. Anything but a string leaves the text empty, so the search field is cleared before
    // the reload.
    if (name.is_string()) {
        searchText = QString::fromStdString(name.get<std::string>());
    }
    m_search->setText(searchText);
    co_await loadPage(0);
}

void BPartnerListPage::showPage(const BPartnerPage &page) { m_state.showPage(page); }

// Draws one of three bodies: the shimmer during the first load, a text when there are no rows, or
// the cards with the pagination below them. The progress bar and the failure line are updated
// before the early returns, so they follow the state in each case.
void BPartnerListPage::rebuildBody()
{
    m_pageProgress->setVisible(m_state.pageLoading());
    refreshFailure();
    if (m_state.firstLoad()) {
        m_body->setCurrentIndex(kShimmerIndex);
        return;
    }
    if (m_state.records().empty()) {
        // With no rows to keep on show, a failed read is told here, in place of the text for a
        // search that found nothing.
        m_empty->setText(m_state.readFailed() ? customerListFailureText(m_state) : tx(QStringLiteral("noProductsFound")));
        m_body->setCurrentIndex(kEmptyIndex);
        return;
    }
    // Taking an item out of the layout frees neither the item nor its widget, so both are dealt
    // with here. The cards go with deleteLater because one of them may still be handling the click
    // or key that led here. The pagination is spared, as it is added again below; the stretch has
    // no widget, only its item.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *w = item->widget(); w && w != m_pagination)
            w->deleteLater();
        delete item;
    }
    for (const Json &record : m_state.records())
        m_listLayout->addWidget(customerCard(record));
    // A function left empty stands for a direction that has no page. On page 0 of 3, for example,
    // the state should allow only the next one, which loads index 1.
    std::function<void()> previous, next;
    if (m_state.canPrevious())
        previous = [this] { async::spawn(loadPage(m_state.pageIndex() - 1), QStringLiteral("BPartnerListPage")); };
    if (m_state.canNext())
        next = [this] { async::spawn(loadPage(m_state.pageIndex() + 1), QStringLiteral("BPartnerListPage")); };
    m_pagination->setState(m_state.pageIndex(), m_state.pageCount(), previous, next);
    m_listLayout->addWidget(m_pagination);
    // Takes up the spare height, so that a short list stays at the top instead of spreading out.
    m_listLayout->addStretch();
    m_body->setCurrentIndex(kListIndex);
}

// Builds one row: icon, texts, chevron. The click handler holds its own copy of the record, so it
// does not depend on the state's list, which a later load may replace. Colours are fixed here, and
// a theme change therefore needs new cards, which retranslate() brings about.
QWidget *BPartnerListPage::customerCard(const Json &record)
{
    const AppTheme &theme = appThemeNotifier().value();
    auto *cardFrame = new CustomerCard(
        [this, record] { async::spawn(openCustomer(record), QStringLiteral("BPartnerListPage")); }, m_list);
    auto *row = new QHBoxLayout(cardFrame);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    auto *icon = new QLabel(cardFrame);
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    QColor tint = theme.scheme.primary;
    tint.setAlpha(30);
    // A radius of 20 on a square of 40 makes the background a circle.
    icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px;").arg(card(tint)));
    icon->setPixmap(icons::icon(QStringLiteral("person"), theme.scheme.primary, 22).pixmap(22, 22));
    row->addWidget(icon);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    // One line cut to the row's width: the chevron stays in sight.
    auto *name = new ElidingLabel(json::text(record, "name"), cardFrame);
    name->setObjectName(QStringLiteral("customerName"));
    name->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 11pt;"));
    texts->addWidget(name);
    auto *tagLine = new QHBoxLayout;
    tagLine->setSpacing(8);
    auto *tag = new QLabel(BPartnerListState::taxIdTag(record), cardFrame);
    tag->setObjectName(QStringLiteral("taxIdTag"));
    QColor tagBack = theme.scheme.primary;
    tagBack.setAlpha(36);
    tag->setStyleSheet(
        QStringLiteral("background: %1; color: %2; border-radius: 6px; padding: 1px 8px; font-size: 9pt;")
            .arg(card(tagBack), theme.isDark() ? QStringLiteral("white") : card(theme.scheme.primary)));
    tagLine->addWidget(tag);
    // The check digit and the identification type are optional: a record without one gets no
    // label, and so no empty gap in the card.
    if (auto dv = BPartnerListState::checkDigitText(record)) {
        auto *dvLabel = new QLabel(*dv, cardFrame);
        dvLabel->setObjectName(QStringLiteral("checkDigit"));
        dvLabel->setProperty("role", "muted");
        dvLabel->setStyleSheet(QStringLiteral("font-size: 9pt;"));
        tagLine->addWidget(dvLabel);
    }
    tagLine->addStretch();
    texts->addLayout(tagLine);
    if (auto typeName = BPartnerListState::taxTypeName(record)) {
        auto *typeLabel = new QLabel(*typeName, cardFrame);
        typeLabel->setStyleSheet(QStringLiteral("font-size: 9pt;"));
        texts->addWidget(typeLabel);
    }
    // The texts take the spare width, while the icon and the chevron keep their own.
    row->addLayout(texts, 1);
    auto *chevron = new QLabel(cardFrame);
    chevron->setPixmap(icons::icon(QStringLiteral("chevron_right"), theme.listIcon, 22).pixmap(22, 22));
    row->addWidget(chevron);
    return cardFrame;
}

// The line appears only when a read failed and older rows are still listed. With no rows the empty
// text tells of the failure, and during the first load the shimmer stands alone.
void BPartnerListPage::refreshFailure()
{
    m_loadFailure->setText(customerListFailureOverOlderText(m_state));
    setOwnTextColor(m_loadFailure, appThemeNotifier().value().scheme.error);
    m_loadFailure->setVisible(m_state.readFailed() && !m_state.firstLoad() && !m_state.records().empty());
}

// Copies the controller's state into the button and the card. It runs once at construction, so a
// run already under way when the page opens is shown at once.
void BPartnerListPage::rebuildSync()
{
    BPartnerSyncController &sync = BPartnerSyncController::instance();
    const bool running = sync.running;
    m_syncButton->setBusy(running);
    if (running)
        m_syncButton->setAction({});
    else
        m_syncButton->setAction([this] {
            async::spawn(BPartnerSyncController::instance().start(this), QStringLiteral("BPartnerSyncController"));
        });

    const bool error = sync.lastError.has_value();
    // An error keeps the card in sight after the run has ended, for as long as the controller
    // holds it.
    m_syncCard->setVisible(running || error);
    const qint64 synced = sync.synced;
    const qint64 total = sync.total;
    m_syncCount->setText(QStringLiteral("%1 / %2").arg(synced).arg(total));
    m_syncStop->setEnabled(!sync.stopRequested);
    // A total of 0 must not reach the division. Otherwise the share is shown in thousandths: 45 of
    // 60 gives 750, and a count above the total, such as 70 of 60, is held at 1000.
    if (total >= 1) {
        m_syncProgress->setRange(0, 1000);
        m_syncProgress->setValue(int(std::clamp(double(synced) / double(total), 0.0, 1.0) * 1000));
    } else {
        // Busy only while it runs: a run that failed before any count stands still.
        m_syncProgress->setRange(0, running ? 0 : 1000);
        m_syncProgress->setValue(0);
    }
    m_syncError->setVisible(error);
}

// Runs on a change of language and of theme, which is why it sets icons and colours along with the
// texts.
void BPartnerListPage::retranslate()
{
    const AppTheme &theme = appThemeNotifier().value();
    m_frame->setTitle(tx(QStringLiteral("customers")));
    m_search->setLabel(tx(QStringLiteral("searchCustomer")));
    m_search->setHint(tx(QStringLiteral("taxIDOrName")));
    m_syncButton->setToolTip(tx(QStringLiteral("syncCustomers")));
    m_syncTitle->setText(tx(QStringLiteral("syncingCustomers")));
    m_syncStop->setToolTip(tx(QStringLiteral("stop")));
    m_syncStop->setIcon(icons::icon(QStringLiteral("stop"), theme.scheme.error));
    m_syncError->setText(tx(QStringLiteral("customerSyncError")));
    m_syncError->setStyleSheet(QStringLiteral("color: %1;").arg(card(theme.scheme.error)));
    m_empty->setText(m_state.readFailed() ? customerListFailureText(m_state) : tx(QStringLiteral("noProductsFound")));
    m_add->setToolTip(tx(QStringLiteral("add")));
    m_add->setIcon(icons::icon(QStringLiteral("add"), theme.fabIcon));
    m_add->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 28px; }"
                                        "QToolButton:focus { border: 2px solid %2; }")
                             .arg(card(theme.fab), card(theme.scheme.onSurface)));
    // The cards hold texts and colours from when they were built, so they are made anew. During
    // the first load there are none yet, and the shimmer stays.
    if (!m_state.firstLoad())
        rebuildBody();
}

void BPartnerListPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the button 24 from the right edge and 40 from the bottom: on a page of 400 by 800, the
    // 56 wide button sits at 320, 704. Raising it keeps it above the frame, which fills the page.
    m_add->move(width() - m_add->width() - 24, height() - m_add->height() - 40);
    m_add->raise();
}

void BPartnerListPage::keyPressEvent(QKeyEvent *event)
{
    // Escape first empties a search field that holds text, then leaves.
    if (event->key() == Qt::Key_Escape && m_search->lineEdit()->hasFocus() && !m_search->text().isEmpty()) {
        // With text in the focused field, the first Escape clears it and loads the unfiltered
        // first page; the field is then empty, so a second Escape falls through to goBack().
        m_search->setText(QString());
        async::spawn(loadPage(0), QStringLiteral("BPartnerListPage"));
        return;
    }
    if (event->key() == Qt::Key_Back || (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        || (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier)) {
        goBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Acts only while this page is the navigator's current screen, so a repeated key or one that comes
// after the page was replaced does not replace another screen.
void BPartnerListPage::goBack()
{
    // Back leads to the dashboard, never to what lay beneath.
    if (Navigator *nav = navigatorKey().currentState(); nav && nav->current() == this)
        nav->replace(makeScreen(route::dashboard));
}
