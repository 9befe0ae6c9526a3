/*
 * Turns a customer row into one flat record with a fixed set of keys. _normalize starts from a
 * copy of the row, so fields it does not name survive, then overwrites the known keys: references
 * become plain ids or names, and the first user and first location are lifted to the top level.
 * Missing ids become null instead of dropping the key. The customer list reads its tax id, check
 * digit and tax type texts from such keys.
 */
#include "views/Home/bpartner/bpartner_record.h"

#include "platform/json_read.h"

#include <cmath>

namespace bpartner {

namespace {
// A missing key or a value that is not an array gives an empty array. Entries that are not objects
// are dropped, so "first" means the first usable one: [null, {"id": 5}] yields {"id": 5}.
Json deepMapsUnder(const Json &row, const char *key)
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

Json _referenceValue(const Json &value) { return value.is_object() ? json::member(value, "id") : value; }

// Only null is skipped, so an empty identifier still wins over Name. A bare value that is not an
// object has no name and gives null.
Json _referenceName(const Json &value)
{
    if (!value.is_object())
        return nullptr;
    for (const char *key : {"identifier", "Name", "name"})
        if (value.contains(key) && !value[key].is_null())
            return json::textOf(value[key]).toStdString();
    return nullptr;
}

Json _deepMap(const Json &value) { return value.is_object() ? value : Json::object(); }

std::optional<qint64> recordId(const Json &record)
{
    const Json id = json::member(record, "id");
    return json::referenceId(id.is_null() ? json::member(record, "C_BPartner_ID") : id);
}

BPartnerRecord _normalize(const Json &row)
{
    // A row that is not an object starts as an empty one, so the assignments below always have an
    // object to write to.
    BPartnerRecord r = _deepMap(row);
    auto intOrNull = [](std::optional<qint64> v) { return v ? Json(*v) : Json(); };
    const Json users = deepMapsUnder(row, "AD_User");
    const Json locations = deepMapsUnder(row, "C_BPartner_Location");
    const Json firstUser = users.empty() ? Json() : users[0];
    const Json firstLocation = locations.empty() ? Json() : locations[0];
    const Json locationMap = firstLocation.is_object() ? json::member(firstLocation, "C_Location_ID") : Json();

    r["schema"] = 1;
    r["id"] = intOrNull(recordId(row));
    r["name"] = present(json::member(row, "Name")) ? json::member(row, "Name") : Json("");
    r["TaxID"] = json::member(row, "TaxID");
    r["dv"] = json::member(row, "dv");
    r["M_PriceList_ID"] = intOrNull(json::referenceId(json::member(row, "M_PriceList_ID")));
    r["TipoClienteFE"] = _referenceValue(json::member(row, "TipoClienteFE"));
    r["LCO_TaxIdType_ID"] = intOrNull(json::referenceId(json::member(row, "LCO_TaxIdType_ID")));
    // Read from row, not from r, where the line above has already replaced the reference and its
    // name with a plain id.
    r["LCO_TaxIdTypeName"] = _referenceName(json::member(row, "LCO_TaxIdType_ID"));
    r["C_BP_Group_ID"] = intOrNull(json::referenceId(json::member(row, "C_BP_Group_ID")));
    r["AD_User"] = users;
    r["AD_User_ID"] = firstUser.is_object() ? intOrNull(json::referenceId(json::member(firstUser, "id"))) : Json();
    r["email"] = firstUser.is_object() ? json::member(firstUser, "EMail") : Json();
    r["C_BPartner_Location"] = locations;
    r["C_BPartner_Location_ID"]
        = firstLocation.is_object() ? intOrNull(json::referenceId(json::member(firstLocation, "id"))) : Json();
    Json locationName, location;
    if (firstLocation.is_object()) {
        const Json name = json::member(firstLocation, "Name");
        const bool isMap = locationMap.is_object();
        // The two texts prefer opposite sources: locationName tries Name, identifier, then
        // Address1, while location tries Address1, identifier, then Name. With Name "Main" and
        // Address1 "Street 1" they become "Main" and "Street 1".
        if (present(name))
            locationName = name;
        else if (isMap && present(json::member(locationMap, "identifier")))
            locationName = json::member(locationMap, "identifier");
        else if (isMap)
            locationName = json::member(locationMap, "Address1");
        if (isMap && present(json::member(locationMap, "Address1")))
            location = json::member(locationMap, "Address1");
        else if (isMap && present(json::member(locationMap, "identifier")))
            location = json::member(locationMap, "identifier");
        else
            location = name;
    }
    r["locationName"] = locationName;
    r["location"] = location;
    // Looks at every location, so it can be true even when the first one has no id and
    // C_BPartner_Location_ID is null.
    bool hasLocation = false;
    for (const Json &l : locations)
        if (json::referenceId(json::member(l, "id")))
            hasLocation = true;
    r["hasLocation"] = hasLocation;
    return r;
}

} // namespace bpartner
