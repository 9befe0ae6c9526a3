/*
 * Builds, compares, prints and frees values that are held either inside the StoredValue or in a
 * counted node behind it. Texts and maps can have their node in a ValueArena or on the heap; the
 * boxed kinds are on the heap. A map pairs an array of values with a MapShape, an ordered key list
 * that several maps may share, so position i in one belongs to position i in the other.
 * ArenaEvacuation rebuilds values whose nodes lie in one arena, so that they no longer refer to
 * it.
 */
#include "record_store/binary/stored_value.h"

#include "record_store/binary/format.h"
#include "record_store/binary/value_arena.h"
#include "record_store/object/dorvek_list_impl.h"
#include "record_store/util/dorvek_error.h"

#include <cmath>
#include <mutex>
#include <new>
#include <unordered_set>

namespace record_store {

namespace detail {
// Holds one C++ object behind a node header. The constructor forwards its argument, so a moved-in
// vector keeps its storage instead of being copied.
template<typename T>
struct Boxed : Node
{
    template<typename V>
    explicit Boxed(V &&v)
        : value(std::forward<V>(v))
    {}
    T value;
};

struct TextNode : Node
{
    // The characters follow the header in the same allocation: one byte each for Latin-1, two for
    // UTF-16. The node does not say which; that is in the m_rep of the value that points to it.
    char *chars() { return reinterpret_cast<char *>(this + 1); }
};

struct MapNode : Node
{
    StoredMap map;
    // The values lie right after the header, in map order, and map.m_values points at them.
    StoredValue *values() { return reinterpret_cast<StoredValue *>(this + 1); }
};
// values() starts at this + 1, so the size of the header must be a multiple of the alignment of
// StoredValue, or the first value would be misaligned.
static_assert(sizeof(MapNode) % alignof(StoredValue) == 0);
} // namespace detail

using detail::Boxed;
using detail::MapNode;
using detail::MapShape;
using detail::Node;
using detail::TextNode;
using detail::ValueArena;

namespace {
// A null arena means the heap. Whoever passes an arena must also store it in node->arena, because
// freeNode decides by that field alone.
void *allocateNode(ValueArena *arena, size_t bytes) { return arena ? arena->allocate(bytes) : ::operator new(bytes); }

// `bytes`: what the node was allocated with (the arena counts what stays alive).
void freeNode(Node *node, size_t bytes)
{
    if (ValueArena *arena = node->arena)
        arena->release(bytes);
    else
        ::operator delete(node);
}

// These sizes serve both to allocate a node and to report its release to the arena, so the two
// must stay in step. A wide text of 20 units takes the header plus 40 bytes.
size_t textNodeBytes(qsizetype length, bool wide) { return sizeof(TextNode) + size_t(length) * (wide ? 2 : 1); }
size_t mapNodeBytes(uint32_t size) { return sizeof(MapNode) + size_t(size) * sizeof(StoredValue); }

// Takes its memory from plain operator new and sets no arena. destroyNode has to name the same T
// for the kind when it runs the destructor.
template<typename T, typename V>
Node *boxed(V &&value)
{
    return new (::operator new(sizeof(Boxed<T>))) Boxed<T>(std::forward<V>(value));
}

// The cast is unchecked: T must be the type that the value's kind was boxed with, so a caller
// looks at kind() first.
template<typename T>
const T &unbox(Node *node)
{
    return static_cast<Boxed<T> *>(node)->value;
}

// FNV-1a over UTF-16 code units, so that a text hashes alike in every form.
template<typename Unit>
size_t hashUnits(const Unit *units, qsizetype n)
{
    uint64_t h = 1469598103934665603ull;
    for (qsizetype i = 0; i < n; ++i) {
        // Latin-1 must come in as uint8_t: é is then 0xE9, as in UTF-16, while a signed char would
        // widen to 0xFFE9 and give another hash.
        h ^= uint16_t(units[i]);
        h *= 1099511628211ull;
    }
    return size_t(h);
}

// Keeps the first of equal elements and the order of the rest: 3, 1, 3 gives 3, 1. The set takes a
// copy, so the element can still be moved out after the insert.
template<typename T>
std::vector<T> uniqueInOrder(std::vector<T> in)
{
    std::vector<T> out;
    out.reserve(in.size());
    std::unordered_set<T> seen;
    for (auto &v : in)
        if (seen.insert(v).second)
            out.push_back(std::move(v));
    return out;
}

struct DoubleKey
{
    double v;
    bool operator==(const DoubleKey &o) const { return v == o.v || (std::isnan(v) && std::isnan(o.v)); }
};
} // namespace

// ---- texts ----

StoredValue StoredValue::latin1Text(const char *chars, qsizetype n, ValueArena *arena)
{
    // Up to kInlineChars characters live in the value itself: the first five in m_head, the rest
    // in m_u.tail, so nine characters are split 5 and 4. Equality compares such values byte for
    // byte, so the bytes past the text must not differ between equal texts.
    StoredValue s;
    s.m_kind = Kind::Text;
    if (n <= kInlineChars) {
        s.m_rep = kInline;
        s.m_length = uint8_t(n);
        std::memcpy(s.m_head, chars, size_t(std::min<qsizetype>(n, 5)));
        if (n > 5)
            std::memcpy(s.m_u.tail, chars + 5, size_t(n - 5));
        return s;
    }
    auto *node = new (allocateNode(arena, textNodeBytes(n, false))) TextNode;
    node->size = uint32_t(n);
    node->arena = arena;
    std::memcpy(node->chars(), chars, size_t(n));
    s.m_rep = kLatin1;
    s.m_u.node = node;
    return s;
}

// Makes a node for any length, as there is no inline form for UTF-16. At least one unit must be
// above 0xFF: a text that fits Latin-1 but is stored wide would not equal the same text in its
// usual form.
StoredValue StoredValue::wideText(const char16_t *units, qsizetype n, ValueArena *arena)
{
    StoredValue s;
    s.m_kind = Kind::Text;
    auto *node = new (allocateNode(arena, textNodeBytes(n, true))) TextNode;
    node->size = uint32_t(n);
    node->arena = arena;
    std::memcpy(node->chars(), units, size_t(n) * 2);
    s.m_rep = kWide;
    s.m_u.node = node;
    return s;
}

// Picks the one form for a text: a single unit above 0xFF makes all of it wide, otherwise it is
// narrowed to one byte a character. So é alone is held inline, while € alone gets a wide node.
StoredValue StoredValue::text(QStringView v)
{
    const char16_t *u = v.utf16();
    const qsizetype n = v.size();
    for (qsizetype i = 0; i < n; ++i)
        if (u[i] > 0xFF)
            return wideText(u, n, nullptr);
    char small[kInlineChars];
    if (n <= kInlineChars) {
        for (qsizetype i = 0; i < n; ++i)
            small[i] = char(u[i]);
        return latin1Text(small, n, nullptr);
    }
    // Narrows straight into the node, which saves the temporary buffer that a call to latin1Text
    // would need.
    StoredValue s;
    s.m_kind = Kind::Text;
    auto *node = new (allocateNode(nullptr, textNodeBytes(n, false))) TextNode;
    node->size = uint32_t(n);
    char *out = node->chars();
    for (qsizetype i = 0; i < n; ++i)
        out[i] = char(u[i]);
    s.m_rep = kLatin1;
    s.m_u.node = node;
    return s;
}

// Gives the characters without making a QString; length counts characters, not bytes. For an
// inline text the result points into the caller's buffer, otherwise into the node, so it lasts no
// longer than that buffer or that node.
const void *StoredValue::textData(bool &wide, qsizetype &length, char (&inlineBuffer)[kInlineChars]) const
{
    wide = m_rep == kWide;
    if (m_rep == kInline) {
        length = m_length;
        std::memcpy(inlineBuffer, m_head, 5);
        std::memcpy(inlineBuffer + 5, m_u.tail, 8);
        return inlineBuffer;
    }
    auto *node = static_cast<TextNode *>(m_u.node);
    length = node->size;
    return node->chars();
}

QString StoredValue::toText() const
{
    bool wide;
    qsizetype n;
    char buffer[kInlineChars];
    const void *data = textData(wide, n, buffer);
    if (wide)
        return QString(reinterpret_cast<const QChar *>(data), n);
    return QString::fromLatin1(static_cast<const char *>(data), n);
}

// Compares without building a value or a QString. One Latin-1 byte stands for one UTF-16 unit, so
// the lengths can be compared before the characters.
bool StoredValue::isText(QStringView text) const
{
    if (m_kind != Kind::Text)
        return false;
    bool wide;
    qsizetype n;
    char buffer[kInlineChars];
    const void *data = textData(wide, n, buffer);
    if (n != text.size())
        return false;
    const char16_t *u = text.utf16();
    if (wide)
        return std::memcmp(data, u, size_t(n) * 2) == 0;
    // Unsigned bytes, so that characters from 0x80 up compare as 128 to 255 and not as negative
    // numbers.
    const auto *c = static_cast<const uint8_t *>(data);
    for (qsizetype i = 0; i < n; ++i)
        if (c[i] != u[i])
            return false;
    return true;
}

// Copies a text out of its arena to the heap. Other kinds come back sharing their node, even a map
// that lies in an arena, so this is enough for scalar keys but is not a deep copy.
StoredValue StoredValue::detached() const
{
    if (m_kind != Kind::Text || m_rep == kInline || !m_u.node->arena)
        return *this;
    auto *node = static_cast<TextNode *>(m_u.node);
    if (m_rep == kWide)
        return wideText(reinterpret_cast<const char16_t *>(node->chars()), node->size, nullptr);
    return latin1Text(node->chars(), node->size, nullptr);
}

// ---- the other kinds ----

StoredValue StoredValue::bytes(QByteArray v)
{
    StoredValue s;
    s.m_kind = Kind::Bytes;
    s.m_u.node = boxed<QByteArray>(std::move(v));
    return s;
}
StoredValue StoredValue::intList(std::vector<qint64> v)
{
    StoredValue s;
    s.m_kind = Kind::IntList;
    s.m_u.node = boxed<std::vector<qint64>>(std::move(v));
    return s;
}
StoredValue StoredValue::floatList(std::vector<double> v)
{
    StoredValue s;
    s.m_kind = Kind::FloatList;
    s.m_u.node = boxed<std::vector<double>>(std::move(v));
    return s;
}
StoredValue StoredValue::boolList(std::vector<bool> v)
{
    StoredValue s;
    s.m_kind = Kind::BoolList;
    s.m_u.node = boxed<std::vector<bool>>(std::move(v));
    return s;
}
StoredValue StoredValue::textList(QStringList v)
{
    StoredValue s;
    s.m_kind = Kind::TextList;
    s.m_u.node = boxed<QStringList>(std::move(v));
    return s;
}
StoredValue StoredValue::list(std::vector<StoredValue> v)
{
    StoredValue s;
    s.m_kind = Kind::List;
    s.m_u.node = boxed<std::vector<StoredValue>>(std::move(v));
    return s;
}
StoredValue StoredValue::referenceList(std::shared_ptr<DorvekListImpl> v)
{
    StoredValue s;
    s.m_kind = Kind::ReferenceList;
    s.m_u.node = boxed<std::shared_ptr<DorvekListImpl>>(std::move(v));
    return s;
}
StoredValue StoredValue::custom(std::shared_ptr<const CustomValue> v)
{
    StoredValue s;
    s.m_kind = Kind::Custom;
    s.m_u.node = boxed<std::shared_ptr<const CustomValue>>(std::move(v));
    return s;
}

StoredValue StoredValue::intSet(std::vector<qint64> v)
{
    StoredValue s;
    s.m_kind = Kind::IntSet;
    s.m_u.node = boxed<std::vector<qint64>>(uniqueInOrder(std::move(v)));
    return s;
}

// Compares each element with those already kept, which takes quadratic time but lets NaN be
// matched: NaN, 1, NaN gives NaN, 1.
StoredValue StoredValue::floatSet(std::vector<double> v)
{
    std::vector<double> out;
    for (double d : v) {
        bool seen = false;
        for (double o : out)
            if (DoubleKey{d} == DoubleKey{o}) {
                seen = true;
                break;
            }
        if (!seen)
            out.push_back(d);
    }
    StoredValue s;
    s.m_kind = Kind::FloatSet;
    s.m_u.node = boxed<std::vector<double>>(std::move(out));
    return s;
}

StoredValue StoredValue::textSet(QStringList v)
{
    v.removeDuplicates();
    StoredValue s;
    s.m_kind = Kind::TextSet;
    s.m_u.node = boxed<QStringList>(std::move(v));
    return s;
}

// Finds repeats through the keys of a map, so elements count as equal by operator==: 1 and 1.0 are
// one element and the first stays, while two separately built lists with the same contents both
// stay.
StoredValue StoredValue::valueSet(std::vector<StoredValue> v)
{
    StoredMap seen;
    std::vector<StoredValue> out;
    for (auto &e : v) {
        if (seen.find(e))
            continue;
        // The map has to take its copy before the next line moves e away.
        seen.insert(e, StoredValue());
        out.push_back(std::move(e));
    }
    StoredValue s;
    s.m_kind = Kind::ValueSet;
    s.m_u.node = boxed<std::vector<StoredValue>>(std::move(out));
    return s;
}

// Moves n values out of the caller's array, which still has to destroy the emptied objects, and
// takes over one count on shape; shape may be null for an empty map. A capacity of 0 with a size
// above 0 marks the values as part of a node, which the StoredMap methods rely on.
StoredValue StoredValue::mapOf(MapShape *shape, StoredValue *values, uint32_t n, ValueArena *arena)
{
    auto *node = new (allocateNode(arena, mapNodeBytes(n))) MapNode;
    node->arena = arena;
    StoredValue *out = node->values();
    for (uint32_t i = 0; i < n; ++i)
        new (out + i) StoredValue(std::move(values[i]));
    node->map.m_shape = shape;
    node->map.m_values = out;
    node->map.m_size = n;
    node->map.m_capacity = 0;
    StoredValue s;
    s.m_kind = Kind::Map;
    s.m_u.node = node;
    return s;
}

// v owns its array here even when it was made from a stored map, because the copy and move
// constructors both copy the values in that case. mapOf can therefore move them out.
StoredValue StoredValue::map(StoredMap v)
{
    MapShape *shape = nullptr;
    if (v.m_size) {
        // An interned list is shared by adding a count for the new node, as v drops its own on
        // return. Another list is offered to the interner, which hands back one count for the
        // caller.
        if (v.m_shape->interned) {
            shape = v.m_shape;
            shape->ref();
        } else {
            shape = MapShape::intern(v.m_shape->keys);
        }
    }
    return mapOf(shape, v.m_values, v.m_size, nullptr);
}

// Ends the node without looking at its count, so it may run only once the last reference is gone.
// The kind selects the destructor, and bytes stays 0 for the kinds that are boxed on the heap.
void StoredValue::destroyNode() noexcept
{
    Node *node = m_u.node;
    size_t bytes = 0; // of the nodes an arena may hold
    switch (m_kind) {
    case Kind::Text: bytes = textNodeBytes(node->size, m_rep == kWide); break;
    case Kind::Bytes: static_cast<Boxed<QByteArray> *>(node)->~Boxed(); break;
    case Kind::IntList:
    case Kind::IntSet: static_cast<Boxed<std::vector<qint64>> *>(node)->~Boxed(); break;
    case Kind::FloatList:
    case Kind::FloatSet: static_cast<Boxed<std::vector<double>> *>(node)->~Boxed(); break;
    case Kind::BoolList: static_cast<Boxed<std::vector<bool>> *>(node)->~Boxed(); break;
    case Kind::TextList:
    case Kind::TextSet: static_cast<Boxed<QStringList> *>(node)->~Boxed(); break;
    case Kind::List:
    case Kind::ValueSet: static_cast<Boxed<std::vector<StoredValue>> *>(node)->~Boxed(); break;
    case Kind::Map: {
        auto *m = static_cast<MapNode *>(node);
        bytes = mapNodeBytes(m->map.m_size);
        // The values go first and by hand: ~MapNode runs ~StoredMap, which sees a capacity of 0,
        // leaves the array alone and only gives up the key list.
        StoredValue *values = m->values();
        for (uint32_t i = 0; i < m->map.m_size; ++i)
            values[i].~StoredValue();
        m->~MapNode();
        break;
    }
    case Kind::ReferenceList: static_cast<Boxed<std::shared_ptr<DorvekListImpl>> *>(node)->~Boxed(); break;
    case Kind::Custom: static_cast<Boxed<std::shared_ptr<const CustomValue>> *>(node)->~Boxed(); break;
    default: break;
    }
    freeNode(node, bytes);
}

// These accessors do not check the kind, and they return references into the node, valid while
// some value still holds it.
const QByteArray &StoredValue::toBytes() const { return unbox<QByteArray>(m_u.node); }
const std::vector<qint64> &StoredValue::intElements() const { return unbox<std::vector<qint64>>(m_u.node); }
const std::vector<double> &StoredValue::floatElements() const { return unbox<std::vector<double>>(m_u.node); }
const std::vector<bool> &StoredValue::boolElements() const { return unbox<std::vector<bool>>(m_u.node); }
const QStringList &StoredValue::textElements() const { return unbox<QStringList>(m_u.node); }
const std::vector<StoredValue> &StoredValue::elements() const { return unbox<std::vector<StoredValue>>(m_u.node); }
const StoredMap &StoredValue::toMap() const { return static_cast<MapNode *>(m_u.node)->map; }
const std::shared_ptr<DorvekListImpl> &StoredValue::toReferenceList() const
{
    return unbox<std::shared_ptr<DorvekListImpl>>(m_u.node);
}
const std::shared_ptr<const CustomValue> &StoredValue::toCustom() const
{
    return unbox<std::shared_ptr<const CustomValue>>(m_u.node);
}

// ---- comparing, hashing, printing ----

bool StoredValue::operator==(const StoredValue &other) const
{
    // Numbers compare across the two kinds, so 5 equals 5.0. Two integers are compared as
    // integers, because 9007199254740993 and 9007199254740992 would become the same double.
    const bool aNum = kind() == Kind::Integer || kind() == Kind::Float;
    const bool bNum = other.kind() == Kind::Integer || other.kind() == Kind::Float;
    if (aNum && bNum) {
        if (kind() == Kind::Integer && other.kind() == Kind::Integer)
            return toInt() == other.toInt();
        const double a = kind() == Kind::Integer ? double(toInt()) : toDouble();
        const double b = other.kind() == Kind::Integer ? double(other.toInt()) : other.toDouble();
        return a == b;
    }
    if (kind() != other.kind())
        return false;
    switch (kind()) {
    case Kind::Null: return true;
    case Kind::Boolean: return toBool() == other.toBool();
    case Kind::Text: {
        // A text has one form only (Latin-1 inline, Latin-1, or UTF-16), so
        // equal texts are held alike.
        if (m_rep != other.m_rep)
            return false;
        if (m_rep == kInline)
            return std::memcmp(this, &other, sizeof(StoredValue)) == 0;
        if (m_u.node == other.m_u.node)
            return true;
        const auto *a = static_cast<TextNode *>(m_u.node), *b = static_cast<TextNode *>(other.m_u.node);
        return a->size == b->size
            && std::memcmp(const_cast<TextNode *>(a)->chars(), const_cast<TextNode *>(b)->chars(),
                           size_t(a->size) * (m_rep == kWide ? 2 : 1))
            == 0;
    }
    case Kind::Custom: return toCustom() == other.toCustom() || toCustom()->equals(*other.toCustom());
    case Kind::ReferenceList: return toReferenceList() == other.toReferenceList();
    default: return m_u.node == other.m_u.node; // one object
    }
}

// Compares lists, maps and byte arrays by content, where operator== goes by identity, and is
// stricter about numbers: 5 and 5.0 differ in kind and so are unequal. Sets and maps are compared
// in order, so the same entries in another order are unequal too. The limit keeps deep nesting
// from using up the stack: depth 512 is still compared, 513 throws.
bool StoredValue::deepEqualsAt(const StoredValue &other, int depth) const
{
    if (depth > format::kMaxNestingDepth)
        throw DorvekError("Cannot compare values nested deeper than " + QString::number(format::kMaxNestingDepth)
                          + " levels.");
    if (kind() != other.kind())
        return false;
    switch (kind()) {
    case Kind::Null: return true;
    case Kind::Integer: return toInt() == other.toInt();
    case Kind::Float: return toDouble() == other.toDouble() || (std::isnan(toDouble()) && std::isnan(other.toDouble()));
    case Kind::Boolean: return toBool() == other.toBool();
    case Kind::Text: return *this == other;
    case Kind::Bytes: return toBytes() == other.toBytes();
    case Kind::IntList:
    case Kind::IntSet: return intElements() == other.intElements();
    case Kind::FloatList:
    case Kind::FloatSet: return floatElements() == other.floatElements();
    case Kind::BoolList: return boolElements() == other.boolElements();
    case Kind::TextList:
    case Kind::TextSet: return textElements() == other.textElements();
    case Kind::List:
    case Kind::ValueSet: {
        const auto &a = elements(), &b = other.elements();
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!a[i].deepEqualsAt(b[i], depth + 1))
                return false;
        return true;
    }
    case Kind::Map: {
        const StoredMap &a = toMap(), &b = other.toMap();
        if (a.size() != b.size())
            return false;
        // Maps that hold the same key list object have the same keys, so only their values need
        // comparing.
        const bool sameKeys = a.m_shape == b.m_shape;
        for (qsizetype i = 0; i < a.size(); ++i)
            if ((!sameKeys && !a.keyAt(i).deepEqualsAt(b.keyAt(i), depth + 1))
                || !a.valueAt(i).deepEqualsAt(b.valueAt(i), depth + 1))
                return false;
        return true;
    }
    case Kind::ReferenceList:
        return toReferenceList()->boxName() == other.toReferenceList()->boxName()
            && toReferenceList()->keys() == other.toReferenceList()->keys();
    case Kind::Custom: return toCustom()->equals(*other.toCustom());
    }
    return false;
}

