/*
 * Turns bytes into Json values and back, and reads single fields without trusting their type. Both
 * parsers run the same depth scan before the library sees the bytes, so code that later walks a
 * parsed value recurses at most kMaxDepth levels. The keyed readers check for an object and for
 * the key, then convert the value they found. JSON numbers wanted as integers go through int64Of,
 * which holds the range checks, while numeric text is converted by Qt.
 */
#include "platform/json.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace json {

DepthError::DepthError()
    : std::runtime_error("JSON anidado a más de " + std::to_string(kMaxDepth) + " niveles")
{}

namespace {

// One pass over the bytes before parsing: brackets outside of strings.
bool withinDepth(const QByteArray &bytes)
{
    // Starting from 0, 64 nested arrays pass and the 65th opening bracket stops the scan. The
    // count ignores whether brackets match, since malformed input that gets through is still
    // rejected by the parser.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            // A backslash covers exactly one following character: after two backslashes the flag
            // is clear again, so the next quote ends the string. Without the flag an escaped quote
            // would end it early and brackets in the text would be counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

} // namespace

Json parse(const QByteArray &bytes)
{
    if (!withinDepth(bytes))
        throw DepthError();
    return Json::parse(bytes.constBegin(), bytes.constEnd());
}

std::optional<Json> tryParse(const QByteArray &bytes)
{
    if (!withinDepth(bytes))
        return std::nullopt;
    // The null and false arguments mean no callback and no exceptions, so malformed input comes
    // back as a discarded value, which is turned into nullopt before it can reach a caller.
    Json value = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

QByteArray dump(const Json &value)
{
    // Replace invalid UTF-8 rather than throwing: the bytes come from our own
    // QString conversions, so this only guards against surprises.
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString text(const Json &object, const char *key, const QString &fallback)
{
    if (!object.is_object())
        return fallback;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return fallback;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> int64Of(const Json &value, Fraction fraction)
{
    // This test must come first: is_number_integer() is also true for unsigned values, and 2^63
    // read that way would turn negative instead of being refused.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // 2^63 is exact as a double: the signed range is [-2^63, 2^63).
        constexpr double limit = 9223372036854775808.0;
        // NaN compares false with both limits, so under Truncate it would pass the range test and
        // reach a cast with undefined behaviour.
        if (!std::isfinite(d))
            return std::nullopt;
        const double whole = std::trunc(d);
        // 12.0 gives 12 in either mode; 12.7 gives nothing under Reject and 12 under Truncate, and
        // -12.7 is cut towards zero to -12.
        if (whole != d && fraction == Fraction::Reject)
            return std::nullopt;
        if (whole < -limit || whole >= limit)
            return std::nullopt;
        return qint64(whole);
    }
    return std::nullopt;
}

std::optional<qint64> integer(const Json &value)
{
    if (value.is_number())
        return int64Of(value);
    if (value.is_string()) {
        bool ok = false;
        // The text must be a whole number once trimmed: " 42 " gives 42 but "12.0" gives nothing,
        // although the JSON number 12.0 gives 12.
        qint64 v = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return v;
    }
    return std::nullopt;
}

std::optional<qint64> integer(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    return integer(*it);
}

std::optional<double> number(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        double v = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (ok)
            return v;
    }
    return std::nullopt;
}

std::optional<double> number(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    return number(*it);
}

bool boolean(const Json &object, const char *key, bool fallback)
{
    if (!object.is_object())
        return fallback;
    auto it = object.find(key);
    if (it == object.end())
        return fallback;
    if (it->is_boolean())
        return it->get<bool>();
    // The match is exact and case-sensitive: "y", "TRUE" or the number 1 gives the fallback, not
    // false.
    if (it->is_string()) {
        const std::string s = it->get<std::string>();
        if (s == "Y" || s == "true")
            return true;
        if (s == "N" || s == "false")
            return false;
    }
    return fallback;
}

QString textOf(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

std::optional<qint64> referenceId(const Json &value)
{
    if (value.is_number())
        return int64Of(value, Fraction::Truncate);
    // The id inside may itself be a number, text or another object: {"id": {"id": "7"}} recurses
    // twice and gives 7.
    if (value.is_object()) {
        const auto id = value.find("id");
        return id == value.end() ? std::nullopt : referenceId(*id);
    }
    if (value.is_null())
        return std::nullopt;
    bool ok = false;
    const qint64 parsed = textOf(value).toLongLong(&ok);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

std::optional<qint64> refId(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    // Looks one level down only and rejects fractions, unlike referenceId: 12.7 gives nothing here
    // and 12 there.
    if (it->is_object())
        return integer(*it, "id");
    return integer(*it);
}

} // namespace json
