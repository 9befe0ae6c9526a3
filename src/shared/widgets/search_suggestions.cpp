/*
 * Reads record fields as text and filters records in memory by a substring of their name or of one
 * further field; an empty second key leaves the name alone to decide.
 */
#include "shared/widgets/search_suggestions.h"

#include "platform/json_read.h"

QString recordFieldText(const Json &record, const QString &key)
{
    return json::textOrEmpty(record, json::fromQString(key).c_str());
}

std::vector<Json> filterLocally(const std::vector<Json> &items, const QString &needle, const QString &secondKey)
{
    std::vector<Json> out;
    for (const Json &item : items) {
        if (needle.isEmpty() || recordFieldText(item, QStringLiteral("name")).toLower().contains(needle)
            || (!secondKey.isEmpty() && recordFieldText(item, secondKey).toLower().contains(needle)))
            out.push_back(item);
    }
    return out;
}
