#include "views/Home/order/sale/product_selection_popup.h"

#include "platform/async.h"
#include "shared/icons/icon.h"
#include "shared/localization/localization.h"
#include "shared/widgets/eliding_label.h"
#include "shared/widgets/themed_icon.h"
#include "shared/widgets/widget_theme.h"
#include "shared/widgets/modal_overlay.h"
#include "theme/app_themes.h"
#include "views/Home/product/product_repository.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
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

constexpr int kCardWidth = 220;
constexpr int kCardGap = 14;
constexpr int kCategoryWidth = 170;
constexpr int kCategoryGap = 12;

QString where() { return QStringLiteral("ProductSelectionPopup"); }

QString storedText(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    return QString::fromUtf8(json::dump(value));
}

// A product card: tap adds a unit; the heart toggles the favourite.
class PopupProductCard : public QFrame
{
public:
    std::function<void()> onTap;
    QColor fill;
    QColor border;
    int borderWidth = 1;

protected:
    // Painted here rather than by a style sheet: a page holds a hundred
    // cards, and a sheet per card costs more than the rest of the card.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(border, borderWidth));
        painter.setBrush(fill);
        const qreal inset = borderWidth / 2.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 10, 10);
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QFrame::mouseReleaseEvent(event);
        if (onTap && rect().contains(event->position().toPoint()))
            onTap();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
            && onTap) {
            onTap();
            return;
        }
        QFrame::keyPressEvent(event);
    }
};

int columnsFor(int width, int cardWidth, int gap) { return std::max(1, (width + gap) / (cardWidth + gap)); }

} // namespace

void ProductSelectionPopup::clearGlobalCache() { ProductRepository::instance().clearMemory(); }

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
    connect(m_search, &QLineEdit::textEdited, m_state, &ProductPickerState::_onSearchChanged);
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
    layout->addWidget(m_pages, 1);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        m_pages->setCurrentIndex(index);
        m_state->_onTabChanged(index);
    });
    connect(m_products->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        QScrollBar *bar = m_products->verticalScrollBar();
        if (bar->maximum() - value < 500)
            async::spawn(m_state->_loadMore(), where());
    });

    auto *footer = new QHBoxLayout;
    m_units = new QLabel(this);
    m_units->setObjectName(QStringLiteral("selectedUnits"));
    footer->addWidget(m_units, 1);
    m_clear = new QPushButton(tx(QStringLiteral("clear")), this);
    m_clear->setAutoDefault(false);
    connect(m_clear, &QPushButton::clicked, m_state, &ProductPickerState::clearSelection);
    m_add = new QPushButton(tx(QStringLiteral("addToOrder")), this);
    setThemedIcon(m_add, QStringLiteral("add_shopping_cart"), [](const WidgetTheme &t) { return t.onPrimary; });
    m_add->setObjectName(QStringLiteral("addToOrder"));
    m_add->setAutoDefault(false);
    connect(m_add, &QPushButton::clicked, this, [this] {
        m_result = m_state->result();
        accept();
    });
    footer->addWidget(m_clear);
    footer->addWidget(m_add);
    layout->addLayout(footer);

    connect(m_state, &ProductPickerState::changed, this, &ProductSelectionPopup::refresh);
    if (parent) {
        QWidget *window = parent->window();
        resize(std::min(1100, int(window->width() * 0.9)), std::min(850, int(window->height() * 0.88)));
    }
    layout->setContentsMargins(12, 8, 12, 8);
    refresh();
}

ProductSelectionPopup *ProductSelectionPopup::openOn(QWidget *window)
{
    if (!window)
        return nullptr;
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
    QPointer<ProductSelectionPopup> popup = new ProductSelectionPopup(
        bpartnerPriceListID, initialSearch, std::move(selectedCategories), invoiceLines, context);
    // Deleted here after its answer is read, not on close: a close would
    // delete it before this coroutine resumes and the answer would be lost.
    if (beforeOpen)
        beforeOpen(popup);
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

QList<QWidget *> ProductSelectionPopup::productCards() const
{
    QScrollArea *area = m_tabs->currentIndex() == ProductPickerState::Favorites ? m_favorites : m_products;
    QList<QWidget *> out;
    if (area->widget())
        for (QWidget *w : area->widget()->findChildren<QWidget *>(QStringLiteral("productCard")))
            out.append(w);
    return out;
}

QWidget *ProductSelectionPopup::productCard(qint64 id) const
{
    for (QWidget *w : productCards())
        if (w->property("productId").toLongLong() == id)
            return w;
    return nullptr;
}

void ProductSelectionPopup::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Both keys hold the widths they were drawn for: the chips follow the
    // dialog now, the grids once the layout has given them their width.
    refresh();
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void ProductSelectionPopup::refresh()
{
    const ProductPickerState &s = *m_state;
    m_units->setText(tx(QStringLiteral("selectedUnitsCount"),
                        {{QStringLiteral("count"), QString::number(s.selection.unitCount())}}));
    m_clear->setEnabled(!s.selection.order.isEmpty());
    m_add->setEnabled(s.canAddToOrder());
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
        m_gridKey = key;
        if (m_tabs->currentIndex() == ProductPickerState::Favorites)
            rebuildGrid(m_favorites, s.favoriteProducts(), false);
        else if (m_tabs->currentIndex() == ProductPickerState::Products)
            rebuildGrid(m_products, s.products, true);
    }
    rebuildCategories();
}

