/*
 * Declares the product card and the page that arranges such cards around a ProductListState. The
 * state owns the records, page index, filters and load flags, while the page owns the widgets that
 * show them. A state change is announced through the state's changed() and loadFailed() signals,
 * and the page's refresh and rebuild methods are there to bring the widgets back in line with it.
 * The operations that may have to wait are coroutines returning QCoro tasks, so the page can be
 * destroyed while one of them is suspended.
 */
#pragma once
// The product catalogue screen: search, category filter, paging, the full
// synchronisation, and the ways to create and edit products.
#include "views/Home/product/product_list_state.h"
#include "views/Home/product/product_screen_parts.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

// Forward declarations are enough for the classes held here by pointer; ProductListState is a
// value member, so its full header has to be included.
class AnimatedActionButton;
class CustomPagination;
class ElidingLabel;
class MenuDrawerButton;
class AppBar;
class PageFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QHBoxLayout;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QVariantAnimation;
class TextfieldTheme;

// One product of the list; a click, Enter or Space opens it.
class ProductCard : public QFrame
{
    Q_OBJECT
public:
    ProductCard(const Json &record, bool posMode, QWidget *parent = nullptr);
    // The SKU tag and the stock line are optional labels: their pointers start as null, and null
    // is how a card tells that it has none.
    bool hasSkuTag() const { return m_skuTag != nullptr; }
    bool hasStockLine() const { return m_stock != nullptr; }
    QString stockText() const;
    QString priceText() const;
    ElidingLabel *nameLabel() const { return m_name; }

signals:
    // Carries no record, so the receiver must already know which product this card stands for.
    void activated();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    ElidingLabel *m_name = nullptr;
    QLabel *m_skuTag = nullptr;
    QLabel *m_stock = nullptr;
    QLabel *m_price = nullptr;
};

class ProductListPage : public QWidget
{
    Q_OBJECT
public:
    explicit ProductListPage(QWidget *parent = nullptr);
    // For tests and the screenshot tool: reads from `source` instead of the repository.
    explicit ProductListPage(ProductListSource source, QWidget *parent = nullptr);
    ~ProductListPage() override;

    ProductListState &state() { return m_state; }
    void setQuestionHandler(QuestionHandler handler) { m_ask = std::move(handler); }

    // The raw pointers returned give no sign when a card is deleted, so do not keep them across a
    // return to the event loop.
    QList<ProductCard *> cards() const;
    CustomPagination *pagination() const { return m_pagination; }
    QProgressBar *pageProgress() const { return m_progress; }
    QLabel *emptyLabel() const { return m_empty; }
    // Over a list that is not the one asked for (its read failed).
    QLabel *loadFailureLine() const { return m_loadFailure; }
    TextfieldTheme *searchField() const { return m_search; }
    QStringList chipLabels() const;
    QPushButton *categoriesChip() const { return m_categoriesChip; }
    QScrollArea *chipScroll() const { return m_chipScroll; }
    bool dividerShown() const;
    bool shimmerShown() const;
    QPushButton *dialButton() const { return m_dialMain; }
    MenuDrawerButton *menuButton() const { return m_menuButton; }
    QWidget *dialActions() const { return m_dialActions; }
    QPushButton *createCategoryButton() const { return m_createCategory; }
    QPushButton *createProductButton() const { return m_createProduct; }

    void search();
    QCoro::Task<> openCategorySheet();
    QCoro::Task<> openNewProduct();
    // The record is taken by value so that the coroutine frame owns it: it stays valid after a
    // suspension even if the state has replaced its records meanwhile.
    QCoro::Task<> openProduct(Json record);
    QCoro::Task<> createCategory();
    // Replaces this screen with the dashboard.
    void goBack();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void retranslate();
    void refresh();
    void rebuildCards();
    void rebuildChips();
    void dressCategoriesChip();
    void fitChipRow();
    void refreshSync();
    void refreshFailure();
    void toggleDial();
    void placeDial();
    void load(int page);

    // Destroyed together with the page. A read still waiting in the state then finds its QPointer
    // null and ends without touching members.
    ProductListState m_state;
    QuestionHandler m_ask = askYesNo;
    PageFrame *m_frame = nullptr;
    AppBar *m_bar = nullptr;
    MenuDrawerButton *m_menuButton = nullptr;
    TextfieldTheme *m_search = nullptr;
    AnimatedActionButton *m_searchButton = nullptr;
    AnimatedActionButton *m_syncButton = nullptr;
    QProgressBar *m_progress = nullptr;
    QFrame *m_syncCard = nullptr;
    QLabel *m_syncTitle = nullptr;
    QLabel *m_syncCount = nullptr;
    QLabel *m_syncError = nullptr;
    QProgressBar *m_syncProgress = nullptr;
    QPushButton *m_syncStop = nullptr;
    QScrollArea *m_chipScroll = nullptr;
    QHBoxLayout *m_chipRow = nullptr;
    QPushButton *m_categoriesChip = nullptr;
    QStackedWidget *m_body = nullptr;
    QScrollArea *m_listScroll = nullptr;
    QVBoxLayout *m_cardColumn = nullptr;
    CustomPagination *m_pagination = nullptr;
    QLabel *m_empty = nullptr;
    QLabel *m_loadFailure = nullptr;
    QPushButton *m_dialMain = nullptr;
    QWidget *m_dialActions = nullptr;
    QPushButton *m_createCategory = nullptr;
    QPushButton *m_createProduct = nullptr;
    QVariantAnimation *m_dialAnimation = nullptr;
    qreal m_dialProgress = 0;
    // An entry turns null when its card is deleted, so test it before use.
    QList<QPointer<ProductCard>> m_cards;
    // Plain pointers, unlike m_cards: nothing clears an entry when its chip is deleted, so the
    // list has to be emptied along with the chips.
    QList<QWidget *> m_chips;
    QWidget *m_chipDivider = nullptr;
    // Keeping the handle allows this one connection to be cut explicitly. Qt cuts a connection by
    // itself when the sender or the context object dies; a functor connected without a context
    // object would outlive the page.
    QMetaObject::Connection m_repositoryConnection;
};
