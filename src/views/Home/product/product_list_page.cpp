/*
 * Shows the product list with search, category chips, paging, a synchronisation card and a speed
 * dial, driven by a ProductListState. User actions change the search text or the chosen categories
 * in the state and then load page 0; the state's changed signal runs refresh, which rebuilds cards
 * and chips and gives the pager new callbacks. Work that waits runs as coroutines started through
 * async::spawn, and those that go on after a wait first check that the page still exists.
 * Synchronisation is read separately, by refreshSync from productSyncView. The widgets come from
 * build, which has to run before any of the refresh methods.
 */
#include "views/Home/product/product_list_page.h"

#include "shared/widgets/app_bar.h"
#include "shared/format/money_text.h"

#include "shared/app/routes.h"
#include "API/pos.h"
#include "platform/async.h"
#include "shared/app/keyboard_behaviour.h"
#include "shared/app/navigator.h"
#include "shared/localization/localization.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/menu_drawer/menu_drawer_button.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/animated_action_button.h"
#include "shared/widgets/category_filter_sheet.h"
#include "shared/widgets/custom_container.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/custom_pagination.h"
#include "shared/widgets/eliding_label.h"
#include "shared/widgets/own_text_style.h"
#include "shared/icons/icon.h"
#include "shared/widgets/shimmer_list.h"
#include "shared/widgets/textfield_theme.h"
#include "shared/widgets/widget_theme.h"
#include "views/Home/product/product_catalog_link.h"
#include "views/Home/product/product_category_dialog.h"
#include "views/Home/product/product_create_page.h"
#include "views/Home/product/product_detail_page.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

// The plain text of a number: 12.5 gives "12.5", 12.0 gives "12".
QString plainNumber(const Json &value)
{
    // Integers are tested first, because is_number is true for them too and a double would lose
    // digits above 2^53.
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    // Fifteen significant digits hide binary rounding: 0.30000000000000004 reads "0.3". The 'g'
    // format also drops trailing zeros.
    if (value.is_number())
        return QString::number(value.get<double>(), 'g', 15);
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // Null and other kinds of value give an empty text.
    return {};
}

// A price with two decimals (7.1 reads "7.10"); a text that is no number
// stays as it is.
QString listPriceText(const Json &value)
{
    if (value.is_number())
        return moneyText(value.get<double>());
    if (value.is_string()) {
        bool ok = false;
        const double number = QString::fromStdString(value.get<std::string>()).toDouble(&ok);
        return ok ? moneyText(number) : QString::fromStdString(value.get<std::string>());
    }
    return {};
}

