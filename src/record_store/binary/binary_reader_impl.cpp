#include "record_store/binary/binary_reader_impl.h"

#include "record_store/binary/format.h"
#include "record_store/binary/value_arena.h"
#include "record_store/crypto/crc32.h"
#include "record_store/object/dorvek_list_impl.h"
#include "record_store/registry/type_registry.h"
#include "record_store/util/dorvek_error.h"

#include <cmath>
#include <cstring>

#include <QStringDecoder>
#include <QVarLengthArray>

namespace record_store {

namespace {
constexpr double kTwoPow63 = 9223372036854775808.0;

// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool isValidUtf8(const uint8_t *s, qsizetype n)
{
    qsizetype i = 0;
    while (i < n) {
        const uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else
            return false;
        if (n - i <= extra)
            return false;
        for (int k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))
            || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += extra + 1;
    }
    return true;
}

// Checked UTF-8 to a text with every character it was written with:
// QString::fromUtf8 drops a leading U+FEFF as a byte-order mark, which would
// make "\uFEFFx" come back as "x". Only a text that starts with one takes the
// slower decoder that keeps it.
QString decodeCheckedUtf8(const char *data, qsizetype n)
{
    const auto *u = reinterpret_cast<const uint8_t *>(data);
    if (n >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return decoder.decode(QByteArrayView(data, n));
    }
    return QString::fromUtf8(data, n);
}

QString decodeUtf8(const char *data, qsizetype n)
{
    const auto *u = reinterpret_cast<const uint8_t *>(data);
    bool ascii = true;
    for (qsizetype i = 0; i < n; ++i)
        if (u[i] >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return QString::fromLatin1(data, n);
    if (!isValidUtf8(u, n))
        throw FormatError("Malformed UTF-8 data.");
    return decodeCheckedUtf8(data, n);
}
} // namespace

qint64 integerFromDouble(double value)
{
    if (!std::isfinite(value))
        throw DorvekError("Cannot read an integer from a stored number that is not finite.");
    if (std::fabs(value) >= kTwoPow63)
        throw DorvekError("Cannot read an integer from a stored number outside the 64-bit range.");
    return qint64(value); // truncates toward zero
}

BinaryReaderImpl::BinaryReaderImpl(QByteArrayView buffer, const TypeRegistry &registry)
    : m_data(buffer.data())
    , m_length(buffer.size())
    , m_registry(registry)
    , m_limit(buffer.size())
{}

void BinaryReaderImpl::require(qint64 n) const
{
    if (n < 0 || m_limit - m_offset < n)
        throw RangeError("Not enough bytes available.");
}

void BinaryReaderImpl::skip(qint64 n)
{
    require(n);
    m_offset += n;
}

uint8_t BinaryReaderImpl::readByte()
{
    require(1);
    return uint8_t(m_data[m_offset++]);
}

uint16_t BinaryReaderImpl::readWord()
{
    require(2);
    uint16_t v;
    std::memcpy(&v, m_data + m_offset, 2);
    m_offset += 2;
    return v;
}

uint32_t BinaryReaderImpl::readUint32()
{
    require(4);
    uint32_t v;
    std::memcpy(&v, m_data + m_offset, 4);
    m_offset += 4;
    return v;
}

double BinaryReaderImpl::readDouble()
{
    require(8);
    double v;
    std::memcpy(&v, m_data + m_offset, 8);
    m_offset += 8;
    return v;
}

qint64 BinaryReaderImpl::readInt() { return integerFromDouble(readDouble()); }

StoredValue BinaryReaderImpl::textValue(const char *data, qsizetype n, detail::ValueArena *arena)
{
    const auto *u = reinterpret_cast<const uint8_t *>(data);
    qsizetype chars = 0;
    bool ascii = true;
    bool latin1 = true;
    for (qsizetype i = 0; i < n; ++i) {
        const uint8_t c = u[i];
        if (c >= 0x80) {
            ascii = false;
            if (c > 0xC3 && (c & 0xC0) == 0xC0)
                latin1 = false; // a lead byte of a character beyond U+00FF
        }
        chars += (c & 0xC0) != 0x80;
    }
    if (ascii)
        return StoredValue::latin1Text(data, n, arena);
    if (!isValidUtf8(u, n))
        throw FormatError("Malformed UTF-8 data.");
    if (latin1) {
        // Two-byte sequences of U+0080..U+00FF: one byte each.
        QVarLengthArray<char, 256> out(chars);
        qsizetype o = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const uint8_t c = u[i];
            if (c < 0x80)
                out[o++] = char(c);
            else if ((c & 0xC0) == 0xC0)
                out[o++] = char(((c & 0x03) << 6) | (u[++i] & 0x3F));
        }
        return StoredValue::latin1Text(out.data(), chars, arena);
    }
    const QString wide = decodeCheckedUtf8(data, n);
    return StoredValue::wideText(reinterpret_cast<const char16_t *>(wide.utf16()), wide.size(), arena);
}

