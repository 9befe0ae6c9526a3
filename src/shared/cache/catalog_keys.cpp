/*
 * Helpers for the catalogue caches that build and check box keys, read stored entries and time
 * stamps, and measure a box file. A missing box, path or stamp gives an empty optional.
 */
#include "shared/cache/catalog_keys.h"

#include "shared/cache/stored_value_json.h"

#include <QFileInfo>

std::optional<qint64> cacheFileSize(const std::optional<QString> &path)
{
    if (!path || path->isEmpty())
        return std::nullopt;
    const QFileInfo info(*path);
    return info.exists() ? info.size() : 0;
}

namespace catalog {

QString base64Url(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

// The limit counts UTF-8 bytes, not characters: 128 letters "ñ" take 256 bytes and are refused.
// Since base64Url turns three bytes into four, at most 189 bytes of text fit once encoded, as 252
// characters.
bool isStorableKey(const QString &key) { return key.toUtf8().size() <= 255; }

std::optional<QDateTime> parseStamp(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    const QString text = json::textOf(value);
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

std::optional<Json> storedJson(const std::shared_ptr<record_store::Box> &box, const QString &key)
{
    if (!box || !isStorableKey(key))
        return std::nullopt;
    auto value = box->get(record_store::Key(key));
    if (!value)
        return std::nullopt;
    return cache::toJson(*value);
}

} // namespace catalog
