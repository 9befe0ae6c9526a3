#pragma once
// One record of a box file: a key with its new value, or a deletion.
#include "record_store/binary/key.h"
#include "record_store/binary/stored_value.h"

#include <memory>
#include <optional>

namespace record_store {

struct Frame;
using FramePtr = std::shared_ptr<Frame>;

struct Frame
{
    Frame() = default;
    Frame(Key k, StoredValue v, bool isDeletion = false)
        : key(std::move(k))
        , value(std::move(v))
        , deleted(isDeletion)
    {}

    Key key;
    StoredValue value;
    bool deleted = false;
    // Its value was read from the box file, or put as it was read: its parts
    // may be in an arena.
    bool fromArena = false;
    std::optional<int> length; // bytes in the file, once encoded or read
    qint64 offset = -1; // -1 while the frame is not on disk

    static FramePtr make(Key key, StoredValue value)
    {
        return std::make_shared<Frame>(std::move(key), std::move(value));
    }
    static FramePtr deletion(Key key) { return std::make_shared<Frame>(std::move(key), StoredValue(), true); }

    // The offset and where the value came from take no part in equality.
    bool operator==(const Frame &o) const
    {
        return key == o.key && value == o.value && length == o.length && deleted == o.deleted;
    }
    QString toString() const
    {
        const QString len = length ? QString::number(*length) : QString("null");
        if (deleted)
            return "Frame.deleted(key: " + key.toString() + ", length: " + len + ")";
        return "Frame(key: " + key.toString() + ", value: " + value.toString() + ", length: " + len
            + ", offset: " + QString::number(offset) + ")";
    }
};

} // namespace record_store