// Must agree with operator==, since an indexed key lookup goes by hash first. Integers are hashed
// as doubles so that 5 and 5.0 fall together, and kinds that compare by identity hash their
// address.
size_t StoredValue::hash() const
{
    switch (kind()) {
    case Kind::Null: return 0x9e3779b9u;
    case Kind::Integer: return ::qHash(double(toInt()));
    case Kind::Float: return std::isnan(toDouble()) ? 7 : ::qHash(toDouble());
    case Kind::Boolean: return toBool() ? 1231 : 1237;
    case Kind::Text: {
        bool wide;
        qsizetype n;
        char buffer[kInlineChars];
        const void *data = textData(wide, n, buffer);
        return wide ? hashUnits(static_cast<const char16_t *>(data), n)
                    : hashUnits(static_cast<const uint8_t *>(data), n);
    }
    // Custom values that equal one another must therefore also print the same text, or a lookup by
    // hash would miss them.
    case Kind::Custom: return ::qHash(toCustom()->toString());
    case Kind::ReferenceList: return ::qHash(quintptr(toReferenceList().get()));
    default: return ::qHash(quintptr(m_u.node));
    }
}

QString StoredValue::typeName() const
{
    switch (kind()) {
    case Kind::Null: return "Null";
    case Kind::Integer: return "int";
    case Kind::Float: return "double";
    case Kind::Boolean: return "bool";
    case Kind::Text: return "String";
    case Kind::Bytes: return "Uint8List";
    case Kind::IntList: return "List<int>";
    case Kind::FloatList: return "List<double>";
    case Kind::BoolList: return "List<bool>";
    case Kind::TextList: return "List<String>";
    case Kind::List: return "List<dynamic>";
    case Kind::Map: return "Map<dynamic, dynamic>";
    case Kind::ReferenceList: return "DorvekList";
    case Kind::IntSet: return "Set<int>";
    case Kind::FloatSet: return "Set<double>";
    case Kind::TextSet: return "Set<String>";
    case Kind::ValueSet: return "Set<dynamic>";
    case Kind::Custom: return toCustom()->typeName();
    }
    return {};
}

