/*
 * Builds the customer queries and sends them as authorised GETs, giving back the raw answer
 * whatever its status, so the caller has to check it. Page reads and single reads ask for the same
 * fields, so their rows normalise alike.
 */
#include "views/Home/bpartner/bpartner_service.h"

#include "API/end_points.h"
#include "API/authorized_request.h"
#include "API/server_read.h"
#include "platform/query.h"

namespace bpartner {

QString normalizedSearch(const QString &searchTerm) { return searchTerm.trimmed().toLower(); }

QString searchFilter(const QString &searchTerm)
{
    const QString q = normalizedSearch(searchTerm);
    if (q.isEmpty())
        return {};
    const QString t = query::wildcardText(q);
    // One arg() call fills both %1. The outer brackets keep the `or` together when
    // fetchCustomerPage puts `and` in front.
    return QStringLiteral("(contains(tolower(Name), '%1') or contains(tolower(TaxID), '%1'))").arg(t);
}

QCoro::Task<HttpResponse> fetchCustomerPage(qint64 pageIndex, QString searchTerm)
{
    QString filter = QStringLiteral("IsCustomer eq true");
    const QString search = searchFilter(searchTerm);
    if (!search.isEmpty())
        filter += QStringLiteral(" and ") + search;
    // Page 2 skips 200 rows; the 100 has to match BPartnerPage::kPageSize.
    const QUrl url = query::Url(EndPoints::cBPartner())
                         .top(100)
                         .skip(pageIndex * 100)
                         .filter(filter)
                         .orderBy(QStringLiteral("Name"))
                         .select(kSelect)
                         .expand(kExpand)
                         .url();
    const HttpResponse result = co_await api::authorizedGet(url, serverread::contentTypeUtf8);
    co_return result;
}

QUrl customerByIdUrl(qint64 id)
{
    // The IsCustomer test stays, so the id of a partner that is no customer finds no row.
    return query::Url(EndPoints::cBPartner())
        .filter(QStringLiteral("IsCustomer eq true and C_BPartner_ID eq ") + QString::number(id))
        .select(kSelect)
        .expand(kExpand)
        .url();
}

QCoro::Task<HttpResponse> fetchCustomerById(qint64 id)
{
    const QUrl url = customerByIdUrl(id);
    const HttpResponse result = co_await api::authorizedGet(url, serverread::contentTypeUtf8);
    co_return result;
}

} // namespace bpartner
