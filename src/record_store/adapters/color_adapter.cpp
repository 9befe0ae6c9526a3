/*
 * Stores a colour as a block of numbered fields, a count followed by index and value pairs, and
 * also reads an older packed integer. ColorAdapter::read() looks at the first byte to choose
 * between the two, while writing produces the block only.
 */
#include "record_store/adapters/adapters.h"
#include "record_store/util/dorvek_error.h"

#include <map>

namespace record_store {

namespace {
bool isColorSpace(const QString &name) { return name == "sRGB" || name == "extendedSRGB" || name == "displayP3"; }
} // namespace

void DorvekColorAdapter::write(BinaryWriter &writer, const DorvekColor &color)
{
    // The number of pairs that follow; it must change with them and stay above zero, because
    // ColorAdapter::read() takes a leading zero for the older form.
    writer.writeByte(5);
    writer.writeByte(0);
    writer.write(StoredValue::floating(color.alpha));
    writer.writeByte(1);
    writer.write(StoredValue::floating(color.red));
    writer.writeByte(2);
    writer.write(StoredValue::floating(color.green));
    writer.writeByte(3);
    writer.write(StoredValue::floating(color.blue));
    writer.writeByte(4);
    writer.write(StoredValue::text(color.colorSpace));
}

DorvekColor DorvekColorAdapter::read(BinaryReader &reader)
{
    const int count = reader.readByte();
    // Collected by index first, so the order of the pairs does not matter. An unknown index is
    // read and ignored, and of a repeated one the last value counts.
    std::map<int, StoredValue> fields;
    for (int i = 0; i < count; ++i) {
        const int index = reader.readByte();
        fields[index] = reader.read();
    }
    // Whole numbers are accepted too, so a channel stored as the integer 1 reads as 1.0.
    auto number = [&](int index) {
        auto it = fields.find(index);
        if (it == fields.end())
            throw FormatError("Color field " + QString::number(index) + " is missing.");
        if (it->second.kind() == StoredValue::Kind::Float)
            return it->second.toDouble();
        if (it->second.kind() == StoredValue::Kind::Integer)
            return double(it->second.toInt());
        throw TypeError("Color field " + QString::number(index) + " is not a number.");
    };
    auto it = fields.find(4);
    if (it == fields.end() || it->second.kind() != StoredValue::Kind::Text || !isColorSpace(it->second.toText()))
        throw FormatError("Color has no known colour space.");
    return DorvekColor(number(0), number(1), number(2), number(3), it->second.toText());
}

StoredValue ColorAdapter::read(BinaryReader &reader) const
{
    // Peeking leaves the byte in place for whichever reader follows.
    if (uint8_t(reader.peekBytes(1)[0]) != 0)
        return StoredValue::make<DorvekColor>(DorvekColorAdapter::read(reader));
    // The older form: one integer of 32-bit ARGB.
    const qint64 argb = reader.readInt();
    // 0xFF800040 gives alpha 255 / 255 = 1, red 128 / 255 (about 0.502), green 0 and blue 64 / 255
    // (about 0.251). The mask drops everything outside the channel's eight bits.
    auto channel = [argb](int shift) { return double((argb >> shift) & 0xFF) / 255.0; };
    return StoredValue::make<DorvekColor>(channel(24), channel(16), channel(8), channel(0), "sRGB");
}

void ColorAdapter::write(BinaryWriter &writer, const StoredValue &value) const
{
    DorvekColorAdapter::write(writer, *value.as<DorvekColor>());
}

} // namespace record_store