QLabel *iconLabel(const QString &icon, const QColor &color, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(icons::icon(icon, color, size).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// Takes a widget off the screen now and deletes it from the event loop. A
// chip's remove button is the sender of the click that rebuilds the chips:
// deleted at once, Qt's release handler went on writing into the freed
// button, and the heap corruption killed the process later (while painting
// or scrolling the list).
void retire(QWidget *widget, QLayout *layout)
{
    widget->hide();
    // The widget lives on until the event loop runs, but leaves the layout's count at once, so the
    // rebuild can insert at its usual indexes.
    layout->removeWidget(widget);
    widget->deleteLater();
}

// The focus ring is one pixel wider than the border, so the padding gives
// that pixel back: a focused chip keeps its size.
QString chipStyle(const WidgetTheme &t)
{
    // One sheet dresses two kinds of chip: the categories chip is a push button, a chosen category
    // a frame with the object name "chip". Border and padding add up alike with and without focus:
    // 1 + 4 and 2 + 3 vertically, 1 + 12 and 2 + 11 across.
    return QStringLiteral("QPushButton, QFrame#chip { background: %1; color: %2; border: 1px solid %3;"
                          " border-radius: 16px; }"
                          " QPushButton { padding: 4px 12px; }"
                          " QPushButton:focus { border: 2px solid %4; padding: 3px 11px; }"
                          " QFrame#chip QToolButton { padding: 0px; border-radius: 11px; }")
        .arg(t.primaryContainer.name(), t.onPrimaryContainer.name(), t.divider.name(), t.primary.name());
}

} // namespace

// ---- ProductCard ------------------------------------------------------------

ProductCard::ProductCard(const Json &record, bool posMode, QWidget *parent)
    : QFrame(parent)
{
    const WidgetTheme &t = WidgetTheme::current();
    setObjectName(QStringLiteral("productCard"));
    // Lets Tab and clicks give the card the focus, without which keyPressEvent would get no keys.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // QLabel derives from QFrame, so a rule for plain QFrame would also put a border around the
    // labels inside; the object name keeps it to the card.
    setStyleSheet(QStringLiteral("QFrame#productCard { background: %1; border: 1px solid %2; border-radius: 12px; }"
                                 " QFrame#productCard:focus { border: 2px solid %3; }"
                                 " QLabel { background: transparent; border: none; }")
                      .arg(t.card.name(), t.divider.name(), t.primary.name()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);

    auto *iconBox = new QLabel(this);
    iconBox->setFixedSize(44, 44);
    iconBox->setAlignment(Qt::AlignCenter);
    iconBox->setPixmap(icons::icon(QStringLiteral("inventory_2"), t.primary, 24).pixmap(24, 24));
    iconBox->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 10px;").arg(withOpacity(t.primary, 0.12).name(QColor::HexArgb)));
    row->addWidget(iconBox, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    // A long name takes two lines of the row's width, the second cut with an
    // ellipsis: a label capped by height would slice a third line through its
    // letters.
    m_name = new ElidingLabel(json::text(record, "name"), this);
    m_name->setObjectName(QStringLiteral("productName"));
    QFont bold = t.bodyLarge;
    bold.setBold(true);
    m_name->setFont(bold);
    m_name->setMaximumLines(2);
    setOwnTextColor(m_name, t.onSurface);
    column->addWidget(m_name);

    const QString sku = json::text(record, "sku");
    // Without a code there is no tag at all, so the card gets no empty pill.
    if (!sku.isEmpty()) {
        m_skuTag = new QLabel(QStringLiteral("SKU: ") + sku, this);
        m_skuTag->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 6px; padding: 1px 6px;")
                                    .arg(withOpacity(t.secondary, 0.15).name(QColor::HexArgb), t.onSurface.name()));
        m_skuTag->setFont(t.bodySmall);
        column->addWidget(m_skuTag, 0, Qt::AlignLeft);
    }

    auto *priceRow = new QHBoxLayout;
    priceRow->setSpacing(6);
    priceRow->addWidget(iconLabel(QStringLiteral("attach_money"), t.secondary, 18, this));
    // Indexing a const Json with a missing key is undefined, so contains comes first; a record
    // without a price gets an empty label.
    m_price = new QLabel(record.contains("price") ? listPriceText(record["price"]) : QString(), this);
    m_price->setStyleSheet(QStringLiteral("color: %1;").arg(t.bodyText.name()));
    priceRow->addWidget(m_price);
    priceRow->addStretch();
    column->addLayout(priceRow);

    // Outside POS mode no stock label is made, and stockText then answers with an empty string.
    if (posMode) {
        auto *stockRow = new QHBoxLayout;
        stockRow->setSpacing(6);
        // The spinner follows stockLoading and the text follows QtyAvailable, each by itself, so a
        // known quantity can stay readable while a newer one is being fetched.
        if (json::boolean(record, "stockLoading")) {
            auto *spinner = new QProgressBar(this);
            // A range of 0 to 0 makes the bar show endless movement instead of a share.
            spinner->setRange(0, 0);
            spinner->setTextVisible(false);
            spinner->setFixedSize(18, 6);
            stockRow->addWidget(spinner, 0, Qt::AlignVCenter);
        } else {
            stockRow->addWidget(iconLabel(QStringLiteral("warehouse"), t.secondary, 18, this));
        }
        // A missing and a null quantity both count as unknown; 0 is a known quantity and is shown
        // as such.
        const bool known = record.contains("QtyAvailable") && !record["QtyAvailable"].is_null();
        m_stock = new QLabel(known ? tx("exist") + QStringLiteral(": ") + plainNumber(record["QtyAvailable"])
                                   : tx("updatingStock"),
                             this);
        m_stock->setStyleSheet(QStringLiteral("color: %1;").arg(t.bodyText.name()));
        stockRow->addWidget(m_stock);
        stockRow->addStretch();
        column->addLayout(stockRow);
    }
    row->addLayout(column, 1);
    row->addWidget(iconLabel(QStringLiteral("chevron_right"), t.bodyText, 20, this), 0, Qt::AlignVCenter);
}

QString ProductCard::stockText() const { return m_stock ? m_stock->text() : QString(); }

QString ProductCard::priceText() const { return m_price->text(); }

// The release has to land on the card, so pressing and dragging off cancels. The signal comes
// last, when the base class is done with the event, because what follows may replace the card.
void ProductCard::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (rect().contains(event->position().toPoint()))
        emit activated();
}

void ProductCard::keyPressEvent(QKeyEvent *event)
{
    // Return is the main key and Enter the one on the number pad. Returning here keeps the event
    // accepted, so it does not travel on to the page.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit activated();
        return;
    }
    // The base class ignores the keys it has no use for, which lets Escape and Alt+Left reach the
    // page's own keyPressEvent.
    QFrame::keyPressEvent(event);
}

// ---- ProductListPage --------------------------------------------------------

ProductListPage::ProductListPage(QWidget *parent)
    : ProductListPage(ProductListSource::repository(), parent)
{
    // Made just for the page on the real repository; a page given its own source does not follow
    // repository changes.
    m_repositoryConnection = connectProductRepository(
        this, [this] { async::spawn(m_state.repositoryChanged(), QStringLiteral("ProductListPage")); });
}

