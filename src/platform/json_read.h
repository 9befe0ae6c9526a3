#pragma once
// Readers of the fields of server maps and stored records, shared so that
// every screen takes a missing key, a null or a value of another type the
// same way. Each reader says what it makes of them; none throws.
#include "platform/json.h"

#include <initializer_list>
#include <optional>

namespace json {

// The value under `key`; null when `object` is no map or lacks the key.
const Json &member(const Json &object, const char *key);
// The first value under `keys` that is present and not null; else null.
Json firstPresent(const Json &object, std::initializer_list<const char *> keys);

// As textOf, but null (and a missing key) gives the empty text.
QString textOrEmpty(const Json &value);
QString textOrEmpty(const Json &object, const char *key);

// The "id" of a record, read as integer() reads it (whole-number text too).
std::optional<qint64> idOf(const Json &record);
// The "id" of a record only when it is a JSON integer (no text, no 12.0).
std::optional<qint64> integerIdOf(const Json &record);
// The "id" of a reference map as it came (null when it has none), or the
// value itself when it is no map.
Json referenceValue(const Json &value);

// The reference map under `key` as {"id": its "id", nameKey: its
// "identifier"}; both null when either is absent or `key` holds no map.
Json referenceIdAndName(const Json &row, const char *key, const char *nameKey = "name");

// An optional integer as JSON: the number, or null.
Json intOrNull(const std::optional<qint64> &value);

} // namespace json
