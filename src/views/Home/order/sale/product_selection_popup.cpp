/*
 * Builds the picker dialog and keeps it in step with a ProductPickerState, which holds the search,
 * the pages, the categories and the chosen units. Widget signals go to the state's actions, the
 * state reports back with `changed`, and refresh() redraws from its fields. The grids and the
 * category cards are each guarded by a text key of what they were last drawn from, so an unchanged
 * key leaves them in place. show() runs a whole visit: it creates the dialog, starts the state,
 * waits for the dialog to finish and reads the result before deleting it.
 */
#include "views/Home/order/sale/product_selection_popup.h"

#include "platform/async.h"
#include "shared/icons/icon.h"
#include "shared/localization/localization.h"
#include "shared/widgets/themed_icon.h"
#include "shared/widgets/widget_theme.h"
#include "shared/widgets/modal_overlay.h"
#include "theme/app_themes.h"
#include "views/Home/order/sale/product_picker_grid.h"
#include "views/Home/product/product_repository.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kCategoryWidth = 170;
constexpr int kCategoryGap = 12;

QString where() { return QStringLiteral("ProductSelectionPopup"); }

// n cards need n card widths and n - 1 gaps, so one gap is added to the width before dividing.
// With cards of 170 and gaps of 12, a width of 352 gives 364 / 182 = 2 columns and 351 gives 1.
// The result is at least 1 because the caller divides by it.
int columnsFor(int width, int cardWidth, int gap) { return std::max(1, (width + gap) / (cardWidth + gap)); }

} // namespace

void ProductSelectionPopup::clearGlobalCache() { ProductRepository::instance().clearMemory(); }