ProductListPage::ProductListPage(ProductListSource source, QWidget *parent)
    : QWidget(parent)
    , m_state(std::move(source))
{
    setObjectName(QStringLiteral("screen"));
    // Its back replaces it with the dashboard (goBack).
    Navigator::declareNeverClosesOntoBeneath(this);
    // The order counts: the handlers below and the first refresh use widgets made by build, and
    // the loads start after changed and loadFailed are connected, so no result passes unnoticed.
    build();
    connect(&m_state, &ProductListState::changed, this, &ProductListPage::refresh);
    connect(&m_state, &ProductListState::loadFailed, this, [this] {
        ToastMessage::show(this, m_state.cachesInUse() ? tx("cachesInUse") : tx("listLoadFailed"), ToastType::failure);
    });
    connectProductSync(this, [this] { refreshSync(); });
    // Cards and chips take colours and texts when they are built, so a change of theme or language
    // means building them again.
    followThemeAndLanguage(this, [this] {
        retranslate();
        rebuildCards();
        rebuildChips();
    });
    retranslate();
    refresh();
    // Two separate tasks; the list does not wait for the categories.
    async::spawn(m_state.loadCategories(), QStringLiteral("ProductListPage"));
    async::spawn(m_state.firstLoad(), QStringLiteral("ProductListPage"));
    focusOnFirstShow(this, m_search->editor());
}

// Qt would drop a connection bound to this object only in the QObject destructor, after m_state is
// gone, so it is cut here first. On a page with its own source the connection is empty and this
// does nothing.
ProductListPage::~ProductListPage() { disconnect(m_repositoryConnection); }

