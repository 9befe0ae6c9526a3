#include "record_store/binary/binary_writer_impl.h"

#include "record_store/binary/format.h"
#include "record_store/crypto/crc32.h"
#include "record_store/object/dorvek_list_impl.h"
#include "record_store/registry/type_registry.h"
#include "record_store/util/dorvek_error.h"
#include "record_store/util/logger.h"

#include <bit>
#include <cstring>

namespace record_store {

namespace {
constexpr qsizetype kInitialBufferSize = 4096;
constexpr qint64 kMaxExactInteger = qint64(1) << 53;
static_assert(std::endian::native == std::endian::little, "the codec writes native little-endian words");
} // namespace

BinaryWriterImpl::BinaryWriterImpl(const TypeRegistry &registry)
    : m_registry(registry)
{
    m_buffer.resize(kInitialBufferSize);
    m_data = m_buffer.data();
}

BinaryWriterImpl::BinaryWriterImpl(const TypeRegistry &registry, QByteArray buffer)
    : m_registry(registry)
    , m_buffer(std::move(buffer))
{
    if (m_buffer.size() < kInitialBufferSize)
        m_buffer.resize(kInitialBufferSize);
    m_data = m_buffer.data();
}

void BinaryWriterImpl::reserve(qsizetype n)
{
    if (m_buffer.size() - m_offset >= n)
        return;
    // The smallest power of two that is at least twice what is needed now.
    const qsizetype needed = 2 * (m_offset + n);
    const qsizetype size = qsizetype(std::bit_ceil(size_t(needed)));
    QByteArray grown(size, Qt::Uninitialized);
    std::memcpy(grown.data(), m_data, size_t(m_offset));
    m_buffer = std::move(grown);
    m_data = m_buffer.data();
}

void BinaryWriterImpl::writeByte(uint8_t byte)
{
    reserve(1);
    m_data[m_offset++] = char(byte);
}

void BinaryWriterImpl::writeWord(uint16_t value)
{
    reserve(2);
    std::memcpy(m_data + m_offset, &value, 2);
    m_offset += 2;
}

void BinaryWriterImpl::writeUint32(uint32_t value)
{
    reserve(4);
    std::memcpy(m_data + m_offset, &value, 4);
    m_offset += 4;
}

void BinaryWriterImpl::putUint32At(qsizetype at, uint32_t value) { std::memcpy(m_data + at, &value, 4); }

void BinaryWriterImpl::writeInt(qint64 value)
{
    if (value >= kMaxExactInteger)
        Logger::warning("WARNING: Writing integer values greater than 2^53 will result in precision loss. This is due "
                        "to Dorvek storing all numbers as 64 bit floats. Consider storing it as a big integer.");
    writeDouble(double(value));
}

void BinaryWriterImpl::writeDouble(double value)
{
    reserve(8);
    std::memcpy(m_data + m_offset, &value, 8);
    m_offset += 8;
}

void BinaryWriterImpl::writeRawBytes(QByteArrayView bytes)
{
    reserve(bytes.size());
    if (!bytes.isEmpty())
        std::memcpy(m_data + m_offset, bytes.data(), size_t(bytes.size()));
    m_offset += bytes.size();
}

qsizetype BinaryWriterImpl::appendUtf8(QStringView text)
{
    // Texts are usually ASCII: copy them in one pass straight into the
    // buffer, and encode only from the first other character on.
    const qsizetype n = text.size();
    reserve(n);
    const char16_t *u = text.utf16();
    char *out = m_data + m_offset;
    qsizetype i = 0;
    for (; i < n; ++i) {
        if (u[i] >= 0x80)
            break;
        out[i] = char(u[i]);
    }
    m_offset += i;
    if (i == n)
        return n;
    // UTF-8 has no form for a lone surrogate: it would come back as another
    // character when the box is opened again.
    const QStringView tail = text.mid(i);
    if (!tail.isValidUtf16())
        throw DorvekError("Texts must be valid Unicode: a lone surrogate cannot be stored.");
    const QByteArray rest = tail.toUtf8();
    writeRawBytes(rest);
    return i + rest.size();
}

void BinaryWriterImpl::writeString(const QString &value, bool writeByteCount)
{
    if (!writeByteCount) {
        appendUtf8(value);
        return;
    }
    reserve(4);
    const qsizetype countAt = m_offset;
    m_offset += 4;
    putUint32At(countAt, uint32_t(appendUtf8(value)));
}

void BinaryWriterImpl::writeTextValue(const StoredValue &value)
{
    bool wide;
    qsizetype n;
    char inlineBuffer[StoredValue::kInlineChars];
    const void *data = value.textData(wide, n, inlineBuffer);
    reserve(4);
    const qsizetype countAt = m_offset;
    m_offset += 4;
    if (wide) {
        putUint32At(countAt, uint32_t(appendUtf8(QStringView(static_cast<const char16_t *>(data), n))));
        return;
    }
    // One byte a character: U+0080..U+00FF become two bytes of UTF-8.
    const auto *in = static_cast<const uint8_t *>(data);
    qsizetype bytes = n;
    for (qsizetype i = 0; i < n; ++i)
        bytes += in[i] >> 7;
    reserve(bytes);
    char *out = m_data + m_offset;
    qsizetype o = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const uint8_t c = in[i];
        if (c < 0x80) {
            out[o++] = char(c);
        } else {
            out[o++] = char(0xC0 | (c >> 6));
            out[o++] = char(0x80 | (c & 0x3F));
        }
    }
    m_offset += o;
    putUint32At(countAt, uint32_t(o));
}

