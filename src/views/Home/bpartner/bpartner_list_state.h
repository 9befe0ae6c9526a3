#pragma once
// What the customer list shows, apart from its widgets, and the rules of
// its rows and paging bar.
#include "platform/json.h"

#include <QString>
#include <optional>
#include <vector>

struct BPartnerListState
{
    static constexpr int kPageSize = 100;

    std::vector<Json> records;
    int pageIndex = 0;
    int rowCount = 0;
    bool firstLoad = true;
    bool pageLoading = false;
    // The last read failed: an empty list then means "not loaded", not "none".
    bool readFailed = false;
    QString searchText;

    // Row count / 100 rounded up, at least 1.
    int pageCount() const;
    bool canPrevious() const { return pageIndex >= 1 && !pageLoading; }
    bool canNext() const { return pageIndex + 1 < pageCount() && !pageLoading; }

    // The tag of a row: the tax id, or "Sin ID" without one.
    static QString taxIdTag(const Json &record);
    // "DV: " and the check digit, or nothing without one.
    static std::optional<QString> checkDigitText(const Json &record);
    static std::optional<QString> taxTypeName(const Json &record);
};
