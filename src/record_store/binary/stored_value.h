#pragma once
// The dynamic value that boxes hold and the codec writes and reads.
// Scalars compare by value; lists, sets, maps, byte arrays and reference lists
// compare by identity (the same object), deepEquals compares their content.
#include "record_store/binary/custom_value.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace record_store {

class DorvekListImpl;
class StoredMap;
class StoredValue;

// The elements of a set: shared like a list's, but a type of their own, so
// that the kind of a value is the index of its alternative and needs no
// field (records hold millions of values; each is 32 bytes).
template<typename T, int Tag>
struct SetElements : std::shared_ptr<const T> {
    SetElements(std::shared_ptr<const T> p) : std::shared_ptr<const T>(std::move(p)) {}
    bool operator==(const SetElements &o) const { return this->get() == o.get(); }
};

class StoredValue
{
public:
    enum class Kind : uint8_t {
        Null, Integer, Float, Boolean, Text, Bytes,
        IntList, FloatList, BoolList, TextList, List, Map, ReferenceList,
        IntSet, FloatSet, TextSet, ValueSet, Custom
    };

private:
    // One alternative for each kind, in the order of Kind.
    using Data = std::variant<std::monostate, qint64, double, bool, QString,
        std::shared_ptr<const QByteArray>, std::shared_ptr<const std::vector<qint64>>,
        std::shared_ptr<const std::vector<double>>, std::shared_ptr<const std::vector<bool>>,
        std::shared_ptr<const QStringList>, std::shared_ptr<const std::vector<StoredValue>>,
        std::shared_ptr<const StoredMap>, std::shared_ptr<DorvekListImpl>,
        SetElements<std::vector<qint64>, 0>, SetElements<std::vector<double>, 1>, SetElements<QStringList, 2>,
        SetElements<std::vector<StoredValue>, 3>, std::shared_ptr<const CustomValue>>;
    template<Kind K, typename T>
    static StoredValue of(T &&value)
    {
        StoredValue v;
        v.m_data.template emplace<size_t(K)>(std::forward<T>(value));
        return v;
    }
    template<Kind K>
    const auto &get() const { return std::get<size_t(K)>(m_data); }

public:
    StoredValue() = default; // null
    static StoredValue integer(qint64 v) { return of<Kind::Integer>(v); }
    static StoredValue floating(double v) { return of<Kind::Float>(v); }
    static StoredValue boolean(bool v) { return of<Kind::Boolean>(v); }
    static StoredValue text(QString v) { return of<Kind::Text>(std::move(v)); }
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
    static StoredValue make(A &&...args) { return custom(std::make_shared<const T>(std::forward<A>(args)...)); }

    Kind kind() const { return Kind(m_data.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    qint64 toInt() const { return get<Kind::Integer>(); }
    double toDouble() const { return get<Kind::Float>(); }
    bool toBool() const { return get<Kind::Boolean>(); }
    const QString &toText() const { return get<Kind::Text>(); }
    const QByteArray &toBytes() const { return *get<Kind::Bytes>(); }
    const std::vector<qint64> &intElements() const
    {
        return kind() == Kind::IntSet ? *get<Kind::IntSet>() : *get<Kind::IntList>();
    }
    const std::vector<double> &floatElements() const
    {
        return kind() == Kind::FloatSet ? *get<Kind::FloatSet>() : *get<Kind::FloatList>();
    }
    const std::vector<bool> &boolElements() const { return *get<Kind::BoolList>(); }
    const QStringList &textElements() const
    {
        return kind() == Kind::TextSet ? *get<Kind::TextSet>() : *get<Kind::TextList>();
    }
    const std::vector<StoredValue> &elements() const
    {
        return kind() == Kind::ValueSet ? *get<Kind::ValueSet>() : *get<Kind::List>();
    }
    const StoredMap &toMap() const { return *get<Kind::Map>(); }
    const std::shared_ptr<DorvekListImpl> &toReferenceList() const { return get<Kind::ReferenceList>(); }
    const std::shared_ptr<const CustomValue> &toCustom() const { return get<Kind::Custom>(); }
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
    bool deepEqualsAt(const StoredValue &other, int depth) const;
    QString toStringAt(int depth) const;

    Data m_data;
};

// A map that keeps insertion order. Putting a key that is present replaces
// its value where it stands.
class StoredMap
{
public:
    using Entry = std::pair<StoredValue, StoredValue>;

    void insert(StoredValue key, StoredValue value);
    void insert(const QString &key, StoredValue value) { insert(StoredValue::text(key), std::move(value)); }
    const StoredValue *find(const StoredValue &key) const;
    const StoredValue *find(const QString &key) const { return find(StoredValue::text(key)); }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    void reserve(size_t n) { m_entries.reserve(n); }
    const std::vector<Entry> &entries() const { return m_entries; }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    qsizetype indexOf(const StoredValue &key) const;
    void rebuildIndex();

    std::vector<Entry> m_entries;
    // Built only for larger maps; small maps are searched in order.
    std::unique_ptr<QHash<size_t, std::vector<qsizetype>>> m_index;

public:
    StoredMap() = default;
    StoredMap(const StoredMap &other) : m_entries(other.m_entries) { if (other.m_index) rebuildIndex(); }
    StoredMap(StoredMap &&) = default;
    StoredMap &operator=(StoredMap other) { m_entries = std::move(other.m_entries); m_index = std::move(other.m_index); return *this; }
};

} // namespace record_store
