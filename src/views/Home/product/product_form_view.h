#pragma once
// The product form that the new-product and product-detail screens share:
// code, name, UPC, product type, category, tax category and price, with the
// save, saving and cancel buttons, bound to a ProductFormState.
//
// Creating offers a category search that can create a missing category;
// editing picks the category from a searchable list, fills the fields from
// the record first, and shows Save only once the form is valid.
#include "views/Home/product/product_form_state.h"

#include <QWidget>
#include <functional>

class ButtonLoading;
class ButtonPrimary;
class ButtonSecondary;
class CustomSearchField;
class QLabel;
class QStackedWidget;
class SearchableDropdown;
class TextfieldTheme;

class ProductFormView : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { create, edit };

    // `onSave` and `onCancel` run on the buttons; `onCreateCategory` gets the
    // typed text when the user asks for a new category (create mode).
    ProductFormView(Mode mode, ProductFormState &state, std::function<void()> onSave, std::function<void()> onCancel,
                    std::function<void(const QString &)> onCreateCategory, QWidget *parent = nullptr);

    TextfieldTheme *skuField() const { return m_sku; }
    TextfieldTheme *nameField() const { return m_name; }
    TextfieldTheme *upcField() const { return m_upc; }
    TextfieldTheme *priceField() const { return m_price; }
    SearchableDropdown *typeDropdown() const { return m_type; }
    // Create mode only.
    CustomSearchField *categoryField() const { return m_categoryField; }
    // Edit mode only.
    SearchableDropdown *categoryDropdown() const { return m_categoryDropdown; }
    SearchableDropdown *taxDropdown() const { return m_tax; }
    ButtonPrimary *saveButton() const { return m_save; }
    ButtonSecondary *cancelButton() const { return m_cancel; }
    ButtonLoading *loadingButton() const { return m_loading; }
    // What the last save left to say (a product that may exist, one
    // without its price, a look-up that failed); hidden when nothing.
    QLabel *saveProblemLabel() const { return m_saveProblem; }
    // The widget that takes the keyboard first.
    QWidget *firstField() const;

    void retranslate();
    void refresh();
    void refreshChoices();
    // Puts the state's values into the fields (after it took what a recorded
    // create sent).
    void showStateValues();

private:
    void showSaveProblem();

    Mode m_mode;
    ProductFormState &m_state;
    TextfieldTheme *m_sku;
    TextfieldTheme *m_name;
    TextfieldTheme *m_upc;
    TextfieldTheme *m_price;
    SearchableDropdown *m_type;
    QStackedWidget *m_categoryStack;
    CustomSearchField *m_categoryField = nullptr;
    SearchableDropdown *m_categoryDropdown = nullptr;
    QStackedWidget *m_taxStack;
    SearchableDropdown *m_tax;
    QLabel *m_saveProblem;
    ButtonPrimary *m_save;
    ButtonLoading *m_loading;
    ButtonSecondary *m_cancel;
};
