#pragma once
// Checks, before anything changes, that a key and a value fit the file format.
#include "record_store/binary/key.h"
#include "record_store/binary/stored_value.h"

namespace record_store {

// Throws DorvekError for what the format cannot hold: a big integer of more
// than 255 characters, a reference list whose box name is longer than 255
// characters or has characters beyond one byte.
void checkValueEncodable(const StoredValue &value);

} // namespace record_store
