#pragma once
// JSON values of the whole application: key order is kept and integers stay
// apart from floats (12 stays 12, 12.0 stays 12.0), as the server expects.
#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

using Json = nlohmann::ordered_json;

namespace json {

// Parses bytes; throws Json::parse_error on malformed input.
Json parse(const QByteArray &bytes);
// Parses bytes; nullopt on malformed input.
std::optional<Json> tryParse(const QByteArray &bytes);
QByteArray dump(const Json &value);

inline QString toQString(const std::string &s) { return QString::fromStdString(s); }
inline std::string fromQString(const QString &s) { return s.toStdString(); }

// Lenient readers for server maps: a missing key or a value of another type
// gives the fallback instead of throwing.
QString text(const Json &object, const char *key, const QString &fallback = {});
std::optional<qint64> integer(const Json &value);
std::optional<qint64> integer(const Json &object, const char *key);
std::optional<double> number(const Json &value);
std::optional<double> number(const Json &object, const char *key);
bool boolean(const Json &object, const char *key, bool fallback = false);
// The "id" of a foreign key object {"id": n, ...} or a plain id value.
std::optional<qint64> refId(const Json &object, const char *key);

} // namespace json
