/*
 * Converts between the microseconds held in memory and the milliseconds stored, for date-times
 * with and without a UTC flag. The range check on reading also serves the duration adapter.
 */
#include "record_store/adapters/adapters.h"
#include "record_store/util/dorvek_error.h"

#include <limits>

namespace record_store {

qint64 microsecondsFromMilliseconds(qint64 milliseconds)
{
    // Checked before multiplying, because signed overflow is undefined: the largest value accepted
    // is 9223372036854775 ms.
    constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / 1000;
    if (milliseconds > kLimit || milliseconds < -kLimit)
        throw DorvekError("Stored time value out of range: " + QString::number(milliseconds) + " ms.");
    return milliseconds * 1000;
}

StoredValue DateTimeWithTimezoneAdapter::read(BinaryReader &reader) const
{
    const qint64 ms = reader.readInt();
    const bool utc = reader.readByte() != 0;
    return StoredValue::make<DateTimeValue>(microsecondsFromMilliseconds(ms), utc);
}

void DateTimeWithTimezoneAdapter::write(BinaryWriter &writer, const StoredValue &value) const
{
    const auto *dt = value.as<DateTimeValue>();
    // Rounds down, also before the epoch: -1500 microseconds are written as -2.
    writer.writeInt(dt->millisecondsSinceEpoch());
    writer.writeByte(dt->isUtc() ? 1 : 0);
}

StoredValue DateTimeAdapter::read(BinaryReader &reader) const
{
    return StoredValue::make<DateTimeWithoutTZ>(microsecondsFromMilliseconds(reader.readInt()));
}

void DateTimeAdapter::write(BinaryWriter &writer, const StoredValue &value) const
{
    // Read through the base class, as DateTimeWithoutTZ is a DateTimeValue and inherits its
    // rounding.
    writer.writeInt(value.as<DateTimeValue>()->millisecondsSinceEpoch());
}

} // namespace record_store
