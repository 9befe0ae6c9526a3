#pragma once
// Keys and entries of the catalogue caches, shared by every repository that
// keeps server pages in a box of the record store.
#include "platform/json.h"
#include "record_store/box/box.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

// A read whose server, client, warehouse or cache generation changed before
// its answer arrived; its result is dropped.
class CatalogContextChanged : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// The box file's length: null for no path, 0 when the file is missing.
std::optional<qint64> cacheFileSize(const std::optional<QString> &path);

namespace catalog {
// Base64url (padded) of the UTF-8 of `text`.
QString base64Url(const QString &text);
// Whether the record store can hold this text as a key.
bool isStorableKey(const QString &key);
// Local ISO date-time in the stored time stamps, or null when it does not parse.
std::optional<QDateTime> parseStamp(const Json &value);
// The stored JSON under `key`; nothing without a box, for a key the store
// cannot hold, or when nothing is stored.
std::optional<Json> storedJson(const std::shared_ptr<record_store::Box> &box, const QString &key);
} // namespace catalog
