/*
 * Builds one column of product fields and buttons over a ProductFormState and keeps the two in
 * step. Edits travel from the widgets into the state through callbacks; the way back is by call,
 * since nothing here listens to the state: the owner runs refresh, refreshChoices or
 * showStateValues after a change. The last two end in refresh, which derives locking, visibility
 * and loading from the state. The constructor leaves field labels and button captions empty, so
 * retranslate has to run before the form reads properly. The mode is fixed at construction and
 * decides which of the two category widgets exists.
 */
#include "views/Home/product/product_form_view.h"

#include "shared/format/formatters.h"
#include "shared/format/notice_text.h"
#include "shared/localization/localization.h"
#include "shared/widgets/button_loading.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/button_secondary.h"
#include "shared/widgets/custom_search_field.h"
#include "shared/widgets/outlined_field_frame.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/shimmer_list.h"
#include "shared/widgets/textfield_theme.h"
#include "theme/app_themes.h"

#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Page 0 is the shimmer and page 1 the loaded widget, and refresh picks between them by these
// numbers. addWidget makes the stack the parent of `loaded`, which is why the category and tax
// widgets can be built without one.
QStackedWidget *placeholderStack(QWidget *parent, QWidget *loaded)
{
    auto *stack = new QStackedWidget(parent);
    stack->addWidget(new ShimmerList(1, 0, stack));
    stack->addWidget(loaded);
    return stack;
}

// A missing id becomes a JSON null instead of a number, so "nothing chosen" stays apart from a
// real id: 7 gives 7, an empty optional gives null.
Json idOrNull(std::optional<qint64> id) { return id ? Json(*id) : Json(); }

} // namespace

