/*
 * Reads JSON members and text leniently: a missing key, a non-object or a null gives null or empty
 * text where a direct read could throw.
 */
#include "views/Home/invoice/invoice_json_read.h"

namespace invoicepay::jsonread {

Json member(const Json &map, const char *key)
{
    if (!map.is_object())
        return Json();
    const auto it = map.find(key);
    return it == map.end() ? Json() : *it;
}

QString textOf(const Json &value)
{
    if (value.is_null())
        return {};
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

} // namespace invoicepay::jsonread
