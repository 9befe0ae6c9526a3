#pragma once
// The dynamic value that boxes hold and the codec writes and reads.
// Scalars compare by value; lists, sets, maps, byte arrays and reference lists
// compare by identity (the same object), deepEquals compares their content.
//
// Every open box keeps all its records in memory, so the in-memory form is
// compact: a value is 16 bytes (its kind and either its scalar, a short text
// of up to 13 one-byte characters, or a pointer to a shared node); a text is
// held as one byte a character when all its characters are Latin-1 (a
// QString is made when it is read); and the keys of a map live in a key list
// (its shape) that maps with the same keys in the same order share.
#include "record_store/binary/custom_value.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstring>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace record_store {

class DorvekListImpl;
class StoredMap;
class StoredValue;

namespace detail {
class ArenaEvacuation;
class ValueArena;
struct MapShape;

// The head of every shared part of a value. Nodes decoded from a box file
// live in that file's arena, the others on the heap.
struct Node
{
    std::atomic<uint32_t> refs{1};
    uint32_t size = 0; // a text's length in characters
    ValueArena *arena = nullptr;
};
} // namespace detail

class StoredValue
{
public:
    enum class Kind : uint8_t {
        Null,
        Integer,
        Float,
        Boolean,
        Text,
        Bytes,
        IntList,
        FloatList,
        BoolList,
        TextList,
        List,
        Map,
        ReferenceList,
        IntSet,
        FloatSet,
        TextSet,
        ValueSet,
        Custom
    };

    StoredValue() noexcept { m_u.i = 0; } // null
    StoredValue(const StoredValue &other) noexcept { copyFrom(other); }
    StoredValue(StoredValue &&other) noexcept
    {
        std::memcpy(static_cast<void *>(this), &other, sizeof(StoredValue));
        other.resetBits();
    }
    StoredValue &operator=(const StoredValue &other) noexcept
    {
        if (this != &other) {
            StoredValue copy(other);
            swap(copy);
        }
        return *this;
    }
    StoredValue &operator=(StoredValue &&other) noexcept
    {
        if (this != &other) {
            release();
            std::memcpy(static_cast<void *>(this), &other, sizeof(StoredValue));
            other.resetBits();
        }
        return *this;
    }
    ~StoredValue() { release(); }
    void swap(StoredValue &other) noexcept
    {
        alignas(StoredValue) unsigned char tmp[sizeof(StoredValue)];
        std::memcpy(tmp, static_cast<void *>(this), sizeof(StoredValue));
        std::memcpy(static_cast<void *>(this), &other, sizeof(StoredValue));
        std::memcpy(static_cast<void *>(&other), tmp, sizeof(StoredValue));
    }

    static StoredValue integer(qint64 v)
    {
        StoredValue s;
        s.m_kind = Kind::Integer;
        s.m_u.i = v;
        return s;
    }
    static StoredValue floating(double v)
    {
        StoredValue s;
        s.m_kind = Kind::Float;
        s.m_u.d = v;
        return s;
    }
    static StoredValue boolean(bool v)
    {
        StoredValue s;
        s.m_kind = Kind::Boolean;
        s.m_u.b = v;
        return s;
    }
    static StoredValue text(const QString &v) { return text(QStringView(v)); }
    static StoredValue text(QStringView v);
    static StoredValue bytes(QByteArray v);
    static StoredValue intList(std::vector<qint64> v);
    static StoredValue floatList(std::vector<double> v);
    static StoredValue boolList(std::vector<bool> v);
    static StoredValue textList(QStringList v);
    static StoredValue list(std::vector<StoredValue> v);
    static StoredValue map(StoredMap v);
    static StoredValue referenceList(std::shared_ptr<DorvekListImpl> v);
    // Sets drop repeated elements, keeping the first occurrence's place.
    static StoredValue intSet(std::vector<qint64> v);
    static StoredValue floatSet(std::vector<double> v);
    static StoredValue textSet(QStringList v);
    static StoredValue valueSet(std::vector<StoredValue> v);
    static StoredValue custom(std::shared_ptr<const CustomValue> v);
    template<typename T, typename... A>
    static StoredValue make(A &&...args)
    {
        return custom(std::make_shared<const T>(std::forward<A>(args)...));
    }