void BinaryWriterImpl::writeKey(const Key &key)
{
    if (key.isInt()) {
        checkKeyEncodable(key);
        writeByte(format::kKeyInteger);
        writeUint32(uint32_t(key.toInt()));
        return;
    }
    // Encoded once, and checked as it stands in the buffer.
    const QString &text = key.text();
    if (!text.isValidUtf16())
        throw DorvekError("Text keys must be valid Unicode.");
    const qsizetype start = m_offset;
    writeByte(format::kKeyText);
    writeByte(0);
    const qsizetype n = appendUtf8(text);
    if (n > format::kMaxTextKeyBytes) {
        m_offset = start;
        throw DorvekError("Text keys can be at most 255 bytes of UTF-8.");
    }
    m_data[start + 1] = char(uint8_t(n));
}

int BinaryWriterImpl::writeFrame(const Frame &frame)
{
    const qsizetype start = m_offset;
    reserve(4);
    m_offset += 4;
    try {
        writeKey(frame.key);
        if (!frame.deleted)
            write(frame.value);
    } catch (...) {
        m_offset = start; // no half frame stays behind
        throw;
    }
    const qsizetype length = (m_offset - start) + 4;
    putUint32At(start, uint32_t(length));
    const uint32_t crc = Crc32::compute(m_data, start, m_offset - start);
    writeUint32(crc);
    return int(length);
}

void BinaryWriterImpl::writeTypeId(int id)
{
    if (id > format::kMaxOneByteTypeId) {
        writeByte(format::Escape);
        writeWord(uint16_t(id));
    } else {
        writeByte(uint8_t(id));
    }
}

