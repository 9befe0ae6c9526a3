#pragma once
// What a type adapter may write: the codec's primitive and value writers.
#include "record_store/binary/key.h"
#include "record_store/binary/stored_value.h"

#include <QByteArrayView>
#include <cstdint>

namespace record_store {

class BinaryWriter
{
public:
    virtual ~BinaryWriter() = default;
    virtual void writeByte(uint8_t byte) = 0;
    virtual void writeBool(bool value) = 0;
    virtual void writeWord(uint16_t value) = 0;
    virtual void writeUint32(uint32_t value) = 0;
    virtual void writeInt(qint64 value) = 0;
    virtual void writeDouble(double value) = 0;
    virtual void writeString(const QString &value, bool writeByteCount = true) = 0;
    virtual void writeRawBytes(QByteArrayView bytes) = 0;
    virtual void write(const StoredValue &value) = 0;
};

} // namespace record_store