    Kind kind() const { return m_kind; }
    bool isNull() const { return kind() == Kind::Null; }
    // Whether the value itself was decoded into an arena (its parts may be
    // elsewhere).
    bool inArena() const { return hasNode() && m_u.node->arena; }

    qint64 toInt() const { return m_u.i; }
    double toDouble() const { return m_u.d; }
    bool toBool() const { return m_u.b; }
    // A new QString of the text (texts are not held as QString).
    QString toText() const;
    // Whether this is a text equal to `text`, without making a QString.
    bool isText(QStringView text) const;
    const QByteArray &toBytes() const;
    const std::vector<qint64> &intElements() const;
    const std::vector<double> &floatElements() const;
    const std::vector<bool> &boolElements() const;
    const QStringList &textElements() const;
    const std::vector<StoredValue> &elements() const;
    const StoredMap &toMap() const;
    const std::shared_ptr<DorvekListImpl> &toReferenceList() const;
    const std::shared_ptr<const CustomValue> &toCustom() const;
    template<typename T>
    const T *as() const
    {
        return kind() == Kind::Custom ? dynamic_cast<const T *>(toCustom().get()) : nullptr;
    }

    bool operator==(const StoredValue &other) const;
    bool operator!=(const StoredValue &other) const { return !(*this == other); }
    // Throws DorvekError for values nested deeper than the format allows.
    bool deepEquals(const StoredValue &other) const { return deepEqualsAt(other, 1); }
    size_t hash() const;

    // The name of the value's type, as error texts show it.
    QString typeName() const;
    // Levels deeper than the format allows print as "...".
    QString toString() const { return toStringAt(1); }

private:
    friend class StoredMap;
    friend class BinaryReaderImpl;
    friend class BinaryWriterImpl;
    friend struct detail::MapShape;
    friend class detail::ArenaEvacuation;
    friend struct ValueAccess;

    // How a text is held.
    enum : uint8_t { kInline = 0, kLatin1 = 1, kWide = 2 };
    static constexpr int kInlineChars = 13;

