/*
 * Gathers a long list into one result by calling the caller's fetch and decode once per page.
 */
#include "API/paged_read.h"

#include "API/server_read.h"

namespace serverread {

QCoro::Task<AllPages> readAllPages(query::Url base, PageFetch fetch, PageDecode decode)
{
    AllPages out;
    qint64 skip = 0;
    for (;;) {
        // A fresh copy per page leaves the caller's options untouched.
        query::Url pageUrl = base;
        pageUrl.top(kServerPageRows).skip(skip);
        const QUrl target = pageUrl.url();
        const HttpResponse r = co_await fetch(target);
        if (r.status != 200) {
            // Earlier pages are dropped, so a partial list cannot pass for a whole one.
            out.records = Json::array();
            out.failed = r;
            co_return out;
        }
        const Json page = decode(r);
        const Json rows = records(page);
        for (const Json &row : rows)
            out.records.push_back(row);
        if (rows.empty())
            break;
        // A missing count stops after the rows in hand.
        const qint64 total = json::integer(page, "row-count").value_or(qint64(out.records.size()));
        if (qint64(out.records.size()) >= total)
            break;
        // Counts rows received, so a short page leaves no gap.
        skip += qint64(rows.size());
    }
    co_return out;
}

} // namespace serverread