// Creates the lasting widgets once. Product cards and chosen-category chips are left to
// rebuildCards and rebuildChips, which insert them into m_cardColumn and m_chipRow made here.
void ProductListPage::build()
{
    const WidgetTheme &t = WidgetTheme::current();
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_frame = new PageFrame(this, PageFrame::Leading::menu, this);
    m_bar = m_frame->bar();
    // The drawer's menu button leads the bar; back (Escape, Alt+Left) goes to the dashboard.
    m_menuButton = m_frame->menuButton();
    m_menuButton->setOnAppBar(true);
    MenuDrawer::markScreen(this, DrawerAction::products);
    root->addWidget(m_frame);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    TextfieldOptions searchOptions;
    searchOptions.icono = icons::icon(QStringLiteral("search"), t.bodyText);
    // The text passed in is not needed: search reads the field itself, so Enter and the button do
    // the same.
    searchOptions.onSubmitted = [this](const QString &) { search(); };
    m_search = new TextfieldTheme(QString(), searchOptions, content);
    m_searchButton = new AnimatedActionButton(
        icons::icon(QStringLiteral("search"), t.onPrimary), QStringLiteral("Buscar"), [this] { search(); }, content);
    AnimatedActionButton::Options syncOptions;
    syncOptions.background = QColor(0xFF2E7D32);
    syncOptions.iconColor = Qt::white;
    // This action holds until the first refreshSync, which sets it anew according to whether a run
    // is going on.
    m_syncButton = new AnimatedActionButton(
        icons::icon(QStringLiteral("sync"), Qt::white), QString(), [this] { startProductSync(); }, syncOptions,
        content);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_searchButton, 0, Qt::AlignVCenter);
    searchRow->addWidget(m_syncButton, 0, Qt::AlignVCenter);
    column->addLayout(searchRow);

    m_progress = new QProgressBar(content);
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    column->addWidget(m_progress);

    // Synchronisation card.
    m_syncCard = new QFrame(content);
    m_syncCard->setProperty("role", "card");
    auto *syncColumn = new QVBoxLayout(m_syncCard);
    auto *syncHead = new QHBoxLayout;
    m_syncTitle = new QLabel(m_syncCard);
    QFont bold = m_syncTitle->font();
    bold.setBold(true);
    m_syncTitle->setFont(bold);
    m_syncCount = new QLabel(m_syncCard);
    m_syncStop = new QPushButton(m_syncCard);
    m_syncStop->setIcon(icons::icon(QStringLiteral("stop"), t.error));
    m_syncStop->setProperty("flat", true);
    // The click asks for a stop and does not wait for it; refreshSync disables the button once the
    // request is noted.
    connect(m_syncStop, &QPushButton::clicked, this, [] { stopProductSync(); });
    syncHead->addWidget(m_syncTitle);
    syncHead->addWidget(m_syncCount, 1);
    syncHead->addWidget(m_syncStop);
    syncColumn->addLayout(syncHead);
    m_syncProgress = new QProgressBar(m_syncCard);
    m_syncProgress->setObjectName(QStringLiteral("productSyncProgress"));
    m_syncProgress->setTextVisible(false);
    m_syncProgress->setFixedHeight(6);
    syncColumn->addWidget(m_syncProgress);
    m_syncError = new QLabel(m_syncCard);
    m_syncError->setStyleSheet(QStringLiteral("color: %1;").arg(t.error.name()));
    syncColumn->addWidget(m_syncError);
    column->addWidget(m_syncCard);

    // Category chips.
    m_chipScroll = new QScrollArea(content);
    m_chipScroll->setFrameShape(QFrame::NoFrame);
    m_chipScroll->setWidgetResizable(true);
    m_chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The range changes when the chips outgrow the row or fit again, which is when the scroll bar
    // needs room or gives it back.
    connect(m_chipScroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { fitChipRow(); });
    auto *chipHolder = new QWidget(m_chipScroll);
    m_chipRow = new QHBoxLayout(chipHolder);
    m_chipRow->setContentsMargins(0, 4, 0, 4);
    m_chipRow->setSpacing(8);
    m_categoriesChip = new QPushButton(chipHolder);
    m_categoriesChip->setFont(bold);
    m_categoriesChip->setCursor(Qt::PointingHandCursor);
    connect(m_categoriesChip, &QPushButton::clicked, this,
            [this] { async::spawn(openCategorySheet(), QStringLiteral("ProductListPage")); });
    // The categories chip holds index 0 and the stretch comes last. rebuildChips inserts from
    // index 1, which keeps the chips packed to the left.
    m_chipRow->addWidget(m_categoriesChip);
    m_chipRow->addStretch();
    m_chipScroll->setWidget(chipHolder);
    // The row takes its height before the box around it first measures it.
    dressCategoriesChip();
    column->addWidget(m_chipScroll);

    m_loadFailure = new QLabel(content);
    m_loadFailure->setObjectName(QStringLiteral("productLoadFailure"));
    m_loadFailure->setWordWrap(true);
    m_loadFailure->hide();
    column->addWidget(m_loadFailure);

    // Body.
    m_body = new QStackedWidget(content);
    // The order of the pages is fixed: 0 shimmer, 1 list, 2 empty notice. refresh and shimmerShown
    // use these numbers.
    m_body->addWidget(new ShimmerList(5, 8, m_body));
    m_listScroll = new QScrollArea(m_body);
    m_listScroll->setFrameShape(QFrame::NoFrame);
    m_listScroll->setWidgetResizable(true);
    m_listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *cardHolder = new QWidget(m_listScroll);
    m_cardColumn = new QVBoxLayout(cardHolder);
    // The wide bottom margin leaves spare room below the pager, where the round dial button lies
    // over the list.
    m_cardColumn->setContentsMargins(0, 0, 4, 72);
    m_cardColumn->setSpacing(8);
    // Starts without callbacks; refresh supplies them. Cards are inserted from index 0, so the
    // pager stays below them.
    m_pagination = new CustomPagination(0, 1, nullptr, nullptr, cardHolder);
    m_cardColumn->addWidget(m_pagination);
    m_cardColumn->addStretch();
    m_listScroll->setWidget(cardHolder);
    m_body->addWidget(m_listScroll);
    m_empty = new QLabel(m_body);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setProperty("role", "muted");
    m_body->addWidget(m_empty);
    column->addWidget(m_body, 1);

    CustomContainer::Options boxOptions;
    auto *box = new CustomContainer(content, boxOptions, this);
    // The list scrolls by itself: the box fills the body.
    auto *body = new QWidget;
    auto *center = new QHBoxLayout(body);
    center->setContentsMargins(0, 0, 0, 0);
    center->addWidget(box);
    m_frame->setFooterMargins(QMargins());
    m_frame->setBareBody(body);

    // Speed dial, above the content at the lower right.
    m_dialActions = new QWidget(this);
    auto *dialColumn = new QVBoxLayout(m_dialActions);
    dialColumn->setContentsMargins(0, 0, 0, 0);
    dialColumn->setSpacing(10);
    // The focus ring takes the room of a transparent border, so focusing a
    // button never narrows its text ("Crear Productc").
    const QString dialStyle = QStringLiteral("QPushButton { background: %1; color: %2; border: 2px solid transparent;"
                                             " border-radius: 20px; padding: 8px 16px; text-align: left; }"
                                             " QPushButton:focus { border: 2px solid %3; padding: 8px 16px; }")
                                  .arg(t.primaryContainer.name(), t.onPrimaryContainer.name(), t.primary.name());
    m_createCategory = new QPushButton(icons::icon(QStringLiteral("category"), t.onPrimaryContainer),
                                       QStringLiteral("Crear Categoría"), m_dialActions);
    m_createProduct = new QPushButton(icons::icon(QStringLiteral("inventory_2"), t.onPrimaryContainer),
                                      QStringLiteral("Crear Producto"), m_dialActions);
    for (QPushButton *b : {m_createCategory, m_createProduct}) {
        b->setStyleSheet(dialStyle);
        b->setCursor(Qt::PointingHandCursor);
        dialColumn->addWidget(b, 0, Qt::AlignRight);
    }
    connect(m_createCategory, &QPushButton::clicked, this, [this] {
        // These buttons are enabled just while the dial is open, so the toggle closes it before
        // the dialog or screen comes up.
        toggleDial();
        async::spawn(createCategory(), QStringLiteral("ProductListPage"));
    });
    connect(m_createProduct, &QPushButton::clicked, this, [this] {
        toggleDial();
        async::spawn(openNewProduct(), QStringLiteral("ProductListPage"));
    });
    // The widget takes ownership of the effect; placeDial finds it again through graphicsEffect
    // and sets its opacity from the animation.
    auto *fade = new QGraphicsOpacityEffect(m_dialActions);
    fade->setOpacity(0);
    m_dialActions->setGraphicsEffect(fade);
    m_dialActions->hide();

    m_dialMain = new QPushButton(this);
    m_dialMain->setFixedSize(56, 56);
    m_dialMain->setIconSize(QSize(28, 28));
    m_dialMain->setCursor(Qt::PointingHandCursor);
    m_dialMain->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 28px; }"
                                             " QPushButton:focus { border: 3px solid %2; }")
                                  .arg(t.primary.name(), t.primaryContainer.name()));
    connect(m_dialMain, &QPushButton::clicked, this, &ProductListPage::toggleDial);

    m_dialAnimation = new QVariantAnimation(this);
    m_dialAnimation->setDuration(250);
    // The progress is stored and not just used, so a toggle in mid-run can start from the present
    // position and a resize can lay the dial out again.
    connect(m_dialAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_dialProgress = v.toReal();
        placeDial();
    });
    // The actions stay visible while they fade out and are hidden at the end. The test spares a
    // run that ended open. Stopping the animation does not emit finished, so a reversed run hides
    // nothing.
    connect(m_dialAnimation, &QVariantAnimation::finished, this, [this] {
        if (!m_state.dialOpen())
            m_dialActions->hide();
    });

    // The first part of the focus chain; rebuildCards continues it from the categories chip.
    setTabOrder(m_search->editor(), m_searchButton);
    setTabOrder(m_searchButton, m_syncButton);
    setTabOrder(m_syncButton, m_categoriesChip);
}