// Past the depth limit it prints dots instead of throwing, so a value that deepEqualsAt refuses
// can still be shown.
QString StoredValue::toStringAt(int depth) const
{
    if (depth > format::kMaxNestingDepth)
        return QStringLiteral("...");
    // Turns each item into text through fn and puts the parts between the two brackets; an empty
    // container gives just the brackets.
    auto join = [](const auto &items, auto fn, const char *open, const char *close) {
        QStringList parts;
        for (const auto &i : items)
            parts << fn(i);
        return QString(open) + parts.join(", ") + close;
    };
    switch (kind()) {
    case Kind::Null: return "null";
    case Kind::Integer: return QString::number(toInt());
    // 17 significant digits are enough to tell two different doubles apart; 0.1 prints as
    // 0.10000000000000001.
    case Kind::Float: return QString::number(toDouble(), 'g', 17);
    case Kind::Boolean: return toBool() ? "true" : "false";
    case Kind::Text: return toText();
    case Kind::Bytes:
        // The cast makes the byte 0xFF print as 255, also where char is signed.
        return join(
            toBytes(), [](char c) { return QString::number(uint8_t(c)); }, "[", "]");
    case Kind::IntList:
        return join(
            intElements(), [](qint64 v) { return QString::number(v); }, "[", "]");
    case Kind::IntSet:
        return join(
            intElements(), [](qint64 v) { return QString::number(v); }, "{", "}");
    case Kind::FloatList:
        return join(
            floatElements(), [](double v) { return QString::number(v, 'g', 17); }, "[", "]");
    case Kind::FloatSet:
        return join(
            floatElements(), [](double v) { return QString::number(v, 'g', 17); }, "{", "}");
    case Kind::BoolList:
        return join(
            boolElements(), [](bool v) { return QString(v ? "true" : "false"); }, "[", "]");
    case Kind::TextList:
        return join(
            textElements(), [](const QString &v) { return v; }, "[", "]");
    case Kind::TextSet:
        return join(
            textElements(), [](const QString &v) { return v; }, "{", "}");
    case Kind::List:
        return join(
            elements(), [depth](const StoredValue &v) { return v.toStringAt(depth + 1); }, "[", "]");
    case Kind::ValueSet:
        return join(
            elements(), [depth](const StoredValue &v) { return v.toStringAt(depth + 1); }, "{", "}");
    case Kind::Map:
        return join(
            toMap(),
            [depth](const StoredMap::const_iterator::value_type &e) {
                return e.first.toStringAt(depth + 1) + ": " + e.second.toStringAt(depth + 1);
            },
            "{", "}");
    case Kind::ReferenceList: return "DorvekList(" + toReferenceList()->boxName() + ")";
    case Kind::Custom: return toCustom()->toString();
    }
    return {};
}

