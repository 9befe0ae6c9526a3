#pragma once
// Decodes frames and values from a byte buffer. Every read is checked against
// a movable limit, so a value can never read past the end of its frame.
#include "record_store/binary/binary_reader.h"
#include "record_store/binary/frame.h"

#include <memory>
#include <string_view>
#include <unordered_map>

namespace record_store {

class TypeRegistry;

class BinaryReaderImpl final : public BinaryReader
{
public:
    BinaryReaderImpl(QByteArrayView buffer, const TypeRegistry &registry);
    // The reader keeps a view: bytes that die with the statement would dangle.
    BinaryReaderImpl(QByteArray &&buffer, const TypeRegistry &registry) = delete;

    // A frame, or null when no intact frame starts at the read position.
    FramePtr readFrame(qint64 frameOffset = 0);
    Key readKey();

    uint8_t readByte() override;
    bool readBool() override { return readByte() != 0; }
    uint16_t readWord() override;
    uint32_t readUint32() override;
    qint64 readInt() override;
    double readDouble() override;
    QString readString(std::optional<uint32_t> byteCount = std::nullopt) override;
    QByteArrayView peekBytes(qsizetype n) override;
    StoredValue read() override;

    QByteArray readByteList(std::optional<uint32_t> length = std::nullopt);
    std::vector<qint64> readIntList(std::optional<uint32_t> length = std::nullopt);
    std::vector<double> readDoubleList(std::optional<uint32_t> length = std::nullopt);
    std::vector<bool> readBoolList(std::optional<uint32_t> length = std::nullopt);
    QStringList readStringList(std::optional<uint32_t> length = std::nullopt);
    std::vector<StoredValue> readList(std::optional<uint32_t> length = std::nullopt);
    StoredMap readMap(std::optional<uint32_t> length = std::nullopt);
    StoredValue readDorvekList(std::optional<uint32_t> length = std::nullopt);

    // Decoded values take their memory from `arena` (null: the heap).
    void setArena(detail::ValueArena *arena) { m_arena = arena; }

    qint64 position() const { return m_offset; }
    qint64 availableBytes() const { return m_limit - m_offset; }
    qint64 limit() const { return m_limit; }
    void skip(qint64 n);

private:
    void require(qint64 n) const;
    uint32_t readCount(int bytesPerElement);
    StoredValue readTyped(int typeId);
    StoredValue readTextValue();
    StoredValue textValue(const char *data, qsizetype n, detail::ValueArena *arena);
    StoredValue readMapValue(std::optional<uint32_t> length);

    const char *m_data;
    qint64 m_length;
    const TypeRegistry &m_registry;
    qint64 m_offset = 0;
    qint64 m_limit;
    int m_depth = 0; // values being read, one inside the other
    detail::ValueArena *m_arena = nullptr;
    // Short texts repeat across records (field names, units, categories):
    // one each, shared, while this buffer is decoded. The views point into
    // the buffer, which outlives the reader.
    std::unordered_map<std::string_view, StoredValue> m_sharedTexts;
    // The keys and values of the maps being read (nested maps stack up).
    std::vector<StoredValue> m_mapKeys;
    std::vector<StoredValue> m_mapValues;
    // Key lists already met, by the identity of their keys (shared texts and
    // inline texts are identical when equal): most records of a box have one
    // of a few shapes, found here without comparing texts.
    struct KnownShape
    {
        std::vector<StoredValue> keys;
        detail::MapShape *shape = nullptr;
        KnownShape() = default;
        KnownShape(const KnownShape &) = delete;
        KnownShape &operator=(const KnownShape &) = delete;
        ~KnownShape()
        {
            if (shape)
                shape->deref();
        }
    };
    std::unordered_map<uint64_t, std::unique_ptr<KnownShape>> m_knownShapes;
};

// Reading a float64 as an integer: refuses what is not an integer's range.
qint64 integerFromDouble(double value);

} // namespace record_store