// Takes up the theme as well as the language: the chip, the dial icon and the failure texts read
// their colours again.
void ProductListPage::retranslate()
{
    m_bar->setTitle(tx("products"));
    m_search->setLabel(tx("searchProducts"));
    m_syncButton->setToolTip(tx("syncProducts"));
    m_syncButton->setAccessibleName(tx("syncProducts"));
    m_searchButton->setAccessibleName(QStringLiteral("Buscar"));
    m_syncTitle->setText(tx("syncingProducts"));
    m_syncStop->setToolTip(tx("stop"));
    m_syncError->setText(tx("productSyncError"));
    dressCategoriesChip();
    m_dialMain->setIcon(icons::icon(QStringLiteral("add"), WidgetTheme::current().onPrimary));
    m_dialMain->setAccessibleName(tx("newProduct"));
    refreshSync();
    refreshFailure();
}

void ProductListPage::refreshFailure()
{
    // A failed read says so: with nothing on show instead of "no products",
    // over an older list as a line that it is not the list asked for.
    const bool failed = m_state.lastLoadFailed();
    const bool nothingShown = m_state.records().empty();
    const QString error = WidgetTheme::current().error.name();
    // Another copy holding the caches is no matter of the connection.
    QString failure = tx("listLoadFailed");
    QString failureOverOlder = tx("listLoadFailedShowingOlder");
    if (m_state.cachesInUse())
        failure = failureOverOlder = tx("cachesInUse");
    m_empty->setText(failed ? failure : tx("noProductsFound"));
    // An empty sheet takes back the error colour left by an earlier failure.
    m_empty->setStyleSheet(failed ? QStringLiteral("color: %1;").arg(error) : QString());
    m_empty->setWordWrap(true);
    m_loadFailure->setText(failureOverOlder);
    m_loadFailure->setStyleSheet(QStringLiteral("color: %1;").arg(error));
    // With no records m_empty carries the message instead, and during the first load the shimmer
    // stands in the body, so the line appears just above a list that is on show.
    m_loadFailure->setVisible(failed && !nothingShown && !m_state.firstLoading());
}

void ProductListPage::refresh()
{
    m_progress->setVisible(m_state.pageLoading());
    // The first load is tested before the list, so the page does not claim that there are no
    // products before an answer is in.
    if (m_state.firstLoading())
        m_body->setCurrentIndex(0);
    else
        m_body->setCurrentIndex(m_state.records().empty() ? 2 : 1);
    // Cards go before chips because of the focus chain: setTabOrder moves its second widget
    // directly behind the first. The remove buttons therefore land between the categories chip and
    // the first card; the other way round they would come after the cards.
    rebuildCards();
    rebuildChips();
    refreshFailure();
    // Pages count from 0. The number is copied into the callbacks, so they lead to the neighbours
    // of the page on show: from 2 to 1 and 3. A null function stands for a direction with nowhere
    // to go.
    const int page = m_state.pageIndex();
    m_pagination->setState(page, m_state.pageCount(),
                           m_state.canGoPrevious() ? std::function<void()>([this, page] { load(page - 1); }) : nullptr,
                           m_state.canGoNext() ? std::function<void()>([this, page] { load(page + 1); }) : nullptr);
    refreshSync();
}