QWidget *ProductSelectionPopup::productCardFor(const Json &product, QWidget *parent)
{
    const auto id = json::integer(product, "id");
    if (!id)
        return new QWidget(parent);
    const AppTheme &theme = appThemeNotifier().value();
    const qint64 units = m_state->selection.units(*id);
    auto *card = new PopupProductCard;
    card->setParent(parent);
    card->setObjectName(QStringLiteral("productCard"));
    card->setProperty("productId", *id);
    card->setProperty("units", units);
    card->setFocusPolicy(Qt::StrongFocus);
    card->setCursor(Qt::PointingHandCursor);
    card->setMaximumWidth(kCardWidth);
    card->setMinimumHeight(int(kCardWidth / 0.86 * 0.6));
    card->setAccessibleName(json::text(product, "name"));
    card->setAccessibleDescription(units > 0 ? QStringLiteral("selected") : QString());
    card->fill = theme.card;
    card->borderWidth = units > 0 ? 2 : 1;
    card->border = units > 0 ? theme.scheme.primary : theme.divider;
    auto *v = new QVBoxLayout(card);
    auto *top = new QHBoxLayout;
    // Two lines at most, the second cut with an ellipsis.
    auto *name = new ElidingLabel(QString(), card);
    name->setObjectName(QStringLiteral("cardName"));
    name->setFont(AppTheme::font(10, QFont::DemiBold));
    name->setMaximumLines(2);
    name->setFullText(json::text(product, "name"));
    top->addWidget(name, 1);
    const bool favorite = m_state->favoriteIds.contains(*id);
    auto *heart = new QToolButton(card);
    heart->setObjectName(QStringLiteral("favoriteButton"));
    heart->setIcon(icons::icon(favorite ? QStringLiteral("favorite") : QStringLiteral("favorite_border"),
                               favorite ? QColor(0xE5, 0x39, 0x35) : theme.scheme.onSurfaceVariant, 20));
    heart->setProperty("favorite", favorite);
    heart->setToolTip(tx(QStringLiteral("favorites")));
    heart->setAutoRaise(true);
    const qint64 productId = *id;
    connect(heart, &QToolButton::clicked, m_state, [this, productId] { m_state->toggleFavorite(productId); });
    top->addWidget(heart, 0, Qt::AlignTop);
    v->addLayout(top);
    QString code = json::text(product, "value").trimmed();
    if (code.isEmpty())
        code = json::text(product, "sku").trimmed();
    if (!code.isEmpty()) {
        auto *c = new QLabel(code, card);
        c->setFont(AppTheme::font(8));
        v->addWidget(c);
    }
    v->addStretch();
    auto *bottom = new QHBoxLayout;
    auto *price = new QLabel(picker::plainPriceText(product), card);
    price->setObjectName(QStringLiteral("cardPrice"));
    price->setFont(AppTheme::font(10, QFont::Bold));
    bottom->addWidget(price);
    bottom->addStretch();
    if (json::boolean(product, "stockLoading")) {
        bottom->addWidget(new QLabel(QStringLiteral("…"), card));
    } else if (product.contains("QtyAvailable") && !product["QtyAvailable"].is_null()) {
        const QString stock = storedText(product["QtyAvailable"]);
        auto *chip = new QLabel(tx(QStringLiteral("exist")) + QStringLiteral(": ") + stock, card);
        chip->setFont(AppTheme::font(8));
        bool ok = false;
        const double qty = stock.toDouble(&ok);
        if (ok && qty > 0) {
            QPalette palette = chip->palette();
            palette.setColor(QPalette::WindowText, theme.scheme.primary);
            chip->setPalette(palette);
            QFont font = chip->font();
            font.setWeight(QFont::DemiBold);
            chip->setFont(font);
        }
        bottom->addWidget(chip);
    }
    v->addLayout(bottom);
    if (units > 0) {
        auto *count = new QHBoxLayout;
        auto *minus = new QToolButton(card);
        minus->setObjectName(QStringLiteral("decreaseButton"));
        minus->setIcon(icons::icon(QStringLiteral("remove"), theme.scheme.primary, 20));
        minus->setToolTip(tx(QStringLiteral("decreaseQuantity")));
        const Json copy = product;
        connect(minus, &QToolButton::clicked, m_state, [this, copy] { m_state->_decrementProduct(copy); });
        auto *badge = new QLabel(QString::number(units), card);
        badge->setObjectName(QStringLiteral("unitsBadge"));
        badge->setAlignment(Qt::AlignCenter);
        badge->setMinimumSize(26, 26);
        badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 13px; font-weight: 700;")
                                 .arg(theme.scheme.primary.name(), theme.scheme.onPrimary.name()));
        count->addWidget(minus);
        count->addStretch();
        count->addWidget(badge);
        v->addLayout(count);
    }
    const Json copy = product;
    card->onTap = [this, copy] { m_state->_incrementProduct(copy); };
    return card;
}