ProductFormView::ProductFormView(Mode mode, ProductFormState &state, std::function<void()> onSave,
                                 std::function<void()> onCancel, std::function<void(const QString &)> onCreateCategory,
                                 QWidget *parent)
    : QWidget(parent)
    , m_mode(mode)
    , m_state(state)
{
    const bool creating = mode == Mode::create;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    if (creating) {
        // A new form follows every change of its fields.
        TextfieldOptions skuOptions;
        skuOptions.onChanged = [this](const QString &t) { m_state.setSku(t); };
        m_sku = new TextfieldTheme(QString(), skuOptions, this);
        TextfieldOptions nameOptions;
        nameOptions.onChanged = [this](const QString &t) { m_state.setName(t); };
        m_name = new TextfieldTheme(QString(), nameOptions, this);
        // Of the text fields, the name is the one a new form fills from the state. Its callback is
        // already attached, so if the field reports this text the state merely receives the name
        // it holds.
        m_name->setText(m_state.name());
        TextfieldOptions upcOptions;
        upcOptions.onChanged = [this](const QString &t) { m_state.setUpc(t); };
        m_upc = new TextfieldTheme(QString(), upcOptions, this);
    } else {
        // The fields get their text before they are followed, so filling them
        // does not count as a change.
        m_sku = new TextfieldTheme(QString(), {}, this);
        m_sku->setText(m_state.sku());
        m_name = new TextfieldTheme(QString(), {}, this);
        m_name->setText(m_state.name());
        m_upc = new TextfieldTheme(QString(), {}, this);
        m_upc->setText(m_state.upc());
    }

    // The type travels as a JSON string; showStateValues converts it in the same way when it
    // selects the type again.
    const Json typeCode = m_state.productType().toStdString();
    m_type = new SearchableDropdown(
        ProductFormState::productTypeChoices(), typeCode, tx("productType") + QStringLiteral(" *"),
        [this](const Json &v) { m_state.chooseProductType(v); }, this);

    // Shared by the tax dropdown in both modes and the category dropdown in edit mode, so one
    // setting decides the search box of both.
    SearchableDropdown::Options listOptions;
    listOptions.showSearchBox = !creating;
    if (creating) {
        CustomSearchFieldOptions categoryOptions;
        categoryOptions.secondKey = QStringLiteral("id");
        categoryOptions.offerCreate = true;
        // The search field hands over the whole category record, so the id is read out of it by
        // key. The dropdown in the other branch hands over the bare value.
        categoryOptions.onSelected = [this](const Json &c) { m_state.chooseCategory(json::integer(c, "id")); };
        // The typed text is kept in the state next to the chosen id, so refreshChoices and
        // showStateValues can put it back into the field.
        categoryOptions.onChanged = [this](const QString &t) { m_state.setCategoryText(t); };
        // Captured by value, because the constructor's parameter is gone by the time the user asks
        // for a category. The test allows an owner to pass no function: calling an empty
        // std::function throws.
        categoryOptions.onCreate = [onCreateCategory](const QString &t) {
            if (onCreateCategory)
                onCreateCategory(t);
        };
        m_categoryField = new CustomSearchField({}, tx("productCategory") + QStringLiteral(" *"), categoryOptions);
        m_categoryStack = placeholderStack(this, m_categoryField);
    } else {
        m_categoryDropdown = new SearchableDropdown(
            {}, idOrNull(m_state.categoryId()), tx("productCategory") + QStringLiteral(" *"),
            [this](const Json &v) { m_state.chooseCategory(json::integer(v)); }, listOptions);
        m_categoryStack = placeholderStack(this, m_categoryDropdown);
    }
    // The list starts empty and is filled by refreshChoices. A new form begins without a tax
    // choice, an edited one with the record's id.
    m_tax = new SearchableDropdown(
        {}, creating ? Json() : idOrNull(m_state.taxCategoryId()), tx("taxCategory") + QStringLiteral(" *"),
        [this](const Json &v) { m_state.chooseTaxCategory(json::integer(v)); }, listOptions);
    m_taxStack = placeholderStack(this, m_tax);

    TextfieldOptions priceOptions;
    priceOptions.inputType = InputType::Decimal;
    priceOptions.inputFormatters = {new NumericTextFormatterWithDecimal()};
    if (creating)
        priceOptions.onChanged = [this](const QString &t) { m_state.setPriceText(t); };
    m_price = new TextfieldTheme(QString(), priceOptions, this);
    // The price is the last field to be built, so the followers of all four text fields are
    // attached here together, once each has its text.
    if (!creating) {
        m_price->setText(m_state.priceText());
        connect(m_sku, &TextfieldTheme::textEdited, this, [this](const QString &t) { m_state.setSku(t); });
        connect(m_upc, &TextfieldTheme::textEdited, this, [this](const QString &t) { m_state.setUpc(t); });
        connect(m_name, &TextfieldTheme::textEdited, this, [this](const QString &t) { m_state.setName(t); });
        connect(m_price, &TextfieldTheme::textEdited, this, [this](const QString &t) { m_state.setPriceText(t); });
    }

    m_saveProblem = new QLabel(this);
    m_saveProblem->setObjectName(QStringLiteral("saveProblem"));
    m_saveProblem->setWordWrap(true);
    m_saveProblem->hide();

    // Both callbacks are moved into their buttons, so onSave and onCancel must not be used further
    // down.
    m_save = new ButtonPrimary(QString(), std::move(onSave), this);
    m_loading = new ButtonLoading(true, this);
    m_cancel = new ButtonSecondary(QString(), std::move(onCancel), this);

    // The casts give the braced list a single element type, without which the loop does not
    // compile. The list order is the order on screen. Category and tax go in as their stacks, so
    // that shimmer and field share one place.
    for (QWidget *w : {static_cast<QWidget *>(m_sku), static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_upc),
                       static_cast<QWidget *>(m_type), static_cast<QWidget *>(m_categoryStack),
                       static_cast<QWidget *>(m_taxStack), static_cast<QWidget *>(m_price)})
        column->addWidget(w);
    column->addWidget(m_saveProblem);
    column->addSpacing(6);
    // Creating leads with Save; editing keeps Cancel first, Save appearing below it.
    QWidget *category = creating ? static_cast<QWidget *>(m_categoryField->lineEdit()) : m_categoryDropdown;
    QWidget *first = creating ? static_cast<QWidget *>(m_save) : m_cancel;
    QWidget *second = creating ? static_cast<QWidget *>(m_cancel) : m_save;
    if (creating) {
        column->addWidget(m_save);
        column->addWidget(m_loading);
        column->addWidget(m_cancel);
    } else {
        column->addWidget(m_cancel);
        column->addWidget(m_save);
        column->addWidget(m_loading);
    }

    // Each call links one pair and the next starts where it ended, so a field added to the column
    // needs its own link here. Both widgets of a pair must be in the same window, which holds
    // because the stacks have already adopted the category and tax widgets.
    setTabOrder(m_sku->editor(), m_name->editor());
    setTabOrder(m_name->editor(), m_upc->editor());
    setTabOrder(m_upc->editor(), m_type);
    setTabOrder(m_type, category);
    setTabOrder(category, m_tax);
    setTabOrder(m_tax, m_price->editor());
    setTabOrder(m_price->editor(), first);
    setTabOrder(first, second);
    // A field locked to what was sent (or while saving) shows it.
    OutlinedFieldFrame::drawLockedFieldsAsLocked(this);
}

QWidget *ProductFormView::firstField() const { return m_sku->editor(); }

