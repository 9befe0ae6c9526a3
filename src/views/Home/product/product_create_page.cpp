#include "views/Home/product/product_create_page.h"

#include "API/base.h"
#include "platform/async.h"
#include "shared/app/keyboard_behaviour.h"
#include "shared/format/formatters.h"
#include "shared/localization/localization.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/button_loading.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/button_secondary.h"
#include "shared/widgets/custom_container.h"
#include "shared/widgets/custom_footer.h"
#include "shared/widgets/custom_search_field.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/shimmer_list.h"
#include "shared/widgets/textfield_theme.h"
#include "shared/widgets/widget_theme.h"
#include "views/Home/product/product_category_dialog.h"
#include "views/Home/product/product_icons.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QStackedWidget *placeholderStack(QWidget *parent, QWidget *loaded)
{
    auto *stack = new QStackedWidget(parent);
    auto *shimmer = new ShimmerList(1, 0, stack);
    stack->addWidget(shimmer);
    stack->addWidget(loaded);
    return stack;
}

} // namespace

ProductNewPage::ProductNewPage(std::optional<QString> initialName, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("screen"));
    if (initialName)
        m_state.prefillName(*initialName);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_bar = new ProductAppBar(this);
    m_bar->setLeading(productIcon(ProductIcon::Back, Qt::white), tx("cancel"), [this] { finish({}); });
    root->addWidget(m_bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget(scroll);
    page->setAutoFillBackground(false);
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(8, 8, 8, 8);

    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    TextfieldOptions skuOptions;
    skuOptions.onChanged = [this](const QString &t) { m_state.setSku(t); };
    m_sku = new TextfieldTheme(QString(), skuOptions, form);

    TextfieldOptions nameOptions;
    nameOptions.onChanged = [this](const QString &t) { m_state.setName(t); };
    m_name = new TextfieldTheme(QString(), nameOptions, form);
    m_name->setText(m_state.name());

    TextfieldOptions upcOptions;
    upcOptions.onChanged = [this](const QString &t) { m_state.setUpc(t); };
    m_upc = new TextfieldTheme(QString(), upcOptions, form);

    m_type = new SearchableDropdown(ProductFormState::productTypeChoices(), Json(m_state.productType().toStdString()),
                                    tx("productType") + QStringLiteral(" *"),
                                    [this](const Json &v) { m_state.chooseProductType(v); }, form);

    CustomSearchFieldOptions categoryOptions;
    categoryOptions.secondKey = QStringLiteral("id");
    categoryOptions.offerCreate = true;
    categoryOptions.onSelected = [this](const Json &c) { m_state.chooseCategory(json::integer(c, "id")); };
    categoryOptions.onChanged = [this](const QString &t) { m_state.setCategoryText(t); };
    categoryOptions.onCreate = [this](const QString &t) {
        async::spawn(createCategory(t), QStringLiteral("ProductNewPage"));
    };
    m_category = new CustomSearchField({}, tx("productCategory") + QStringLiteral(" *"), categoryOptions);
    m_categoryStack = placeholderStack(form, m_category);

    SearchableDropdown::Options taxOptions;
    m_tax = new SearchableDropdown({}, Json(), tx("taxCategory") + QStringLiteral(" *"),
                                   [this](const Json &v) { m_state.chooseTaxCategory(json::integer(v)); }, taxOptions);
    m_taxStack = placeholderStack(form, m_tax);

    TextfieldOptions priceOptions;
    priceOptions.inputType = InputType::Decimal;
    priceOptions.inputFormatters = {new NumericTextFormatterWithDecimal()};
    priceOptions.onChanged = [this](const QString &t) { m_state.setPriceText(t); };
    m_price = new TextfieldTheme(QString(), priceOptions, form);

    m_save = new ButtonPrimary(QString(), [this] { async::spawn(save(), QStringLiteral("ProductNewPage")); }, form);
    m_loading = new ButtonLoading(true, form);
    m_cancel = new ButtonSecondary(QString(), [this] { finish({}); }, form);

    for (QWidget *w : {static_cast<QWidget *>(m_sku), static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_upc),
                       static_cast<QWidget *>(m_type), static_cast<QWidget *>(m_categoryStack),
                       static_cast<QWidget *>(m_taxStack), static_cast<QWidget *>(m_price)})
        column->addWidget(w);
    column->addSpacing(6);
    column->addWidget(m_save);
    column->addWidget(m_loading);
    column->addWidget(m_cancel);

    auto *centered = new QHBoxLayout;
    centered->addStretch(1);
    centered->addWidget(new CustomContainer(form), 100);
    centered->addStretch(1);
    pageColumn->addLayout(centered);
    pageColumn->addStretch();
    scroll->setWidget(page);
    root->addWidget(scroll, 1);
    root->addWidget(new CustomFooter(Base::appVersion.value_or(QString()), this));

    setTabOrder(m_sku->editor(), m_name->editor());
    setTabOrder(m_name->editor(), m_upc->editor());
    setTabOrder(m_upc->editor(), m_type);
    setTabOrder(m_type, m_category->lineEdit());
    setTabOrder(m_category->lineEdit(), m_tax);
    setTabOrder(m_tax, m_price->editor());
    setTabOrder(m_price->editor(), m_save);
    setTabOrder(m_save, m_cancel);

    connect(&m_state, &ProductFormState::changed, this, &ProductNewPage::refresh);
    connect(&m_state, &ProductFormState::choicesChanged, this, &ProductNewPage::refreshChoices);
    followThemeAndLanguage(this, [this] { retranslate(); });
    retranslate();
    refresh();
    async::spawn(m_state.loadChoices(ScreenContext(this)), QStringLiteral("ProductNewPage"));
    focusOnFirstShow(this, m_sku->editor());
}