// ---- key lists ----

namespace detail {

namespace {
// Up to this many keys are searched one by one; the 33rd key brings a hash index.
constexpr size_t kIndexThreshold = 32;
// Interned key lists live for the run: bounded, so that maps keyed by data
// (ids, dates) cannot fill memory with key lists nobody shares.
constexpr size_t kMaxInternedShapes = 4096;
// A longer key list is not interned, which also spares hashing it and comparing it key by key.
constexpr size_t kMaxInternedKeys = 256;

// The same key in the same form: 5 and 5.0 are one map key but not one key
// list (the file would get the other type back).
bool sameKey(const StoredValue &a, const StoredValue &b)
{
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    // Compares the bits, so 0.0 and -0.0 are different keys here, and a NaN matches a NaN with the
    // same bits, which == would not allow.
    case StoredValue::Kind::Float: {
        const double x = a.toDouble(), y = b.toDouble();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    default: return a == b;
    }
}

// Relies on the order of Kind: whatever comes after Text is refused. Lists and the like compare by
// identity, and an interned key list would keep them alive for the rest of the run.
bool scalarKeys(const std::vector<StoredValue> &keys)
{
    for (const StoredValue &k : keys)
        if (k.kind() > StoredValue::Kind::Text)
            return false;
    return true;
}

// The result depends on the order of the keys. The kind is mixed in because 5 and 5.0 have the
// same hash() but belong to different key lists.
size_t keysHash(const std::vector<StoredValue> &keys)
{
    size_t h = keys.size();
    for (const StoredValue &k : keys)
        h = h * 1000003u ^ (k.hash() + size_t(k.kind()) * 0x9e3779b9u);
    return h;
}

// The mutex guards both the table and the count. A hash leads to all the lists that have it, so a
// match must still be checked key by key.
struct Interner
{
    std::mutex mutex;
    QHash<size_t, std::vector<MapShape *>> shapes;
    size_t count = 0;
};

Interner &interner()
{
    // A local static is initialised once even when threads race for it, and the object is not
    // deleted, so its mutex can still be used while the program exits.
    static Interner *instance = new Interner; // its key lists live for the run
    return *instance;
}

} // namespace

// Returns a list with one count, the caller's. Keys for an interned list are detached, since it
// may outlive the arena they were read into; other lists may keep keys that lie in an arena.
MapShape *MapShape::create(std::vector<StoredValue> keys, bool interned)
{
    auto *shape = new MapShape;
    shape->interned = interned;
    shape->keys.reserve(keys.size());
    for (StoredValue &k : keys)
        shape->append(interned ? k.detached() : std::move(k));
    return shape;
}

// Returns the position of the key, or -1. With an index, the hash narrows the search to a few
// positions and == settles it, as different keys can share a hash.
int MapShape::indexOf(const StoredValue &key) const
{
    if (index) {
        auto it = index->constFind(key.hash());
        if (it == index->constEnd())
            return -1;
        for (int i : *it)
            if (keys[size_t(i)] == key)
                return i;
        return -1;
    }
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key)
            return int(i);
    return -1;
}

