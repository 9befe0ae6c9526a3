#include "views/Home/bpartner/bpartner_form_state.h"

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

BPartnerFormState BPartnerFormState::fromRecord(const Json &record)
{
    BPartnerFormState s;
    s.name = stringOrIntegerText(record, "name");
    s.taxId = stringOrIntegerText(record, "TaxID");
    s.address = stringOrIntegerText(record, "locationName");
    s.email = stringOrIntegerText(record, "email");
    s.dv = stringOrIntegerText(record, "dv");
    // A type that is no whole number is treated as the default type.
    if (record.is_object() && record.contains("TipoClienteFE") && !record["TipoClienteFE"].is_null())
        s.customerType = TipoClienteFE::idOfCode(record["TipoClienteFE"]).value_or(TipoClienteFE::kDefault);
    s.taxTypeId = json::refId(record, "LCO_TaxIdType_ID");
    s.groupId = json::refId(record, "C_BP_Group_ID");
    return s;
}

void BPartnerFormState::setTaxTypes(std::optional<std::vector<Json>> list)
{
    taxTypesFailed = !list.has_value();
    taxTypes = list ? std::move(*list) : std::vector<Json>{};
    taxTypesLoading = false;
    noTaxTypes = taxTypes.empty();
}

void BPartnerFormState::setGroups(std::optional<std::vector<Json>> list)
{
    groupsFailed = !list.has_value();
    groups = list ? std::move(*list) : std::vector<Json>{};
    groupsLoading = false;
}

QString BPartnerFormState::lookupProblem() const
{
    if (groupsFailed || taxTypesFailed)
        return QStringLiteral("customerLookupFailed");
    if (noTaxTypes && !taxTypesLoading)
        return QStringLiteral("noTaxIdTypes");
    return {};
}

bool BPartnerFormState::newFormValid() const
{
    return !name.isEmpty() && !address.isEmpty() && taxTypeId && groupId && customerType > 0
        && (!dvRequired() || !dv.isEmpty()) && !noTaxTypes;
}

bool BPartnerFormState::editFormValid() const
{
    return !name.isEmpty() && !address.isEmpty() && taxTypeId && groupId && !noTaxTypes;
}

NewBPartner BPartnerFormState::toNewBPartner() const
{
    NewBPartner c;
    c.name = name;
    c.address = address;
    c.email = email;
    c.taxId = taxId;
    c.dv = dv;
    c.groupId = groupId.value_or(0);
    c.taxTypeId = taxTypeId.value_or(0);
    c.customerTypeCode = TipoClienteFE::code(customerType);
    return c;
}

BPartnerChanges BPartnerFormState::toChanges(const Json &record) const
{
    BPartnerChanges c;
    c.id = json::integer(record, "id").value_or(0);
    c.name = name;
    c.address = address;
    c.email = email;
    c.taxId = taxId;
    c.dv = dv;
    c.groupId = groupId.value_or(0);
    c.taxTypeId = taxTypeId.value_or(0);
    c.customerTypeCode = TipoClienteFE::code(customerType);
    c.userId = json::refId(record, "AD_User_ID");
    c.locationId = json::refId(record, "C_BPartner_Location_ID");
    return c;
}
