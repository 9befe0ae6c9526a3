#include "record_store/adapters/adapters.h"

namespace record_store {

StoredValue DateTimeWithTimezoneAdapter::read(BinaryReader &reader) const
{
    const qint64 ms = reader.readInt();
    const bool utc = reader.readByte() != 0;
    return StoredValue::make<DateTimeValue>(ms * 1000, utc);
}

void DateTimeWithTimezoneAdapter::write(BinaryWriter &writer, const StoredValue &value) const
{
    const auto *dt = value.as<DateTimeValue>();
    writer.writeInt(dt->millisecondsSinceEpoch());
    writer.writeByte(dt->isUtc() ? 1 : 0);
}

StoredValue DateTimeAdapter::read(BinaryReader &reader) const
{
    return StoredValue::make<DateTimeWithoutTZ>(reader.readInt() * 1000);
}

void DateTimeAdapter::write(BinaryWriter &writer, const StoredValue &value) const
{
    writer.writeInt(value.as<DateTimeValue>()->millisecondsSinceEpoch());
}

} // namespace record_store
