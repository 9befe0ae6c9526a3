/*
 * Converts between JSON and stored values by recursion over arrays and maps, with one switch for
 * each direction. The way back is not an exact inverse: the store has more kinds than JSON, so
 * toJson folds lists and sets into arrays and turns keys into text. For example, {"a": [1, 2.5]}
 * becomes a map with the text key "a" and a list of an integer and a float.
 */
#include "shared/cache/stored_value_json.h"

#include <cmath>
#include <limits>

using record_store::StoredMap;
using record_store::StoredValue;

namespace cache {

StoredValue toStoredValue(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null: return StoredValue();
    case Json::value_t::boolean: return StoredValue::boolean(value.get<bool>());
    case Json::value_t::number_integer: return StoredValue::integer(value.get<qint64>());
    case Json::value_t::number_unsigned: {
        const auto u = value.get<std::uint64_t>();
        // Stored integers are signed 64-bit. 9223372036854775807 still fits; one more would wrap
        // to a negative number in the cast, so it is stored as a float, which may round large
        // values.
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return StoredValue::floating(double(u));
        return StoredValue::integer(qint64(u));
    }
    case Json::value_t::number_float: return StoredValue::floating(value.get<double>());
    case Json::value_t::string: return StoredValue::text(QString::fromStdString(value.get_ref<const std::string &>()));
    case Json::value_t::array: {
        std::vector<StoredValue> items;
        items.reserve(value.size());
        for (const Json &item : value)
            items.push_back(toStoredValue(item));
        return StoredValue::list(std::move(items));
    }
    case Json::value_t::object: {
        StoredMap map;
        map.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(StoredValue::text(QString::fromStdString(it.key())), toStoredValue(it.value()));
        return StoredValue::map(std::move(map));
    }
    // Binary data does not survive a round trip as such: toJson gives bytes back as an array of
    // numbers.
    case Json::value_t::binary: {
        const auto &bin = value.get_binary();
        return StoredValue::bytes(QByteArray(reinterpret_cast<const char *>(bin.data()), qsizetype(bin.size())));
    }
    case Json::value_t::discarded: break;
    }
    // Reached for a discarded value, the marker of a failed parse, which is stored as null.
    return StoredValue();
}

namespace {
// JSON has no form for NaN or the infinities, so they become an explicit null; inside a list this
// keeps the other elements at their positions.
Json floatJson(double d) { return std::isfinite(d) ? Json(d) : Json(nullptr); }
} // namespace

Json toJson(const StoredValue &value)
{
    using K = StoredValue::Kind;
    switch (value.kind()) {
    case K::Null: return nullptr;
    case K::Integer: return value.toInt();
    case K::Float: return floatJson(value.toDouble());
    case K::Boolean: return value.toBool();
    case K::Text: return value.toText().toStdString();
    case K::Bytes: {
        Json out = Json::array();
        // char may be signed, so the byte 0xFF would come out as -1 without the cast; with it the
        // element is 255.
        for (char c : value.toBytes())
            out.push_back(int(uint8_t(c)));
        return out;
    }
    case K::IntList:
    case K::IntSet: {
        // Starting from an explicit array matters for an empty list: a default Json is null, so
        // without it [] would come back as null. The other list branches do the same.
        Json out = Json::array();
        for (qint64 v : value.intElements())
            out.push_back(v);
        return out;
    }
    case K::FloatList:
    case K::FloatSet: {
        Json out = Json::array();
        for (double v : value.floatElements())
            out.push_back(floatJson(v));
        return out;
    }
    case K::BoolList: {
        Json out = Json::array();
        for (bool v : value.boolElements())
            out.push_back(v);
        return out;
    }
    case K::TextList:
    case K::TextSet: {
        Json out = Json::array();
        for (const QString &v : value.textElements())
            out.push_back(v.toStdString());
        return out;
    }
    case K::List:
    case K::ValueSet: {
        Json out = Json::array();
        for (const StoredValue &v : value.elements())
            out.push_back(toJson(v));
        return out;
    }
    case K::Map: {
        Json out = Json::object();
        // Keys that end up with the same text share one member, and the value visited last
        // replaces the earlier one.
        for (const auto &[k, v] : value.toMap())
            out[k.kind() == K::Text ? k.toText().toStdString() : k.toString().toStdString()] = toJson(v);
        return out;
    }
    // The references are not followed; the list comes out empty whatever it holds.
    case K::ReferenceList: return Json::array();
    case K::Custom: return value.toString().toStdString();
    }
    return nullptr;
}

} // namespace cache