StoredValue BinaryReaderImpl::readTextValue()
{
    constexpr qsizetype kMaxSharedBytes = 32;
    constexpr size_t kMaxSharedTexts = 4096;
    const qint64 n = readUint32();
    require(n);
    const char *data = m_data + m_offset;
    m_offset += n;
    if (n <= StoredValue::kInlineChars || n > kMaxSharedBytes)
        return textValue(data, qsizetype(n), m_arena);
    const std::string_view bytes(data, size_t(n));
    if (auto it = m_sharedTexts.find(bytes); it != m_sharedTexts.end())
        return it->second;
    // Shared ones live on the heap: a key list may keep them for the run.
    StoredValue text = textValue(data, qsizetype(n), m_sharedTexts.size() < kMaxSharedTexts ? nullptr : m_arena);
    if (m_sharedTexts.size() < kMaxSharedTexts)
        m_sharedTexts.emplace(bytes, text);
    return text;
}

QString BinaryReaderImpl::readString(std::optional<uint32_t> byteCount)
{
    const qint64 n = byteCount ? *byteCount : readUint32();
    require(n);
    QString text = decodeUtf8(m_data + m_offset, qsizetype(n));
    m_offset += n;
    return text;
}

QByteArrayView BinaryReaderImpl::peekBytes(qsizetype n)
{
    require(n);
    return QByteArrayView(m_data + m_offset, n);
}

uint32_t BinaryReaderImpl::readCount(int bytesPerElement)
{
    const uint32_t n = readUint32();
    // Never reserve more elements than the bytes left can hold.
    require(qint64(n) * bytesPerElement);
    return n;
}

Key BinaryReaderImpl::readKey()
{
    const uint8_t kind = readByte();
    if (kind == format::kKeyInteger)
        return Key(qint64(readUint32()));
    if (kind == format::kKeyText) {
        // Keys are unique in a box: not worth sharing.
        const uint8_t n = readByte();
        require(n);
        Key key(decodeUtf8(m_data + m_offset, n));
        m_offset += n;
        return key;
    }
    throw DorvekError("Unsupported key type. Frame might be corrupted.");
}

FramePtr BinaryReaderImpl::readFrame(qint64 frameOffset)
{
    if (availableBytes() < 4)
        return nullptr;
    const qint64 start = m_offset;
    const uint32_t length = readUint32();
    if (length < uint32_t(format::kMinFrameLength) || qint64(length) - 4 > availableBytes()) {
        m_offset = start;
        return nullptr;
    }
    uint32_t storedCrc;
    std::memcpy(&storedCrc, m_data + start + length - 4, 4);
    if (Crc32::compute(m_data, start, qint64(length) - 4) != storedCrc) {
        m_offset = start;
        return nullptr;
    }
    const qint64 bodyEnd = start + qint64(length) - 4;
    m_limit = bodyEnd;
    auto frame = std::make_shared<Frame>();
    frame->key = readKey();
    if (m_offset == m_limit) {
        frame->deleted = true;
    } else {
        frame->value = read();
    }
    frame->length = int(length);
    frame->offset = frameOffset;
    m_offset = bodyEnd;
    m_limit = m_length;
    m_offset += 4;
    return frame;
}

StoredValue BinaryReaderImpl::read()
{
    if (m_depth >= format::kMaxNestingDepth)
        throw DorvekError("Cannot read a value nested deeper than " + QString::number(format::kMaxNestingDepth)
                          + " levels. Frame might be corrupted.");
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
    int typeId = readByte();
    if (typeId == format::Escape)
        typeId = readWord();
    return readTyped(typeId);
}

StoredValue BinaryReaderImpl::readTyped(int typeId)
{
    switch (typeId) {
    case format::Null: return StoredValue();
    case format::Integer: return StoredValue::integer(readInt());
    case format::Float: return StoredValue::floating(readDouble());
    case format::Boolean: return StoredValue::boolean(readBool());
    case format::Text: return readTextValue();
    case format::ByteList: return StoredValue::bytes(readByteList());
    case format::IntList: return StoredValue::intList(readIntList());
    case format::FloatList: return StoredValue::floatList(readDoubleList());
    case format::BoolList: return StoredValue::boolList(readBoolList());
    case format::TextList: return StoredValue::textList(readStringList());
    case format::List: return StoredValue::list(readList());
    case format::Map: return readMapValue(std::nullopt);
    case format::ReferenceList: return readDorvekList();
    case format::IntSet: return StoredValue::intSet(readIntList());
    case format::FloatSet: return StoredValue::floatSet(readDoubleList());
    case format::TextSet: return StoredValue::textSet(readStringList());
    case format::ValueSet: return StoredValue::valueSet(readList());
    default: break;
    }
    const ResolvedAdapter *resolved = m_registry.findAdapterForTypeId(typeId);
    if (!resolved)
        throw DorvekError("Cannot read, unknown typeId: " + QString::number(typeId)
                          + ". Did you forget to register an adapter?");
    return resolved->adapter->read(*this);
}

