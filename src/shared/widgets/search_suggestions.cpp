#include "shared/widgets/search_suggestions.h"

QString recordText(const Json &record, const QString &key)
{
    if (!record.is_object())
        return {};
    const auto it = record.find(json::fromQString(key));
    if (it == record.end() || it->is_null())
        return {};
    return it->is_string() ? json::toQString(it->get<std::string>()) : json::toQString(it->dump());
}

std::vector<Json> filterLocally(const std::vector<Json> &items, const QString &needle, const QString &secondKey)
{
    std::vector<Json> out;
    for (const Json &item : items) {
        if (needle.isEmpty() || recordText(item, QStringLiteral("name")).toLower().contains(needle) ||
            (!secondKey.isEmpty() && recordText(item, secondKey).toLower().contains(needle)))
            out.push_back(item);
    }
    return out;
}
