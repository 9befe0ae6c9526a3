#pragma once
// The local part of the search field's matching, apart from the widget.
#include "platform/json.h"

#include <QString>
#include <vector>

// A record field as text: strings as they are, numbers and other values in
// their JSON form, absent or null as the empty text.
QString recordFieldText(const Json &record, const QString &key);

// The items, in order, whose "name" or `secondKey` field, in lower case,
// contains `needle` (already trimmed and lower-cased); an empty needle
// matches every item.
std::vector<Json> filterLocally(const std::vector<Json> &items, const QString &needle, const QString &secondKey);