void ProductListPage::rebuildCards()
{
    // Rebuild only when the records changed identity; cheap enough for 100 cards.
    for (const QPointer<ProductCard> &card : m_cards)
        if (card)
            retire(card, m_cardColumn);
    m_cards.clear();
    int index = 0;
    // The chain goes from the categories chip through the cards to the pager and the dial. With no
    // records `previous` is still the chip, so the chain stays whole.
    QWidget *previous = m_categoriesChip;
    for (const Json &record : m_state.records()) {
        auto *card = new ProductCard(record, POS::isPOSMode, m_cardColumn->parentWidget());
        // The record is copied into the handler, because the state may replace its list while the
        // card is still on screen.
        connect(card, &ProductCard::activated, this,
                [this, record] { async::spawn(openProduct(record), QStringLiteral("ProductListPage")); });
        m_cardColumn->insertWidget(index++, card);
        setTabOrder(previous, card);
        previous = card;
        m_cards.append(card);
    }
    setTabOrder(previous, m_pagination->previousButton());
    setTabOrder(m_pagination->previousButton(), m_pagination->nextButton());
    setTabOrder(m_pagination->nextButton(), m_dialMain);
}

void ProductListPage::rebuildChips()
{
    for (QWidget *chip : m_chips)
        retire(chip, m_chipRow);
    m_chips.clear();
    // The divider is also in m_chips and has just been retired; clearing the pointer keeps
    // dividerShown truthful and leaves no pointer to a widget about to be deleted.
    m_chipDivider = nullptr;
    if (m_state.chosenCategories().isEmpty()) {
        // Needed here too: with the last chip gone the row may no longer need room for a scroll
        // bar.
        fitChipRow();
        return;
    }
    const WidgetTheme &t = WidgetTheme::current();
    // A chosen category's chip stands as tall as the categories chip beside it.
    m_categoriesChip->ensurePolished();
    const int chipHeight = m_categoriesChip->sizeHint().height();
    QWidget *holder = m_categoriesChip->parentWidget();
    m_chipDivider = new QFrame(holder);
    m_chipDivider->setFixedSize(1, 24);
    m_chipDivider->setStyleSheet(QStringLiteral("background: %1;").arg(t.divider.name()));
    // Index 1 is directly behind the categories chip, and the chosen ones follow from 2. Keeping
    // the divider in m_chips lets the next rebuild retire it with them.
    m_chipRow->insertWidget(1, m_chipDivider);
    m_chips.append(m_chipDivider);
    int at = 2;
    QWidget *previous = m_categoriesChip;
    for (qint64 id : m_state.chosenCategories()) {
        auto *chip = new QFrame(holder);
        chip->setObjectName(QStringLiteral("chip"));
        chip->setStyleSheet(chipStyle(t));
        chip->setFixedHeight(chipHeight);
        auto *row = new QHBoxLayout(chip);
        row->setContentsMargins(12, 0, 5, 0);
        row->setSpacing(4);
        auto *label = new QLabel(m_state.categoryLabel(id), chip);
        // chipLabels finds the text by this name.
        label->setObjectName(QStringLiteral("chipLabel"));
        label->setStyleSheet(
            QStringLiteral("background: transparent; border: none; color: %1;").arg(t.onPrimaryContainer.name()));
        auto *remove = new QToolButton(chip);
        remove->setAutoRaise(true);
        remove->setFixedSize(22, 22);
        remove->setIcon(icons::icon(QStringLiteral("close"), t.onPrimaryContainer, 16));
        // The button shows just a cross, so the category's name tells a screen reader what it
        // belongs to.
        remove->setAccessibleName(label->text());
        // The list starts over at page 0, since the page on show may not exist under the changed
        // filter.
        connect(remove, &QToolButton::clicked, this, [this, id] {
            m_state.removeChosenCategory(id);
            load(0);
        });
        row->addWidget(label);
        row->addWidget(remove);
        m_chipRow->insertWidget(at++, chip);
        setTabOrder(previous, remove);
        previous = remove;
        m_chips.append(chip);
    }
    fitChipRow();
}

void ProductListPage::dressCategoriesChip()
{
    m_categoriesChip->setText(tx("categories"));
    m_categoriesChip->setIcon(icons::icon(QStringLiteral("tune"), WidgetTheme::current().onPrimaryContainer));
    m_categoriesChip->setStyleSheet(chipStyle(WidgetTheme::current()));
    // Text, icon and style can each change the chip's height, so the row is measured after them.
    fitChipRow();
}

