/*
 * Declares the adapters that turn custom values into bytes and back, each with its own type id.
 * AdapterFor supplies valueType(), and an adapter adds its id, its names and a read/write pair.
 * The two halves of a pair must agree on fields and their order, or values already stored no
 * longer read back.
 */
#pragma once
// The store's built-in adapters and the two the application registers.
#include "record_store/adapters/value_types.h"
#include "record_store/registry/type_adapter.h"

namespace record_store {

// valueType() names exactly T, which keeps DateTimeWithoutTZ apart from its base DateTimeValue.
template<typename T>
class AdapterFor : public TypeAdapter
{
public:
    std::type_index valueType() const override { return typeid(T); }
};

// Keeps milliseconds and a UTC flag; finer digits are lost, so 1500 microseconds read back as
// 1000.
class DateTimeWithTimezoneAdapter : public AdapterFor<DateTimeValue>
{
public:
    int typeId() const override { return 18; }
    QString typeName() const override { return "DateTime"; }
    QString name() const override { return "DateTimeWithTimezoneAdapter"; }
    StoredValue read(BinaryReader &reader) const override;
    void write(BinaryWriter &writer, const StoredValue &value) const override;
};

// Stores no flag, since its values are always local.
class DateTimeAdapter : public AdapterFor<DateTimeWithoutTZ>
{
public:
    int typeId() const override { return 16; }
    QString typeName() const override { return "DateTimeWithoutTZ"; }
    QString name() const override { return "DateTimeAdapter"; }
    StoredValue read(BinaryReader &reader) const override;
    void write(BinaryWriter &writer, const StoredValue &value) const override;
};

// One length byte, then the decimal text, which limits the text to 255 characters.
class BigIntAdapter : public AdapterFor<BigIntValue>
{
public:
    int typeId() const override { return 17; }
    QString typeName() const override { return "BigInt"; }
    QString name() const override { return "BigIntAdapter"; }
    StoredValue read(BinaryReader &reader) const override;
    void write(BinaryWriter &writer, const StoredValue &value) const override;
};

class DurationAdapter : public AdapterFor<DurationValue>
{
public:
    int typeId() const override { return 20; }
    QString typeName() const override { return "Duration"; }
    QString name() const override { return "DurationAdapter"; }
    StoredValue read(BinaryReader &reader) const override;
    void write(BinaryWriter &writer, const StoredValue &value) const override;
};

// Writes and reads the field block of a colour.
class DorvekColorAdapter
{
public:
    static void write(BinaryWriter &writer, const DorvekColor &color);
    static DorvekColor read(BinaryReader &reader);
    // Holds no state, so any two are equal.
    bool operator==(const DorvekColorAdapter &) const { return true; }
};

// Reads two stored forms but writes only the field block.
class ColorAdapter : public AdapterFor<DorvekColor>
{
public:
    int typeId() const override { return 200; }
    QString typeName() const override { return "Color"; }
    QString name() const override { return "ColorAdapter"; }
    StoredValue read(BinaryReader &reader) const override;
    void write(BinaryWriter &writer, const StoredValue &value) const override;
};

// One integer of minutes since midnight: 13:05 is 785.
class TimeOfDayAdapter : public AdapterFor<TimeOfDay>
{
public:
    int typeId() const override { return 201; }
    QString typeName() const override { return "TimeOfDay"; }
    QString name() const override { return "TimeOfDayAdapter"; }
    StoredValue read(BinaryReader &reader) const override;
    void write(BinaryWriter &writer, const StoredValue &value) const override;
};

} // namespace record_store
