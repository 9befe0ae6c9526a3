#pragma once
// The flat customer record (every server field plus the normalised keys)
// and the page of them.
#include "platform/json.h"

#include <QList>
#include <optional>

using BPartnerRecord = Json;

struct BPartnerPage
{
    static constexpr int kPageSize = 100;
    QList<BPartnerRecord> records;
    // The server's total, or the number of local matches for a local search.
    qint64 rowCount = 0;
    qint64 pageIndex = 0;
};

namespace bpartner {

Json _referenceValue(const Json &value);
Json _referenceName(const Json &value);
// A deep copy; anything but a map gives an empty map.
Json _deepMap(const Json &value);
// One server row as a record.
BPartnerRecord _normalize(const Json &row);
// The id of a record: "id", else "C_BPartner_ID".
std::optional<qint64> recordId(const Json &record);

} // namespace bpartner