void ProductNewPage::retranslate()
{
    m_bar->setTitle(tx("newProduct"));
    m_sku->setLabel(tx("code"));
    m_name->setLabel(tx("name") + QStringLiteral("*"));
    m_upc->setLabel(tx("upc"));
    m_price->setLabel(tx("price") + QStringLiteral("*"));
    m_save->setText(tx("save"));
    m_cancel->setText(tx("cancel"));
    m_type->setAccessibleName(tx("productType"));
    m_tax->setAccessibleName(tx("taxCategory"));
}

void ProductNewPage::refresh()
{
    m_name->setColorEmpty(m_name->text().isEmpty());
    m_price->setColorEmpty(m_price->text().isEmpty());
    const bool saving = m_state.isSaving();
    m_save->setButtonEnabled(m_state.isValid());
    m_save->setVisible(!saving);
    m_loading->setVisible(saving);
    m_cancel->setVisible(!saving);
    m_categoryStack->setCurrentIndex(m_state.categoriesLoading() ? 0 : 1);
    m_taxStack->setCurrentIndex(m_state.taxCategoriesLoading() ? 0 : 1);
}

void ProductNewPage::refreshChoices()
{
    m_category->setItems(m_state.categories());
    if (m_category->text() != m_state.categoryText())
        m_category->setText(m_state.categoryText());
    m_tax->setItems(m_state.taxCategories());
    refresh();
}

QCoro::Task<> ProductNewPage::save()
{
    if (m_state.isSaving() || !m_state.isValid())
        co_return;
    QPointer<ProductNewPage> self(this);
    // Named, not a temporary inside co_await: the compiler would destroy it twice.
    const YesNoQuestion question{tx("newProduct"), tx("confirmCreateProduct"), tx("cancel"), tx("save")};
    const bool yes = co_await m_ask(this, question);
    if (!self || !yes)
        co_return;
    m_state.setSaving(true);
    const ActionResult result = co_await m_state.create(ScreenContext(this));
    if (!self)
        co_return;
    m_state.setSaving(false);
    if (json::boolean(result, "success")) {
        ToastMessage::show(window(), tx("productCreatedSuccessfully"), ToastType::success);
        QVariantMap value;
        value.insert(QStringLiteral("created"), true);
        value.insert(QStringLiteral("product"),
                     QString::fromUtf8(json::dump(result.value("product", Json::object()))));
        finish(value);
        co_return;
    }
    ToastMessage::show(window(), tx("errorCreatingProduct"), ToastType::failure);
}

QCoro::Task<> ProductNewPage::createCategory(QString typed)
{
    QPointer<ProductNewPage> self(this);
    auto *dialog = CreateCategoryDialog::open(
        this, tx("newCategory"), typed,
        {QStringLiteral("Crear Categoría"), tx("confirmCreateCategory"), tx("no"), tx("yes"), true}, m_ask);
    connect(dialog, &CreateCategoryDialog::created, this,
            [this](const Json &category, const QString &name) { m_state.addCreatedCategory(category, name); });
    co_return;
}

void ProductNewPage::finish(const QVariant &result)
{
    emit finished(result);
    closeScreen(this, result);
}
