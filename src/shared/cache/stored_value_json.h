#pragma once
// Conversion between the application's JSON values and stored values: maps
// keep their key order, integers stay integers and floats stay floats.
#include "platform/json.h"
#include "record_store/binary/stored_value.h"

namespace cache {

record_store::StoredValue toStoredValue(const Json &value);
// Values that JSON has no form for: map keys become their text, byte arrays
// and sets become arrays, adapter values their text, non-finite floats null.
Json toJson(const record_store::StoredValue &value);

} // namespace cache
