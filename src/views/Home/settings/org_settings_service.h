#pragma once
// Server side of the organisation form: the organisation's name (AD_Org), its
// tax and contact data and logo (AD_OrgInfo, addressed by its universal id),
// its address (C_Location) and the country and city lookups. Nothing here
// raises or shows anything: every failure is logged at level "ERROR" under the
// operation's tag and the operation gives its empty value.
#include "API/write_session.h"
#include "platform/json.h"
#include "shared/session_ui.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

// {"adOrgId", "cLocationId", "name", "taxId", "dv", "phone", "email",
//  "countryId", "cityId", "cityName", "address1", "visualAddress",
//  "addressUnread"} in this order; texts are "" when absent, the three
// location ids null. "addressUnread" is true when the organisation has an
// address that could not be read: its members are then empty but for
// "cLocationId", and a save must not write them back over the server's.
using OrgSettingsRecord = Json;
// {"id", "name"[, "CountryCode"]}.
using LookupRecord = Json;

// What the form hands to a save; the texts are trimmed here.
struct OrgSettingsChanges
{
    std::optional<qint64> orgId;
    QString name;
    QString taxId;
    QString dv;
    QString phone;
    QString email;
    std::optional<qint64> locationId;
    std::optional<qint64> countryId;
    std::optional<qint64> cityId;
    QString cityName;
    QString address1;
};

// What the writes of an operation came to. A write that failed without the
// server's own answer (no answer, a cut one, a gateway's or any page that is
// not the server's JSON error) may have been made: `answerLost` says so.
struct OrgWriteResult
{
    bool success = false;
    bool answerLost = false;
    // A step was refused for the save's token after its session had ended:
    // the save ended there, nothing more of it went out.
    bool refusedAfterItsSession = false;
    explicit operator bool() const { return success; }
};

// The organisation a save writes, fixed when the save begins: the sign-in it
// began with (every request of the save goes out under it), that session's
// organisation and the universal id of its info row as the session knew it.
// Once that session has ended the save touches nothing of the next one (its
// ticket data, its organisation info id).
struct OrgWriteTarget
{
    api::WriteSession session;
    std::optional<qint64> organizationId;
    std::optional<QString> orgInfoUid;

    // The signed-in session's, now.
    static OrgWriteTarget signedIn();
};

// Nothing when the organisation or its info could not be read (a form
// filled from it would show, and save, empty values); an address that could
// not be read is marked in the record instead.
QCoro::Task<std::optional<OrgSettingsRecord>> fetchOrganizationSettings(ScreenContext context);
// Succeeds only when the name and the tax and contact data were written and
// the address write, when there was one, succeeded. The three writes always
// run, each once, unless one is refused for the target's token after its
// session ended.
QCoro::Task<OrgWriteResult> saveOrganizationSettings(ScreenContext context, OrgSettingsChanges changes,
                                                     OrgWriteTarget target);
// Sends the bytes as they are (Base64); sets POS::printerLogoIsCustom on
// success while the target's session lasts.
QCoro::Task<OrgWriteResult> updateOrgLogo(ScreenContext context, QByteArray bytes, OrgWriteTarget target);
// Paged by 100 with the server's page size; ordered by name.
QCoro::Task<QList<LookupRecord>> fetchCountries(ScreenContext context);
QCoro::Task<QList<LookupRecord>> fetchCities(ScreenContext context, qint64 countryId);

namespace orgsettings {

LookupRecord _normalizeLookup(const Json &row);
// The one-line address of a location row: its identifier unless that is
// nothing but blanks and commas, else its Address1.
QString visualAddress(const Json &location);
// The AD_OrgInfo row of an organisation, none when it has none, or a failed
// read (a status failure, logged under "fetchOrganizationSettings"); a
// failed request raises. Read under `session`.
struct OrgInfoRead
{
    bool failed = false;
    std::optional<Json> row;
};
QCoro::Task<OrgInfoRead> _fetchOrgInfoByOrgId(qint64 organizationId, api::WriteSession session);
// The target's universal id when it knew one, else POS::orgInfoUid while its
// session lasts, else read (and stored in POS::orgInfoUid while its session
// lasts); nothing without an organisation.
QCoro::Task<std::optional<QString>> _resolveOrgInfoUU(OrgWriteTarget target);

} // namespace orgsettings