// The state is a child of the dialog and is destroyed with it. No load begins here: show() calls
// start() once the dialog is built.
ProductSelectionPopup::ProductSelectionPopup(std::optional<qint64> bpartnerPriceListID, QString initialSearch,
                                             QSet<qint64> selectedCategories, const QList<CartLine> &invoiceLines,
                                             QWidget *parent)
    : QDialog(parent)
    , m_state(
          new ProductPickerState(bpartnerPriceListID, initialSearch, std::move(selectedCategories), invoiceLines, this))
{
    setObjectName(QStringLiteral("productSelectionPopup"));
    setModal(true);
    setWindowTitle(tx(QStringLiteral("selectProducts")));
    auto *layout = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(tx(QStringLiteral("selectProducts")), this);
    title->setFont(AppTheme::font(15, QFont::Bold));
    header->addWidget(title, 1);
    auto *close = iconToolButton(
        QStringLiteral("close"), tx(QStringLiteral("close")), this, [](const WidgetTheme &t) { return t.onSurface; },
        22);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    layout->addLayout(header);

    auto *searchRow = new QHBoxLayout;
    auto *searchIcon = new QLabel(this);
    setThemedIcon(searchIcon, QStringLiteral("search"));
    m_search = new QLineEdit(initialSearch, this);
    m_search->setObjectName(QStringLiteral("pickerSearch"));
    m_search->setPlaceholderText(tx(QStringLiteral("filterProduct")));
    m_searchClear = iconToolButton(QStringLiteral("close"), tx(QStringLiteral("clear")), this,
                                   [](const WidgetTheme &t) { return withOpacity(t.onSurface, 0.7); });
    searchRow->addWidget(searchIcon);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_searchClear);
    layout->addLayout(searchRow);
    // textEdited reports typing only, not changes made by code, so the clear button below has to
    // reset the state's text itself.
    connect(m_search, &QLineEdit::textEdited, m_state, &ProductPickerState::_onSearchChanged);
    // Enter takes the text as it stands and loads at once, without passing through
    // _onSearchChanged.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        m_state->searchText = m_search->text();
        async::spawn(m_state->_loadFirstPage(), where());
    });
    connect(m_searchClear, &QToolButton::clicked, this, [this] {
        m_search->clear();
        m_state->searchText.clear();
        async::spawn(m_state->_loadFirstPage(), where());
    });

    m_tabs = new QTabBar(this);
    // These tabs, their icons, the three areas made below and ProductPickerState::Tab must keep
    // one order: the tab's index goes unchanged to the stacked pages and to the state.
    m_tabs->addTab(tx(QStringLiteral("favorites")));
    m_tabs->addTab(tx(QStringLiteral("products")));
    m_tabs->addTab(tx(QStringLiteral("categories")));
    const QStringList tabIcons{QStringLiteral("favorite"), QStringLiteral("grid_view"), QStringLiteral("category")};
    followThemeAndLanguage(m_tabs, [this, tabIcons] {
        for (int i = 0; i < tabIcons.size(); ++i)
            m_tabs->setTabIcon(i, icons::icon(tabIcons[i], WidgetTheme::current().primary, 18));
    });
    for (int i = 0; i < tabIcons.size(); ++i)
        m_tabs->setTabIcon(i, icons::icon(tabIcons[i], WidgetTheme::current().primary, 18));
    m_tabs->setExpanding(true);
    layout->addWidget(m_tabs);
    m_pages = new QStackedWidget(this);
    auto makeArea = [this]() {
        auto *area = new QScrollArea(m_pages);
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_pages->addWidget(area);
        return area;
    };
    m_favorites = makeArea();
    m_products = makeArea();
    m_categories = makeArea();
    // A holder as the grid layout was: the style's margins around the cards.
    const auto makeCards = [this](ProductPickerGrid *grid) {
        // Until rebuildGrid() puts it into its area the holder is a direct child of the dialog, so
        // it is hidden to keep it from showing on top of the other widgets. The stretch keeps a
        // short list of cards at the top.
        auto *holder = new QWidget(this);
        holder->hide();
        auto *column = new QVBoxLayout(holder);
        column->addWidget(grid);
        column->addStretch(1);
        return holder;
    };
    m_favoritesGrid = makeGrid();
    m_favoritesCards = makeCards(m_favoritesGrid);
    m_productsGrid = makeGrid();
    m_productsCards = makeCards(m_productsGrid);
    layout->addWidget(m_pages, 1);
    // Connected after the tabs were added: adding the first tab already changes the current index,
    // and that change should not reach the state as a tap.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        m_pages->setCurrentIndex(index);
        m_state->_onTabChanged(index);
    });
    connect(m_products->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Asks for the next page within 500 pixels of the end: with a maximum of 2000, from
        // position 1501 on. Each scroll step in that range asks again, so _loadMore() is called
        // repeatedly during one scroll.
        QScrollBar *bar = m_products->verticalScrollBar();
        if (bar->maximum() - value < 500)
            async::spawn(m_state->_loadMore(), where());
    });

    auto *footer = new QHBoxLayout;
    m_units = new QLabel(this);
    m_units->setObjectName(QStringLiteral("selectedUnits"));
    footer->addWidget(m_units, 1);
    m_clear = new QPushButton(tx(QStringLiteral("clear")), this);
    // Push buttons in a dialog are auto-default, so Enter in the search field could press this one
    // and drop the selection. The same holds for the add button below.
    m_clear->setAutoDefault(false);
    connect(m_clear, &QPushButton::clicked, m_state, &ProductPickerState::clearSelection);
    m_add = new QPushButton(tx(QStringLiteral("addToOrder")), this);
    setThemedIcon(m_add, QStringLiteral("add_shopping_cart"), [](const WidgetTheme &t) { return t.onPrimary; });
    m_add->setObjectName(QStringLiteral("addToOrder"));
    m_add->setAutoDefault(false);
    connect(m_add, &QPushButton::clicked, this, [this] {
        // The result must be stored before accept(), which emits the `finished` that show() waits
        // for. Closing the dialog in another way leaves m_result empty, and that is how a
        // cancelled visit is told apart.
        m_result = m_state->result();
        accept();
    });
    footer->addWidget(m_clear);
    footer->addWidget(m_add);
    layout->addLayout(footer);

    connect(m_state, &ProductPickerState::changed, this, &ProductSelectionPopup::refresh);
    if (parent) {
        // A window of 1000 x 800 gives 900 x 704, one of 1600 x 1000 gives the upper limits, 1100
        // x 850. show() gives the overlay the same figures, so change both together.
        QWidget *window = parent->window();
        resize(std::min(1100, int(window->width() * 0.9)), std::min(850, int(window->height() * 0.88)));
    }
    layout->setContentsMargins(12, 8, 12, 8);
    // No `changed` has arrived yet, so the first drawing is asked for here; with both keys still
    // empty it draws the current tab and the category cards.
    refresh();
}

