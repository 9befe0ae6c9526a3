#pragma once
// What the new-product and product-edit forms hold and decide, apart from
// their widgets: the typed values, the loaded choices, validity and saving.
#include "platform/json.h"
#include "shared/session_ui.h"
#include "views/Home/product/product_form_service.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

class ProductFormState : public QObject
{
    Q_OBJECT
public:
    explicit ProductFormState(QObject *parent = nullptr);

    // The two fixed product types as {id, name}.
    static ChoiceList productTypeChoices();

    // Fills the form from a catalogue record (edit form); validity is not computed.
    void fillFrom(const Json &record);
    // Sets the name before the form follows its fields (no validity check).
    void prefillName(const QString &name) { m_name = name; }

    // User edits: each computes validity again.
    void setName(const QString &name);
    void setSku(const QString &sku) { m_sku = sku; }
    void setUpc(const QString &upc) { m_upc = upc; }
    void setPriceText(const QString &text);
    void chooseProductType(const Json &code); // a cleared choice is ignored
    void chooseCategory(std::optional<qint64> id);
    void chooseTaxCategory(std::optional<qint64> id);
    // The category field's text: chooses the first category of exactly that name.
    void setCategoryText(const QString &text);
    // A category created from the form: added last and chosen.
    void addCreatedCategory(const Json &category, const QString &typedName);

    // Reads both lookups side by side; results are applied only while this lives.
    QCoro::Task<> loadChoices(ScreenContext context);
    void setCategories(std::optional<ChoiceList> list);
    void setTaxCategories(std::optional<ChoiceList> list);

    // The validity rule of both forms.
    bool computeValid() const;
    bool isValid() const { return m_valid; }
    bool isSaving() const { return m_saving; }
    void setSaving(bool saving);

    // Creates the product, finishing first what an earlier try left (a
    // lost answer, a missing price); the form keeps its fields.
    QCoro::Task<api::CatalogueOutcome> create(ScreenContext context);
    QCoro::Task<api::CatalogueOutcome> update(ScreenContext context, qint64 productId);

    const QString &name() const { return m_name; }
    const QString &sku() const { return m_sku; }
    const QString &upc() const { return m_upc; }
    const QString &priceText() const { return m_priceText; }
    const QString &productType() const { return m_productType; }
    const QString &categoryText() const { return m_categoryText; }
    std::optional<qint64> categoryId() const { return m_categoryId; }
    std::optional<qint64> taxCategoryId() const { return m_taxCategoryId; }
    const ChoiceList &categories() const { return m_categories; }
    const ChoiceList &taxCategories() const { return m_taxCategories; }
    bool categoriesLoading() const { return m_categoriesLoading; }
    bool taxCategoriesLoading() const { return m_taxLoading; }
    bool noTaxCategories() const { return m_noTaxCategories; }
    // While a create of this form's product is recorded (it may exist, or
    // exists without its price), the fields that name and describe it are
    // locked to what was sent, so that what the server holds is what the
    // form shows; the price too while its own create may still land, or
    // while it shows the price the server holds or was sent.
    bool identityLocked() const { return m_recorded.has_value(); }
    bool priceLocked() const { return m_pricePending || m_priceRecorded; }
    // The text key of what the last save left to say under the form (a
    // product that may exist, one without its price, a look-up that failed,
    // a wait); empty when there is nothing to say. A wait's text takes the
    // time from which the next save checks again (noticeText).
    const QString &saveProblem() const { return m_saveProblem; }
    const QDateTime &checksAgainAt() const { return m_checksAgainAt; }

signals:
    void changed();
    void choicesChanged();
    // The typed values were replaced by those a recorded create sent, or
    // the price by the one the server holds or was sent.
    void valuesTaken();

private:
    void revalidate();
    void takeCreateOutcome(const api::CatalogueOutcome &outcome);
    void takeSentValues(const Json &sent);

    QString m_name;
    QString m_sku;
    QString m_upc;
    QString m_priceText;
    QString m_productType = QStringLiteral("I");
    QString m_categoryText;
    std::optional<qint64> m_categoryId;
    std::optional<qint64> m_taxCategoryId;
    ChoiceList m_categories;
    ChoiceList m_taxCategories;
    bool m_categoriesLoading = true;
    bool m_taxLoading = true;
    bool m_noTaxCategories = false;
    bool m_valid = false;
    bool m_saving = false;
    std::optional<Json> m_recorded;
    // The send an earlier try waited on or left possibly done.
    std::optional<api::PendingCatalogueWrite> m_awaited;
    // A product an earlier save made without its price: the next finishes it.
    std::optional<qint64> m_madeId;
    bool m_pricePending = false;
    bool m_priceRecorded = false;
    QString m_saveProblem;
    QDateTime m_checksAgainAt;
};