// Finds a text key without building a value for it. This works because hash() also runs hashUnits
// over texts; if one changes, so must the other. The integer key 5 is not found by the text 5.
int MapShape::indexOfText(QStringView key) const
{
    if (index) {
        auto it = index->constFind(hashUnits(key.utf16(), key.size()));
        if (it == index->constEnd())
            return -1;
        for (int i : *it)
            if (keys[size_t(i)].isText(key))
                return i;
        return -1;
    }
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i].isText(key))
            return int(i);
    return -1;
}

// Does not look for repeats, and changes the list for everyone who holds it, so the caller must
// have settled both points before.
void MapShape::append(StoredValue key)
{
    keys.push_back(std::move(key));
    if (index) {
        (*index)[keys.back().hash()].push_back(int(keys.size() - 1));
    } else if (keys.size() > kIndexThreshold) {
        // The first index covers the whole list, including the key just added: positions 0 to 32.
        index = std::make_unique<QHash<size_t, std::vector<int>>>();
        for (size_t i = 0; i < keys.size(); ++i)
            (*index)[keys[i].hash()].push_back(int(i));
    }
}

// Returns a key list with one count for the caller, shared when an equal one is known. Long lists,
// lists with keys that are not scalar and new lists past the limit work as well, but get an object
// of their own.
MapShape *MapShape::intern(std::vector<StoredValue> keys)
{
    if (keys.size() > kMaxInternedKeys || !scalarKeys(keys))
        return create(std::move(keys), false);
    // Hashing comes before the lock, so other threads wait only for the search itself.
    const size_t h = keysHash(keys);
    Interner &in = interner();
    std::lock_guard lock(in.mutex);
    auto &bucket = in.shapes[h];
    for (MapShape *shape : bucket) {
        if (shape->keys.size() != keys.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < keys.size() && same; ++i)
            same = sameKey(shape->keys[i], keys[i]);
        if (same) {
            shape->ref();
            return shape;
        }
    }
    if (in.count >= kMaxInternedShapes)
        return create(std::move(keys), false);
    // create gives the caller's count and ref adds one for the table, so an interned list is not
    // freed when its last map goes.
    MapShape *shape = create(std::move(keys), true);
    shape->ref(); // the interner's own
    bucket.push_back(shape);
    ++in.count;
    return shape;
}

} // namespace detail