ProductSelectionPopup *ProductSelectionPopup::openOn(QWidget *window)
{
    if (!window)
        return nullptr;
    // The search covers the whole widget tree below the window. A picker that was closed can still
    // be in it until its deferred deletion runs, hence the check for visibility.
    for (auto *popup : window->findChildren<ProductSelectionPopup *>())
        if (popup->isVisible())
            return popup;
    return nullptr;
}

QCoro::Task<std::optional<picker::ProductSelectionResult>>
ProductSelectionPopup::show(QWidget *context, QSet<qint64> selectedCategories, QList<CartLine> invoiceLines,
                            QString initialSearch, std::function<void(QSet<qint64>)> onCategoriesChanged,
                            std::optional<qint64> bpartnerPriceListID,
                            std::function<void(ProductSelectionPopup *)> beforeOpen)
{
    // The dialog is a child of `context` and can be destroyed along with it. The QPointer is null
    // then, and the check after the wait keeps the result empty instead of reading a deleted
    // dialog.
    QPointer<ProductSelectionPopup> popup = new ProductSelectionPopup(
        bpartnerPriceListID, initialSearch, std::move(selectedCategories), invoiceLines, context);
    // Deleted here after its answer is read, not on close: a close would
    // delete it before this coroutine resumes and the answer would be lost.
    if (beforeOpen)
        beforeOpen(popup);
    // Comes after `beforeOpen`, so page and category readers set there are in place for the first
    // load.
    popup->state().start();
    // Over a 60 % black backdrop inside the window, entering with a fade and
    // a slight growth; a tap on the backdrop closes it without a result.
    ModalOverlay::embed(popup, context, 1100, [](ModalOverlay *overlay) {
        overlay->setBarrierOpacity(0.6);
        overlay->setEntrance(250, 0.97);
        overlay->setCardSize([](QSize window) {
            return QSize(std::min(1100, int(window.width() * 0.9)), std::min(850, int(window.height() * 0.88)));
        });
    });
    // `finished` follows both accept() and reject(), so the stored result, not the signal, tells
    // whether there is an answer.
    co_await qCoro(popup.data(), &QDialog::finished);
    std::optional<picker::ProductSelectionResult> result;
    if (popup) {
        result = popup->result();
        popup->deleteLater();
    }
    if (result && onCategoriesChanged)
        onCategoriesChanged(result->selectedCategoryIDs);
    co_return result;
}

// On the categories tab this gives the products grid too.
ProductPickerGrid *ProductSelectionPopup::productGrid() const
{
    return m_tabs->currentIndex() == ProductPickerState::Favorites ? m_favoritesGrid : m_productsGrid;
}

// The grid is created without a parent; makeCards() puts it into a holder's layout, which gives it
// one. A grid made here has to go through that step to be owned.
ProductPickerGrid *ProductSelectionPopup::makeGrid()
{
    auto *grid = new ProductPickerGrid;
    connect(grid, &ProductPickerGrid::incrementRequested, m_state,
            [this](const Json &product) { m_state->_incrementProduct(product); });
    connect(grid, &ProductPickerGrid::decrementRequested, m_state,
            [this](const Json &product) { m_state->_decrementProduct(product); });
    connect(grid, &ProductPickerGrid::favoriteToggled, m_state, &ProductPickerState::toggleFavorite);
    return grid;
}

