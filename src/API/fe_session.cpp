/*
 * Fills the shared certification values with two server reads: the configuration rows of the
 * organization, of which one is chosen, and then the provider that row points to. Each load raises
 * the generation and clears the values before its first wait. After the last wait it compares
 * generation, token and organization, so a slow older load cannot overwrite a newer one. Failures
 * are thrown by the helpers and end as one log warning in loadFESession().
 */
#include "API/fe_session.h"

#include "API/end_points.h"
#include "API/server_read.h"
#include "API/token.h"
#include "platform/async.h"
#include "platform/http_client.h"
#include "platform/query.h"
#include "shared/current_log_message.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

namespace {

// Applies to each request, not to the whole load. The timeout message below spells out 15 s by
// hand, so the two must change together.
constexpr std::chrono::milliseconds requestLimit{15000};
const QString tagFE = QStringLiteral("FE");

// Each certification value must be reset here, or one from the previous organization would survive
// a change. The generation is left to the callers, which raise it first.
void clearValues()
{
    hasFEConfig = false;
    fePACConfigID.reset();
    feOrgID.reset();
    fePACID.reset();
    feLegalName.reset();
    fePACTaxID.reset();
    feResolution.reset();
    feResolutionDate.reset();
}

// The parameters are taken by value because they are then kept in the coroutine frame. References
// could dangle once the caller's temporaries are gone during the wait.
QCoro::Task<Json> boundedRead(QUrl url, HttpHeaders headers, QString failurePrefix)
{
    QCoro::Task<HttpResponse> request = http::get(url, headers);
    auto answer = co_await async::boundedWait(std::move(request), requestLimit);
    // An empty answer is treated as the limit running out. Only the path goes into the message, so
    // the query and its filter stay out of the log.
    if (!answer)
        throw std::runtime_error("Tiempo de espera agotado (15 s) en " + url.path().toStdString());
    if (answer->status != 200)
        throw std::runtime_error((failurePrefix + QString::number(answer->status)).toStdString());
    const Json result = serverread::decodeUtf8(*answer);
    co_return result;
}

// Text made only of spaces counts as absent, so a reader of these values need not test for blanks.
std::optional<QString> trimmedText(const Json &map, const char *key)
{
    auto text = serverread::optText(map, key);
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

// Tries a date-time with milliseconds, then one without, then a bare date, which becomes the first
// moment of that day in local time. Text that fits none gives nothing instead of an invalid
// QDateTime.
std::optional<QDateTime> parseDateTime(const Json &map, const char *key)
{
    auto text = serverread::optText(map, key);
    if (!text)
        return std::nullopt;
    QDateTime dt = QDateTime::fromString(text->trimmed(), Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text->trimmed(), Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(text->trimmed(), Qt::ISODate);
        if (d.isValid())
            dt = d.startOfDay();
    }
    if (!dt.isValid())
        return std::nullopt;
    return dt;
}

} // namespace

// Raising the generation is what stops a load still waiting for its answer. Clearing alone would
// let that load write its values back afterwards.
void invalidateFESession()
{
    ++feSessionGeneration;
    clearValues();
}

// Objects are followed through nested "id" members, so {"id": {"id": " 7 "}} gives 7. 7.9 gives 7
// and -7.9 gives -7, while "7a", an empty text, null and a boolean give nothing.
std::optional<qint64> feReferenceId(const Json &value)
{
    if (value.is_object()) {
        auto it = value.find("id");
        if (it == value.end())
            return std::nullopt;
        return feReferenceId(*it);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Casting a double outside the range of qint64 is undefined behaviour. The bound of 9.0e18
        // stays below the largest qint64, about 9.22e18, and NaN and infinity are refused first.
        if (!std::isfinite(d) || std::fabs(d) > 9.0e18)
            return std::nullopt;
        return static_cast<qint64>(std::trunc(d));
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 v = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok, 10);
        if (ok)
            return v;
    }
    return std::nullopt;
}

namespace {
std::optional<qint64> fieldId(const Json &row, const char *key)
{
    if (!row.is_object())
        return std::nullopt;
    auto it = row.find(key);
    if (it == row.end())
        return std::nullopt;
    return feReferenceId(*it);
}
} // namespace