void ProductListPage::fitChipRow()
{
    // The row is as tall as its chips, and a scroll bar (chips wider than the
    // row) gets room of its own under them: no chip's border is cut.
    QWidget *holder = m_chipScroll->widget();
    // build connects the scroll bar before it sets the holder, so a range change may arrive while
    // there is none.
    if (!holder)
        return;
    holder->ensurePolished();
    const QScrollBar *bar = m_chipScroll->horizontalScrollBar();
    // Until the row is first laid out, its width (and so its range) means nothing.
    const bool scrolls = m_chipScroll->isVisible() && bar->maximum() > bar->minimum();
    const int barHeight = scrolls ? bar->sizeHint().height() : 0;
    // A row hint of 40 with a bar of 14 gives 54, and 40 when the chips fit. The height has no
    // effect on the horizontal range, so setting it does not call this method again in a loop.
    m_chipScroll->setFixedHeight(holder->sizeHint().height() + barHeight);
}

// Skips cards that have been deleted meanwhile, for which the QPointer reads null.
QList<ProductCard *> ProductListPage::cards() const
{
    QList<ProductCard *> out;
    for (const QPointer<ProductCard> &c : m_cards)
        if (c)
            out.append(c);
    return out;
}

// The divider has no such label and drops out, so the result is the chosen categories in their
// order on screen.
QStringList ProductListPage::chipLabels() const
{
    QStringList out;
    for (QWidget *chip : m_chips)
        if (auto *label = chip->findChild<QLabel *>(QStringLiteral("chipLabel")))
            out << label->text();
    return out;
}

bool ProductListPage::dividerShown() const { return m_chipDivider != nullptr; }

bool ProductListPage::shimmerShown() const { return m_body->currentIndex() == 0; }

// Starts the load without waiting for its end; the page is redrawn when the state emits changed.
void ProductListPage::load(int page) { async::spawn(m_state.loadPage(page), QStringLiteral("ProductListPage")); }

// The typed text reaches the state here and not while typing, so paging keeps to the last
// submitted search.
void ProductListPage::search()
{
    m_state.setSearchText(m_search->text());
    load(0);
}

QCoro::Task<> ProductListPage::openCategorySheet()
{
    // The page may be deleted while the sheet is open. The QPointer is taken before the wait and
    // turns null in that case, so it is tested before any member is used.
    QPointer<ProductListPage> self(this);
    const auto chosen = co_await showCategoryFilterSheet(m_state.categories(), this, m_state.chosenCategories());
    // No answer means the sheet was dismissed and the filter stays; an empty list is an answer and
    // clears it.
    if (!self || !chosen)
        co_return;
    m_state.setChosenCategories(*chosen);
    load(0);
}

QCoro::Task<> ProductListPage::openNewProduct()
{
    QPointer<ProductListPage> self(this);
    Navigator *nav = navigatorKey().currentState();
    if (!nav)
        co_return;
    const QVariant result = co_await nav->push(new ProductNewPage());
    // A screen closed without a result, or with a map that lacks the key, reads as false and
    // causes no reload.
    if (self && result.toMap().value(QStringLiteral("created")).toBool())
        load(0);
}

// The record is taken by value, because the coroutine outlives the call and a reference could
// dangle after the wait.
QCoro::Task<> ProductListPage::openProduct(Json record)
{
    QPointer<ProductListPage> self(this);
    Navigator *nav = navigatorKey().currentState();
    if (!nav)
        co_return;
    const QVariant result = co_await nav->push(new ProductDetailPage(std::move(record)));
    // The type is checked as well, since toBool also turns other values into true, such as a
    // non-empty text.
    if (self && result.typeId() == QMetaType::Bool && result.toBool())
        load(0);
}

QCoro::Task<> ProductListPage::createCategory()
{
    QPointer<ProductListPage> self(this);
    auto *dialog = CreateCategoryDialog::open(
        this, QStringLiteral("Nueva Categoría"), QString(),
        {tx("newCategory"), tx("confirmCreateCategory"), tx("no"), tx("yes"), true}, m_ask);
    // The dialog is not waited for; its signal reloads the categories. With the page as context,
    // the connection ends if the page goes first.
    connect(dialog, &CreateCategoryDialog::created, this,
            [this] { async::spawn(m_state.loadCategories(), QStringLiteral("ProductListPage")); });
    co_return;
}

void ProductListPage::goBack()
{
    // Acts only while this page is the navigator's current screen, so a late key press cannot
    // replace another screen lying over it.
    if (Navigator *nav = navigatorKey().currentState(); nav && nav->current() == this)
        nav->replace(makeScreen(route::dashboard));
}

