#pragma once
// The one road of the catalogue forms' writes (a product and its price, a
// category, a customer and its address, the product and customer edits).
// Each runs as one save (CatalogueSave), from the press of its button to its
// last step, in one sequence:
//
//  - hold: the save holds its kind and identity in this run, so that a
//    second save of it waits in its press;
//  - consult: a create reads the record of its identity and looks the
//    earlier send up on the server (take what it made, wait, send again, or
//    stop: the check failed, or it sent other values); an edit waits out an
//    earlier unsure one;
//  - the kind's own checks (a SKU taken, an e-mail in use, the floor read);
//  - record: it keeps its record on disk and lets the hold go; where another
//    save's record stands by then, it sends nothing and waits on that one;
//  - send: every POST and PUT goes out once, classified (done, with the
//    record the server saved; refused; possibly done), and the record is
//    kept as the request's role says;
//  - its outcome, which the form turns into text, once, through the
//    localisation.
//
// A save keeps the sign-in it began under (API/write_session.h): every
// request of it, its reads included, goes out to that server with that
// token, and its records are read and written in that server's and client's
// list, whoever is signed in by then. Its outcome says whether that session
// ended before it did: then it is shown to nobody.
#include "API/action_result.h"
#include "API/pending_catalogue_write.h"
#include "API/write_answer.h"
#include "API/write_session.h"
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
    // The session the save began in ended before the save did (a log-out,
    // another role, client, user or server): the outcome is said to nobody,
    // not over the login screen nor over a later session's screens.
    bool sessionEnded = false;

    bool succeeded() const { return end == End::Done && json::boolean(result, "success"); }
};

// What a look-up of an identity found on the server.
struct IdentityLookUp
{
    bool failed = false;
    // Why it failed, in a few words of the interface's language (or none).
    QString cause;
    // What the recorded write made (or, for a price, the price the server
    // holds), when the look-up found it.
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

// What the kind's own checks before the record know, once a create goes out.
struct CreateGoesOut
{
    // The floor the new record keeps: the newest id of the identity the
    // look-up saw.
    qint64 floor = 0;
    // With no earlier send, a record of the identity already stands.
    bool identityTaken = false;
    // An earlier send's record was consulted (its look-up read the floor).
    bool consulted = false;
    // The id of a made record found gone: what hung on it goes too.
    std::optional<qint64> goneId;
};

// What those checks decide: the floor the record keeps, or the outcome that
// stops the save with nothing sent.
struct BeforeRecord
{
    qint64 floor = 0;
    std::optional<CatalogueOutcome> stop;
};

// A create, as its kind gives it to the one sequence.
struct CreateOfKind
{
    QString kind;
    QString identity;
    // What its record keeps, and what an earlier send's values are compared
    // with (`sentSame`; none: the same JSON).
    Json values;
    std::function<bool(const Json &sent)> sentSame;
    // The send the form's earlier try waited on or left possibly done.
    std::optional<PendingCatalogueWrite> awaited;
    // A record the form knows its earlier try made: read from the server
    // whatever the list holds by then.
    std::optional<qint64> knownMadeId;
    // Read right after the hold, with no await between it and the record:
    // true when nothing of the identity can be on the server (a price of a
    // product this very save made), so nothing is looked up.
    std::function<bool()> knownAbsent;
    IdentityLookUpFn lookUp;
    // The kind's own checks, run under the hold once the create goes out;
    // none: the floor is the look-up's.
    std::function<QCoro::Task<BeforeRecord>(CreateGoesOut)> beforeRecord;
};

// An edit, as its kind gives it to the one sequence.
struct EditOfKind
{
    QString kind;
    QString identity;
    Json values;
    // The kind's own check before the record (the customer's tax id in use):
    // the outcome that stops it, or none.
    std::function<QCoro::Task<std::optional<CatalogueOutcome>>()> beforeRecord;
};

// Where a save stands once its sequence has run up to its first send.
// While it lives it holds the identity (let go at once when it goes out),
// so that what the kind does after a take settles the record first.
struct SaveBegun
{
    enum class Next {
        send, // its record is kept: its requests go out under `record`
        take, // the earlier send (`record`) made it, or it is there: `found`; nothing is sent
        wait, // a send that may still land (`record`) stands: nothing is sent before `checksAgainAt`
        differs, // an earlier send of the identity (`record`) holds other values: nothing is sent
        checkFailed, // the look-up could not be read (`cause`; `record`: the send it looked for)
        stopped, // the kind's own check stopped it: `stop`
        notRecorded, // the preferences did not take the record: nothing is sent
    };
    Next next = Next::notRecorded;
    std::optional<PendingCatalogueWrite> record;
    std::optional<Json> found;
    QDateTime checksAgainAt;
    QString cause;
    std::optional<CatalogueOutcome> stop;
    CatalogueHold hold;
};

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

class CatalogueSave
{
public:
    // A save pressed now, under the session signed in now and in its list.
    static CatalogueSave signedIn();

    const WriteSession &session() const { return m_session; }
    // Its records, in the list its session began in.
    const PendingCatalogueWrites &records() const { return m_records; }
    bool sessionEnded() const { return m_session.ended(); }

    // A read of the save (a look-up, the price list, the price, the record
    // read back): with its own server and token.
    QCoro::Task<HttpResponse> read(QUrl url, QByteArray contentType) const;

    // The create's sequence up to its first send: hold, consult, look up
    // and decide, the kind's checks, record (see SaveBegun). A record
    // settled here (nothing found after the working time, or the record it
    // made found gone) is removed, and the create goes on as a first one.
    QCoro::Task<SaveBegun> beginCreate(CreateOfKind create) const;
    // The edit's: hold, wait out an earlier edit of the record whose answer
    // was lost (it may still land over this one until the working time after
    // it has passed), the kind's check, record.
    QCoro::Task<SaveBegun> beginEdit(EditOfKind edit) const;

    // Sends `request` once, classifies its answer and keeps `write` (stored
    // before the request leaves) as `role` says; a possibly done write's
    // record stays, with the time of its failure. A failure before the
    // request went out removes the record (nothing ran) and is thrown.
    QCoro::Task<SentCatalogueWrite> send(PendingCatalogueWrite write, CatalogueRequest request, RecordRole role) const;

    // The outcome as the save ends, saying whether its session ended first.
    CatalogueOutcome ends(CatalogueOutcome outcome) const;

private:
    CatalogueSave(WriteSession session, PendingCatalogueWrites records);
    static QCoro::Task<SaveBegun> runCreate(CatalogueSave self, CreateOfKind create);
    static QCoro::Task<SaveBegun> runEdit(CatalogueSave self, EditOfKind edit);
    static QCoro::Task<SentCatalogueWrite> runSend(CatalogueSave self, PendingCatalogueWrite write,
                                                   CatalogueRequest request, RecordRole role);

    WriteSession m_session;
    PendingCatalogueWrites m_records;
};

} // namespace api
