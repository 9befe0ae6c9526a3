#include "views/Home/settings/org_settings_save.h"

#include "API/catalogue_write.h"
#include "API/pos.h"
#include "API/write_answer.h"
#include "platform/clock.h"
#include "platform/json_read.h"
#include "shared/format/notice_text.h"
#include "shared/localization/localization.h"
#include "shared/session_bound_outcome.h"

#include <QCoreApplication>

namespace {

// Takes the terminal's row read again after a create that may have stored
// it; true when the lines may be written now (an update of the row found,
// or a create when the row is surely not there).
bool ticketLinesRowLookedUp(const TicketLinesRead &read, OrgSettingsSaveOutcome &known)
{
    if (read.failed)
        return false;
    if (read.record) {
        if (const std::optional<qint64> id = json::integer(*read.record, "id"); id && *id > 0) {
            known.linesRowId = id;
            known.linesRowMayExistSince.reset();
            return true;
        }
        return false; // a row without its id cannot be updated
    }
    // Not there: not created, unless the server may still be working on the
    // lost create.
    const qint64 sinceMs = known.linesRowMayExistSince->msecsTo(Clock::now());
    if (sinceMs < api::serverWorkingTime().count())
        return false;
    known.linesRowMayExistSince.reset();
    return true;
}

// Over the form while it is there, else over the screen the user is on;
// nothing once the save's session has ended.
void showOrgSaveToast(const SessionBoundOutcome &told, const ScreenContext &form, const QString &text, ToastKind kind)
{
    told.tell([&] {
        if (SessionUi *ui = SessionUi::current())
            ui->showToast(form, text, kind);
    });
}

// The values the save sends, kept with its record.
Json sentValuesOf(const OrgSettingsSaveInput &input)
{
    const OrgSettingsChanges &c = input.changes;
    return Json{{"name", c.name.toStdString()},   {"taxId", c.taxId.toStdString()}, {"dv", c.dv.toStdString()},
                {"phone", c.phone.toStdString()}, {"email", c.email.toStdString()}, {"logo", !input.newLogo.isEmpty()}};
}

} // namespace

OrgSettingsSave::OrgSettingsSave(QObject *parent)
    : QObject(parent)
    , m_end(std::make_shared<End>())
{}

OrgSettingsSave *OrgSettingsSave::start(ScreenContext context, OrgSettingsSaveInput input)
{
    auto *save = new OrgSettingsSave(QCoreApplication::instance());
    // The save begins here: all of it goes out under this sign-in.
    async::spawn(run(std::move(context), std::move(input), OrgWriteTarget::signedIn(), api::CatalogueSave::signedIn(),
                     save->m_end, QPointer<OrgSettingsSave>(save)),
                 QStringLiteral("OrgSettingsSave"));
    return save;
}

OrgSettingsSave *OrgSettingsSave::running()
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return nullptr;
    const QList<OrgSettingsSave *> saves
        = application->findChildren<OrgSettingsSave *>(QString(), Qt::FindDirectChildrenOnly);
    for (OrgSettingsSave *save : saves)
        if (!save->m_end->ended)
            return save;
    return nullptr;
}

QCoro::Task<OrgSettingsSaveOutcome> OrgSettingsSave::ended() const
{
    // Held here: the save deletes itself at its end.
    const std::shared_ptr<End> end = m_end;
    if (!end->ended)
        co_await qCoro(&end->notifier, &async::TaskDone::done);
    const OrgSettingsSaveOutcome outcome = end->outcome;
    co_return outcome;
}

void OrgSettingsSave::finish(const std::shared_ptr<End> &end, const OrgSettingsSaveOutcome &outcome,
                             const QPointer<OrgSettingsSave> &save)
{
    end->outcome = outcome;
    end->ended = true;
    emit end->notifier.done();
    if (save)
        save->deleteLater();
}