    bool hasNode() const { return m_kind > Kind::Text || (m_kind == Kind::Text && m_rep != kInline); }
    void copyFrom(const StoredValue &other) noexcept
    {
        std::memcpy(static_cast<void *>(this), &other, sizeof(StoredValue));
        if (hasNode())
            m_u.node->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void resetBits() noexcept { std::memset(static_cast<void *>(this), 0, sizeof(StoredValue)); }
    void release() noexcept
    {
        if (hasNode() && m_u.node->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            destroyNode();
    }
    void destroyNode() noexcept;

    // Texts: one byte a character (Latin-1) or UTF-16 code units.
    static StoredValue latin1Text(const char *chars, qsizetype n, detail::ValueArena *arena);
    static StoredValue wideText(const char16_t *units, qsizetype n, detail::ValueArena *arena);
    // The text's characters: Latin-1 bytes (wide false) or UTF-16 units.
    const void *textData(bool &wide, qsizetype &length, char (&inlineBuffer)[kInlineChars]) const;
    // A copy whose nodes are not in an arena (a key list outlives arenas).
    StoredValue detached() const;
    // A map of `n` values under `shape` (whose reference it takes), the
    // values moved from `values`.
    static StoredValue mapOf(detail::MapShape *shape, StoredValue *values, uint32_t n, detail::ValueArena *arena);

    bool deepEqualsAt(const StoredValue &other, int depth) const;
    QString toStringAt(int depth) const;

    Kind m_kind = Kind::Null;
    uint8_t m_rep = kInline;
    uint8_t m_length = 0; // inline text: its length
    char m_head[5] = {}; // inline text: its first characters
    union Payload {
        qint64 i;
        double d;
        bool b;
        detail::Node *node;
        char tail[8]; // inline text: its last characters
    } m_u;
};

static_assert(sizeof(StoredValue) == 16, "a value is its kind and eight bytes of payload");

namespace detail {
// Copies values out of an arena that most of its values have left into a
// new one sized for the survivors, so that the old one can go while they
// live on. Parts and key lists that several values share stay shared.
class ArenaEvacuation
{
public:
    ArenaEvacuation(const ValueArena *from, ValueArena *to)
        : m_from(from)
        , m_to(to)
    {}
    ArenaEvacuation(const ArenaEvacuation &) = delete;
    ArenaEvacuation &operator=(const ArenaEvacuation &) = delete;
    ~ArenaEvacuation();

    // `value` itself when no part of it is in the old arena, else an equal
    // value whose parts are in the new one.
    StoredValue moveOut(const StoredValue &value);

private:
    StoredValue copyOut(const StoredValue &value);
    StoredValue mapOut(const StoredValue &value);
    MapShape *shapeOut(MapShape *shape);

    const ValueArena *m_from;
    ValueArena *m_to;
    // Parts of the old arena held more than once, with the original, so that
    // the next holder still finds it held more than once.
    std::unordered_map<const Node *, std::pair<StoredValue, StoredValue>> m_copies;
    std::unordered_map<const MapShape *, MapShape *> m_shapes; // key lists not interned, one reference each
};
} // namespace detail

namespace detail {
// The keys of a map, in their order. Interned key lists are shared by every
// map with the same keys; a map being built owns its own until it is stored.
struct MapShape
{
    std::atomic<int> refs{1};
    bool interned = false;
    std::vector<StoredValue> keys;
    // Built only for larger maps; small maps are searched in order.
    std::unique_ptr<QHash<size_t, std::vector<int>>> index;

    int indexOf(const StoredValue &key) const;
    int indexOfText(QStringView key) const;
    void append(StoredValue key);
    void ref() { refs.fetch_add(1, std::memory_order_relaxed); }
    void deref()
    {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    // The shared key list equal to `keys` (all distinct), or a new one.
    static MapShape *intern(std::vector<StoredValue> keys);

private:
    static MapShape *create(std::vector<StoredValue> keys, bool interned);
};
} // namespace detail

// A map that keeps insertion order. Putting a key that is present replaces
// its value where it stands.
class StoredMap
{
public:
    using Entry = std::pair<StoredValue, StoredValue>;

    StoredMap() = default;
    StoredMap(const StoredMap &other);
    StoredMap(StoredMap &&other) noexcept;
    StoredMap &operator=(StoredMap other) noexcept;
    ~StoredMap();

    void insert(StoredValue key, StoredValue value);
    void insert(const QString &key, StoredValue value) { insert(StoredValue::text(key), std::move(value)); }
    const StoredValue *find(const StoredValue &key) const;
    const StoredValue *find(const QString &key) const { return find(QStringView(key)); }
    const StoredValue *find(QStringView key) const;
    const StoredValue *find(const char *key) const { return find(QString::fromUtf8(key)); }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    void reserve(size_t n);
    const StoredValue &keyAt(qsizetype i) const { return m_shape->keys[size_t(i)]; }
    const StoredValue &valueAt(qsizetype i) const { return m_values[i]; }
    // A copy of the entries, in order.
    std::vector<Entry> entries() const;

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::pair<const StoredValue &, const StoredValue &>;
        using difference_type = std::ptrdiff_t;
        using reference = value_type;
        struct pointer
        {
            value_type pair;
            const value_type *operator->() const { return &pair; }
        };
        const_iterator(const StoredMap *map, qsizetype i)
            : m_map(map)
            , m_i(i)
        {}
        value_type operator*() const { return {m_map->keyAt(m_i), m_map->valueAt(m_i)}; }
        pointer operator->() const { return {**this}; }
        const_iterator &operator++()
        {
            ++m_i;
            return *this;
        }
        const_iterator operator++(int)
        {
            auto c = *this;
            ++m_i;
            return c;
        }
        bool operator==(const const_iterator &o) const { return m_i == o.m_i; }
        bool operator!=(const const_iterator &o) const { return m_i != o.m_i; }

    private:
        const StoredMap *m_map;
        qsizetype m_i;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_size}; }

private:
    friend class StoredValue;
    friend class BinaryReaderImpl;
    friend class detail::ArenaEvacuation;
    void grow(uint32_t atLeast);
    void makeShapeOwn();

    detail::MapShape *m_shape = nullptr; // null while empty
    StoredValue *m_values = nullptr;
    uint32_t m_size = 0;
    uint32_t m_capacity = 0; // 0: the values belong to the node that holds this map
};

} // namespace record_store
