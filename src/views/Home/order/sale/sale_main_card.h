#pragma once
// The sale screen's main card: seller, customer box, the products area
// (categories, product search, the cart lines) over the sale state.
#include "platform/json.h"

#include <QFrame>
#include <QPointer>
#include <QList>
#include <QWidget>
#include <QCoro/QCoroTask>
#include <functional>

class CustomSearchField;
class CustomSearchFieldController;
class OrderNewPageState;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;
class SaleLineList;
class SearchableDropdown;

// The customer box: a red frame and tint while no customer is chosen,
// fading in and out in 300 ms.
class CustomerBox : public QFrame
{
    Q_OBJECT
public:
    explicit CustomerBox(QWidget *parent = nullptr);
    void setMissing(bool missing);
    bool isMissing() const { return m_missing; }
    qreal frameStrength() const { return m_strength; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_missing = true;
    qreal m_strength = 1;
    QVariantAnimation *m_fade;
};

// The card reads the sale state and tells its screen what the cashier did
// through its signals; it changes nothing itself.
class SaleMainCard : public QWidget
{
    Q_OBJECT
public:
    // The product field's remote suggestions for a text.
    using SuggestionSearch = std::function<QCoro::Task<QList<Json>>(QString text)>;

    explicit SaleMainCard(const OrderNewPageState *state, QWidget *parent = nullptr);
    // Where texts of four or more letters are looked up; none until given.
    void setSuggestionSearch(SuggestionSearch search) { m_suggestionSearch = std::move(search); }

    void refresh();
    // The keyboard goes to the product field with its list closed, where a
    // scanner's code and Enter belong: at once when the field shows, else as
    // soon as it shows, unless the cashier is typing in another field by then.
    void focusProductField();
    // The keyboard goes to the product field now, whatever has it; false
    // when the field does not show (no customer with an address).
    bool takeKeysToProductField();
    // A list of the screen closed (the seller's, the document action's): the
    // next scan goes to the products, not into the field of the list.
    void keysBackAfterList();
    // A code scanned while a list or the line editor had the keys: it goes
    // into the product field in place of what the field held and is taken
    // there as a scan typed into the field is.
    void takeScannedCode(const QString &code);
    void setCustomerText(const QString &text);
    void setProductText(const QString &text);
    // The amount line of a cart line: "2 x $5.00 = $10.00 + 7%".
    // `withoutTaxUnknown`: a line without a tax may lack only the default tax
    // that the taxes, not read yet, would give it.
    static QString amountLine(const Json &line, const QList<Json> &taxes, bool withoutTaxUnknown = false);
    // A product suggestion: name, code, stock line (point of sale), price.
    static QWidget *productSuggestionView(const Json &record);

    SearchableDropdown *sellerDropdown() const { return m_seller; }
    QProgressBar *customerProgress() const { return m_customerProgress; }
    CustomerBox *customerBox() const { return m_customerBox; }
    CustomSearchField *customerField() const { return m_customerField; }
    QToolButton *customerButton() const { return m_customerButton; }
    QLabel *customerWarning() const { return m_warning; }
    QStackedWidget *productsArea() const { return m_area; }
    bool showsProductsSection() const;
    bool showsProductsShimmer() const;
    QPushButton *categoriesButton() const { return m_categories; }
    QToolButton *multiSelectButton() const { return m_multi; }
    QList<QPushButton *> categoryChips() const { return m_chips; }
    CustomSearchField *productField() const { return m_productField; }
    QToolButton *productRefreshButton() const { return m_productRefresh; }
    QLabel *linesHeading() const { return m_linesHeading; }
    SaleLineList *lineList() const { return m_lineList; }
    CustomSearchFieldController *productFocus() const { return m_productFocus; }
    // The card's keyboard stops in reading order (hidden ones are skipped by Tab).
    QList<QWidget *> tabChain() const;

signals:
    void sellerPicked(const Json &item);
    void customerPicked(const Json &record);
    void customerCreateRequested(const QString &typed);
    // Enter in the customer field without a highlighted suggestion, or its magnifier.
    void customerSearchRequested(const QString &term);
    void customerRemoveRequested();
    void customerTextEdited(const QString &text);
    // The customer field lost the keyboard without a pick (not to its magnifier).
    void customerFieldLeft();
    void categoriesRequested();
    void multiSelectRequested();
    void categoryRemoveRequested(qint64 id);
    void productPicked(const Json &record);
    void productCreateRequested(const QString &typed);
    // Enter in the product field without a highlighted suggestion, or its magnifier.
    void productSearchRequested();
    void productTextEdited(const QString &text);
    // A code taken with Enter that matched no product, or whose search failed.
    void productNotFound(const QString &code, bool searchFailed);
    // A scanned code that no product field could take: no valid customer
    // (`needsCustomer`), or the products not yet read.
    void scanNotTaken(const QString &code, bool needsCustomer);
    void lineTapped(int index);
    void lineDeleteRequested(int index);
    void linePriceUpdateRequested(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyProductFocus(bool deferred);
    void rebuildChips();
    void rebuildLines();
    void switchArea(int index);

    const OrderNewPageState *m_state;
    SuggestionSearch m_suggestionSearch;
    SearchableDropdown *m_seller;
    QProgressBar *m_customerProgress;
    CustomerBox *m_customerBox;
    CustomSearchField *m_customerField;
    CustomSearchFieldController *m_customerFocus;
    QToolButton *m_customerButton;
    QLabel *m_warning;
    QLabel *m_warningIcon;
    QStackedWidget *m_area;
    QWidget *m_placeholder;
    QStackedWidget *m_section; // shimmer or products
    QWidget *m_categoriesRow;
    QPushButton *m_categories;
    QToolButton *m_multi;
    QWidget *m_chipsBox;
    QList<QPushButton *> m_chips;
    QProgressBar *m_productProgress;
    CustomSearchField *m_productField;
    CustomSearchFieldController *m_productFocus;
    QToolButton *m_productRefresh;
    QLabel *m_linesHeading;
    SaleLineList *m_lineList;
    QPointer<QWidget> m_fadeCover;
    // A list of the state as last shown: its shared data and a key of its contents.
    struct ShownList
    {
        QList<Json> list;
        QString key;
        // Whether `now` differs from it (and takes its place): a refresh
        // that left the list alone costs no look at its contents.
        bool changedTo(const QList<Json> &now);
    };
    QString m_linesKey;
    QString m_chipsKey;
    ShownList m_customers;
    ShownList m_products;
    ShownList m_sellers;
    bool m_productFocusPending = false;
};