void ProductSelectionPopup::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Both keys hold the widths they were drawn for: the chips follow the
    // dialog now, the grids once the layout has given them their width.
    refresh();
    // With the dialog as its context, the delayed call is dropped if the dialog is deleted first.
    // It redraws the grids only if the viewport widths really changed.
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void ProductSelectionPopup::refresh()
{
    const ProductPickerState &s = *m_state;
    m_units->setText(tx(QStringLiteral("selectedUnitsCount"),
                        {{QStringLiteral("count"), QString::number(s.selection.unitCount())}}));
    m_clear->setEnabled(!s.selection.order.isEmpty());
    m_add->setEnabled(s.canAddToOrder());
    // Whatever should cause a grid to be redrawn has to be part of this key. It begins with the
    // flags and the tab, so a first load on the favourites tab with viewports of 640 gives
    // "1000w640w640". The letters and commas after that keep neighbouring numbers apart: favourite
    // 7 with two units chosen adds "f7" and "q7=2".
    QString key = QString::number(s.isLoading) + QString::number(s.isLoadingMore)
        + QString::number(s.loadError.has_value()) + QString::number(m_tabs->currentIndex()) + QLatin1Char('w')
        + QString::number(m_products->viewport()->width()) + QLatin1Char('w')
        + QString::number(m_favorites->viewport()->width());
    for (const Json &p : s.products)
        key += QString::fromUtf8(json::dump(p.value("id", Json()))) + QLatin1Char(',');
    for (const qint64 id : s.favoriteIds)
        key += QLatin1Char('f') + QString::number(id);
    for (auto it = s.selection.quantities.begin(); it != s.selection.quantities.end(); ++it)
        key += QLatin1Char('q') + QString::number(it.key()) + QLatin1Char('=') + QString::number(it.value());
    if (key != m_gridKey) {
        // On the categories tab the key is stored though no grid is drawn. Nothing is missed by
        // that: the tab's index is in the key, so the next refresh on a product tab finds a
        // different key and draws.
        m_gridKey = key;
        if (m_tabs->currentIndex() == ProductPickerState::Favorites)
            rebuildGrid(m_favorites, s.favoriteProducts(), false);
        else if (m_tabs->currentIndex() == ProductPickerState::Products)
            rebuildGrid(m_products, s.products, true);
    }
    rebuildCategories();
}

// Puts a loading mark, a retry button, an empty message or the cards into the area, in that order
// of precedence. The retry button needs an error and an empty list, so an error with products at
// hand leaves the cards on view.
void ProductSelectionPopup::rebuildGrid(QScrollArea *area, const QList<Json> &products, bool loadMore)
{
    const ProductPickerState &s = *m_state;
    const int scroll = area->verticalScrollBar()->value();
    QWidget *cards = area == m_favorites ? m_favoritesCards : m_productsCards;
    QWidget *content = nullptr;
    if (s.isLoading) {
        content = new QWidget;
        auto *grid = new QGridLayout(content);
        grid->addWidget(new QLabel(QStringLiteral("…"), content), 0, 0, Qt::AlignCenter);
    } else if (s.loadError && products.isEmpty()) {
        content = new QWidget;
        auto *grid = new QGridLayout(content);
        auto *retry
            = new QPushButton(icons::icon(QStringLiteral("refresh"), appThemeNotifier().value().raisedButtonText, 18),
                              tx(QStringLiteral("retry")), content);
        retry->setObjectName(QStringLiteral("retryButton"));
        connect(retry, &QPushButton::clicked, m_state, [this] { async::spawn(m_state->_loadFirstPage(), where()); });
        grid->addWidget(retry, 0, 0, Qt::AlignCenter);
    } else if (products.isEmpty()) {
        content = new QWidget;
        auto *grid = new QGridLayout(content);
        auto *none = new QLabel(tx(QStringLiteral("noProductsFound")), content);
        none->setObjectName(QStringLiteral("noProducts"));
        grid->addWidget(none, 0, 0, Qt::AlignCenter);
    } else {
        // The cards are painted, not built: only the new figures go to the grid.
        content = cards;
        auto *grid = area == m_favorites ? m_favoritesGrid : m_productsGrid;
        grid->setProducts(products, s.selection.quantities, s.favoriteIds, loadMore && s.isLoadingMore);
    }
    // Only the cards can already be in place, as a message is a new widget on each call. They
    // received their new figures above, so the area and its scroll position stay untouched.
    if (area->widget() == content)
        return;
    // A message goes later (its button may be sending the tap that led
    // here); the cards are kept for their next turn.
    if (QWidget *old = area->takeWidget()) {
        if (old == cards) {
            // takeWidget() hands over ownership, so the dialog adopts the holder again; hidden, it
            // waits as it did after construction.
            old->setParent(this);
            old->hide();
        } else {
            old->deleteLater();
        }
    }
    area->setWidget(content);
    // The bar cuts the value to its current range, so the position is kept only as far as the new
    // content reaches.
    area->verticalScrollBar()->setValue(scroll);
}

