#pragma once
// A record key: an integer (0 .. 4294967295) or a text (at most 255 bytes of
// UTF-8). Integers order before texts; texts order by UTF-16 code units.
#include <QHash>
#include <QString>
#include <type_traits>
#include <variant>

namespace record_store {

class Key
{
public:
    Key()
        : m_value(qint64(0))
    {}
    template<typename I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
    Key(I value)
        : m_value(qint64(value))
    {}
    Key(const QString &text)
        : m_value(text)
    {}
    Key(const char *text)
        : m_value(QString::fromUtf8(text))
    {}

    bool isInt() const { return m_value.index() == 0; }
    bool isText() const { return m_value.index() == 1; }
    qint64 toInt() const { return std::get<0>(m_value); }
    const QString &text() const { return std::get<1>(m_value); }

    bool operator==(const Key &other) const { return m_value == other.m_value; }
    bool operator!=(const Key &other) const { return !(*this == other); }
    QString toString() const { return isInt() ? QString::number(toInt()) : text(); }

private:
    std::variant<qint64, QString> m_value;
};

// Negative: a first; zero: equal; positive: b first.
inline int defaultKeyComparator(const Key &a, const Key &b)
{
    if (a.isInt()) {
        if (!b.isInt())
            return -1;
        return a.toInt() < b.toInt() ? -1 : (a.toInt() > b.toInt() ? 1 : 0);
    }
    if (!b.isText())
        return 1;
    // QString compares by UTF-16 code units; a proper prefix comes first.
    return QString::compare(a.text(), b.text(), Qt::CaseSensitive);
}

// Throws DorvekError for a key that the file format cannot hold as it is.
void checkKeyEncodable(const Key &key);

inline size_t qHash(const Key &key, size_t seed = 0)
{
    return key.isInt() ? ::qHash(key.toInt(), seed) : ::qHash(key.text(), seed);
}

} // namespace record_store
