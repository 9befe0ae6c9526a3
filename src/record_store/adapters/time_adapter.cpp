/*
 * Stores a time of day as one integer, hour * 60 + minute, and splits it again on reading.
 */
#include "record_store/adapters/adapters.h"
#include "record_store/util/dorvek_error.h"

#include <limits>

namespace record_store {

StoredValue TimeOfDayAdapter::read(BinaryReader &reader) const
{
    const qint64 v = reader.readInt();
    if (v / 60 > std::numeric_limits<int>::max() || v / 60 < std::numeric_limits<int>::min())
        throw DorvekError("Stored time of day out of range: " + QString::number(v) + ".");
    // The % operator keeps the sign of v, so 60 is added to bring the minute into 0 to 59: 785
    // gives 5, -5 gives 55.
    const qint64 minute = ((v % 60) + 60) % 60;
    return StoredValue::make<TimeOfDay>(int(v / 60), int(minute));
}

void TimeOfDayAdapter::write(BinaryWriter &writer, const StoredValue &value) const
{
    const auto *t = value.as<TimeOfDay>();
    // Widened before multiplying, so a large hour cannot overflow int.
    writer.writeInt(qint64(t->hour) * 60 + t->minute);
}

} // namespace record_store