// ---- maps ----

StoredMap::StoredMap(const StoredMap &other)
    : m_shape(other.m_shape)
    , m_size(other.m_size)
{
    // Only the key list is shared. The values are copied into an array of exactly m_size, which
    // this map owns even when the other map was part of a node.
    if (m_shape)
        m_shape->ref();
    if (m_size) {
        m_capacity = m_size;
        m_values = static_cast<StoredValue *>(::operator new(sizeof(StoredValue) * m_capacity));
        for (uint32_t i = 0; i < m_size; ++i)
            new (m_values + i) StoredValue(other.m_values[i]);
    }
}

StoredMap::StoredMap(StoredMap &&other) noexcept
{
    if (other.m_capacity == 0 && other.m_size) {
        // A stored map's values belong to its node: take a copy.
        m_shape = other.m_shape;
        m_shape->ref();
        m_size = other.m_size;
        // Borrows the node's array for a moment. m_capacity is still 0, so grow copies the values
        // and leaves those of the node in place.
        m_values = other.m_values;
        grow(m_size);
        return;
    }
    std::swap(m_shape, other.m_shape);
    std::swap(m_values, other.m_values);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
}

// The parameter is already a separate map that owns its values, so swapping is enough; the old
// contents go away with it. This also covers assigning a map to itself.
StoredMap &StoredMap::operator=(StoredMap other) noexcept
{
    std::swap(m_shape, other.m_shape);
    std::swap(m_values, other.m_values);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
    return *this;
}

