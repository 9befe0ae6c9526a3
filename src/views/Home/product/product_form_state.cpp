/*
 * Holds the values and choices of a product form and turns them into service calls. Edits go
 * through setters that recompute m_valid and emit changed(), while the two lookups fill the choice
 * lists on their own schedule. create() hands postProduct what the previous try left behind, and
 * takeCreateOutcome() stores what the next try needs, so repeated saves continue one create.
 * update() keeps only the notice and the time of the next check. Coroutines reach the form through
 * a QPointer after each wait, since it may be destroyed meanwhile.
 */
#include "views/Home/product/product_form_state.h"

#include <QPointer>

namespace {

// The plain text of a number: 12.5 gives "12.5", 12.0 gives "12".
QString numberText(const Json &value)
{
    // Integers are tested first because is_number() is true for them too, and the double path
    // would round beyond 15 significant digits.
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    if (value.is_number())
        return QString::number(value.get<double>(), 'g', 15);
    // A price that is text or null ends here and leaves the field empty.
    return {};
}

QString choiceName(const Json &entry)
{
    if (entry.contains("name") && entry["name"].is_string())
        return QString::fromStdString(entry["name"].get<std::string>());
    if (entry.contains("Name") && entry["Name"].is_string())
        return QString::fromStdString(entry["Name"].get<std::string>());
    return {};
}

} // namespace

ProductFormState::ProductFormState(QObject *parent)
    : QObject(parent)
{}

ChoiceList ProductFormState::productTypeChoices()
{
    return {Json{{"id", "I"}, {"name", "Artículo"}}, Json{{"id", "S"}, {"name", "Servicio"}}};
}

// Emits no signal, so whoever calls it reads the getters afterwards.
void ProductFormState::fillFrom(const Json &record)
{
    m_name = json::text(record, "name");
    m_sku = json::text(record, "sku");
    m_upc = json::text(record, "upc");
    m_priceText = record.contains("price") ? numberText(record["price"]) : QString();
    m_categoryId = json::integer(record, "category");
    m_taxCategoryId = json::integer(record, "C_TaxCategory_ID");
    m_productType = json::text(record, "ProductType");
}

void ProductFormState::setName(const QString &name)
{
    m_name = name;
    revalidate();
}

void ProductFormState::setPriceText(const QString &text)
{
    m_priceText = text;
    revalidate();
}

void ProductFormState::chooseProductType(const Json &code)
{
    // A null code keeps the type already held, which starts as "I".
    if (code.is_string())
        m_productType = QString::fromStdString(code.get<std::string>());
    revalidate();
}

void ProductFormState::chooseCategory(std::optional<qint64> id)
{
    m_categoryId = id;
    revalidate();
}

void ProductFormState::chooseTaxCategory(std::optional<qint64> id)
{
    m_taxCategoryId = id;
    revalidate();
}

void ProductFormState::setCategoryText(const QString &text)
{
    m_categoryText = text;
    // Cleared before the search, so text matching no loaded category leaves none chosen and the
    // form invalid.
    m_categoryId.reset();
    for (const Json &c : m_categories) {
        if (choiceName(c) == text) {
            m_categoryId = json::integer(c, "id");
            break;
        }
    }
    revalidate();
}

void ProductFormState::addCreatedCategory(const Json &category, const QString &typedName)
{
    QString name = json::text(category, "Name");
    if (name.isEmpty() && !category.contains("Name"))
        name = json::text(category, "name");
    // The typed name stands in only when both keys are absent; a "Name" that is present but empty
    // stays empty.
    if (!category.contains("Name") && !category.contains("name"))
        name = typedName;
    m_categories.push_back(Json{{"id", category.value("id", Json())}, {"name", name.toStdString()}});
    m_categoryText = typedName;
    m_categoryId = json::integer(category, "id");
    // Emitted after the text and id are set, so a listener refilling its list already finds the
    // new category chosen.
    emit choicesChanged();
    revalidate();
}

QCoro::Task<> ProductFormState::loadChoices(ScreenContext context)
{
    QPointer<ProductFormState> self(this);
    auto categories = getMProductCategoryID(context);
    auto taxes = getCTaxCategoryID(context);
    // Both requests are under way; apply each as it ends.
    auto applyCategories = [](QPointer<ProductFormState> s, QCoro::Task<std::optional<ChoiceList>> t) -> QCoro::Task<> {
        auto list = co_await std::move(t);
        if (s)
            s->setCategories(std::move(list));
    };
    auto applyTaxes = [](QPointer<ProductFormState> s, QCoro::Task<std::optional<ChoiceList>> t) -> QCoro::Task<> {
        auto list = co_await std::move(t);
        if (s)
            s->setTaxCategories(std::move(list));
    };
    // Each helper applies its own result, so taxes that arrive first show at once although the
    // categories are awaited first below.
    auto a = applyCategories(self, std::move(categories));
    auto b = applyTaxes(self, std::move(taxes));
    co_await std::move(a);
    co_await std::move(b);
}

