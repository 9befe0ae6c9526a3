#include "views/Home/product/product_detail_page.h"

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
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/shimmer_list.h"
#include "shared/widgets/textfield_theme.h"
#include "shared/widgets/widget_theme.h"
#include "views/Home/product/product_icons.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QStackedWidget *placeholderStack(QWidget *parent, QWidget *loaded)
{
    auto *stack = new QStackedWidget(parent);
    stack->addWidget(new ShimmerList(1, 0, stack));
    stack->addWidget(loaded);
    return stack;
}

Json idOrNull(std::optional<qint64> id)
{
    return id ? Json(*id) : Json();
}

} // namespace

ProductDetailPage::ProductDetailPage(Json record, QWidget *parent) : QWidget(parent), m_record(std::move(record))
{
    setObjectName(QStringLiteral("screen"));
    m_state.fillFrom(m_record);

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
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(8, 8, 8, 8);
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // The fields get their text before they are followed, so filling them
    // does not count as a change.
    m_sku = new TextfieldTheme(QString(), {}, form);
    m_sku->setText(m_state.sku());
    m_name = new TextfieldTheme(QString(), {}, form);
    m_name->setText(m_state.name());
    m_upc = new TextfieldTheme(QString(), {}, form);
    m_upc->setText(m_state.upc());

    const Json typeCode = m_state.productType().toStdString();
    m_type = new SearchableDropdown(ProductFormState::productTypeChoices(), typeCode,
                                    tx("productType") + QStringLiteral(" *"),
                                    [this](const Json &v) { m_state.chooseProductType(v); }, form);

    SearchableDropdown::Options searchable;
    searchable.showSearchBox = true;
    m_category = new SearchableDropdown({}, idOrNull(m_state.categoryId()), tx("productCategory") + QStringLiteral(" *"),
                                        [this](const Json &v) { m_state.chooseCategory(json::integer(v)); }, searchable);
    m_categoryStack = placeholderStack(form, m_category);
    m_tax = new SearchableDropdown({}, idOrNull(m_state.taxCategoryId()), tx("taxCategory") + QStringLiteral(" *"),
                                   [this](const Json &v) { m_state.chooseTaxCategory(json::integer(v)); }, searchable);
    m_taxStack = placeholderStack(form, m_tax);

    TextfieldOptions priceOptions;
    priceOptions.inputType = InputType::Decimal;
    priceOptions.inputFormatters = {new NumericTextFormatterWithDecimal()};
    m_price = new TextfieldTheme(QString(), priceOptions, form);
    m_price->setText(m_state.priceText());

    connect(m_sku, &TextfieldTheme::textEdited, this, [this](const QString &t) { m_state.setSku(t); });
    connect(m_upc, &TextfieldTheme::textEdited, this, [this](const QString &t) { m_state.setUpc(t); });
    connect(m_name, &TextfieldTheme::textEdited, this, [this](const QString &t) { m_state.setName(t); });
    connect(m_price, &TextfieldTheme::textEdited, this, [this](const QString &t) { m_state.setPriceText(t); });

    m_cancel = new ButtonSecondary(QString(), [this] { finish({}); }, form);
    m_save = new ButtonPrimary(QString(), [this] { async::spawn(save(), QStringLiteral("ProductDetailPage")); }, form);
    m_loading = new ButtonLoading(true, form);

    for (QWidget *w : {static_cast<QWidget *>(m_sku), static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_upc),
                       static_cast<QWidget *>(m_type), static_cast<QWidget *>(m_categoryStack),
                       static_cast<QWidget *>(m_taxStack), static_cast<QWidget *>(m_price)})
        column->addWidget(w);
    column->addSpacing(6);
    column->addWidget(m_cancel);
    column->addWidget(m_save);
    column->addWidget(m_loading);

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
    setTabOrder(m_type, m_category);
    setTabOrder(m_category, m_tax);
    setTabOrder(m_tax, m_price->editor());
    setTabOrder(m_price->editor(), m_cancel);
    setTabOrder(m_cancel, m_save);

    connect(&m_state, &ProductFormState::changed, this, &ProductDetailPage::refresh);
    connect(&m_state, &ProductFormState::choicesChanged, this, &ProductDetailPage::refreshChoices);
    followThemeAndLanguage(this, [this] { retranslate(); });
    retranslate();
    refresh();
    async::spawn(m_state.loadChoices(ScreenContext(this)), QStringLiteral("ProductDetailPage"));
    focusOnFirstShow(this, m_sku->editor());
}

bool ProductDetailPage::saveShown() const
{
    return !m_save->isHidden();
}

void ProductDetailPage::retranslate()
{
    m_bar->setTitle(tx("productDetail"));
    m_sku->setLabel(tx("code"));
    m_name->setLabel(tx("name") + QStringLiteral("*"));
    m_upc->setLabel(tx("upc"));
    m_price->setLabel(tx("price") + QStringLiteral("*"));
    m_save->setText(tx("save"));
    m_cancel->setText(tx("cancel"));
    m_type->setAccessibleName(tx("productType"));
    m_category->setAccessibleName(tx("productCategory"));
    m_tax->setAccessibleName(tx("taxCategory"));
}

void ProductDetailPage::refresh()
{
    m_name->setColorEmpty(m_name->text().isEmpty());
    m_price->setColorEmpty(m_price->text().isEmpty());
    const bool saving = m_state.isSaving();
    m_save->setVisible(!saving && m_state.isValid());
    m_loading->setVisible(saving);
    m_cancel->setVisible(!saving);
    m_categoryStack->setCurrentIndex(m_state.categoriesLoading() ? 0 : 1);
    m_taxStack->setCurrentIndex(m_state.taxCategoriesLoading() ? 0 : 1);
}

void ProductDetailPage::refreshChoices()
{
    m_category->setItems(m_state.categories());
    m_category->setSelectedValue(idOrNull(m_state.categoryId()));
    m_tax->setItems(m_state.taxCategories());
    m_tax->setSelectedValue(idOrNull(m_state.taxCategoryId()));
    refresh();
}

QCoro::Task<> ProductDetailPage::save()
{
    if (m_state.isSaving() || !m_state.isValid())
        co_return;
    QPointer<ProductDetailPage> self(this);
    // Named, not a temporary inside co_await: the compiler would destroy it twice.
    const YesNoQuestion question{tx("updateProduct"), tx("confirmUpdateProduct"), tx("cancel"), tx("updateProduct"), false};
    const bool yes = co_await m_ask(this, question);
    if (!self || !yes)
        co_return;
    m_state.setSaving(true);
    const qint64 id = json::integer(m_record, "id").value_or(0);
    const ActionResult result = co_await m_state.update(ScreenContext(this), id);
    if (!self)
        co_return;
    m_state.setSaving(false);
    if (json::boolean(result, "success")) {
        ToastMessage::show(window(), tx("productUpdatedSuccessfully"), ToastType::success);
        finish(true);
        co_return;
    }
    ToastMessage::show(window(), tx("errorUpdatingProduct"), ToastType::failure);
}

void ProductDetailPage::finish(const QVariant &result)
{
    emit finished(result);
    closeScreen(this, result);
}
