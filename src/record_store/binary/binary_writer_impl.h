#pragma once
// Encodes frames and values into one growable buffer (one buffer per batch,
// so a batch reaches the file as a single write).
#include "record_store/binary/binary_writer.h"
#include "record_store/binary/frame.h"

#include <QByteArray>

namespace record_store {

class TypeRegistry;

class BinaryWriterImpl final : public BinaryWriter
{
public:
    explicit BinaryWriterImpl(const TypeRegistry &registry);
    // Writes into `buffer` from its start, keeping its capacity (a buffer
    // reused between batches); an empty one starts at the initial size.
    BinaryWriterImpl(const TypeRegistry &registry, QByteArray buffer);

    // Appends the whole frame and returns its length; the frame is not changed.
    int writeFrame(const Frame &frame);
    void writeKey(const Key &key);

    void writeByte(uint8_t byte) override;
    void writeBool(bool value) override { writeByte(value ? 1 : 0); }
    void writeWord(uint16_t value) override;
    void writeUint32(uint32_t value) override;
    void writeInt(qint64 value) override;
    void writeDouble(double value) override;
    void writeString(const QString &value, bool writeByteCount = true) override;
    void writeRawBytes(QByteArrayView bytes) override;
    void write(const StoredValue &value) override;

    void writeByteList(const QByteArray &bytes, bool writeLength = true);
    void writeIntList(const std::vector<qint64> &list, bool writeLength = true);
    void writeDoubleList(const std::vector<double> &list, bool writeLength = true);
    void writeBoolList(const std::vector<bool> &list, bool writeLength = true);
    void writeStringList(const QStringList &list, bool writeLength = true);
    void writeList(const std::vector<StoredValue> &list, bool writeLength = true);
    void writeMap(const StoredMap &map, bool writeLength = true);
    void writeDorvekList(const DorvekListImpl &list, bool writeLength = true);

    // The bytes written so far, without copying.
    QByteArrayView toBytes() const { return QByteArrayView(m_buffer.constData(), m_offset); }
    qsizetype capacity() const { return m_buffer.size(); }
    qsizetype size() const { return m_offset; }
    // Hands the whole buffer over (its first size() bytes are the output).
    QByteArray takeBuffer()
    {
        m_data = nullptr;
        return std::move(m_buffer);
    }

private:
    void reserve(qsizetype n);
    void writeTypeId(int id);
    void writeTextValue(const StoredValue &value);
    void putUint32At(qsizetype at, uint32_t value);
    // Appends the UTF-8 of the text; gives its byte count.
    qsizetype appendUtf8(QStringView text);

    const TypeRegistry &m_registry;
    QByteArray m_buffer;
    char *m_data;
    qsizetype m_offset = 0;
    int m_depth = 0; // values being written, one inside the other
};

} // namespace record_store
