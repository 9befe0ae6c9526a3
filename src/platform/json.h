#pragma once
// JSON values of the whole application: key order is kept and integers stay
// apart from floats (12 stays 12, 12.0 stays 12.0), as the server expects.
#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

using Json = nlohmann::ordered_json;

namespace json {

// Real answers nest a handful of levels; a hostile one nested thousands deep
// would exhaust the stack of everything that walks it.
inline constexpr int kMaxDepth = 64;

// Nesting deeper than kMaxDepth.
class DepthError : public std::runtime_error
{
public:
    DepthError();
};

// Parses bytes; throws Json::parse_error on malformed input and DepthError
// past kMaxDepth.
Json parse(const QByteArray &bytes);
// Parses bytes; nullopt on malformed or too deeply nested input.
std::optional<Json> tryParse(const QByteArray &bytes);
QByteArray dump(const Json &value);

inline QString toQString(const std::string &s) { return QString::fromStdString(s); }
inline std::string fromQString(const QString &s) { return s.toStdString(); }

// Lenient readers for server maps: a missing key or a value of another type
// gives the fallback instead of throwing.
QString text(const Json &object, const char *key, const QString &fallback = {});
// A value as text: a string as it is, anything else as its JSON text
// (12 -> "12", null -> "null").
QString textOf(const Json &value);

// What a number with a fraction gives as an integer.
enum class Fraction { Reject, Truncate };
// A JSON number as a 64-bit integer, range-checked: an unsigned value above
// the signed range, a float outside it (1e300), NaN and infinity give
// nothing, as does any value that is not a number.
std::optional<qint64> int64Of(const Json &value, Fraction fraction = Fraction::Reject);

std::optional<qint64> integer(const Json &value);
std::optional<qint64> integer(const Json &object, const char *key);
std::optional<double> number(const Json &value);
std::optional<double> number(const Json &object, const char *key);
bool boolean(const Json &object, const char *key, bool fallback = false);
// The "id" of a foreign key object {"id": n, ...} or a plain id value.
std::optional<qint64> refId(const Json &object, const char *key);
// The id a server value refers to, as the stored records keep it: a number
// (its fraction cut, range-checked), the "id" of a foreign key object, or
// the whole-number text of anything else; nothing for null or other text.
std::optional<qint64> referenceId(const Json &value);

} // namespace json