void ProductListPage::toggleDial()
{
    const bool open = !m_state.dialOpen();
    m_state.setDialOpen(open);
    // Visible in both directions, since closing fades the buttons out before the finished handler
    // hides them.
    m_dialActions->setVisible(true);
    // Disabled as soon as closing starts, so a button that is fading out can no longer be pressed.
    m_dialActions->setEnabled(open);
    m_dialAnimation->stop();
    // Starts where the dial stands: a toggle at 0.6 on the way up runs from 0.6 back to 0 without
    // a jump.
    m_dialAnimation->setStartValue(m_dialProgress);
    m_dialAnimation->setEndValue(open ? 1.0 : 0.0);
    // OutBack shoots a little past its end value before settling, so m_dialProgress can leave the
    // range 0 to 1 for a moment.
    m_dialAnimation->setEasingCurve(QEasingCurve::OutBack);
    m_dialAnimation->start();
    // Comes after showing and enabling, since a hidden or disabled button cannot take the focus.
    if (open)
        m_createProduct->setFocus();
}

void ProductListPage::placeDial()
{
    const int margin = 24;
    // Keeps the dial 40 pixels higher than the margin alone would. On a page of 1000 by 700 the
    // last pixel is (999, 699), the area ends at y = 659, and the button sits at (919, 579).
    const QRect area = rect().adjusted(0, 0, 0, -40);
    m_dialMain->move(area.right() - margin - m_dialMain->width(), area.bottom() - margin - m_dialMain->height());
    // Both dial parts lie over the content as siblings of the frame, so they are raised to stay on
    // top.
    m_dialMain->raise();
    // The plus turns an eighth of a turn while open.
    QTransform turn;
    turn.rotate(45.0 * m_dialProgress);
    const QPixmap plus = icons::icon(QStringLiteral("add"), WidgetTheme::current().onPrimary, 28).pixmap(28, 28);
    m_dialMain->setIcon(QIcon(plus.transformed(turn, Qt::SmoothTransformation)));
    // Sized once styled: a hidden button measured unstyled clips its label.
    for (QPushButton *b : {m_createCategory, m_createProduct}) {
        b->ensurePolished();
        b->setMinimumWidth(b->sizeHint().width());
    }
    m_dialActions->adjustSize();
    const QSize size = m_dialActions->sizeHint();
    // The actions rise into place: with a height of 100 they start 40 pixels low, are 20 low
    // halfway and arrive at 0. The overshoot makes the value slightly negative, which lifts them a
    // touch too high before they settle.
    const int slide = int(0.4 * size.height() * (1.0 - m_dialProgress));
    m_dialActions->setGeometry(m_dialMain->geometry().right() - size.width(),
                               m_dialMain->y() - 12 - size.height() + slide, size.width(), size.height());
    // The progress is clamped here, because an opacity beyond 0 to 1 has no meaning while the
    // position may overshoot.
    if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_dialActions->graphicsEffect()))
        fade->setOpacity(QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(qBound(0.0, m_dialProgress, 1.0)));
    m_dialActions->raise();
}

void ProductListPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The dial is outside the layout, so each new size has to place it again.
    placeDial();
}

void ProductListPage::refreshSync()
{
    const ProductSyncView sync = productSyncView();
    m_syncButton->setBusy(sync.running);
    // An empty action while a run is going on keeps a click from starting another.
    m_syncButton->setAction(sync.running ? std::function<void()>() : std::function<void()>([] { startProductSync(); }));
    // The card outlasts a failed run, so the error stays readable after the movement has stopped.
    m_syncCard->setVisible(sync.running || sync.hasError);
    m_syncCount->setText(QString::number(sync.synced) + QStringLiteral(" / ") + QString::number(sync.total));
    m_syncStop->setEnabled(!sync.stopRequested);
    if (sync.total >= 1) {
        // The share is shown in thousandths: a progress of 0.256 gives 256. A total below 1 has no
        // share and takes the other branch.
        m_syncProgress->setRange(0, 1000);
        m_syncProgress->setValue(int(sync.progress * 1000));
    } else {
        // Busy only while it runs: a run that failed before any count stands still.
        m_syncProgress->setRange(0, sync.running ? 0 : 1000);
        m_syncProgress->setValue(0);
    }
    m_syncError->setVisible(sync.hasError);
}

void ProductListPage::keyPressEvent(QKeyEvent *event)
{
    // Escape undoes one layer per press: the open dial first, then the search text, then the page
    // itself. Each step returns, so a single press does not do two of them.
    if (event->key() == Qt::Key_Escape && m_state.dialOpen()) {
        toggleDial();
        return;
    }
    // Escape first empties a search field that holds text, then leaves.
    if (event->key() == Qt::Key_Escape && m_search->editor()->hasFocus() && !m_search->text().isEmpty()) {
        m_search->setText(QString());
        // Emptying the field alone would leave the old results up, so the list is loaded again
        // without the text.
        search();
        return;
    }
    // Alt has to be the sole modifier; a plain Left goes on to the base class.
    if (event->key() == Qt::Key_Back || event->key() == Qt::Key_Escape
        || (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier)) {
        goBack();
        return;
    }
    QWidget::keyPressEvent(event);
}
