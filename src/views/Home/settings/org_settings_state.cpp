/*
 * Holds what the organisation form knows and drives its loading, editing and saving, telling the
 * view of it by signals. Loading and saving are coroutines that may outlive the object, so each
 * checks a QPointer after a wait before touching a member. m_busy spans a load or a save; while it
 * is set, markChanged is ignored, so filling the fields does not count as an edit. Together with
 * m_changed and m_loadFailed it decides whether a save may start.
 */
#include "views/Home/settings/org_settings_state.h"

#include "API/pos.h"
#include "platform/json_read.h"
#include "views/Home/settings/org_settings_save.h"

#include <QPointer>

namespace {

const QString kLinesLoaded = QStringLiteral("Configuración cargada");
const QString kLinesPending = QStringLiteral("Cambios pendientes de guardar");

} // namespace

OrgSettingsState::OrgSettingsState(ScreenContext context, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_logo(POS::printerLogo.value_or(QByteArray()))
{}

// A failed load blocks saving until a later load succeeds, even when the user has edited fields.
bool OrgSettingsState::canSave(const QString &typedTaxId) const
{
    return !m_busy && !m_loadFailed && m_changed && !typedTaxId.trimmed().isEmpty();
}

void OrgSettingsState::setBusy(bool busy)
{
    m_busy = busy;
    emit changed();
}

QCoro::Task<> OrgSettingsState::load()
{
    QPointer<OrgSettingsState> self(this);
    setBusy(true);
    const ScreenContext context = m_context;
    // A save from a form left meanwhile may still be writing: read after it,
    // not the values it is replacing.
    if (const OrgSettingsSave *running = OrgSettingsSave::running()) {
        // Only the end of the save matters here, not how it went: the reads below fetch what the
        // server holds now.
        const OrgSettingsSaveOutcome earlier = co_await running->ended();
        Q_UNUSED(earlier);
        if (!self)
            co_return;
    }
    const QList<LookupRecord> countries = co_await fetchCountries(context);
    if (!self)
        co_return;
    m_countries = countries;
    const std::optional<OrgSettingsRecord> record = co_await fetchOrganizationSettings(context);
    if (!self)
        co_return;
    // Without the organisation the fields would be empty and a save would
    // send the empty values: the form says so and waits for a retry.
    m_loadFailed = !record;
    if (record) {
        applyRecord(*record);
        if (m_countryId) {
            const qint64 countryId = *m_countryId;
            const QList<LookupRecord> cities = co_await fetchCities(context, countryId);
            if (!self)
                co_return;
            m_cities = cities;
        }
    }
    if (POS::isPOSMode && POS::cPosID) {
        const qint64 posId = *POS::cPosID;
        const api::WriteSession session = api::WriteSession::signedIn();
        QCoro::Task<TicketLinesRead> reading = fetchPOSPrinterConfig(context, posId, session);
        const TicketLinesRead lines = co_await std::move(reading);
        if (!self)
            co_return;
        // Saving without knowing the terminal's row would create a second one.
        if (lines.failed)
            m_loadFailed = true;
        if (lines.record)
            applyTicketLines(*lines.record);
    }
    endLoad();
}

// Fills the form from data in hand, with no request. m_busy is set first so that slots answering
// recordLoaded can fill the fields without marking a change.
void OrgSettingsState::showLoaded(const std::optional<OrgSettingsRecord> &record, const QList<LookupRecord> &countries,
                                  const QList<LookupRecord> &cities, const std::optional<Json> &ticketLines)
{
    m_busy = true;
    m_countries = countries;
    if (record)
        applyRecord(*record);
    m_cities = cities;
    if (ticketLines && POS::isPOSMode)
        applyTicketLines(*ticketLines);
    endLoad();
}

void OrgSettingsState::applyRecord(const OrgSettingsRecord &record)
{
    m_orgId = json::integer(record, "adOrgId");
    m_locationId = json::integer(record, "cLocationId");
    m_countryId = json::integer(record, "countryId");
    m_cityId = json::integer(record, "cityId");
    m_cityName = json::text(record, "cityName");
    m_addressUnread = json::boolean(record, "addressUnread");
    emit recordLoaded(record);
}

void OrgSettingsState::applyTicketLines(const Json &lines)
{
    m_printerConfigId = json::integer(lines, "id");
    m_linesRowMayExistSince.reset();
    m_linesStatus = kLinesLoaded;
    m_linesPending = false;
    emit ticketLinesLoaded(lines);
}

// Runs after a failed load as well; m_loadFailed then still keeps canSave false. The flags are set
// before the signals so that slots see the finished state.
void OrgSettingsState::endLoad()
{
    m_busy = false;
    m_changed = false;
    m_loadDone = true;
    emit changed();
    emit loadFinished();
}

void OrgSettingsState::markChanged()
{
    if (m_busy)
        return;
    m_changed = true;
    emit changed();
}

// Marks a change even for the same bytes; save compares them with POS::printerLogo and sends the
// logo only when they differ.
void OrgSettingsState::setLogo(const QByteArray &bytes)
{
    m_logo = bytes;
    m_changed = true;
    emit changed();
}

// Clearing the mark lets the next save carry m_locationId again, so the address in the form
// replaces the server's.
void OrgSettingsState::acceptAddress()
{
    m_addressUnread = false;
    m_changed = true;
    emit changed();
}

void OrgSettingsState::markTicketLinesPending()
{
    m_linesPending = true;
    m_linesStatus = kLinesPending;
    m_changed = true;
    emit changed();
}

QCoro::Task<> OrgSettingsState::chooseCountry(std::optional<qint64> countryId)
{
    QPointer<OrgSettingsState> self(this);
    const std::optional<qint64> chosen = countryId;
    m_countryId = chosen;
    // The city belongs to the former country and must not be saved with the new one.
    m_cityId.reset();
    m_cityName.clear();
    m_cities.clear();
    m_changed = true;
    emit changed();
    if (!chosen)
        co_return;
    const ScreenContext context = m_context;
    const qint64 id = *chosen;
    // If country 1 and then 2 are chosen quickly, the answer for 1 finds 2 in m_countryId and
    // leaves m_cities alone.
    const QList<LookupRecord> cities = co_await fetchCities(context, id);
    // An answer for a country that is no longer chosen is dropped.
    if (!self || m_countryId != chosen)
        co_return;
    m_cities = cities;
    emit citiesLoaded();
}

void OrgSettingsState::chooseCity(std::optional<qint64> cityId)
{
    m_cityId = cityId;
    m_cityName.clear();
    // An id that is not in the list keeps an empty name. m_cityId is tested first because two
    // empty optionals compare equal: with no city chosen, a record without an id would match.
    for (const LookupRecord &city : std::as_const(m_cities))
        if (m_cityId && json::integer(city, "id") == m_cityId) {
            m_cityName = json::text(city, "name");
            break;
        }
    m_changed = true;
    emit changed();
}

QCoro::Task<> OrgSettingsState::save(OrgSettingsTyped typed)
{
    if (!canSave(typed.taxId))
        co_return;
    QPointer<OrgSettingsState> self(this);
    setBusy(true);

    OrgSettingsSaveInput input;
    // The logo only when the bytes differ from the current one.
    if (!m_logo.isEmpty() && m_logo != POS::printerLogo.value_or(QByteArray()))
        input.newLogo = m_logo;
    input.changes.orgId = m_orgId;
    input.changes.name = typed.name;
    input.changes.taxId = typed.taxId;
    input.changes.dv = typed.dv;
    input.changes.phone = typed.phone;
    input.changes.email = typed.email;
    // An address that could not be read stays as the server has it: the
    // empty fields would erase it.
    if (!m_addressUnread)
        input.changes.locationId = m_locationId;
    input.changes.countryId = m_countryId;
    input.changes.cityId = m_cityId;
    input.changes.cityName = m_cityName;
    input.changes.address1 = typed.address1;
    // Decided once, so that the part after the wait judges by the same mode the input was built
    // with.
    const bool posLines = POS::isPOSMode && POS::cPosID.has_value();
    if (posLines) {
        input.posId = *POS::cPosID;
        input.lines = typed.lines;
    }
    input.linesRowId = m_printerConfigId;
    input.linesRowMayExistSince = m_linesRowMayExistSince;

    // From here the writes are the application's: leaving the form stops none.
    const OrgSettingsSave *running = OrgSettingsSave::start(m_context, std::move(input));
    const OrgSettingsSaveOutcome outcome = co_await running->ended();
    if (!self)
        co_return;
    // Taken over whether or not the save succeeded, so the next try starts from what this one
    // learned of the row.
    m_printerConfigId = outcome.linesRowId;
    m_linesRowMayExistSince = outcome.linesRowMayExistSince;

    // The form of a session that has ended reads nothing under the next one.
    if (outcome.success && !outcome.sessionEnded) {
        if (posLines) {
            m_linesStatus = kLinesLoaded;
            emit changed();
        }
        const ScreenContext context = m_context;
        // A failed read leaves the fields as they are, and the save still counts as done.
        const std::optional<OrgSettingsRecord> record = co_await fetchOrganizationSettings(context);
        if (!self)
            co_return;
        if (record)
            applyRecord(*record);
    }

    // Cleared only after applyRecord, so refilling the fields is not taken for an edit. After a
    // failed save m_changed stays set and the user can try again.
    m_busy = false;
    if (outcome.success) {
        m_changed = false;
        m_linesPending = false;
    }
    emit changed();
    emit saveFinished(outcome.success);
}
