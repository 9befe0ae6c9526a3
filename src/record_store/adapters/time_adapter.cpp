#include "record_store/adapters/adapters.h"

namespace record_store {

StoredValue TimeOfDayAdapter::read(BinaryReader &reader) const
{
    const qint64 v = reader.readInt();
    const qint64 minute = ((v % 60) + 60) % 60;
    return StoredValue::make<TimeOfDay>(int(v / 60), int(minute));
}

void TimeOfDayAdapter::write(BinaryWriter &writer, const StoredValue &value) const
{
    const auto *t = value.as<TimeOfDay>();
    writer.writeInt(qint64(t->hour) * 60 + t->minute);
}

} // namespace record_store
