#pragma once
// The product edit screen for one catalogue record. Closes with true when
// the product was saved, with nothing on every other way out.
#include "views/Home/product/product_form_state.h"
#include "views/Home/product/product_form_view.h"
#include "views/Home/product/product_screen_parts.h"

#include <QWidget>

class ButtonLoading;
class ButtonPrimary;
class ButtonSecondary;
class PageFrame;
class SearchableDropdown;
class TextfieldTheme;

class ProductDetailPage : public QWidget
{
    Q_OBJECT
public:
    explicit ProductDetailPage(Json record, QWidget *parent = nullptr);

    ProductFormState &state() { return m_state; }
    void setQuestionHandler(QuestionHandler handler) { m_ask = std::move(handler); }

    ProductFormView *form() const { return m_form; }
    TextfieldTheme *skuField() const { return m_form->skuField(); }
    TextfieldTheme *nameField() const { return m_form->nameField(); }
    TextfieldTheme *upcField() const { return m_form->upcField(); }
    TextfieldTheme *priceField() const { return m_form->priceField(); }
    SearchableDropdown *typeDropdown() const { return m_form->typeDropdown(); }
    SearchableDropdown *categoryDropdown() const { return m_form->categoryDropdown(); }
    SearchableDropdown *taxDropdown() const { return m_form->taxDropdown(); }
    ButtonPrimary *saveButton() const { return m_form->saveButton(); }
    ButtonSecondary *cancelButton() const { return m_form->cancelButton(); }
    ButtonLoading *loadingButton() const { return m_form->loadingButton(); }
    // Save is shown only after a change that leaves the form valid.
    bool saveShown() const;

    QCoro::Task<> save();

signals:
    void finished(const QVariant &result);

private:
    void retranslate();
    void finish(const QVariant &result);

    Json m_record;
    ProductFormState m_state;
    QuestionHandler m_ask = askYesNo;
    PageFrame *m_frame;
    ProductFormView *m_form;
};