QCoro::Task<> OrgSettingsSave::run(ScreenContext context, OrgSettingsSaveInput input, OrgWriteTarget target,
                                   api::CatalogueSave records, std::shared_ptr<End> end,
                                   QPointer<OrgSettingsSave> save)
{
    const SessionBoundOutcome told(target.session);
    OrgSettingsSaveOutcome outcome;
    outcome.linesRowId = input.linesRowId;
    outcome.linesRowMayExistSince = input.linesRowMayExistSince;

    // An earlier save whose answer was lost may still land: nothing goes out
    // before the server's working time after it has passed, or that late
    // save would overwrite this one's values. Its record is on disk before
    // anything leaves, so another form or a restart waits as well.
    api::EditOfKind edit;
    edit.kind = api::catalogue::kOrganizationEdit;
    edit.identity = api::catalogue::editIdentity(target.organizationId.value_or(0));
    edit.values = sentValuesOf(input);
    QCoro::Task<api::SaveBegun> beginning = records.beginEdit(edit);
    api::SaveBegun begun = co_await std::move(beginning);
    if (begun.next != api::SaveBegun::Next::send) {
        const bool waits = begun.next == api::SaveBegun::Next::wait;
        const QString shown = waits ? noticeText(QStringLiteral("settingsSaveWaits"), begun.checksAgainAt)
                                    : tx(QStringLiteral("settingsSaveError"));
        showOrgSaveToast(told, context, shown, waits ? ToastKind::Warning : ToastKind::Failure);
        outcome.sessionEnded = target.session.ended();
        finish(end, outcome, save);
        co_return;
    }
    const api::PendingCatalogueWrite record = *begun.record;
    begun.hold.release();
    bool success = true;
    bool answerLost = false;
    // A step refused for the save's token after its session ended: nothing
    // more of the save goes out.
    bool refused = false;

    if (!input.newLogo.isEmpty()) {
        const QByteArray bytes = input.newLogo;
        QCoro::Task<OrgWriteResult> uploading = updateOrgLogo(context, bytes, target);
        const OrgWriteResult uploaded = co_await std::move(uploading);
        if (uploaded) {
            // The ticket data is the signed-in session's: another one's logo stays.
            if (!target.session.ended()) {
                POS::printerLogo = bytes;
                POS::printerLogoIsCustom = true;
            }
        } else {
            success = false;
            answerLost = answerLost || uploaded.answerLost;
            refused = uploaded.refusedAfterItsSession;
            showOrgSaveToast(told, context, tx(QStringLiteral("errorUploadingLogo")), ToastKind::Failure);
        }
    }

    if (!refused) {
        const OrgSettingsChanges changes = input.changes;
        QCoro::Task<OrgWriteResult> saving = saveOrganizationSettings(context, changes, target);
        const OrgWriteResult saved = co_await std::move(saving);
        success = success && saved.success;
        answerLost = answerLost || saved.answerLost;
    }

    // The organisation's writes have ended: a lost answer among them keeps
    // the record, and with it the wait of the next save. The ticket lines
    // keep their own (a create whose row is looked up before the next one).
    records.records().answered(record, !answerLost);

    if (input.posId && success) {
        const qint64 posId = *input.posId;
        // An earlier create may have stored the terminal's row without its
        // id coming back: look before creating another.
        bool mayWrite = true;
        if (!outcome.linesRowId && outcome.linesRowMayExistSince) {
            QCoro::Task<TicketLinesRead> reading = fetchPOSPrinterConfig(context, posId, target.session);
            const TicketLinesRead read = co_await std::move(reading);
            mayWrite = ticketLinesRowLookedUp(read, outcome);
        }
        if (mayWrite) {
            const TicketLines lines = input.lines;
            const std::optional<qint64> recordId = outcome.linesRowId;
            QCoro::Task<PrinterConfigSaveResult> writing
                = savePOSPrinterConfig(context, recordId, posId, lines, target.session);
            const PrinterConfigSaveResult result = co_await std::move(writing);
            if (result.createdId)
                outcome.linesRowId = result.createdId;
            if (result.rowMayExist && !outcome.linesRowMayExistSince)
                outcome.linesRowMayExistSince = Clock::now();
            success = result.success;
            answerLost = answerLost || result.answerLost;
        } else {
            // The lost create may still be stored.
            success = false;
            answerLost = true;
        }
    }

    outcome.sessionEnded = target.session.ended();
    if (success) {
        if (!outcome.sessionEnded) {
            POS::printerName = input.changes.name.trimmed();
            POS::printerTaxId = input.changes.taxId.trimmed();
            POS::printerDv = input.changes.dv.trimmed();
            POS::printerPhone = input.changes.phone.trimmed();
            POS::printerEmail = input.changes.email.trimmed();
        }
        showOrgSaveToast(told, context, tx(QStringLiteral("settingsSavedSuccess")), ToastKind::Success);
    } else if (answerLost) {
        showOrgSaveToast(told, context, tx(QStringLiteral("settingsSaveUnconfirmed")), ToastKind::Warning);
    } else {
        showOrgSaveToast(told, context, tx(QStringLiteral("settingsSaveError")), ToastKind::Failure);
    }
    outcome.success = success;
    outcome.answerLost = !success && answerLost;
    finish(end, outcome, save);
}
