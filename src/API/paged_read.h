#pragma once
// Model lists longer than one page. The server cuts every page to 100 rows
// whatever "$top" asks, silently, so a list is read page by page with
// "$top" and "$skip" until "row-count" rows are in.
#include "platform/http_response.h"
#include "platform/json.h"
#include "platform/query.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace serverread {

inline constexpr int kServerPageRows = 100;

struct AllPages
{
    // Every row in the server's order; empty when a page failed.
    Json records = Json::array();
    // The first answer whose status was not 200, as it came.
    std::optional<HttpResponse> failed;
};

using PageFetch = std::function<QCoro::Task<HttpResponse>(QUrl)>;
using PageDecode = std::function<Json(const HttpResponse &)>;

// `base` holds every option but "$top" and "$skip". Decoding failures and
// transport errors propagate.
QCoro::Task<AllPages> readAllPages(query::Url base, PageFetch fetch, PageDecode decode);

} // namespace serverread
