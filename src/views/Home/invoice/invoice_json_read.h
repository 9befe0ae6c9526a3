#pragma once
// The two map readers the invoice payment files share: a member that may be
// missing, and a value as text where null reads as empty (unlike
// json::textOf, which gives "null").
#include "platform/json.h"

#include <QString>

namespace invoicepay::jsonread {

// The value under key, or null when the map is not an object or lacks it.
Json member(const Json &map, const char *key);
// A string as it is, null as empty, anything else as its JSON text.
QString textOf(const Json &value);

} // namespace invoicepay::jsonread