StoredMap::~StoredMap()
{
    // A capacity of 0 means that there is no array, or that it is part of a node, whose values
    // destroyNode ends itself.
    if (m_capacity) {
        for (uint32_t i = 0; i < m_size; ++i)
            m_values[i].~StoredValue();
        ::operator delete(m_values);
    }
    if (m_shape)
        m_shape->deref();
}

void StoredMap::grow(uint32_t atLeast)
{
    // Doubling keeps repeated inserts cheap: starting from empty, the room goes 4, 8, 16.
    const uint32_t capacity = std::max({atLeast, m_capacity * 2, 4u});
    auto *values = static_cast<StoredValue *>(::operator new(sizeof(StoredValue) * capacity));
    if (m_capacity) {
        for (uint32_t i = 0; i < m_size; ++i) {
            new (values + i) StoredValue(std::move(m_values[i]));
            m_values[i].~StoredValue();
        }
        ::operator delete(m_values);
    } else {
        // The values of a stored map belong to it: copied, never moved.
        for (uint32_t i = 0; i < m_size; ++i)
            new (values + i) StoredValue(m_values[i]);
    }
    m_values = values;
    m_capacity = capacity;
}

void StoredMap::reserve(size_t n)
{
    if (n > m_capacity)
        grow(uint32_t(n));
}

// Makes sure the key list may be changed: one that is interned or has another holder is copied
// first. The old list is dropped only after the copy, because that may free its keys.
void StoredMap::makeShapeOwn()
{
    if (!m_shape) {
        m_shape = new MapShape;
        return;
    }
    if (!m_shape->interned && m_shape->refs.load(std::memory_order_acquire) == 1)
        return;
    auto *own = new MapShape;
    own->keys.reserve(m_shape->keys.size() + 1);
    for (const StoredValue &k : m_shape->keys)
        own->append(k);
    m_shape->deref();
    m_shape = own;
}

// A key that is already there keeps its place and form: after 5, inserting 5.0 replaces the value
// and leaves the integer key. A new key goes to the end of the key list and its value to the end
// of the array, which keeps their positions equal.
void StoredMap::insert(StoredValue key, StoredValue value)
{
    if (m_shape) {
        const int at = m_shape->indexOf(key);
        if (at >= 0) {
            m_values[at] = std::move(value);
            return;
        }
    }
    makeShapeOwn();
    m_shape->append(std::move(key));
    if (m_size == m_capacity)
        grow(m_size + 1);
    // The slot is raw memory, so the value is constructed in place rather than assigned.
    new (m_values + m_size) StoredValue(std::move(value));
    ++m_size;
}

// Returns null when the key is missing. The pointer goes into the value array, so it does not
// outlast the map or an insert that makes the array grow.
const StoredValue *StoredMap::find(const StoredValue &key) const
{
    const int at = m_shape ? m_shape->indexOf(key) : -1;
    return at < 0 ? nullptr : &m_values[at];
}

const StoredValue *StoredMap::find(QStringView key) const
{
    const int at = m_shape ? m_shape->indexOfText(key) : -1;
    return at < 0 ? nullptr : &m_values[at];
}

// Copies the keys and values in map order, so the result stays usable after the map changes.
std::vector<StoredMap::Entry> StoredMap::entries() const
{
    std::vector<Entry> out;
    out.reserve(m_size);
    for (uint32_t i = 0; i < m_size; ++i)
        out.emplace_back(keyAt(i), m_values[i]);
    return out;
}

// ---- moving values out of an arena ----

