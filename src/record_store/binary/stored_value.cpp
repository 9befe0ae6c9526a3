#include "record_store/binary/stored_value.h"

#include "record_store/binary/format.h"
#include "record_store/object/dorvek_list_impl.h"
#include "record_store/util/dorvek_error.h"

#include <cmath>
#include <unordered_set>

namespace record_store {

static_assert(sizeof(StoredValue) == 32, "a value is its payload and the variant's index");

namespace {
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

struct DoubleKey {
    double v;
    bool operator==(const DoubleKey &o) const { return v == o.v || (std::isnan(v) && std::isnan(o.v)); }
};
} // namespace

StoredValue StoredValue::bytes(QByteArray v) { return of<Kind::Bytes>(std::make_shared<const QByteArray>(std::move(v))); }
StoredValue StoredValue::intList(std::vector<qint64> v) { return of<Kind::IntList>(std::make_shared<const std::vector<qint64>>(std::move(v))); }
StoredValue StoredValue::floatList(std::vector<double> v) { return of<Kind::FloatList>(std::make_shared<const std::vector<double>>(std::move(v))); }
StoredValue StoredValue::boolList(std::vector<bool> v) { return of<Kind::BoolList>(std::make_shared<const std::vector<bool>>(std::move(v))); }
StoredValue StoredValue::textList(QStringList v) { return of<Kind::TextList>(std::make_shared<const QStringList>(std::move(v))); }
StoredValue StoredValue::list(std::vector<StoredValue> v) { return of<Kind::List>(std::make_shared<const std::vector<StoredValue>>(std::move(v))); }
StoredValue StoredValue::map(StoredMap v) { return of<Kind::Map>(std::make_shared<const StoredMap>(std::move(v))); }
StoredValue StoredValue::referenceList(std::shared_ptr<DorvekListImpl> v) { return of<Kind::ReferenceList>(std::move(v)); }
StoredValue StoredValue::custom(std::shared_ptr<const CustomValue> v) { return of<Kind::Custom>(std::move(v)); }

StoredValue StoredValue::intSet(std::vector<qint64> v)
{
    return of<Kind::IntSet>(std::make_shared<const std::vector<qint64>>(uniqueInOrder(std::move(v))));
}

StoredValue StoredValue::floatSet(std::vector<double> v)
{
    std::vector<double> out;
    for (double d : v) {
        bool seen = false;
        for (double o : out)
            if (DoubleKey{d} == DoubleKey{o}) { seen = true; break; }
        if (!seen)
            out.push_back(d);
    }
    return of<Kind::FloatSet>(std::make_shared<const std::vector<double>>(std::move(out)));
}

StoredValue StoredValue::textSet(QStringList v)
{
    v.removeDuplicates();
    return of<Kind::TextSet>(std::make_shared<const QStringList>(std::move(v)));
}

StoredValue StoredValue::valueSet(std::vector<StoredValue> v)
{
    StoredMap seen;
    std::vector<StoredValue> out;
    for (auto &e : v) {
        if (seen.find(e))
            continue;
        seen.insert(e, StoredValue());
        out.push_back(std::move(e));
    }
    return of<Kind::ValueSet>(std::make_shared<const std::vector<StoredValue>>(std::move(out)));
}

bool StoredValue::operator==(const StoredValue &other) const
{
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
    if (kind() == Kind::Custom)
        return toCustom() == other.toCustom() || toCustom()->equals(*other.toCustom());
    return m_data == other.m_data; // shared pointers compare by identity
}

bool StoredValue::deepEqualsAt(const StoredValue &other, int depth) const
{
    if (depth > format::kMaxNestingDepth)
        throw DorvekError("Cannot compare values nested deeper than " + QString::number(format::kMaxNestingDepth) + " levels.");
    if (kind() != other.kind())
        return false;
    switch (kind()) {
    case Kind::Null: return true;
    case Kind::Integer: return toInt() == other.toInt();
    case Kind::Float: return toDouble() == other.toDouble() || (std::isnan(toDouble()) && std::isnan(other.toDouble()));
    case Kind::Boolean: return toBool() == other.toBool();
    case Kind::Text: return toText() == other.toText();
    case Kind::Bytes: return toBytes() == other.toBytes();
    case Kind::IntList: case Kind::IntSet: return intElements() == other.intElements();
    case Kind::FloatList: case Kind::FloatSet: return floatElements() == other.floatElements();
    case Kind::BoolList: return boolElements() == other.boolElements();
    case Kind::TextList: case Kind::TextSet: return textElements() == other.textElements();
    case Kind::List: case Kind::ValueSet: {
        const auto &a = elements(), &b = other.elements();
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!a[i].deepEqualsAt(b[i], depth + 1)) return false;
        return true;
    }
    case Kind::Map: {
        const auto &a = toMap().entries(), &b = other.toMap().entries();
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!a[i].first.deepEqualsAt(b[i].first, depth + 1) || !a[i].second.deepEqualsAt(b[i].second, depth + 1))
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

size_t StoredValue::hash() const
{
    switch (kind()) {
    case Kind::Null: return 0x9e3779b9u;
    case Kind::Integer: return ::qHash(double(toInt()));
    case Kind::Float: return std::isnan(toDouble()) ? 7 : ::qHash(toDouble());
    case Kind::Boolean: return toBool() ? 1231 : 1237;
    case Kind::Text: return ::qHash(toText());
    case Kind::Custom: return ::qHash(toCustom()->toString());
    default:
        return std::visit([](const auto &d) -> size_t {
            using D = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<D, std::monostate> || std::is_same_v<D, qint64> || std::is_same_v<D, double>
                          || std::is_same_v<D, bool> || std::is_same_v<D, QString>)
                return 0;
            else
                return ::qHash(quintptr(d.get()));
        }, m_data);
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

QString StoredValue::toStringAt(int depth) const
{
    if (depth > format::kMaxNestingDepth)
        return QStringLiteral("...");
    auto join = [](const auto &items, auto fn, const char *open, const char *close) {
        QStringList parts;
        for (const auto &i : items)
            parts << fn(i);
        return QString(open) + parts.join(", ") + close;
    };
    switch (kind()) {
    case Kind::Null: return "null";
    case Kind::Integer: return QString::number(toInt());
    case Kind::Float: return QString::number(toDouble(), 'g', 17);
    case Kind::Boolean: return toBool() ? "true" : "false";
    case Kind::Text: return toText();
    case Kind::Bytes: return join(toBytes(), [](char c) { return QString::number(uint8_t(c)); }, "[", "]");
    case Kind::IntList: return join(intElements(), [](qint64 v) { return QString::number(v); }, "[", "]");
    case Kind::IntSet: return join(intElements(), [](qint64 v) { return QString::number(v); }, "{", "}");
    case Kind::FloatList: return join(floatElements(), [](double v) { return QString::number(v, 'g', 17); }, "[", "]");
    case Kind::FloatSet: return join(floatElements(), [](double v) { return QString::number(v, 'g', 17); }, "{", "}");
    case Kind::BoolList: return join(boolElements(), [](bool v) { return QString(v ? "true" : "false"); }, "[", "]");
    case Kind::TextList: return join(textElements(), [](const QString &v) { return v; }, "[", "]");
    case Kind::TextSet: return join(textElements(), [](const QString &v) { return v; }, "{", "}");
    case Kind::List: return join(elements(), [depth](const StoredValue &v) { return v.toStringAt(depth + 1); }, "[", "]");
    case Kind::ValueSet: return join(elements(), [depth](const StoredValue &v) { return v.toStringAt(depth + 1); }, "{", "}");
    case Kind::Map:
        return join(toMap().entries(), [depth](const StoredMap::Entry &e) {
            return e.first.toStringAt(depth + 1) + ": " + e.second.toStringAt(depth + 1);
        }, "{", "}");
    case Kind::ReferenceList: return "DorvekList(" + toReferenceList()->boxName() + ")";
    case Kind::Custom: return toCustom()->toString();
    }
    return {};
}

namespace {
constexpr qsizetype kIndexThreshold = 32;
}

qsizetype StoredMap::indexOf(const StoredValue &key) const
{
    if (m_index) {
        auto it = m_index->constFind(key.hash());
        if (it == m_index->constEnd())
            return -1;
        for (qsizetype i : *it)
            if (m_entries[size_t(i)].first == key)
                return i;
        return -1;
    }
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].first == key)
            return qsizetype(i);
    return -1;
}

void StoredMap::rebuildIndex()
{
    m_index = std::make_unique<QHash<size_t, std::vector<qsizetype>>>();
    for (size_t i = 0; i < m_entries.size(); ++i)
        (*m_index)[m_entries[i].first.hash()].push_back(qsizetype(i));
}

void StoredMap::insert(StoredValue key, StoredValue value)
{
    const qsizetype at = indexOf(key);
    if (at >= 0) {
        m_entries[size_t(at)].second = std::move(value);
        return;
    }
    m_entries.emplace_back(std::move(key), std::move(value));
    if (m_index)
        (*m_index)[m_entries.back().first.hash()].push_back(qsizetype(m_entries.size() - 1));
    else if (qsizetype(m_entries.size()) > kIndexThreshold)
        rebuildIndex();
}

const StoredValue *StoredMap::find(const StoredValue &key) const
{
    const qsizetype at = indexOf(key);
    return at < 0 ? nullptr : &m_entries[size_t(at)].second;
}

} // namespace record_store

