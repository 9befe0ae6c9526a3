#pragma once
// What the organisation form holds apart from its widgets: the ids of what
// was read (organisation, address, ticket-lines row), the country and city
// choices with their lists, the logo, and whether the form is busy, changed,
// unreadable or has ticket lines waiting to be saved. The server's reads and
// writes go through here; the typed texts come from the form with a save.
// A form that could not read the organisation (or, in point-of-sale mode,
// the terminal's ticket lines) cannot be saved: it would send empty values
// or create a second ticket-lines row. An address that could not be read is
// left as the server has it unless it is entered again in its dialog.
// A save, once started, belongs to the application (OrgSettingsSave): the
// state only watches it, and a load waits for a save still writing.
#include "shared/session_ui.h"
#include "views/Home/settings/org_settings_service.h"
#include "views/Home/settings/pos_printer_service.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

// The texts of the form as typed, handed to a save.
struct OrgSettingsTyped
{
    QString name;
    QString taxId;
    QString dv;
    QString phone;
    QString email;
    QString address1;
    TicketLines lines; // trimmed
};

class OrgSettingsState : public QObject
{
    Q_OBJECT
public:
    // Session failures of the server calls are reported over `context`.
    explicit OrgSettingsState(ScreenContext context, QObject *parent = nullptr);

    bool isBusy() const { return m_busy; }
    bool isChanged() const { return m_changed; }
    bool loadFailed() const { return m_loadFailed; }
    bool loadDone() const { return m_loadDone; }
    // The organisation's address could not be read and was not entered
    // again: a save leaves it as it is on the server.
    bool addressUnread() const { return m_addressUnread; }
    bool ticketLinesPending() const { return m_linesPending; }
    // "Configuración cargada", "Cambios pendientes de guardar" or nothing yet.
    const QString &ticketLinesStatus() const { return m_linesStatus; }
    // Whether a save may start, given the typed tax id.
    bool canSave(const QString &typedTaxId) const;
    const QByteArray &logo() const { return m_logo; }
    std::optional<qint64> countryId() const { return m_countryId; }
    std::optional<qint64> cityId() const { return m_cityId; }
    const QString &cityName() const { return m_cityName; }
    const QList<LookupRecord> &countries() const { return m_countries; }
    const QList<LookupRecord> &cities() const { return m_cities; }
    std::optional<qint64> printerConfigId() const { return m_printerConfigId; }

    // Reads the countries, the organisation, its country's cities and in
    // point-of-sale mode the terminal's ticket lines. Nothing while busy.
    QCoro::Task<> load();
    // Takes values read elsewhere (previews) as a load would.
    void showLoaded(const std::optional<OrgSettingsRecord> &record, const QList<LookupRecord> &countries,
                    const QList<LookupRecord> &cities, const std::optional<Json> &ticketLines);
    // A field was typed in or entered; ignored while busy.
    void markChanged();
    void setLogo(const QByteArray &bytes);
    // The address dialog was accepted: its address is the one to write.
    void acceptAddress();
    // The ticket-lines dialog was accepted.
    void markTicketLinesPending();
    // Reads the chosen country's cities; an answer for a country no longer
    // chosen is dropped.
    QCoro::Task<> chooseCountry(std::optional<qint64> countryId);
    void chooseCity(std::optional<qint64> cityId);
    // Starts the save of the logo when it differs from the current one, the
    // organisation and in point-of-sale mode the ticket lines, and resolves
    // after its end, once the organisation is read again. The writes go on
    // when the state goes away meanwhile. Nothing unless canSave.
    QCoro::Task<> save(OrgSettingsTyped typed);

signals:
    void changed();
    // An organisation record to show in the fields (the form is busy).
    void recordLoaded(const OrgSettingsRecord &record);
    void ticketLinesLoaded(const Json &lines);
    void citiesLoaded();
    void loadFinished();
    void saveFinished(bool success);

private:
    void applyRecord(const OrgSettingsRecord &record);
    void applyTicketLines(const Json &lines);
    void endLoad();
    void setBusy(bool busy);

    ScreenContext m_context;
    bool m_busy = true;
    bool m_changed = false;
    bool m_linesPending = false;
    bool m_loadDone = false;
    bool m_loadFailed = false;
    bool m_addressUnread = false;
    QString m_linesStatus;
    QByteArray m_logo;
    std::optional<qint64> m_orgId;
    std::optional<qint64> m_locationId;
    std::optional<qint64> m_countryId;
    std::optional<qint64> m_cityId;
    QString m_cityName;
    std::optional<qint64> m_printerConfigId;
    // When a create of the ticket-lines row went out without its id coming
    // back; unset when the row is known or surely absent.
    std::optional<QDateTime> m_linesRowMayExistSince;
    QList<LookupRecord> m_countries;
    QList<LookupRecord> m_cities;
};
