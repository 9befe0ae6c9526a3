/*
 * Stores a duration as whole milliseconds, cut toward zero: 1999 microseconds are written as 1 and
 * read back as 1000.
 */
#include "record_store/adapters/adapters.h"

namespace record_store {

StoredValue DurationAdapter::read(BinaryReader &reader) const
{
    return StoredValue::make<DurationValue>(microsecondsFromMilliseconds(reader.readInt()));
}

void DurationAdapter::write(BinaryWriter &writer, const StoredValue &value) const
{
    writer.writeInt(value.as<DurationValue>()->milliseconds());
}

} // namespace record_store