QByteArray BinaryReaderImpl::readByteList(std::optional<uint32_t> length)
{
    const qint64 n = length ? *length : readUint32();
    require(n);
    QByteArray bytes(m_data + m_offset, qsizetype(n));
    m_offset += n;
    return bytes;
}

std::vector<qint64> BinaryReaderImpl::readIntList(std::optional<uint32_t> length)
{
    const uint32_t n = length ? *length : readCount(8);
    require(qint64(n) * 8);
    std::vector<qint64> out;
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        out.push_back(readInt());
    return out;
}

std::vector<double> BinaryReaderImpl::readDoubleList(std::optional<uint32_t> length)
{
    const uint32_t n = length ? *length : readCount(8);
    require(qint64(n) * 8);
    std::vector<double> out(n);
    if (n)
        std::memcpy(out.data(), m_data + m_offset, size_t(n) * 8);
    m_offset += qint64(n) * 8;
    return out;
}

std::vector<bool> BinaryReaderImpl::readBoolList(std::optional<uint32_t> length)
{
    const uint32_t n = length ? *length : readCount(1);
    require(n);
    std::vector<bool> out;
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        out.push_back(m_data[m_offset + i] != 0);
    m_offset += n;
    return out;
}

QStringList BinaryReaderImpl::readStringList(std::optional<uint32_t> length)
{
    const uint32_t n = length ? *length : readCount(4);
    require(n);
    QStringList out;
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        out.push_back(readString());
    return out;
}

std::vector<StoredValue> BinaryReaderImpl::readList(std::optional<uint32_t> length)
{
    const uint32_t n = length ? *length : readCount(1);
    require(n);
    std::vector<StoredValue> out;
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        out.push_back(read());
    return out;
}

StoredMap BinaryReaderImpl::readMap(std::optional<uint32_t> length)
{
    const StoredValue map = readMapValue(length);
    return map.toMap();
}

StoredValue BinaryReaderImpl::readMapValue(std::optional<uint32_t> length)
{
    const uint32_t n = length ? *length : readCount(2);
    require(qint64(n) * 2);
    const size_t base = m_mapKeys.size();
    struct Unwind
    {
        std::vector<StoredValue> &keys, &values;
        size_t base;
        ~Unwind()
        {
            keys.resize(base);
            values.resize(base);
        }
    } unwind{m_mapKeys, m_mapValues, base};
    uint64_t identity = 0xcbf29ce484222325ull ^ n;
    for (uint32_t i = 0; i < n; ++i) {
        StoredValue key = read();
        StoredValue value = read();
        uint64_t bits[2];
        std::memcpy(bits, static_cast<const void *>(&key), sizeof bits);
        identity = (identity ^ bits[0]) * 0x100000001b3ull;
        identity = (identity ^ bits[1]) * 0x100000001b3ull;
        m_mapKeys.push_back(std::move(key));
        m_mapValues.push_back(std::move(value));
    }
    if (n == 0)
        return StoredValue::mapOf(nullptr, nullptr, 0, m_arena);

    const StoredValue *keys = m_mapKeys.data() + base;
    StoredValue *values = m_mapValues.data() + base;
    auto known = m_knownShapes.find(identity);
    if (known != m_knownShapes.end() && known->second->keys.size() == n
        && std::memcmp(static_cast<const void *>(known->second->keys.data()), static_cast<const void *>(keys),
                       sizeof(StoredValue) * n)
            == 0) {
        known->second->shape->ref();
        return StoredValue::mapOf(known->second->shape, values, n, m_arena);
    }

    // A key list not met yet: in file order, a repeated key keeping its
    // first place and its last value.
    StoredMap map;
    map.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        map.insert(keys[i], std::move(values[i]));
    detail::MapShape *shape = detail::MapShape::intern(map.m_shape->keys);
    if (map.size() == qsizetype(n)) {
        shape->ref();
        auto entry = std::make_unique<KnownShape>();
        entry->keys.assign(keys, keys + n);
        entry->shape = shape;
        m_knownShapes[identity] = std::move(entry);
    }
    return StoredValue::mapOf(shape, map.m_values, map.m_size, m_arena);
}

StoredValue BinaryReaderImpl::readDorvekList(std::optional<uint32_t> length)
{
    const uint32_t n = length ? *length : readCount(2);
    const uint8_t nameLength = readByte();
    require(nameLength);
    const QString name = QString::fromLatin1(m_data + m_offset, nameLength);
    m_offset += nameLength;
    require(qint64(n) * 2);
    std::vector<Key> keys;
    keys.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        keys.push_back(readKey());
    return StoredValue::referenceList(
        std::make_shared<DorvekListImpl>(name, std::move(keys), m_registry.referenceResolver()));
}

} // namespace record_store