// For organization 11 and rows (org 0, id 5), (org 11, id 9), (org 11, id 7) the order becomes 7,
// 9, 5. Row 7 is returned, with a warning because organization 11 has two rows.
std::optional<Json> selectFEConfig(const QList<Json> &rows, qint64 organizationId)
{
    // Points into the caller's list, so sorting moves small records and not whole JSON rows.
    struct Kept
    {
        qint64 org;
        qint64 id;
        const Json *row;
    };
    QList<Kept> kept;
    for (const Json &row : rows) {
        const auto org = fieldId(row, "AD_Org_ID");
        // A row without a readable id counts as id 0 and so sorts before the positive ids of its
        // organization.
        if (org && (*org == organizationId || *org == 0))
            kept.append({*org, fieldId(row, "id").value_or(0), &row});
    }
    if (kept.isEmpty())
        return std::nullopt;
    std::stable_sort(kept.begin(), kept.end(), [organizationId](const Kept &a, const Kept &b) {
        const bool aOwn = a.org == organizationId;
        const bool bOwn = b.org == organizationId;
        if (aOwn != bOwn)
            return aOwn;
        return a.id < b.id;
    });
    // After the sort the front row names the winning organization. Duplicates in organization 0
    // raise no warning when the organization has a row of its own.
    const qint64 firstOrg = kept.front().org;
    const auto sameOrg
        = std::count_if(kept.begin(), kept.end(), [firstOrg](const Kept &k) { return k.org == firstOrg; });
    if (sameOrg > 1) {
        CurrentLogMessage::add(QStringLiteral("Multiple FE configurations for organization ")
                                   + QString::number(firstOrg) + QStringLiteral("; selecting lowest ID."),
                               tagFE, QStringLiteral("WARNING"));
    }
    return *kept.front().row;
}

QCoro::Task<> loadFESession()
{
    // The local copy is this load's ticket, compared with the shared number after the last wait.
    const qint64 generation = feSessionGeneration + 1;
    feSessionGeneration = generation;
    clearValues();

    // Copied before the first wait, since the sign-in may change while a request is under way.
    const std::optional<qint64> organization = Token::organizationId;
    const std::optional<QString> token = Token::authorization;
    if (!organization || !token)
        co_return;

    try {
        const HttpHeaders headers = serverread::headers(serverread::contentTypeUtf8, token);
        QList<Json> collected;
        qint64 skip = 0;
        for (;;) {
            // The fixed order by id keeps the pages consistent with each other. With 250 rows the
            // skips are 0, 100 and 200.
            const QUrl url = query::Url(EndPoints::fePACConfig())
                                 .filter(QStringLiteral("AD_Org_ID eq ") + QString::number(*organization)
                                         + QStringLiteral(" OR AD_Org_ID eq 0"))
                                 .select(QStringLiteral("AD_Org_ID,FE_PAC_ID"))
                                 .orderBy(QStringLiteral("FE_PAC_Config_ID"))
                                 .top(100)
                                 .skip(skip)
                                 .url();
            const QString failurePrefix = QStringLiteral("FE config HTTP ");
            const Json page = co_await boundedRead(url, headers, failurePrefix);
            const Json rows = serverread::records(page);
            for (const Json &row : rows)
                collected.append(row);
            // Without this stop, a row-count higher than what the server delivers would repeat the
            // same request for ever.
            if (rows.empty())
                break;
            // A missing row-count falls back to the rows in hand, which ends the loop after this
            // page.
            const auto rowCount = json::integer(page, "row-count").value_or(collected.size());
            if (collected.size() >= rowCount)
                break;
            // Advances by the rows received, not by 100, so a shorter page leaves no gap.
            skip += static_cast<qint64>(rows.size());
        }

        const auto row = selectFEConfig(collected, *organization);
        if (!row)
            co_return;

        const auto providerId = fieldId(*row, "FE_PAC_ID");
        // Stays an empty object when the row names no provider or the provider is not found. The
        // configuration then still counts as present, with its four provider values absent.
        Json provider = Json::object();
        if (providerId) {
            const QUrl url = query::Url(EndPoints::fePAC())
                                 .filter(QStringLiteral("FE_PAC_ID eq ") + QString::number(*providerId))
                                 .select(QStringLiteral("FE_LegalName,TaxID,FE_Resolution,FE_ResolutionDate"))
                                 .url();
            const QString failurePrefix = QStringLiteral("FE PAC HTTP ");
            const Json page = co_await boundedRead(url, headers, failurePrefix);
            const Json rows = serverread::records(page);
            if (!rows.empty() && rows.front().is_object())
                provider = rows.front();
        }

        // There is no wait between this check and the last assignment, so no other coroutine of
        // this thread can come in between. A renewed token also discards the result, even for the
        // same organization.
        if (feSessionGeneration != generation || Token::authorization != token || Token::organizationId != organization)
            co_return;

        hasFEConfig = true;
        fePACConfigID = fieldId(*row, "id");
        feOrgID = fieldId(*row, "AD_Org_ID");
        fePACID = providerId;
        feLegalName = trimmedText(provider, "FE_LegalName");
        fePACTaxID = trimmedText(provider, "TaxID");
        feResolution = trimmedText(provider, "FE_Resolution");
        feResolutionDate = parseDateTime(provider, "FE_ResolutionDate");
    } catch (const std::exception &e) {
        CurrentLogMessage::add(QString::fromUtf8(e.what()), tagFE, QStringLiteral("WARNING"));
    }
}
