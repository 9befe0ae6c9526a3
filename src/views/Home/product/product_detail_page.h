#pragma once
// The product edit screen for one catalogue record. Closes with true when
// the product was saved, with nothing on every other way out.
#include "views/Home/product/product_form_state.h"
#include "views/Home/product/product_screen_parts.h"

#include <QWidget>

class ButtonLoading;
class ButtonPrimary;
class ButtonSecondary;
class ProductAppBar;
class QStackedWidget;
class SearchableDropdown;
class TextfieldTheme;

class ProductDetailPage : public QWidget
{
    Q_OBJECT
public:
    explicit ProductDetailPage(Json record, QWidget *parent = nullptr);

    ProductFormState &state() { return m_state; }
    void setQuestionHandler(QuestionHandler handler) { m_ask = std::move(handler); }

    TextfieldTheme *skuField() const { return m_sku; }
    TextfieldTheme *nameField() const { return m_name; }
    TextfieldTheme *upcField() const { return m_upc; }
    TextfieldTheme *priceField() const { return m_price; }
    SearchableDropdown *typeDropdown() const { return m_type; }
    SearchableDropdown *categoryDropdown() const { return m_category; }
    SearchableDropdown *taxDropdown() const { return m_tax; }
    ButtonPrimary *saveButton() const { return m_save; }
    ButtonSecondary *cancelButton() const { return m_cancel; }
    ButtonLoading *loadingButton() const { return m_loading; }
    // Save is shown only after a change that leaves the form valid.
    bool saveShown() const;

    QCoro::Task<> save();

signals:
    void finished(const QVariant &result);

private:
    void retranslate();
    void refresh();
    void refreshChoices();
    void finish(const QVariant &result);

    Json m_record;
    ProductFormState m_state;
    QuestionHandler m_ask = askYesNo;
    ProductAppBar *m_bar;
    TextfieldTheme *m_sku;
    TextfieldTheme *m_name;
    TextfieldTheme *m_upc;
    TextfieldTheme *m_price;
    SearchableDropdown *m_type;
    QStackedWidget *m_categoryStack;
    SearchableDropdown *m_category;
    QStackedWidget *m_taxStack;
    SearchableDropdown *m_tax;
    ButtonPrimary *m_save;
    ButtonLoading *m_loading;
    ButtonSecondary *m_cancel;
};
