#include "views/Home/bpartner/bpartner_record.h"

#include <cmath>

namespace bpartner {

namespace {
Json field(const Json &map, const char *key)
{
    auto it = map.find(key);
    return it == map.end() ? Json() : *it;
}
Json mapsOf(const Json &row, const char *key)
{
    Json list = Json::array();
    auto it = row.find(key);
    if (it != row.end() && it->is_array())
        for (const Json &entry : *it)
            if (entry.is_object())
                list.push_back(_deepMap(entry));
    return list;
}
bool present(const Json &v) { return !v.is_null(); }
} // namespace

Json _referenceValue(const Json &value)
{
    return value.is_object() ? field(value, "id") : value;
}

Json _referenceName(const Json &value)
{
    if (!value.is_object())
        return nullptr;
    for (const char *key : {"identifier", "Name", "name"})
        if (value.contains(key) && !value[key].is_null())
            return json::textOf(value[key]).toStdString();
    return nullptr;
}

Json _deepMap(const Json &value)
{
    return value.is_object() ? value : Json::object();
}

std::optional<qint64> recordId(const Json &record)
{
    const Json id = field(record, "id");
    return json::referenceId(id.is_null() ? field(record, "C_BPartner_ID") : id);
}

BPartnerRecord _normalize(const Json &row)
{
    BPartnerRecord r = _deepMap(row);
    auto intOrNull = [](std::optional<qint64> v) { return v ? Json(*v) : Json(); };
    const Json users = mapsOf(row, "AD_User");
    const Json locations = mapsOf(row, "C_BPartner_Location");
    const Json firstUser = users.empty() ? Json() : users[0];
    const Json firstLocation = locations.empty() ? Json() : locations[0];
    const Json locationMap = firstLocation.is_object() ? field(firstLocation, "C_Location_ID") : Json();

    r["schema"] = 1;
    r["id"] = intOrNull(recordId(row));
    r["name"] = present(field(row, "Name")) ? field(row, "Name") : Json("");
    r["TaxID"] = field(row, "TaxID");
    r["dv"] = field(row, "dv");
    r["M_PriceList_ID"] = intOrNull(json::referenceId(field(row, "M_PriceList_ID")));
    r["TipoClienteFE"] = _referenceValue(field(row, "TipoClienteFE"));
    r["LCO_TaxIdType_ID"] = intOrNull(json::referenceId(field(row, "LCO_TaxIdType_ID")));
    r["LCO_TaxIdTypeName"] = _referenceName(field(row, "LCO_TaxIdType_ID"));
    r["C_BP_Group_ID"] = intOrNull(json::referenceId(field(row, "C_BP_Group_ID")));
    r["AD_User"] = users;
    r["AD_User_ID"] = firstUser.is_object() ? intOrNull(json::referenceId(field(firstUser, "id"))) : Json();
    r["email"] = firstUser.is_object() ? field(firstUser, "EMail") : Json();
    r["C_BPartner_Location"] = locations;
    r["C_BPartner_Location_ID"] = firstLocation.is_object() ? intOrNull(json::referenceId(field(firstLocation, "id"))) : Json();
    Json locationName, location;
    if (firstLocation.is_object()) {
        const Json name = field(firstLocation, "Name");
        const bool isMap = locationMap.is_object();
        if (present(name))
            locationName = name;
        else if (isMap && present(field(locationMap, "identifier")))
            locationName = field(locationMap, "identifier");
        else if (isMap)
            locationName = field(locationMap, "Address1");
        if (isMap && present(field(locationMap, "Address1")))
            location = field(locationMap, "Address1");
        else if (isMap && present(field(locationMap, "identifier")))
            location = field(locationMap, "identifier");
        else
            location = name;
    }
    r["locationName"] = locationName;
    r["location"] = location;
    bool hasLocation = false;
    for (const Json &l : locations)
        if (json::referenceId(field(l, "id")))
            hasLocation = true;
    r["hasLocation"] = hasLocation;
    return r;
}

} // namespace bpartner
