#include "views/Home/settings/org_settings_state.h"

#include "API/pos.h"
#include "API/write_answer.h"
#include "platform/clock.h"
#include "platform/json_read.h"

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
        const TicketLinesRead lines = co_await fetchPOSPrinterConfig(context, posId);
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
    emit recordLoaded(record);
}

bool OrgSettingsState::linesRowLookedUp(const TicketLinesRead &read)
{
    if (read.failed)
        return false;
    if (read.record) {
        if (const std::optional<qint64> id = json::integer(*read.record, "id"); id && *id > 0) {
            m_printerConfigId = id;
            m_linesRowMayExistSince.reset();
            return true;
        }
        return false; // a row without its id cannot be updated
    }
    // Not there: not created, unless the server may still be working on the
    // lost create.
    const qint64 sinceMs = m_linesRowMayExistSince->msecsTo(Clock::now());
    if (sinceMs < api::serverWorkingTime().count())
        return false;
    m_linesRowMayExistSince.reset();
    return true;
}

void OrgSettingsState::applyTicketLines(const Json &lines)
{
    m_printerConfigId = json::integer(lines, "id");
    m_linesRowMayExistSince.reset();
    m_linesStatus = kLinesLoaded;
    m_linesPending = false;
    emit ticketLinesLoaded(lines);
}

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

void OrgSettingsState::setLogo(const QByteArray &bytes)
{
    m_logo = bytes;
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
    m_cityId.reset();
    m_cityName.clear();
    m_cities.clear();
    m_changed = true;
    emit changed();
    if (!chosen)
        co_return;
    const ScreenContext context = m_context;
    const qint64 id = *chosen;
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
    const ScreenContext context = m_context;
    setBusy(true);
    bool success = true;

    // Logo, only when the bytes differ from the current one.
    if (!m_logo.isEmpty() && m_logo != POS::printerLogo.value_or(QByteArray())) {
        const QByteArray bytes = m_logo;
        const bool uploaded = co_await updateOrgLogo(context, bytes);
        if (!self)
            co_return;
        if (uploaded) {
            POS::printerLogo = bytes;
            POS::printerLogoIsCustom = true;
        } else {
            success = false;
            emit logoUploadFailed();
            if (!self)
                co_return;
        }
    }

    OrgSettingsChanges changes;
    changes.orgId = m_orgId;
    changes.name = typed.name;
    changes.taxId = typed.taxId;
    changes.dv = typed.dv;
    changes.phone = typed.phone;
    changes.email = typed.email;
    changes.locationId = m_locationId;
    changes.countryId = m_countryId;
    changes.cityId = m_cityId;
    changes.cityName = m_cityName;
    changes.address1 = typed.address1;
    const bool saved = co_await saveOrganizationSettings(context, changes);
    if (!self)
        co_return;
    success = success && saved;

    const bool posLines = POS::isPOSMode && POS::cPosID.has_value();
    if (posLines && success) {
        const qint64 posId = *POS::cPosID;
        // An earlier create may have stored the terminal's row without its
        // id coming back: look before creating another.
        bool mayWrite = true;
        if (!m_printerConfigId && m_linesRowMayExistSince) {
            const TicketLinesRead read = co_await fetchPOSPrinterConfig(context, posId);
            if (!self)
                co_return;
            mayWrite = linesRowLookedUp(read);
        }
        if (mayWrite) {
            const TicketLines lines = typed.lines;
            const std::optional<qint64> recordId = m_printerConfigId;
            const PrinterConfigSaveResult result = co_await savePOSPrinterConfig(context, recordId, posId, lines);
            if (!self)
                co_return;
            if (result.createdId)
                m_printerConfigId = result.createdId;
            if (result.rowMayExist && !m_linesRowMayExistSince)
                m_linesRowMayExistSince = Clock::now();
            success = result.success;
        } else {
            success = false;
        }
    }

    if (success) {
        POS::printerName = typed.name.trimmed();
        POS::printerTaxId = typed.taxId.trimmed();
        POS::printerDv = typed.dv.trimmed();
        POS::printerPhone = typed.phone.trimmed();
        POS::printerEmail = typed.email.trimmed();
        if (posLines) {
            m_linesStatus = kLinesLoaded;
            emit changed();
        }
        const std::optional<OrgSettingsRecord> record = co_await fetchOrganizationSettings(context);
        if (!self)
            co_return;
        if (record)
            applyRecord(*record);
    }

    m_busy = false;
    if (success) {
        m_changed = false;
        m_linesPending = false;
    }
    emit changed();
    emit saveFinished(success);
}
