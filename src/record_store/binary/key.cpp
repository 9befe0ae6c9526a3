#include "record_store/binary/key.h"

#include "record_store/binary/format.h"
#include "record_store/util/dorvek_error.h"

namespace record_store {

void checkKeyEncodable(const Key &key)
{
    if (key.isInt()) {
        if (key.toInt() < 0 || key.toInt() > format::kMaxIntegerKey)
            throw DorvekError("Integer keys need to be in the range 0 - 4294967295. Got " + QString::number(key.toInt())
                              + ".");
        return;
    }
    // A lone surrogate would not survive UTF-8; the key read back would differ.
    if (!key.text().isValidUtf16())
        throw DorvekError("Text keys must be valid Unicode.");
    if (key.text().toUtf8().size() > format::kMaxTextKeyBytes)
        throw DorvekError("Text keys can be at most 255 bytes of UTF-8.");
}

} // namespace record_store
