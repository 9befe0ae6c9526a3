/*
 * Reads the organisation form's data from the server and writes its edits back, one HTTP request
 * after another. The operations first settle the sign-in, then build their URLs, check the status
 * and turn answers into Json records. A save carries an OrgWriteTarget by value, so its requests
 * go out under the session it began with; signedIn copies the shared Token and POS values into
 * that target. A 401 met after that session ended travels as an exception up to the operation,
 * which reports it in its result. The two lookups share one paging loop.
 */
#include "views/Home/settings/org_settings_service.h"

#include "API/authorized_request.h"
#include "API/end_points.h"
#include "API/pos.h"
#include "API/server_read.h"
#include "API/token.h"
#include "API/write_answer.h"
#include "platform/http_response.h"
#include "platform/json_read.h"
#include "platform/query.h"
#include "shared/current_log_message.h"
#include "views/Auth/sign_in.h"
#include "views/Home/settings/pos_printer_service.h"

#include <stdexcept>

namespace {

const QString kError = QStringLiteral("ERROR");
const QString kInfo = QStringLiteral("INFO");
const QByteArray kReadType = QByteArrayLiteral("application/json; charset=UTF-8");
// The writes name JSON without a charset.
const QByteArray kWriteType = QByteArrayLiteral("application/json");
// Must equal the number of rows the server puts in a page, since the requests name no page size: a
// larger step would jump over rows and a smaller one would list some twice.
constexpr qint64 kLookupStep = 100;

QString exceptionText(const std::exception &e) { return QString::fromUtf8(e.what()); }

// A step refused for a save's token after the session it began in ended:
// the token can never be taken again, so the save ends there.
class RefusedAfterItsSession : public std::runtime_error
{
public:
    RefusedAfterItsSession()
        : std::runtime_error("el servidor ya no acepta el token de la sesión que terminó; no se envió nada más")
    {}
};

// Both conditions count: a 401 while the session lasts stays an ordinary failed answer for the
// caller to log, and any other status passes even after the session ended.
void endIfRefusedAfterItsSession(const HttpResponse &answer, const api::WriteSession &session)
{
    if (answer.status == 401 && session.ended())
        throw RefusedAfterItsSession();
}

// One PUT of a save, under the sign-in the save began with.
QCoro::Task<HttpResponse> putStep(api::WriteSession session, QUrl url, Json body)
{
    QCoro::Task<HttpResponse> sending = session.putJson(url, kWriteType, body);
    HttpResponse answer = co_await std::move(sending);
    endIfRefusedAfterItsSession(answer, session);
    co_return answer;
}

// Maps and lists give no text, unlike json::textOrEmpty.
QString scalarText(const Json &row, const char *key) { return serverread::optText(row, key).value_or(QString()); }

// The slash is added here, so the base must come without one at its end; key 11 gives the base
// followed by /11. The key goes through pathSegment because a universal id is text from the
// server.
QUrl byId(const QString &base, const QString &key)
{
    return query::strictUrl(base + QLatin1Char('/') + query::pathSegment(key));
}

// Only these two count: a 201 or 202 to a PUT would be reported as a failed write.
bool isWriteSuccess(int status) { return status == 200 || status == 204; }

// A failed write whose answer is not the server's own may have been made.
bool answerLostIn(const HttpResponse &failed) { return api::writeVerdict(failed) == api::WriteVerdict::PossiblyDone; }

// Row count as the server gives it: an integer, or the integer of its text.
qint64 rowCountOf(const Json &page)
{
    // The key must be known to exist before the read below, because operator[] on a const Json
    // neither adds nor reports a missing one. A result of 0 makes the paging stop after its first
    // page.
    if (!page.is_object() || !page.contains("row-count"))
        return 0;
    const Json &value = page["row-count"];
    if (value.is_number_integer())
        return value.get<qint64>();
    // Other kinds are judged by their text: the string " 250 " gives 250, while 250.5, true or
    // null do not parse as an integer and count as 0.
    const QString text
        = value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromUtf8(json::dump(value));
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// Asks for pages until the count is reached, turning each object row into a lookup record. The
// function `page` builds the URL for a given number of rows to skip and is held by value, as the
// caller's own object may be gone when a later page is due.
QCoro::Task<QList<LookupRecord>> fetchLookup(ScreenContext context, QString tag, std::function<QUrl(qint64)> page)
{
    QList<LookupRecord> out;
    try {
        co_await usuarioAuth(context);
        qint64 skip = 0;
        for (;;) {
            const QUrl url = page(skip);
            const HttpResponse r = co_await api::authorizedGet(url, kReadType);
            // A status failure keeps the pages read so far: if the third page fails, the rows of
            // the first two are still given.
            if (r.status != 200) {
                CurrentLogMessage::add(tag + QStringLiteral(": ") + serverread::statusAndBody(r), tag, kError);
                co_return out;
            }
            const Json answer = serverread::decodeUtf8(r);
            const Json rows = serverread::strictRecords(answer, serverread::AbsentRecords::EmptyUnlessNull);
            const qint64 rowCount = rowCountOf(answer);
            for (const Json &row : rows)
                if (row.is_object())
                    out.append(orgsettings::_normalizeLookup(row));
            // With 250 rows the skips are 0, 100 and 200, and 200 + 100 >= 250 ends the loop; with
            // exactly 100 rows the first page is enough. An empty page ends it too, whatever the
            // count says.
            if (rows.empty() || skip + kLookupStep >= rowCount)
                co_return out;
            skip += kLookupStep;
        }
    } catch (const std::exception &e) {
        // An exception drops the pages already read.
        CurrentLogMessage::add(QStringLiteral("Excepcion en ") + tag + QStringLiteral(": ") + exceptionText(e), tag,
                               kError);
        const QList<LookupRecord> result{};
        co_return result;
    }
}

} // namespace

namespace orgsettings {

// Needs an object, since value() raises on other kinds; fetchLookup filters for that. An absent id
// becomes null, and a row with neither Name nor identifier gets the name "", so both keys are
// there in every record.
LookupRecord _normalizeLookup(const Json &row)
{
    Json out = Json::object();
    out["id"] = row.value("id", Json());
    QString name;
    if (auto n = serverread::optText(row, "Name"))
        name = *n;
    else if (auto i = serverread::optText(row, "identifier"))
        name = *i;
    out["name"] = json::fromQString(name);
    if (row.contains("CountryCode") && !row["CountryCode"].is_null())
        out["CountryCode"] = row["CountryCode"];
    return out;
}

QString visualAddress(const Json &location)
{
    QString text;
    if (auto identifier = serverread::optText(location, "identifier"))
        text = *identifier;
    else
        text = scalarText(location, "Address1");
    if (text.trimmed().remove(QLatin1Char(',')).isEmpty())
        return scalarText(location, "Address1");
    return text;
}

// Filters by the organisation's number, as in "AD_Org_ID eq 11", and uses the first row alone. The
// caller can tell three cases apart: failed set, no row, and a row.
QCoro::Task<OrgInfoRead> _fetchOrgInfoByOrgId(qint64 organizationId, api::WriteSession session)
{
    const QUrl url = query::Url(EndPoints::adOrgInfo())
                         .filter(QStringLiteral("AD_Org_ID eq ") + QString::number(organizationId))
                         .url();
    QCoro::Task<HttpResponse> reading = session.get(url, kReadType);
    const HttpResponse r = co_await std::move(reading);
    // Must precede the status test: that one would turn the 401 into a failed read, and a save
    // would then go on to its address write.
    endIfRefusedAfterItsSession(r, session);
    if (r.status != 200) {
        CurrentLogMessage::add(QStringLiteral("fetchOrganizationSettings AD_OrgInfo: ") + serverread::statusAndBody(r),
                               QStringLiteral("fetchOrganizationSettings"), kError);
        const OrgInfoRead failed{true, std::nullopt};
        co_return failed;
    }
    const Json rows = serverread::strictRecords(serverread::decodeUtf8(r), serverread::AbsentRecords::EmptyUnlessNull);
    OrgInfoRead read;
    if (!rows.empty() && rows.front().is_object())
        read.row = rows.front();
    co_return read;
}

// Treats a blank id like a missing one, and only the last source costs a request. A refusal or an
// exception of that read passes through to the save that asked.
QCoro::Task<std::optional<QString>> _resolveOrgInfoUU(OrgWriteTarget target)
{
    std::optional<QString> known = target.orgInfoUid;
    // Else read since by the same session (an earlier step of this save).
    if ((!known || known->trimmed().isEmpty()) && !target.session.ended())
        known = POS::orgInfoUid;
    if (known && !known->trimmed().isEmpty())
        co_return known;
    // Reached only without a known id: 0 and no organisation both end here, with no request sent.
    if (!target.organizationId || *target.organizationId == 0)
        co_return std::nullopt;
    QCoro::Task<OrgInfoRead> reading = _fetchOrgInfoByOrgId(*target.organizationId, target.session);
    const OrgInfoRead info = co_await std::move(reading);
    // Stays empty for a failed read, for no row and for a row without uid alike. The empty value
    // is stored too, so a later save finds nothing known and reads again.
    std::optional<QString> uid;
    if (info.row)
        uid = serverread::optText(*info.row, "uid");
    // The next session's own id is not this save's to set.
    if (!target.session.ended())
        POS::orgInfoUid = uid;
    co_return uid;
}

} // namespace orgsettings

// These are copies, so later changes of Token and POS do not reach a save under way. To be called
// before the save's first wait, while the values still belong to the session that is saving.
OrgWriteTarget OrgWriteTarget::signedIn()
{
    OrgWriteTarget target{api::WriteSession::signedIn(), Token::organizationId, POS::orgInfoUid};
    return target;
}

// Three reads in a row: AD_Org, then AD_OrgInfo, whose C_Location_ID leads to the address. A
// failure in the first two gives nothing; one in the third gives a record with the address marked
// unread.
QCoro::Task<std::optional<OrgSettingsRecord>> fetchOrganizationSettings(ScreenContext context)
{
    const QString tag = QStringLiteral("fetchOrganizationSettings");
    try {
        co_await usuarioAuth(context);
        if (!Token::organizationId) {
            CurrentLogMessage::add(QStringLiteral("fetchOrganizationSettings: organizacion no definida"), tag, kError);
            co_return std::nullopt;
        }
        // Kept in a local because the waits below let other code run: both AD_Org and AD_OrgInfo
        // must be asked for the same organisation.
        const qint64 orgId = *Token::organizationId;
        const QUrl url
            = query::Url(EndPoints::adOrg()).filter(QStringLiteral("AD_Org_ID eq ") + QString::number(orgId)).url();
        const HttpResponse r = co_await api::authorizedGet(url, kReadType);
        if (r.status != 200) {
            CurrentLogMessage::add(QStringLiteral("fetchOrganizationSettings AD_Org: ") + serverread::statusAndBody(r),
                                   tag, kError);
            co_return std::nullopt;
        }
        const Json rows
            = serverread::strictRecords(serverread::decodeUtf8(r), serverread::AbsentRecords::EmptyUnlessNull);
        if (rows.empty() || !rows.front().is_object()) {
            CurrentLogMessage::add(QStringLiteral("fetchOrganizationSettings: AD_Org no encontrado"), tag, kError);
            co_return std::nullopt;
        }
        const Json org = rows.front();

        const api::WriteSession session = api::WriteSession::signedIn();
        QCoro::Task<orgsettings::OrgInfoRead> reading = orgsettings::_fetchOrgInfoByOrgId(orgId, session);
        const orgsettings::OrgInfoRead info = co_await std::move(reading);
        // Unread, the tax id, check digit, phone, e-mail and address would
        // show empty and a save would write the typed tax id over the
        // server's: the form says it could not load instead.
        if (info.failed)
            co_return std::nullopt;
        if (info.row) {
            if (auto uid = serverread::optText(*info.row, "uid"))
                POS::orgInfoUid = *uid;
        }
        // Without an info row the tax and contact texts come out as "" and there is no address id,
        // so the location is not asked for.
        const Json orgInfo = info.row.value_or(Json::object());

        // An address that cannot be read is marked, not shown empty: a save
        // of the empty fields would erase it on the server.
        Json location = Json::object();
        bool haveLocation = false;
        bool addressUnread = false;
        const std::optional<qint64> infoLocationId = json::refId(orgInfo, "C_Location_ID");
        if (infoLocationId) {
            const QUrl locationUrl = byId(EndPoints::cLocation(), QString::number(*infoLocationId));
            // Its own handler keeps an address failure from reaching the outer one, which would
            // drop the name and tax data already read.
            try {
                const HttpResponse lr = co_await api::authorizedGet(locationUrl, kReadType);
                if (lr.status == 200) {
                    const Json answer = serverread::decodeUtf8(lr);
                    if (!answer.is_object())
                        throw std::runtime_error("C_Location no es un objeto JSON");
                    location = answer;
                    haveLocation = true;
                } else {
                    CurrentLogMessage::add(QStringLiteral("fetchOrganizationSettings C_Location: ")
                                               + serverread::statusAndBody(lr),
                                           tag, kError);
                }
            } catch (const std::exception &e) {
                CurrentLogMessage::add(QStringLiteral("fetchOrganizationSettings C_Location: ") + exceptionText(e), tag,
                                       kError);
            }
            addressUnread = !haveLocation;
        }

        Json record = Json::object();
        record["adOrgId"] = json::intOrNull(json::integer(org, "id"));
        // No ?: with temporaries in a coroutine ("Coroutine rules" in ARCHITECTURE.md).
        std::optional<qint64> locationId = infoLocationId;
        // The id of the row itself wins; the reference from AD_OrgInfo remains when the row was
        // not read, which is why an unread address still carries cLocationId.
        if (haveLocation && json::integer(location, "id"))
            locationId = json::integer(location, "id");
        record["cLocationId"] = json::intOrNull(locationId);
        record["name"] = json::fromQString(scalarText(org, "Name"));
        record["taxId"] = json::fromQString(scalarText(orgInfo, "TaxID"));
        record["dv"] = json::fromQString(scalarText(orgInfo, "dv"));
        record["phone"] = json::fromQString(scalarText(orgInfo, "Phone2"));
        record["email"] = json::fromQString(scalarText(orgInfo, "EMail"));
        record["countryId"] = json::intOrNull(json::refId(location, "C_Country_ID"));
        record["cityId"] = json::intOrNull(json::refId(location, "C_City_ID"));
        record["cityName"] = json::fromQString(scalarText(location, "City"));
        record["address1"] = json::fromQString(scalarText(location, "Address1"));
        QString shownAddress;
        if (haveLocation)
            shownAddress = orgsettings::visualAddress(location);
        record["visualAddress"] = json::fromQString(shownAddress);
        record["addressUnread"] = addressUnread;
        co_return record;
    } catch (const std::exception &e) {
        CurrentLogMessage::add(QStringLiteral("Excepcion en fetchOrganizationSettings: ") + exceptionText(e), tag,
                               kError);
        co_return std::nullopt;
    }
}

// Writes the name, the tax and contact data, and the address, in that order. The writes are not
// one transaction: a step answered with a failure is logged and the next still runs, and what was
// already written stays.
QCoro::Task<OrgWriteResult> saveOrganizationSettings(ScreenContext context, OrgSettingsChanges changes,
                                                     OrgWriteTarget target)
{
    const QString tag = QStringLiteral("saveOrganizationSettings");
    OrgWriteResult result;
    try {
        QCoro::Task<> authorizing = authorizeWhileSessionLasts(context, target.session);
        co_await std::move(authorizing);
        std::optional<qint64> orgId = changes.orgId;
        if (!orgId)
            orgId = target.organizationId;

        // Name.
        if (!orgId) {
            CurrentLogMessage::add(QStringLiteral("saveOrganizationSettings AD_Org: id nulo, no se actualizo Name"),
                                   tag, kError);
        } else {
            Json body = Json::object();
            body["Name"] = json::fromQString(changes.name.trimmed());
            const QUrl url = byId(EndPoints::adOrg(), QString::number(*orgId));
            QCoro::Task<HttpResponse> writing = putStep(target.session, url, body);
            const HttpResponse r = co_await std::move(writing);
            if (isWriteSuccess(r.status)) {
                CurrentLogMessage::add(
                    QStringLiteral("saveOrganizationSettings AD_Org OK: %1, id=%2").arg(r.status).arg(*orgId), tag,
                    kInfo);
                // The one place that sets success. With name 200, tax data 500 and address 204 it
                // goes true, then false, and the last step leaves it false.
                result.success = true;
            } else {
                CurrentLogMessage::add(
                    QStringLiteral("saveOrganizationSettings AD_Org: ") + serverread::statusAndBody(r), tag, kError);
                result.answerLost = answerLostIn(r);
            }
        }

        // Tax and contact data; an empty optional member keeps the stored value.
        QCoro::Task<std::optional<QString>> resolving = orgsettings::_resolveOrgInfoUU(target);
        const std::optional<QString> uid = co_await std::move(resolving);
        if (!uid || uid->trimmed().isEmpty()) {
            CurrentLogMessage::add(
                QStringLiteral(
                    "saveOrganizationSettings AD_OrgInfo: uid nulo, no se actualizaron datos fiscales/contacto"),
                tag, kError);
            result.success = false;
        } else {
            Json body = Json::object();
            body["TaxID"] = json::fromQString(changes.taxId.trimmed());
            // Trimmed for the test and for sending: " 7 " goes out as "7", and blanks alone leave
            // the key out.
            if (!changes.dv.trimmed().isEmpty())
                body["dv"] = json::fromQString(changes.dv.trimmed());
            if (!changes.phone.trimmed().isEmpty())
                body["Phone2"] = json::fromQString(changes.phone.trimmed());
            if (!changes.email.trimmed().isEmpty())
                body["EMail"] = json::fromQString(changes.email.trimmed());
            const QUrl url = byId(EndPoints::adOrgInfo(), *uid);
            QCoro::Task<HttpResponse> writing = putStep(target.session, url, body);
            const HttpResponse r = co_await std::move(writing);
            if (isWriteSuccess(r.status)) {
                CurrentLogMessage::add(
                    QStringLiteral("saveOrganizationSettings AD_OrgInfo OK: %1, uid=%2").arg(r.status).arg(*uid), tag,
                    kInfo);
            } else {
                CurrentLogMessage::add(QStringLiteral("saveOrganizationSettings AD_OrgInfo: ")
                                           + serverread::statusAndBody(r),
                                       tag, kError);
                result.success = false;
                // Joined with or, so a lost answer in an earlier step is not forgotten when a
                // later step gets a clear refusal.
                result.answerLost = result.answerLost || answerLostIn(r);
            }
        }

        // Address, only for an organisation that has one.
        if (changes.locationId) {
            // The caller must leave locationId out for an address that could not be read: City and
            // Address1 are always in the body, so empty texts would replace the stored ones.
            Json body = Json::object();
            if (changes.countryId)
                body["C_Country_ID"] = Json{{"id", *changes.countryId}};
            // References go as objects, such as {"id": 42}; without a chosen city the key is left
            // out rather than sent as null.
            if (changes.cityId)
                body["C_City_ID"] = Json{{"id", *changes.cityId}};
            body["City"] = json::fromQString(changes.cityName.trimmed());
            body["Address1"] = json::fromQString(changes.address1.trimmed());
            const QUrl url = byId(EndPoints::cLocation(), QString::number(*changes.locationId));
            QCoro::Task<HttpResponse> writing = putStep(target.session, url, body);
            const HttpResponse r = co_await std::move(writing);
            if (!isWriteSuccess(r.status)) {
                CurrentLogMessage::add(QStringLiteral("saveOrganizationSettings C_Location: ")
                                           + serverread::statusAndBody(r),
                                       tag, kError);
                result.success = false;
                result.answerLost = result.answerLost || answerLostIn(r);
            }
        }
        co_return result;
    } catch (const RefusedAfterItsSession &e) {
        // This handler must stay above the general one, which would also match and would build a
        // new result without the refused mark.
        CurrentLogMessage::add(QStringLiteral("Excepcion en saveOrganizationSettings: ") + exceptionText(e), tag,
                               kError);
        // What went before stays as its answers said.
        result.success = false;
        result.refusedAfterItsSession = true;
        co_return result;
    } catch (const std::exception &e) {
        CurrentLogMessage::add(QStringLiteral("Excepcion en saveOrganizationSettings: ") + exceptionText(e), tag,
                               kError);
        OrgWriteResult failed;
        failed.answerLost = http::sentWithoutAnswer(e);
        co_return failed;
    }
}

// Finds the id of the info row and writes the logo into that row with a single PUT. The result is
// true only when the server answered 200 or 204.
QCoro::Task<OrgWriteResult> updateOrgLogo(ScreenContext context, QByteArray bytes, OrgWriteTarget target)
{
    const QString tag = QStringLiteral("updateOrgLogo");
    try {
        QCoro::Task<> authorizing = authorizeWhileSessionLasts(context, target.session);
        co_await std::move(authorizing);
        // Checked before the id is resolved, as _resolveOrgInfoUU gives back a known id without
        // looking at the organisation.
        if (!target.organizationId || *target.organizationId == 0) {
            CurrentLogMessage::add(QStringLiteral("updateOrgLogo: intento de guardar en Org 0 o token nulo"), tag,
                                   kError);
            const OrgWriteResult failed{};
            co_return failed;
        }
        QCoro::Task<std::optional<QString>> resolving = orgsettings::_resolveOrgInfoUU(target);
        const std::optional<QString> uid = co_await std::move(resolving);
        if (!uid || uid->trimmed().isEmpty()) {
            CurrentLogMessage::add(QStringLiteral("updateOrgLogo: OrgInfo uid no encontrado"), tag, kError);
            const OrgWriteResult failed{};
            co_return failed;
        }
        Json logo = Json::object();
        // Base64 turns every 3 bytes into 4 characters, so a logo of 300,000 bytes makes a text of
        // 400,000 in the body.
        logo["data"] = bytes.toBase64().toStdString();
        Json body = Json::object();
        body["Logo_ID"] = logo;
        const QUrl url = byId(EndPoints::adOrgInfo(), *uid);
        QCoro::Task<HttpResponse> writing = putStep(target.session, url, body);
        const HttpResponse r = co_await std::move(writing);
        if (!isWriteSuccess(r.status)) {
            CurrentLogMessage::add(QStringLiteral("updateOrgLogo PUT: ") + serverread::statusAndBody(r), tag, kError);
            OrgWriteResult failed;
            failed.answerLost = answerLostIn(r);
            co_return failed;
        }
        // The ticket data is the signed-in session's: another one's logo stays.
        if (!target.session.ended())
            POS::printerLogoIsCustom = true;
        const OrgWriteResult done{true, false};
        co_return done;
    } catch (const RefusedAfterItsSession &e) {
        CurrentLogMessage::add(QStringLiteral("Excepcion en updateOrgLogo: ") + exceptionText(e), tag, kError);
        OrgWriteResult refused;
        refused.refusedAfterItsSession = true;
        co_return refused;
    } catch (const std::exception &e) {
        CurrentLogMessage::add(QStringLiteral("Excepcion en updateOrgLogo: ") + exceptionText(e), tag, kError);
        OrgWriteResult failed;
        failed.answerLost = http::sentWithoutAnswer(e);
        co_return failed;
    }
}

// Not a coroutine itself: it hands over the task of fetchLookup. The fixed order by Name matters
// for paging, since pages cut from differently ordered answers could repeat or miss rows.
QCoro::Task<QList<LookupRecord>> fetchCountries(ScreenContext context)
{
    return fetchLookup(context, QStringLiteral("fetchCountries"), [](qint64 skip) {
        return query::Url(EndPoints::cCountry())
            .skip(skip)
            .select(QStringLiteral("Name,CountryCode"))
            .orderBy(QStringLiteral("Name"))
            .url();
    });
}

// The lambda captures countryId by value because it is called again for later pages, when
// fetchCities has already returned.
QCoro::Task<QList<LookupRecord>> fetchCities(ScreenContext context, qint64 countryId)
{
    return fetchLookup(context, QStringLiteral("fetchCities"), [countryId](qint64 skip) {
        return query::Url(EndPoints::cCity())
            .skip(skip)
            .filter(QStringLiteral("C_Country_ID eq ") + QString::number(countryId))
            .select(QStringLiteral("Name"))
            .orderBy(QStringLiteral("Name"))
            .url();
    });
}
