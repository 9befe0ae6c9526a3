#pragma once
// The new-product screen. Closes with {"created": true, "product": the
// record as JSON text}
// when a product was created, with nothing on every other way out.
#include "views/Home/product/product_form_state.h"
#include "views/Home/product/product_form_view.h"
#include "views/Home/product/product_screen_parts.h"

#include <QWidget>
#include <optional>

class ButtonLoading;
class ButtonPrimary;
class ButtonSecondary;
class CustomSearchField;
class PageFrame;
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
    ProductFormView *form() const { return m_form; }
    TextfieldTheme *skuField() const { return m_form->skuField(); }
    TextfieldTheme *nameField() const { return m_form->nameField(); }
    TextfieldTheme *upcField() const { return m_form->upcField(); }
    TextfieldTheme *priceField() const { return m_form->priceField(); }
    SearchableDropdown *typeDropdown() const { return m_form->typeDropdown(); }
    CustomSearchField *categoryField() const { return m_form->categoryField(); }
    SearchableDropdown *taxDropdown() const { return m_form->taxDropdown(); }
    ButtonPrimary *saveButton() const { return m_form->saveButton(); }
    ButtonSecondary *cancelButton() const { return m_form->cancelButton(); }
    ButtonLoading *loadingButton() const { return m_form->loadingButton(); }

    QCoro::Task<> save();
    // The create-category dialog, prefilled with `typed`.
    QCoro::Task<> createCategory(QString typed);

signals:
    // The screen's result, also given to the navigator.
    void finished(const QVariant &result);

private:
    void retranslate();
    void finish(const QVariant &result);

    ProductFormState m_state;
    QuestionHandler m_ask = askYesNo;
    PageFrame *m_frame;
    ProductFormView *m_form;
};
