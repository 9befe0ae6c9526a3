#pragma once
// The new-product screen. Closes with {"created": true, "product": the
// record as JSON text}
// when a product was created, with nothing on every other way out.
#include "views/Home/product/product_form_state.h"
#include "views/Home/product/product_screen_parts.h"

#include <QWidget>
#include <optional>

class ButtonLoading;
class ButtonPrimary;
class ButtonSecondary;
class CustomSearchField;
class ProductAppBar;
class QStackedWidget;
class SearchableDropdown;
class TextfieldTheme;

class ProductNewPage : public QWidget
{
    Q_OBJECT
public:
    explicit ProductNewPage(std::optional<QString> initialName = std::nullopt, QWidget *parent = nullptr);

    ProductFormState &state() { return m_state; }
    void setQuestionHandler(QuestionHandler handler) { m_ask = std::move(handler); }

    // The parts, for keyboard users' focus order and tests.
    TextfieldTheme *skuField() const { return m_sku; }
    TextfieldTheme *nameField() const { return m_name; }
    TextfieldTheme *upcField() const { return m_upc; }
    TextfieldTheme *priceField() const { return m_price; }
    SearchableDropdown *typeDropdown() const { return m_type; }
    CustomSearchField *categoryField() const { return m_category; }
    SearchableDropdown *taxDropdown() const { return m_tax; }
    ButtonPrimary *saveButton() const { return m_save; }
    ButtonSecondary *cancelButton() const { return m_cancel; }
    ButtonLoading *loadingButton() const { return m_loading; }

    QCoro::Task<> save();
    // The create-category dialog, prefilled with `typed`.
    QCoro::Task<> createCategory(QString typed);

signals:
    // The screen's result, also given to the navigator.
    void finished(const QVariant &result);

private:
    void retranslate();
    void refresh();
    void refreshChoices();
    void finish(const QVariant &result);

    ProductFormState m_state;
    QuestionHandler m_ask = askYesNo;
    ProductAppBar *m_bar;
    TextfieldTheme *m_sku;
    TextfieldTheme *m_name;
    TextfieldTheme *m_upc;
    TextfieldTheme *m_price;
    SearchableDropdown *m_type;
    QStackedWidget *m_categoryStack;
    CustomSearchField *m_category;
    QStackedWidget *m_taxStack;
    SearchableDropdown *m_tax;
    ButtonPrimary *m_save;
    ButtonLoading *m_loading;
    ButtonSecondary *m_cancel;
};