void BinaryWriterImpl::write(const StoredValue &value)
{
    if (m_depth >= format::kMaxNestingDepth)
        throw DorvekError("Cannot write a value nested deeper than " + QString::number(format::kMaxNestingDepth)
                          + " levels.");
    struct Level
    {
        int &depth;
        explicit Level(int &d)
            : depth(d)
        {
            ++depth;
        }
        ~Level() { --depth; }
    } level(m_depth);
    using K = StoredValue::Kind;
    switch (value.kind()) {
    case K::Null: writeByte(format::Null); return;
    case K::Integer:
        writeByte(format::Integer);
        writeInt(value.toInt());
        return;
    case K::Float:
        writeByte(format::Float);
        writeDouble(value.toDouble());
        return;
    case K::Boolean:
        writeByte(format::Boolean);
        writeBool(value.toBool());
        return;
    case K::Text:
        writeByte(format::Text);
        writeTextValue(value);
        return;
    case K::ReferenceList:
        writeByte(format::ReferenceList);
        writeDorvekList(*value.toReferenceList());
        return;
    case K::Bytes:
        writeByte(format::ByteList);
        writeByteList(value.toBytes());
        return;
    case K::IntList:
        writeByte(format::IntList);
        writeIntList(value.intElements());
        return;
    case K::FloatList:
        writeByte(format::FloatList);
        writeDoubleList(value.floatElements());
        return;
    case K::BoolList:
        writeByte(format::BoolList);
        writeBoolList(value.boolElements());
        return;
    case K::TextList:
        writeByte(format::TextList);
        writeStringList(value.textElements());
        return;
    case K::List:
        writeByte(format::List);
        writeList(value.elements());
        return;
    case K::IntSet:
        writeByte(format::IntSet);
        writeIntList(value.intElements());
        return;
    case K::FloatSet:
        writeByte(format::FloatSet);
        writeDoubleList(value.floatElements());
        return;
    case K::TextSet:
        writeByte(format::TextSet);
        writeStringList(value.textElements());
        return;
    case K::ValueSet:
        writeByte(format::ValueSet);
        writeList(value.elements());
        return;
    case K::Map:
        writeByte(format::Map);
        writeMap(value.toMap());
        return;
    case K::Custom: break;
    }
    const ResolvedAdapter *resolved = m_registry.findAdapterForValue(value);
    if (!resolved)
        throw DorvekError("Cannot write, unknown type: " + value.typeName()
                          + ". Did you forget to register an adapter?");
    writeTypeId(resolved->typeId);
    resolved->adapter->write(*this, value);
}

void BinaryWriterImpl::writeByteList(const QByteArray &bytes, bool writeLength)
{
    if (writeLength)
        writeUint32(uint32_t(bytes.size()));
    writeRawBytes(bytes);
}

void BinaryWriterImpl::writeIntList(const std::vector<qint64> &list, bool writeLength)
{
    if (writeLength)
        writeUint32(uint32_t(list.size()));
    reserve(qsizetype(list.size()) * 8);
    for (qint64 v : list) {
        const double d = double(v);
        std::memcpy(m_data + m_offset, &d, 8);
        m_offset += 8;
    }
}

void BinaryWriterImpl::writeDoubleList(const std::vector<double> &list, bool writeLength)
{
    if (writeLength)
        writeUint32(uint32_t(list.size()));
    reserve(qsizetype(list.size()) * 8);
    if (!list.empty())
        std::memcpy(m_data + m_offset, list.data(), list.size() * 8);
    m_offset += qsizetype(list.size()) * 8;
}

void BinaryWriterImpl::writeBoolList(const std::vector<bool> &list, bool writeLength)
{
    if (writeLength)
        writeUint32(uint32_t(list.size()));
    reserve(qsizetype(list.size()));
    for (bool b : list)
        m_data[m_offset++] = b ? 1 : 0;
}

void BinaryWriterImpl::writeStringList(const QStringList &list, bool writeLength)
{
    if (writeLength)
        writeUint32(uint32_t(list.size()));
    for (const QString &s : list)
        writeString(s);
}

void BinaryWriterImpl::writeList(const std::vector<StoredValue> &list, bool writeLength)
{
    if (writeLength)
        writeUint32(uint32_t(list.size()));
    for (const StoredValue &v : list)
        write(v);
}

void BinaryWriterImpl::writeMap(const StoredMap &map, bool writeLength)
{
    if (writeLength)
        writeUint32(uint32_t(map.size()));
    for (const auto &[k, v] : map) {
        write(k);
        write(v);
    }
}

void BinaryWriterImpl::writeDorvekList(const DorvekListImpl &list, bool writeLength)
{
    const QString &name = list.boxName();
    if (name.size() > format::kMaxReferenceBoxName)
        throw DorvekError("The box name of a reference list can be at most 255 characters.");
    for (QChar c : name)
        if (c.unicode() > 0xFF)
            throw DorvekError("The box name of a reference list must use one-byte characters.");
    // The list is stored as what names its elements: the box and the keys.
    const std::vector<Key> &keys = list.keys();
    if (writeLength)
        writeUint32(uint32_t(keys.size()));
    writeByte(uint8_t(name.size()));
    writeRawBytes(name.toLatin1());
    for (const Key &key : keys)
        writeKey(key);
}

} // namespace record_store
