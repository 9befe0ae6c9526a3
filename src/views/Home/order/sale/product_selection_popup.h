#pragma once
// The sale screen's product picker: a dialog with favourites, the
// catalogue page by page and the categories, where the cashier counts units
// per product and hands them back to the sale. Its in-memory pages live in
// the product repository; clearGlobalCache makes it read them again.
#include "views/Home/order/sale/product_picker_logic.h"
#include "views/Home/order/sale/product_picker_state.h"

#include <QDialog>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class ProductPickerGrid;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QToolButton;

class ProductSelectionPopup : public QDialog
{
    Q_OBJECT
public:
    ProductSelectionPopup(std::optional<qint64> bpartnerPriceListID, QString initialSearch,
                          QSet<qint64> selectedCategories, const QList<CartLine> &invoiceLines,
                          QWidget *parent = nullptr);

    // Opens the picker over `context` and gives its result, or nothing when
    // it is closed without one (then `onCategoriesChanged` is not called).
    static QCoro::Task<std::optional<picker::ProductSelectionResult>>
    show(QWidget *context, QSet<qint64> selectedCategories, QList<CartLine> invoiceLines, QString initialSearch,
         std::function<void(QSet<qint64>)> onCategoriesChanged, std::optional<qint64> bpartnerPriceListID,
         std::function<void(ProductSelectionPopup *)> beforeOpen = {});
    static void clearGlobalCache();
    // The picker now open over `window`, if any.
    static ProductSelectionPopup *openOn(QWidget *window);

    ProductPickerState &state() { return *m_state; }
    QLineEdit *searchField() const { return m_search; }
    QTabBar *tabs() const { return m_tabs; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *addButton() const { return m_add; }
    QLabel *unitsLabel() const { return m_units; }
    // The product cards of the shown tab (favourites or products).
    ProductPickerGrid *productGrid() const;
    std::optional<picker::ProductSelectionResult> result() const { return m_result; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void rebuildGrid(QScrollArea *area, const QList<Json> &products, bool loadMore);
    void rebuildCategories();
    ProductPickerGrid *makeGrid();

    ProductPickerState *m_state;
    QLineEdit *m_search;
    QToolButton *m_searchClear;
    QTabBar *m_tabs;
    QStackedWidget *m_pages;
    QScrollArea *m_favorites;
    QScrollArea *m_products;
    QScrollArea *m_categories;
    // The cards of each tab stay; the area shows them or a message in their place.
    ProductPickerGrid *m_favoritesGrid;
    ProductPickerGrid *m_productsGrid;
    QWidget *m_favoritesCards;
    QWidget *m_productsCards;
    QLabel *m_units;
    QPushButton *m_clear;
    QPushButton *m_add;
    QString m_gridKey;
    QString m_categoriesKey;
    std::optional<picker::ProductSelectionResult> m_result;
};