void ProductFormState::setCategories(std::optional<ChoiceList> list)
{
    // A failed lookup becomes an empty list and still ends the loading state.
    m_categories = list.value_or(ChoiceList{});
    m_categoriesLoading = false;
    emit choicesChanged();
    emit changed();
}

void ProductFormState::setTaxCategories(std::optional<ChoiceList> list)
{
    m_taxCategories = list.value_or(ChoiceList{});
    m_taxLoading = false;
    // Also true after a failed lookup, not just when the server has none.
    m_noTaxCategories = m_taxCategories.empty();
    emit choicesChanged();
    emit changed();
}

// The tax list must be non-empty even when an id is held, because fillFrom can set that id before
// the list has loaded.
bool ProductFormState::computeValid() const
{
    return !m_name.isEmpty() && parseProductPrice(m_priceText).has_value() && m_categoryId.has_value()
        && m_taxCategoryId.has_value() && !m_taxCategories.empty();
}

void ProductFormState::revalidate()
{
    m_valid = computeValid();
    emit changed();
}

// create() and update() don't touch this flag; their caller sets and clears it.
void ProductFormState::setSaving(bool saving)
{
    m_saving = saving;
    emit changed();
}

QCoro::Task<api::CatalogueOutcome> ProductFormState::create(ScreenContext context)
{
    QPointer<ProductFormState> self(this);
    const QString price = normalizedPriceText(m_priceText);
    QCoro::Task<api::CatalogueOutcome> created
        = postProduct(context, m_name, m_sku, m_upc, price, m_productType, m_categoryId.value_or(0),
                      m_taxCategoryId.value_or(0), m_madeId, m_awaited);
    const api::CatalogueOutcome outcome = co_await std::move(created);
    // The outcome still goes back to the caller when the form is gone.
    if (self)
        self->takeCreateOutcome(outcome);
    co_return outcome;
}

void ProductFormState::takeCreateOutcome(const api::CatalogueOutcome &outcome)
{
    // Empty values overwrite too: an outcome with no record unlocks the identity fields.
    m_recorded = outcome.recorded;
    m_madeId = outcome.madeId;
    m_awaited = outcome.awaited;
    m_pricePending = outcome.pricePending;
    // A recorded price once shown stays in the field, locked, while the
    // create it belongs to is kept, whatever ended this try.
    const bool createKept = outcome.recorded.has_value() || outcome.madeId.has_value();
    // Say one try shows a recorded 12.50 and the next ends without a recordedPrice: the lock holds
    // while recorded or madeId is set, and goes once both are empty.
    m_priceRecorded = outcome.recordedPrice.has_value() || (m_priceRecorded && createKept);
    m_saveProblem = outcome.notice;
    m_checksAgainAt = outcome.checksAgainAt;
    // Other endings leave the typed values alone. Here a recorded 12.5 is shown as "12.50".
    if (outcome.end == api::CatalogueOutcome::End::DiffersFromSent && outcome.recorded) {
        if (outcome.recordedPrice)
            m_priceText = QString::number(*outcome.recordedPrice, 'f', 2);
        takeSentValues(*outcome.recorded);
    }
    emit changed();
}

void ProductFormState::takeSentValues(const Json &sent)
{
    m_name = json::text(sent, "Name");
    m_sku = json::text(sent, "SKU");
    m_upc = json::text(sent, "UPC");
    m_productType = json::text(sent, "ProductType");
    m_taxCategoryId = json::integer(sent, "C_TaxCategory_ID");
    m_categoryId = json::integer(sent, "M_Product_Category_ID");
    // A category missing from the loaded list keeps its id but shows empty text.
    m_categoryText.clear();
    for (const Json &c : m_categories)
        if (json::integer(c, "id") == m_categoryId)
            m_categoryText = choiceName(c);
    // computeValid() is used instead of revalidate() because takeCreateOutcome() emits changed()
    // itself, after valuesTaken().
    m_valid = computeValid();
    emit valuesTaken();
}

QCoro::Task<api::CatalogueOutcome> ProductFormState::update(ScreenContext context, qint64 productId)
{
    QPointer<ProductFormState> self(this);
    QCoro::Task<api::CatalogueOutcome> sent
        = putProduct(context, productId, m_name, m_sku, m_upc, normalizedPriceText(m_priceText), m_productType,
                     m_categoryId.value_or(0), m_taxCategoryId.value_or(0));
    const api::CatalogueOutcome outcome = co_await std::move(sent);
    if (self) {
        // An edit that may be on the server (or waits for one that may)
        // says so under the form.
        self->m_checksAgainAt = outcome.checksAgainAt;
        self->m_saveProblem = outcome.notice;
        emit self->changed();
    }
    co_return outcome;
}
