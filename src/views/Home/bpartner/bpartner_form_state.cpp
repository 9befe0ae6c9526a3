/*
 * Holds the fields of one customer form, for a new customer or an existing record, and decides
 * whether they can be saved. Field changes go through the setters, which update the cached m_valid
 * where a rule depends on the field and emit changed() for the view. loadLookups() fills the group
 * and tax type choices, and either list may arrive first. save() turns the fields into a request,
 * awaits postBPartner or putBPartner, and brings the outcome back into the form. A create that may
 * already be on the server locks the fields, so that the next try sends the same values.
 */
#include "views/Home/bpartner/bpartner_form_state.h"

#include "platform/async.h"
#include "platform/json_read.h"
#include "shared/format/notice_text.h"
#include "shared/localization/localization.h"

#include <QPointer>

namespace {

QString stringOrIntegerText(const Json &record, const char *key)
{
    if (!record.is_object() || !record.contains(key))
        return {};
    const Json &v = record[key];
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    return {};
}

} // namespace

BPartnerFormState::BPartnerFormState(QString prefilledName, ScreenContext context, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_name(std::move(prefilledName))
{}

// The whole record is kept, not just the fields shown, because toChanges() later takes the
// customer, contact and location ids from it.
BPartnerFormState::BPartnerFormState(Json record, ScreenContext context, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_edit(true)
    , m_record(std::move(record))
{
    m_name = stringOrIntegerText(m_record, "name");
    m_taxId = stringOrIntegerText(m_record, "TaxID");
    m_address = stringOrIntegerText(m_record, "locationName");
    m_email = stringOrIntegerText(m_record, "email");
    m_dv = stringOrIntegerText(m_record, "dv");
    // A type that is no whole number is treated as the default type.
    if (m_record.is_object() && m_record.contains("TipoClienteFE") && !m_record["TipoClienteFE"].is_null())
        m_customerType = TipoClienteFE::idOfCode(m_record["TipoClienteFE"]).value_or(TipoClienteFE::kDefault);
    // An id the record does not give leaves the choice unset, and editFormValid() then refuses the
    // form until one is chosen.
    m_taxTypeId = json::refId(m_record, "LCO_TaxIdType_ID");
    m_groupId = json::refId(m_record, "C_BP_Group_ID");
}

// save() trusts the cached m_valid and does not test the fields again, so a setter for a field
// that newFormValid() or editFormValid() reads has to end here.
void BPartnerFormState::check()
{
    m_valid = m_edit ? editFormValid() : newFormValid();
    emit changed();
}

// Like the other setters, drops the input without a signal while m_locked is set. The lock lasts
// until a later create ends with no record left.
void BPartnerFormState::setName(const QString &text)
{
    if (m_locked)
        return;
    m_name = text;
    check();
}

void BPartnerFormState::setTaxId(const QString &text)
{
    if (m_locked)
        return;
    m_taxId = text;
    emit changed(); // no rule of the form looks at it
}

void BPartnerFormState::setDv(const QString &text)
{
    if (m_locked)
        return;
    m_dv = text;
    check();
}

void BPartnerFormState::setEmail(const QString &text)
{
    if (m_locked)
        return;
    m_email = text;
    emit changed(); // no rule of the form looks at it
}

void BPartnerFormState::setAddress(const QString &text)
{
    if (m_locked)
        return;
    m_address = text;
    check();
}

// The type decides whether the check digit is needed: going from 2 to 1 with an empty m_dv makes a
// new form invalid.
void BPartnerFormState::setCustomerType(int type)
{
    if (m_locked)
        return;
    m_customerType = type;
    check();
}

void BPartnerFormState::chooseGroup(std::optional<qint64> id)
{
    if (m_locked)
        return;
    m_groupId = id;
    check();
}

void BPartnerFormState::chooseTaxType(std::optional<qint64> id)
{
    if (m_locked)
        return;
    m_taxTypeId = id;
    check();
}

// Writes the members directly because save() has already set m_locked by then, and the setters
// would ignore the values.
void BPartnerFormState::takeSentValues(const NewBPartner &sent)
{
    m_name = sent.name;
    m_address = sent.address;
    m_email = sent.email;
    m_taxId = sent.taxId;
    m_dv = sent.dv;
    m_groupId = sent.groupId;
    m_taxTypeId = sent.taxTypeId;
    m_customerType
        = TipoClienteFE::idOfCode(Json(sent.customerTypeCode.toStdString())).value_or(TipoClienteFE::kDefault);
    check();
}

// The group, tax type and customer type choices stay as they were.
void BPartnerFormState::clearTexts()
{
    m_name.clear();
    m_taxId.clear();
    m_dv.clear();
    m_address.clear();
    m_email.clear();
    emit changed();
}

// nullopt means the lookup failed, an empty list that it worked but found nothing. Both set
// m_noTaxTypes, which blocks saving in either form.
void BPartnerFormState::setTaxTypes(std::optional<std::vector<Json>> list)
{
    m_taxTypesFailed = !list.has_value();
    m_taxTypes = list ? std::move(*list) : std::vector<Json>{};
    m_taxTypesLoading = false;
    m_noTaxTypes = m_taxTypes.empty();
    emit lookupsChanged();
}

void BPartnerFormState::setGroups(std::optional<std::vector<Json>> list)
{
    m_groupsFailed = !list.has_value();
    m_groups = list ? std::move(*list) : std::vector<Json>{};
    m_groupsLoading = false;
    emit lookupsChanged();
    // The edit form is checked once the groups are known (the record's
    // group counts even when the lookup failed).
    if (m_edit)
        check();
}

QCoro::Task<> BPartnerFormState::loadLookups()
{
    // The form can be destroyed while the requests run, so results are applied only through this
    // guarded pointer.
    QPointer<BPartnerFormState> self(this);
    const ScreenContext context = m_context;
    auto groups = getCBPGroup(context);
    auto types = getCTaxTypeID(context);
    // Both start at once; each applies its result when it ends.
    auto applyGroups
        = [](QPointer<BPartnerFormState> state, QCoro::Task<std::optional<std::vector<Json>>> task) -> QCoro::Task<> {
        auto list = co_await std::move(task);
        if (state)
            state->setGroups(std::move(list));
    };
    // The state is passed as a parameter, not captured: parameters live in the coroutine's own
    // frame, while captures would die with the lambda when loadLookups() returns, possibly before
    // the spawned task ends.
    auto applyTypes
        = [](QPointer<BPartnerFormState> state, QCoro::Task<std::optional<std::vector<Json>>> task) -> QCoro::Task<> {
        auto list = co_await std::move(task);
        if (state)
            state->setTaxTypes(std::move(list));
    };
    // The form that shows groups first waits for them last, as it always has.
    if (m_edit) {
        // The caller's wait ends with the groups; the tax types may still arrive afterwards.
        async::spawn(applyTypes(self, std::move(types)), QStringLiteral("getCTaxTypeID"));
        co_await applyGroups(self, std::move(groups));
    } else {
        async::spawn(applyGroups(self, std::move(groups)), QStringLiteral("getCBPGroup"));
        co_await applyTypes(self, std::move(types));
    }
}

QString BPartnerFormState::lookupProblem() const
{
    // Tested first because a failed tax type lookup also sets m_noTaxTypes and would otherwise be
    // reported as an empty list.
    if (m_groupsFailed || m_taxTypesFailed)
        return QStringLiteral("customerLookupFailed");
    if (m_noTaxTypes && !m_taxTypesLoading)
        return QStringLiteral("noTaxIdTypes");
    return {};
}

bool BPartnerFormState::newFormValid() const
{
    return !m_name.isEmpty() && !m_address.isEmpty() && m_taxTypeId && m_groupId && m_customerType > 0
        && (!dvRequired() || !m_dv.isEmpty()) && !m_noTaxTypes;
}

// Looser than newFormValid(): the customer type and check digit are not tested, so a type 1 record
// without a check digit can still be saved.
bool BPartnerFormState::editFormValid() const
{
    return !m_name.isEmpty() && !m_address.isEmpty() && m_taxTypeId && m_groupId && !m_noTaxTypes;
}

NewBPartner BPartnerFormState::toNewBPartner() const
{
    NewBPartner c;
    c.name = m_name;
    c.address = m_address;
    c.email = m_email;
    c.taxId = m_taxId;
    c.dv = m_dv;
    // The zeros stand in only for a form without choices; save() gets here with m_valid set, which
    // requires both ids.
    c.groupId = m_groupId.value_or(0);
    c.taxTypeId = m_taxTypeId.value_or(0);
    c.customerTypeCode = TipoClienteFE::code(m_customerType);
    return c;
}

BPartnerChanges BPartnerFormState::toChanges() const
{
    BPartnerChanges c;
    c.id = json::integer(m_record, "id").value_or(0);
    c.name = m_name;
    c.address = m_address;
    c.email = m_email;
    c.taxId = m_taxId;
    c.dv = m_dv;
    c.groupId = m_groupId.value_or(0);
    c.taxTypeId = m_taxTypeId.value_or(0);
    c.customerTypeCode = TipoClienteFE::code(m_customerType);
    // Both stay nullopt when the record has no such reference, which tells putBPartner that there
    // is no known contact or location.
    c.userId = json::refId(m_record, "AD_User_ID");
    c.locationId = json::refId(m_record, "C_BPartner_Location_ID");
    return c;
}

// nullopt means there is nothing to report: the form was invalid, a save was already running, or
// the form was destroyed during the request. A failed save does return an outcome, with its
// failure text.
QCoro::Task<std::optional<BPartnerFormState::SaveOutcome>> BPartnerFormState::save()
{
    if (!m_valid || m_saving)
        co_return std::nullopt;
    QPointer<BPartnerFormState> self(this);
    // Set before the first co_await, so a second call made while the request runs returns at once.
    m_saving = true;
    emit changed();
    const ScreenContext context = m_context;
    api::CatalogueOutcome saved;
    if (m_edit) {
        const BPartnerChanges changes = toChanges();
        saved = co_await putBPartner(context, changes);
    } else {
        const NewBPartner customer = toNewBPartner();
        const std::optional<api::PendingCatalogueWrite> awaited = m_awaited;
        saved = co_await postBPartner(context, customer, awaited);
    }
    // Past this point members are used again, so a destroyed form has to leave here.
    if (!self)
        co_return std::nullopt;
    const Json &result = saved.result;
    bool fieldsReplaced = false;
    if (!m_edit) {
        // The create may be on the server: the fields keep what was sent.
        m_locked = saved.recorded.has_value();
        // Replaced after every create, so the next try passes on what the latest one left, not an
        // older send.
        m_awaited = saved.awaited;
        // Only this end means the fields differ from what was sent earlier. In the other ends that
        // leave a record, the fields are locked but not replaced.
        const bool sentOthers = saved.end == api::CatalogueOutcome::End::DiffersFromSent;
        if (const std::optional<NewBPartner> sent = newBPartnerFromValues(saved.recorded.value_or(Json()));
            sent && sentOthers) {
            takeSentValues(*sent);
            fieldsReplaced = true;
        }
    }
    m_saving = false;
    SaveOutcome outcome;
    outcome.success = saved.succeeded();
    outcome.fieldsReplaced = fieldsReplaced;
    outcome.sessionEnded = saved.sessionEnded;
    if (outcome.success && m_edit) {
        // An edit reports the name as a plain JSON string, a create an object; the receiver has to
        // tell the two apart.
        outcome.bpartner = m_name.toStdString();
    } else if (outcome.success) {
        // The opener searches for the new customer by name: a read-back that
        // gave no record still carries the name as typed.
        Json created = result.value("bpartner", Json());
        // Assigning by key below would throw on an array or a string, so anything but an object is
        // replaced by an empty one.
        if (!created.is_object())
            created = Json::object();
        if (json::text(created, "Name").isEmpty() && json::text(created, "name").isEmpty())
            created["Name"] = m_name.toStdString();
        outcome.bpartner = std::move(created);
        // Has to come after the name was copied into the result, since it empties m_name.
        clearTexts();
    } else {
        QString fallback = QStringLiteral("errorCreateCustomer");
        if (m_edit)
            fallback = QStringLiteral("errorUpdateCustomer");
        outcome.failure = catalogueOutcomeText(saved, fallback);
    }
    // Emitted once the lock, the fields and m_saving are all settled, so listeners do not see a
    // half-updated form.
    emit changed();
    std::optional<SaveOutcome> answer = std::move(outcome);
    co_return answer;
}
