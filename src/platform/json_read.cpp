/*
 * Field readers that lean on member(), whose null for anything absent lets lookups be nested
 * without further checks, and on the conversions declared in json.h.
 */
#include "platform/json_read.h"

namespace json {

const Json &member(const Json &object, const char *key)
{
    // A static null outlives the call, so it can be returned by reference. Any other result points
    // into `object` and is valid only while that lives and stays unchanged.
    static const Json none;
    if (!object.is_object())
        return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

Json firstPresent(const Json &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const Json &value = member(object, key);
        if (!value.is_null())
            return value;
    }
    return Json();
}

QString textOrEmpty(const Json &value) { return value.is_null() ? QString() : textOf(value); }

QString textOrEmpty(const Json &object, const char *key) { return textOrEmpty(member(object, key)); }

std::optional<qint64> idOf(const Json &record) { return integer(record, "id"); }

std::optional<qint64> integerIdOf(const Json &record)
{
    const Json &id = member(record, "id");
    // Stricter than idOf, which takes both 12.0 and "12"; an unsigned id above the signed range
    // still gives nothing.
    return id.is_number_integer() ? int64Of(id) : std::nullopt;
}

Json referenceValue(const Json &value) { return value.is_object() ? member(value, "id") : value; }

Json referenceIdAndName(const Json &row, const char *key, const char *nameKey)
{
    const Json &reference = member(row, key);
    Json out = Json::object();
    out["id"] = member(reference, "id");
    out[nameKey] = member(reference, "identifier");
    return out;
}

Json intOrNull(const std::optional<qint64> &value) { return value ? Json(*value) : Json(); }

} // namespace json