// Can be run again after each language change. The save notice is made anew at the end, because
// its text is composed when shown and not kept as a key.
void ProductFormView::retranslate()
{
    m_sku->setLabel(tx("code"));
    m_name->setLabel(tx("name") + QStringLiteral("*"));
    m_upc->setLabel(tx("upc"));
    m_price->setLabel(tx("price") + QStringLiteral("*"));
    m_save->setText(tx("save"));
    m_cancel->setText(tx("cancel"));
    m_type->setAccessibleName(tx("productType"));
    if (m_categoryDropdown)
        m_categoryDropdown->setAccessibleName(tx("productCategory"));
    m_tax->setAccessibleName(tx("taxCategory"));
    showSaveProblem();
}

// An empty problem hides the label and leaves its old text unseen. Otherwise text and colour are
// made afresh at each call, so a later check time or a changed theme shows at the next refresh.
void ProductFormView::showSaveProblem()
{
    const QString &problem = m_state.saveProblem();
    m_saveProblem->setVisible(!problem.isEmpty());
    if (problem.isEmpty())
        return;
    m_saveProblem->setText(noticeText(problem, m_state.checksAgainAt()));
    m_saveProblem->setStyleSheet(QStringLiteral("color: %1;").arg(appThemeNotifier().value().scheme.error.name()));
}

// Keeps no flags of its own and writes no field text, so it can run after any state change without
// disturbing what the user types.
void ProductFormView::refresh()
{
    // Name and price are the text fields that retranslate stars as required, and the same two are
    // marked while empty.
    m_name->setColorEmpty(m_name->text().isEmpty());
    m_price->setColorEmpty(m_price->text().isEmpty());
    const bool saving = m_state.isSaving();
    // With an invalid form, creating shows a disabled Save while editing shows no Save at all. In
    // both modes Save gives way to the loading button during a save.
    if (m_mode == Mode::create) {
        m_save->setButtonEnabled(m_state.isValid());
        m_save->setVisible(!saving);
    } else {
        m_save->setVisible(!saving && m_state.isValid());
    }
    m_loading->setVisible(saving);
    m_cancel->setVisible(!saving);
    // What a recorded create sent stays as sent until it is settled.
    const bool locked = m_state.identityLocked() || saving;
    m_sku->setReadOnly(locked);
    m_name->setReadOnly(locked);
    m_upc->setReadOnly(locked);
    // The price has a lock of its own: with the identity locked but the price not, the user can
    // still correct the price.
    m_price->setReadOnly(m_state.priceLocked() || saving);
    m_type->setDropdownEnabled(!locked);
    // One of the two category pointers is null, depending on the mode, hence the tests.
    if (m_categoryField)
        m_categoryField->setEnabledInput(!locked);
    if (m_categoryDropdown)
        m_categoryDropdown->setDropdownEnabled(!locked);
    m_tax->setDropdownEnabled(!locked);
    m_categoryStack->setCurrentIndex(m_state.categoriesLoading() ? 0 : 1);
    m_taxStack->setCurrentIndex(m_state.taxCategoriesLoading() ? 0 : 1);
    showSaveProblem();
}

// Overwrites what the fields hold, so unsaved typing that never reached the state would be lost.
// Null ids clear the category and tax choices.
void ProductFormView::showStateValues()
{
    m_sku->setText(m_state.sku());
    m_name->setText(m_state.name());
    m_upc->setText(m_state.upc());
    m_type->setSelectedValue(Json(m_state.productType().toStdString()));
    if (m_categoryField)
        m_categoryField->setText(m_state.categoryText());
    else
        m_categoryDropdown->setSelectedValue(idOrNull(m_state.categoryId()));
    m_tax->setSelectedValue(idOrNull(m_state.taxCategoryId()));
    m_price->setText(m_state.priceText());
    refresh();
}

// To be called when the category or tax lists have arrived or changed. Items go in before the
// selection, since the lists are empty at construction and the chosen id has no entry to show
// until then.
void ProductFormView::refreshChoices()
{
    if (m_categoryField) {
        m_categoryField->setItems(m_state.categories());
        // Setting equal text would still move the cursor and drop the selection of a line edit, so
        // a list arriving while the user types leaves the field alone.
        if (m_categoryField->text() != m_state.categoryText())
            m_categoryField->setText(m_state.categoryText());
    } else {
        m_categoryDropdown->setItems(m_state.categories());
        m_categoryDropdown->setSelectedValue(idOrNull(m_state.categoryId()));
    }
    m_tax->setItems(m_state.taxCategories());
    // A new form keeps whatever the tax dropdown has chosen; an edited one gets the id from the
    // state again.
    if (m_mode == Mode::edit)
        m_tax->setSelectedValue(idOrNull(m_state.taxCategoryId()));
    refresh();
}
