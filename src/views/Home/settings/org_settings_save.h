#pragma once
// One press of "Guardar cambios": the new logo, the organisation and, in
// point-of-sale mode, the terminal's ticket lines, written in this order.
// The save belongs to the application, not to the form that started it: it
// is a child of the application object until its last write has its answer,
// so leaving the form drops none of them. Every request goes out under the
// sign-in the save began with (OrgWriteTarget), whoever is signed in by then.
// On success it puts the new values in the ticket data of POS while that
// session lasts; it says its outcome in the application's toast over the
// form, or wherever the user then is, while that session lasts, and says
// nothing after its end. The form only watches it.
#include "API/catalogue_write.h"
#include "platform/async.h"
#include "shared/session_ui.h"
#include "views/Home/settings/org_settings_service.h"
#include "views/Home/settings/pos_printer_service.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

// What the form hands to a save, taken when the button is pressed.
struct OrgSettingsSaveInput
{
    // Uploaded first when not empty.
    QByteArray newLogo;
    OrgSettingsChanges changes;
    // Set in point-of-sale mode with a terminal: its lines are written too.
    std::optional<qint64> posId;
    TicketLines lines; // trimmed
    // What the form knows of the terminal's ticket-lines row: its id, or
    // since when a create whose id never came back may have stored it.
    std::optional<qint64> linesRowId;
    std::optional<QDateTime> linesRowMayExistSince;
};

struct OrgSettingsSaveOutcome
{
    bool success = false;
    // A write failed without the server's own answer: it may have been made.
    bool answerLost = false;
    // What is known of the ticket-lines row after the save.
    std::optional<qint64> linesRowId;
    std::optional<QDateTime> linesRowMayExistSince;
    // The session the save began in ended before its end: the form of that
    // session reads nothing back.
    bool sessionEnded = false;
};

class OrgSettingsSave : public QObject
{
    Q_OBJECT
public:
    // Starts the writes; `context` is the form, for its toasts while it is
    // there. The save deletes itself after its end.
    static OrgSettingsSave *start(ScreenContext context, OrgSettingsSaveInput input);
    // The save still writing, if any: a form opened meanwhile reads the
    // organisation after it, not the values it is replacing.
    static OrgSettingsSave *running();
    // Gives the outcome at the end (at once when it has ended); the save
    // may be gone by then.
    QCoro::Task<OrgSettingsSaveOutcome> ended() const;

private:
    struct End
    {
        async::TaskDone notifier;
        bool ended = false;
        OrgSettingsSaveOutcome outcome;
    };
    explicit OrgSettingsSave(QObject *parent);
    // `records`: the list its session began in, where the save is recorded
    // before it leaves (a lost answer makes the next save wait).
    static QCoro::Task<> run(ScreenContext context, OrgSettingsSaveInput input, OrgWriteTarget target,
                             api::CatalogueSave records, std::shared_ptr<End> end, QPointer<OrgSettingsSave> save);
    static void finish(const std::shared_ptr<End> &end, const OrgSettingsSaveOutcome &outcome,
                       const QPointer<OrgSettingsSave> &save);

    std::shared_ptr<End> m_end;
};
