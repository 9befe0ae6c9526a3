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

class StoredValue
{
public:
    enum class Kind : uint8_t {
        Null, Integer, Float, Boolean, Text, Bytes,
        IntList, FloatList, BoolList, TextList, List, Map, ReferenceList,
        IntSet, FloatSet, TextSet, ValueSet, Custom
    };

    StoredValue() = default; // null
    static StoredValue integer(qint64 v) { return StoredValue(Kind::Integer, v); }
    static StoredValue floating(double v) { return StoredValue(Kind::Float, v); }
    static StoredValue boolean(bool v) { return StoredValue(Kind::Boolean, v); }
    static StoredValue text(QString v) { return StoredValue(Kind::Text, std::move(v)); }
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

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }

    qint64 toInt() const { return std::get<qint64>(m_data); }
    double toDouble() const { return std::get<double>(m_data); }
    bool toBool() const { return std::get<bool>(m_data); }
    const QString &toText() const { return std::get<QString>(m_data); }
    const QByteArray &toBytes() const { return *std::get<std::shared_ptr<const QByteArray>>(m_data); }
    const std::vector<qint64> &intElements() const { return *std::get<std::shared_ptr<const std::vector<qint64>>>(m_data); }
    const std::vector<double> &floatElements() const { return *std::get<std::shared_ptr<const std::vector<double>>>(m_data); }
    const std::vector<bool> &boolElements() const { return *std::get<std::shared_ptr<const std::vector<bool>>>(m_data); }
    const QStringList &textElements() const { return *std::get<std::shared_ptr<const QStringList>>(m_data); }
    const std::vector<StoredValue> &elements() const { return *std::get<std::shared_ptr<const std::vector<StoredValue>>>(m_data); }
    const StoredMap &toMap() const { return *std::get<std::shared_ptr<const StoredMap>>(m_data); }
    const std::shared_ptr<DorvekListImpl> &toReferenceList() const { return std::get<std::shared_ptr<DorvekListImpl>>(m_data); }
    const std::shared_ptr<const CustomValue> &toCustom() const { return std::get<std::shared_ptr<const CustomValue>>(m_data); }
    template<typename T>
    const T *as() const
    {
        return m_kind == Kind::Custom ? dynamic_cast<const T *>(toCustom().get()) : nullptr;
    }

    bool operator==(const StoredValue &other) const;
    bool operator!=(const StoredValue &other) const { return !(*this == other); }
    bool deepEquals(const StoredValue &other) const;
    size_t hash() const;

    // The name of the value's type, as error texts show it.
    QString typeName() const;
    QString toString() const;

private:
    using Data = std::variant<std::monostate, qint64, double, bool, QString,
        std::shared_ptr<const QByteArray>, std::shared_ptr<const std::vector<qint64>>,
        std::shared_ptr<const std::vector<double>>, std::shared_ptr<const std::vector<bool>>,
        std::shared_ptr<const QStringList>, std::shared_ptr<const std::vector<StoredValue>>,
        std::shared_ptr<const StoredMap>, std::shared_ptr<DorvekListImpl>,
        std::shared_ptr<const CustomValue>>;
    StoredValue(Kind kind, Data data) : m_kind(kind), m_data(std::move(data)) {}

    Kind m_kind = Kind::Null;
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
