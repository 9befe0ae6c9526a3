/*
 * Walks a value and whatever it contains, and throws at the first part that breaks a limit of the
 * file format; nothing is changed on the way.
 */
#include "record_store/binary/encodable.h"

#include "record_store/adapters/value_types.h"
#include "record_store/binary/format.h"
#include "record_store/object/dorvek_list_impl.h"
#include "record_store/util/dorvek_error.h"

namespace record_store {

void checkValueEncodable(const StoredValue &value)
{
    using K = StoredValue::Kind;
    switch (value.kind()) {
    case K::List:
    case K::ValueSet:
        for (const StoredValue &e : value.elements())
            checkValueEncodable(e);
        return;
    case K::Map:
        // Keys are walked as well, since a map key may itself hold a list or a big integer.
        for (const auto &[k, v] : value.toMap()) {
            checkValueEncodable(k);
            checkValueEncodable(v);
        }
        return;
    case K::ReferenceList: {
        const QString &name = value.toReferenceList()->boxName();
        if (name.size() > format::kMaxReferenceBoxName)
            throw DorvekError("The box name of a reference list can be at most 255 characters.");
        // The format writes one byte for each character, so U+00FF still fits and U+0100 is
        // refused.
        for (QChar c : name)
            if (c.unicode() > 0xFF)
                throw DorvekError("The box name of a reference list must use one-byte characters.");
        return;
    }
    case K::Custom:
        // Custom values that are not a BigIntValue pass without a check.
        if (const auto *big = value.as<BigIntValue>(); big && big->decimalText().size() > format::kMaxBigIntDigits)
            throw DorvekError("A big integer can be stored with at most 255 characters; this one has "
                              + QString::number(big->decimalText().size()) + ".");
        return;
    default:
        return;
    }
}

} // namespace record_store