void ProductSelectionPopup::rebuildGrid(QScrollArea *area, const QList<Json> &products, bool loadMore)
{
    const ProductPickerState &s = *m_state;
    const int scroll = area->verticalScrollBar()->value();
    auto *holder = new QWidget;
    auto *grid = new QGridLayout(holder);
    grid->setSpacing(kCardGap);
    if (s.isLoading) {
        grid->addWidget(new QLabel(QStringLiteral("…"), holder), 0, 0, Qt::AlignCenter);
    } else if (s.loadError && products.isEmpty()) {
        auto *retry
            = new QPushButton(icons::icon(QStringLiteral("refresh"), appThemeNotifier().value().raisedButtonText, 18),
                              tx(QStringLiteral("retry")), holder);
        retry->setObjectName(QStringLiteral("retryButton"));
        connect(retry, &QPushButton::clicked, m_state, [this] { async::spawn(m_state->_loadFirstPage(), where()); });
        grid->addWidget(retry, 0, 0, Qt::AlignCenter);
    } else if (products.isEmpty()) {
        auto *none = new QLabel(tx(QStringLiteral("noProductsFound")), holder);
        none->setObjectName(QStringLiteral("noProducts"));
        grid->addWidget(none, 0, 0, Qt::AlignCenter);
    } else {
        const int columns = columnsFor(area->viewport()->width(), kCardWidth, kCardGap);
        int i = 0;
        for (const Json &p : products) {
            grid->addWidget(productCardFor(p, holder), i / columns, i % columns);
            ++i;
        }
        if (loadMore && s.isLoadingMore)
            grid->addWidget(new QLabel(QStringLiteral("…"), holder), i / columns, i % columns, Qt::AlignCenter);
        grid->setRowStretch(i / columns + 1, 1);
    }
    // The old cards go later: one of them may be sending the tap that led here.
    if (QWidget *old = area->takeWidget())
        old->deleteLater();
    area->setWidget(holder);
    area->verticalScrollBar()->setValue(scroll);
}

void ProductSelectionPopup::rebuildCategories()
{
    const ProductPickerState &s = *m_state;
    QString key = QString::number(width());
    for (const Json &c : s.categories)
        key += QString::fromUtf8(json::dump(c));
    QList<qint64> chosen(s.selectedCategoryIDs.begin(), s.selectedCategoryIDs.end());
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
            const bool selected = id && s.selectedCategoryIDs.contains(*id);
            auto *button = new QPushButton(json::text(c, "name"), holder);
            button->setProperty("folderIcon", selected ? QStringLiteral("folder_open") : QStringLiteral("folder"));
            button->setIcon(icons::icon(button->property("folderIcon").toString(),
                                        appThemeNotifier().value().raisedButtonText, 20));
            button->setObjectName(QStringLiteral("categoryCard"));
            button->setCheckable(true);
            button->setChecked(selected);
            button->setMaximumWidth(kCategoryWidth);
            button->setMinimumHeight(int(kCategoryWidth / 1.2 * 0.5));
            if (id) {
                const qint64 categoryId = *id;
                connect(button, &QPushButton::clicked, m_state,
                        [this, categoryId] { m_state->_toggleCategory(categoryId); });
            }
            grid->addWidget(button, i / columns, i % columns);
            ++i;
        }
        grid->setRowStretch(i / columns + 1, 1);
    }
    if (QWidget *old = m_categories->takeWidget())
        old->deleteLater();
    m_categories->setWidget(holder);
}