namespace detail {

namespace {
// Tells whether moveOut gave back the same value: a copy that shares the node has the same bytes,
// while one rebuilt elsewhere has another pointer, even if the contents are equal.
bool sameParts(const StoredValue &a, const StoredValue &b)
{
    return std::memcmp(static_cast<const void *>(&a), static_cast<const void *>(&b), sizeof(StoredValue)) == 0;
}
} // namespace

// m_shapes holds one count on each list it leads to, whether new or unchanged, and gives it back
// here.
ArenaEvacuation::~ArenaEvacuation()
{
    for (const auto &[from, to] : m_shapes)
        to->deref();
}

StoredValue ArenaEvacuation::moveOut(const StoredValue &value)
{
    if (!value.hasNode())
        return value;
    // A value read from a file holds its parts alone; one put as it was read
    // shares them.
    const Node *node = value.m_u.node;
    const bool shared = node->arena == m_from && node->refs.load(std::memory_order_relaxed) > 1;
    if (shared) {
        if (auto it = m_copies.find(node); it != m_copies.end())
            return it->second.second;
    }
    StoredValue out = copyOut(value);
    // Keeping value next to its copy holds the old node: its address cannot be reused for another
    // node, and its count stays above 1, so the next holder is still looked up here and gets the
    // same copy.
    if (shared)
        m_copies.emplace(node, std::pair(value, out));
    return out;
}

// Gives the value itself back when nothing in it had to move; otherwise builds a new one, with the
// moved texts and maps in m_to, or on the heap if that is null.
StoredValue ArenaEvacuation::copyOut(const StoredValue &value)
{
    using Kind = StoredValue::Kind;
    switch (value.kind()) {
    case Kind::Text: {
        auto *node = static_cast<TextNode *>(value.m_u.node);
        if (node->arena != m_from)
            return value;
        if (value.m_rep == StoredValue::kWide)
            return StoredValue::wideText(reinterpret_cast<const char16_t *>(node->chars()), node->size, m_to);
        return StoredValue::latin1Text(node->chars(), node->size, m_to);
    }
    case Kind::Map: return mapOut(value);
    case Kind::List:
    case Kind::ValueSet: {
        // The list itself is on the heap; its elements may be in the arena.
        const std::vector<StoredValue> &elements = value.elements();
        std::vector<StoredValue> out; // from the first element that moves on
        bool moved = false;
        for (size_t i = 0; i < elements.size(); ++i) {
            StoredValue e = moveOut(elements[i]);
            // Copying starts at the first changed element: if only b moves in a, b, c, then a is
            // copied here, and b and c are added below. An untouched list is returned as it is and
            // keeps its identity.
            if (!moved && !sameParts(e, elements[i])) {
                moved = true;
                out.reserve(elements.size());
                out.assign(elements.begin(), elements.begin() + qsizetype(i));
            }
            if (moved)
                out.push_back(std::move(e));
        }
        if (!moved)
            return value;
        StoredValue s;
        s.m_kind = value.kind();
        s.m_u.node = boxed<std::vector<StoredValue>>(std::move(out)); // already free of repeats
        return s;
    }
    default: return value; // no parts of these are ever in an arena
    }
}

// A new map is built for one of three reasons: its node lies in m_from, one of its values moved,
// or its key list changed.
StoredValue ArenaEvacuation::mapOut(const StoredValue &value)
{
    auto *node = static_cast<MapNode *>(value.m_u.node);
    const StoredMap &map = node->map;
    const uint32_t n = map.m_size;
    std::vector<StoredValue> values; // from the first value that moves on
    // When the node itself is in the arena, the values are collected from the first one on,
    // changed or not.
    bool moved = node->arena == m_from;
    if (moved)
        values.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        StoredValue v = moveOut(map.m_values[i]);
        if (!moved && !sameParts(v, map.m_values[i])) {
            moved = true;
            values.reserve(n);
            values.assign(map.m_values, map.m_values + i);
        }
        if (moved)
            values.push_back(std::move(v));
    }
    MapShape *shape = shapeOut(map.m_shape);
    if (!moved && shape == map.m_shape)
        return value;
    // Only the key list changed, so no value has been collected yet.
    if (!moved)
        values.assign(map.m_values, map.m_values + n);
    // shapeOut only lends its list, whose count belongs to m_shapes, while mapOf takes a count
    // over.
    if (shape)
        shape->ref(); // the new map's
    return StoredValue::mapOf(shape, values.data(), n, m_to);
}

// Gives the key list to use after the move; the caller must add its own count to keep it. Each
// list is worked out once, so maps that shared it before share the result as well.
MapShape *ArenaEvacuation::shapeOut(MapShape *shape)
{
    // Interned key lists hold copies of their keys on the heap.
    if (!shape || shape->interned)
        return shape;
    if (auto it = m_shapes.find(shape); it != m_shapes.end())
        return it->second;
    std::vector<StoredValue> keys;
    keys.reserve(shape->keys.size());
    bool moved = false;
    for (const StoredValue &k : shape->keys) {
        keys.push_back(moveOut(k));
        moved = moved || !sameParts(keys.back(), k);
    }
    MapShape *out = shape;
    // One moved key calls for a whole new list, built through append so that a long one gets its
    // index again. Its first count goes to m_shapes.
    if (moved) {
        out = new MapShape;
        out->keys.reserve(keys.size());
        for (StoredValue &k : keys)
            out->append(std::move(k));
    } else {
        // The list is unchanged, but the destructor will drop a count for it as well.
        out->ref();
    }
    m_shapes.emplace(shape, out);
    return out;
}

} // namespace detail

} // namespace record_store
