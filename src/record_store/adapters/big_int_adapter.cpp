/*
 * Brings decimal text to one spelling per number and stores it as a length byte and the text.
 * Since equality compares the text, it relies on that single spelling. Reading goes through the
 * same constructor, so stored text is checked and normalised as well.
 */
#include "record_store/adapters/adapters.h"
#include "record_store/binary/format.h"
#include "record_store/util/dorvek_error.h"

namespace record_store {

BigIntValue::BigIntValue(const QString &decimal)
{
    QString digits = decimal.trimmed();
    bool negative = false;
    if (digits.startsWith('-') || digits.startsWith('+')) {
        negative = digits.startsWith('-');
        digits.remove(0, 1);
    }
    // Catches blank text and a sign alone.
    if (digits.isEmpty())
        throw FormatError("Could not parse BigInt: " + decimal);
    for (QChar c : digits)
        if (c < '0' || c > '9')
            throw FormatError("Could not parse BigInt: " + decimal);
    // Stops before the last digit so that zero keeps one: "-007" becomes "-7", and "-000" becomes
    // "0" without its sign.
    qsizetype firstNonZero = 0;
    while (firstNonZero < digits.size() - 1 && digits[firstNonZero] == '0')
        ++firstNonZero;
    digits = digits.mid(firstNonZero);
    m_text = (negative && digits != "0") ? "-" + digits : digits;
}

StoredValue BigIntAdapter::read(BinaryReader &reader) const
{
    const uint8_t n = reader.readByte();
    return StoredValue::make<BigIntValue>(reader.readString(n));
}

void BigIntAdapter::write(BinaryWriter &writer, const StoredValue &value) const
{
    const QString &text = value.as<BigIntValue>()->decimalText();
    // The length byte cannot describe a longer text.
    if (text.size() > format::kMaxBigIntDigits)
        throw DorvekError("A big integer can be stored with at most 255 characters; this one has "
                          + QString::number(text.size()) + ".");
    // Must come first: read() takes it as the length of the text. A minus sign counts towards it.
    writer.writeByte(uint8_t(text.size()));
    writer.writeString(text, false);
}

} // namespace record_store