// Runs on each refresh, whichever tab is shown, and returns early unless the dialog's width, a
// category or the selection differs from the last drawing.
void ProductSelectionPopup::rebuildCategories()
{
    const ProductPickerState &s = *m_state;
    QString key = QString::number(width());
    for (const Json &c : s.categories)
        key += QString::fromUtf8(json::dump(c));
    QList<qint64> chosen(s.selectedCategoryIDs.begin(), s.selectedCategoryIDs.end());
    // A set has no fixed order; sorting makes the same selection give the same key, whatever order
    // the ids were chosen in.
    std::sort(chosen.begin(), chosen.end());
    for (const qint64 id : chosen)
        key += QLatin1Char('s') + QString::number(id);
    if (key == m_categoriesKey)
        return;
    m_categoriesKey = key;
    auto *holder = new QWidget;
    auto *grid = new QGridLayout(holder);
    grid->setSpacing(kCategoryGap);
    if (s.categories.isEmpty()) {
        grid->addWidget(new QLabel(tx(QStringLiteral("noCategories")), holder), 0, 0, Qt::AlignCenter);
    } else {
        const int columns = columnsFor(m_categories->viewport()->width(), kCategoryWidth, kCategoryGap);
        int i = 0;
        for (const Json &c : s.categories) {
            const auto id = json::integer(c, "id");
            // A category without a readable id is never shown as selected, and its button is
            // connected to nothing, since there is no id to toggle.
            const bool selected = id && s.selectedCategoryIDs.contains(*id);
            auto *button = new QPushButton(json::text(c, "name"), holder);
            button->setProperty("folderIcon", selected ? QStringLiteral("folder_open") : QStringLiteral("folder"));
            button->setIcon(icons::icon(button->property("folderIcon").toString(),
                                        appThemeNotifier().value().raisedButtonText, 20));
            button->setObjectName(QStringLiteral("categoryCard"));
            button->setCheckable(true);
            button->setChecked(selected);
            button->setMaximumWidth(kCategoryWidth);
            // 170 / 1.2 * 0.5 is 70.8, cut to 70 pixels.
            button->setMinimumHeight(int(kCategoryWidth / 1.2 * 0.5));
            if (id) {
                const qint64 categoryId = *id;
                connect(button, &QPushButton::clicked, m_state,
                        [this, categoryId] { m_state->_toggleCategory(categoryId); });
            }
            // Fills row by row: with 4 columns the sixth card, i = 5, goes to row 1, column 1.
            grid->addWidget(button, i / columns, i % columns);
            ++i;
        }
        // An empty row below the last card takes the spare height, so the cards stay at the top.
        // With 5 cards in 4 columns, rows 0 and 1 are used and row 2 stretches.
        grid->setRowStretch(i / columns + 1, 1);
    }
    // Deleted later, not now: a button in the old holder may still be sending the click that led
    // to this rebuild.
    if (QWidget *old = m_categories->takeWidget())
        old->deleteLater();
    m_categories->setWidget(holder);
}
