#pragma once
// The one road of the catalogue forms' writes (a product and its price, a
// category, a customer and its address, the product and customer edits):
//
//  - before a create, one step consults the record of its identity
//    (API/pending_catalogue_write.h), looks the earlier send up on the server
//    and decides: take what it made, wait, send (again), or stop (the check
//    failed, or it sent other values);
//  - before an edit, one step makes it wait out an earlier unsure one;
//  - every POST and PUT goes out once through sendCatalogueWrite, which
//    classifies its answer (done, with the record the server saved; refused;
//    possibly done) and keeps the write's record as its role says;
//  - every create and edit ends in one outcome, which the form turns into
//    text, once, through the localisation.
#include "API/action_result.h"
#include "API/pending_catalogue_write.h"
#include "API/write_answer.h"
#include "platform/http_response.h"
#include "platform/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace api {

// How a catalogue create or edit ended, for what its form says, shows and
// keeps.
struct CatalogueOutcome
{
    enum class End {
        Done, // written, or found written: the result carries the record
        NotDone, // nothing was written: refused, or stopped before anything left
        PossiblyDone, // a write got no answer of the server's own: it may be on the server
        CheckFailed, // the look-up that must come first could not be read: nothing was sent
        PartlyDone, // the first part is on the server, what follows it is not (a product without its price)
        Waiting, // the look-up found nothing while an earlier send may still land: nothing was sent
        DiffersFromSent, // an earlier send of this identity holds other values: nothing was sent
    };
    End end = End::NotDone;
    // The result the openers read: {"success", "message"}, and the record
    // ("product", "category", "bpartner") when done. The message is one of
    // the fixed server-write texts, or absent where the notice says it.
    ActionResult result = Json{{"success", false}};
    // The text key of what the form says of it; empty: the message says all.
    QString notice;
    // What fills the notice: the terminal's time from which the next try
    // decides ({time}), and why a check failed ({cause}, in a few words of
    // the interface's language).
    QDateTime checksAgainAt;
    QString cause;
    // The values the recorded create of this identity sent, while one is
    // recorded: the form shows them and keeps them locked.
    std::optional<Json> recorded;
    // A create known to have made its record while what follows it is not
    // written (a product without its price): the next try finishes that
    // record, from the server, whatever the list of records holds by then.
    std::optional<qint64> madeId;
    // The record of an earlier send this try waited on, or of its own send
    // left possibly done: the form's next try looks for what that send made
    // even when another form's answer has settled the record meanwhile.
    std::optional<PendingCatalogueWrite> awaited;
    // A product's price: its create may be on the server; and the amount the
    // server holds or was sent when the form holds another, for the form to
    // show, locked.
    bool pricePending = false;
    std::optional<double> recordedPrice;

    bool succeeded() const { return end == End::Done && json::boolean(result, "success"); }
};

// What a look-up of an identity found on the server.
struct IdentityLookUp
{
    bool failed = false;
    // Why it failed, in a few words of the interface's language (or none).
    QString cause;
    // What the recorded write made, when the look-up found it.
    std::optional<Json> found;
    // The newest record of the identity on the server (0: none): the floor
    // of a new send.
    qint64 newestId = 0;
    // The record the recorded write made is gone from the server.
    bool recordGone = false;
};
// Looks an identity up; given the record of an earlier send, for what that
// send made (by its made id, or beyond its floor).
using IdentityLookUpFn = std::function<QCoro::Task<IdentityLookUp>(std::optional<PendingCatalogueWrite>)>;

// What a create does after the step before it.
struct CreateStep
{
    enum class Next {
        take, // the earlier send's record was found: take it, send nothing
        wait, // nothing found while the earlier send may still land: send nothing
        send, // send: no earlier send, or nothing found after its working time
        checkFailed, // the look-up could not be read: send nothing
        differs, // the earlier send holds other values: send nothing
    };
    Next next = Next::send;
    // The record consulted; none when there was none, or it is settled now
    // (nothing found after its working time, or its record gone).
    std::optional<PendingCatalogueWrite> recorded;
    std::optional<Json> found; // take
    // send: the floor the new record keeps; and whether, with no earlier
    // send, a record of the identity already stands on the server.
    qint64 floor = 0;
    bool identityTaken = false;
    // The id of a made record found gone: what hung on it goes too.
    std::optional<qint64> goneId;
    QDateTime checksAgainAt; // wait
    QString cause; // checkFailed
};

// The one step before a create whose earlier send `recorded` (if any) may be
// on the server: other values than `values` stop it; else `lookUp` decides
// (API/pending_catalogue_write.h: take, wait, or send once more). A record
// settled here (nothing found after the working time, or the record it made
// found gone) is removed, and the send goes on as a first one; so does the
// save when `recorded` names a send that has ended and its look-up found
// nothing.
QCoro::Task<CreateStep> stepBeforeCreate(std::optional<PendingCatalogueWrite> recorded, Json values,
                                         IdentityLookUpFn lookUp);

// The record a create of `identity` consults: the one stored, else the one
// the form's earlier try waited on (`awaited`), whose send has ended but may
// have made its record although another form's answer took it off the list.
// After the save's hold (PendingCatalogueWrites::hold).
std::optional<PendingCatalogueWrite> recordOfCreate(const QString &kind, const QString &identity,
                                                    const std::optional<PendingCatalogueWrite> &awaited);

// The one step before an edit of a record: an earlier edit of it whose answer
// was lost may still land over this one until the working time after it has
// passed; the time from which it may go (invalid: it may go now).
QDateTime editWaitsUntil(const QString &kind, const QString &identity);

// One POST or PUT of a catalogue write.
struct CatalogueRequest
{
    QByteArray method; // "POST" or "PUT"
    QUrl url;
    QByteArray contentType;
    Json body;
    // The console line of a failure starts with it ("Error al crear precio: ").
    QString failurePrefix;
    // A saved record without an integer "id" cannot be finished: possibly done.
    bool savedNeedsId = false;
};

// What the write's record is to the request sent under it.
enum class RecordRole {
    lastWrite, // the record's last write: a readable answer removes it
    moreFollow, // more writes of the record follow: a done one keeps it as it is
    goesFirst, // a write the recorded one needs before it leaves: any answer
               // but done removes the record, for the recorded write never left
};

struct SentCatalogueWrite
{
    WriteVerdict verdict = WriteVerdict::PossiblyDone;
    // The answer (status 0: none came).
    HttpResponse answer;
    // Done: the record the server saved.
    Json saved;
};

// Sends `request` once, classifies its answer and keeps `write` (stored
// before the request leaves) as `role` says; a possibly done write's record
// stays, with the time of its failure. A failure before the request went out
// removes the record (nothing ran) and is thrown.
QCoro::Task<SentCatalogueWrite> sendCatalogueWrite(PendingCatalogueWrite write, CatalogueRequest request,
                                                   RecordRole role);

} // namespace api
