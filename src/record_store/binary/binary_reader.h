#pragma once
// What a type adapter may read: the codec's primitive and value readers.
#include "record_store/binary/key.h"
#include "record_store/binary/stored_value.h"

#include <QByteArrayView>
#include <cstdint>
#include <optional>

namespace record_store {

class BinaryReader
{
public:
    virtual ~BinaryReader() = default;
    virtual uint8_t readByte() = 0;
    virtual bool readBool() = 0;
    virtual uint16_t readWord() = 0;
    virtual uint32_t readUint32() = 0;
    virtual qint64 readInt() = 0;
    virtual double readDouble() = 0;
    virtual QString readString(std::optional<uint32_t> byteCount = std::nullopt) = 0;
    virtual QByteArrayView peekBytes(qsizetype n) = 0;
    virtual StoredValue read() = 0;
};

} // namespace record_store
