#include "API/catalogue_write.h"

#include "API/server_read.h"
#include "platform/clock.h"
#include "platform/json_read.h"
#include "shared/current_log_message.h"

namespace api {

namespace {

// Whether two reads of the stored record hold the same send (a failure
// stamped on it, or the record it made, leaves it the same send).
bool sameSendStored(const std::optional<PendingCatalogueWrite> &before,
                    const std::optional<PendingCatalogueWrite> &after)
{
    if (!before || !after)
        return !before && !after;
    return before->sameSend(*after);
}

// The record a create of `identity` consults: the one stored, else the one
// the form's earlier try waited on, whose send has ended but may have made
// its record although another form's answer took it off the list; else a
// record the form knows made.
std::optional<PendingCatalogueWrite> recordOfCreate(const PendingCatalogueWrites &writes, const CreateOfKind &create)
{
    if (std::optional<PendingCatalogueWrite> stored = writes.find(create.kind, create.identity))
        return stored;
    if (create.awaited && create.awaited->kind == create.kind && create.awaited->identity == create.identity)
        return create.awaited;
    if (!create.knownMadeId)
        return std::nullopt;
    PendingCatalogueWrite known;
    known.kind = create.kind;
    known.identity = create.identity;
    known.sentValues = create.values;
    known.madeId = create.knownMadeId;
    return known;
}

bool sentSameAs(const CreateOfKind &create, const Json &sent)
{
    if (create.sentSame)
        return create.sentSame(sent);
    return sent == create.values;
}

// The save's own record is kept, or another save's stands where the first
// read left another state: either way the hold goes, and the save sends or
// waits on that record.
void endBeginning(SaveBegun &out, const PendingCatalogueWrites &writes, const SendingRecord &sending)
{
    out.hold.release();
    if (sending.another) {
        out.next = SaveBegun::Next::wait;
        out.record = sending.another;
        out.checksAgainAt = writes.settlesAt(*sending.another);
        return;
    }
    out.record = sending.record;
    out.next = sending.record ? SaveBegun::Next::send : SaveBegun::Next::notRecorded;
}

} // namespace

CatalogueSave::CatalogueSave(WriteSession session, PendingCatalogueWrites records)
    : m_session(std::move(session))
    , m_records(std::move(records))
{}

CatalogueSave CatalogueSave::signedIn()
{
    WriteSession session = WriteSession::signedIn();
    PendingCatalogueWrites records(session.list());
    return CatalogueSave(std::move(session), std::move(records));
}

QCoro::Task<HttpResponse> CatalogueSave::read(QUrl url, QByteArray contentType) const
{
    return m_session.get(std::move(url), std::move(contentType));
}

CatalogueOutcome CatalogueSave::ends(CatalogueOutcome outcome) const
{
    outcome.sessionEnded = sessionEnded();
    return outcome;
}

QCoro::Task<SaveBegun> CatalogueSave::beginCreate(CreateOfKind create) const
{
    // The frame keeps its own copy: the caller's may go before the end.
    return runCreate(*this, std::move(create));
}

QCoro::Task<SaveBegun> CatalogueSave::runCreate(CatalogueSave self, CreateOfKind create)
{
    const PendingCatalogueWrites &writes = self.m_records;
    SaveBegun out;
    QCoro::Task<CatalogueHold> holding = writes.hold(create.kind, create.identity);
    out.hold = co_await std::move(holding);
    writes.dropOutlivedEdits();
    std::optional<PendingCatalogueWrite> recorded = recordOfCreate(writes, create);
    out.record = recorded;
    const bool consulted = recorded.has_value();
    // Taken, the earlier send's record would read as made with values this
    // form never sent. A record it is known to have made is read first: one
    // gone from the server settles it whatever it held; so is a send that
    // has ended, whose look-up decides.
    if (recorded && !recorded->madeId && writes.holds(*recorded) && !sentSameAs(create, recorded->sentValues)) {
        out.next = SaveBegun::Next::differs;
        co_return out;
    }
    IdentityLookUp lookedUp;
    ReadTime read = ReadTime::startingNow();
    read.answeredNow();
    const bool lookUp = create.lookUp && !(create.knownAbsent && create.knownAbsent());
    // A look-up speaks only for the sends of its identity that had ended
    // when it began. One that finds nothing while the stored record changed
    // under it (the send it would decide on ended, or another began) is made
    // once more, now; a failure of that one is a failed check, never
    // "nothing made". And one that ends after the time it would name has
    // passed is made again: a wait never names a time already past.
    bool lookedAfterAChange = false;
    bool lookedAfterItsTime = false;
    while (lookUp) {
        const std::optional<PendingCatalogueWrite> storedBefore = writes.find(create.kind, create.identity);
        read = ReadTime::startingNow();
        QCoro::Task<IdentityLookUp> looking = create.lookUp(recorded);
        lookedUp = co_await std::move(looking);
        read.answeredNow();
        if (lookedUp.failed || lookedUp.found || lookedUp.recordGone)
            break;
        if (!sameSendStored(storedBefore, writes.find(create.kind, create.identity))) {
            if (lookedAfterAChange) {
                // No look-up of its own stood still: nothing tells.
                lookedUp.failed = true;
                break;
            }
            lookedAfterAChange = true;
            continue;
        }
        if (!recorded || lookedAfterItsTime)
            break;
        const PendingDecision decision = writes.decide(*recorded, false, read);
        if (decision.step != PendingDecision::Step::wait || decision.checksAgainAt > Clock::now())
            break;
        lookedAfterItsTime = true;
    }
    if (lookedUp.failed) {
        out.next = SaveBegun::Next::checkFailed;
        out.cause = lookedUp.cause;
        co_return out;
    }
    CreateGoesOut goesOut;
    if (recorded && lookedUp.recordGone) {
        goesOut.goneId = recorded->madeId;
        writes.answered(*recorded, true);
        recorded.reset();
    }
    // A send that had ended before the look-up began, with nothing of it
    // found, made nothing: this one goes on as a first create.
    if (recorded && !lookedUp.found && !writes.holds(*recorded))
        recorded.reset();
    if (recorded && !sentSameAs(create, recorded->sentValues)) {
        out.next = SaveBegun::Next::differs;
        co_return out;
    }
    if (lookedUp.found) {
        out.next = SaveBegun::Next::take;
        out.found = lookedUp.found;
        co_return out;
    }
    if (recorded) {
        const PendingDecision decision = writes.decide(*recorded, false, read);
        if (decision.step == PendingDecision::Step::wait) {
            out.next = SaveBegun::Next::wait;
            out.checksAgainAt = decision.checksAgainAt;
            co_return out;
        }
        // Not there after the server's working time: it never will be.
        writes.answered(*recorded, true);
    }
    out.record.reset();
    goesOut.consulted = consulted;
    goesOut.floor = lookedUp.newestId;
    goesOut.identityTaken = lookedUp.newestId > 0;
    qint64 floor = goesOut.floor;
    if (create.beforeRecord) {
        QCoro::Task<BeforeRecord> checking = create.beforeRecord(goesOut);
        const BeforeRecord checked = co_await std::move(checking);
        if (checked.stop) {
            out.next = SaveBegun::Next::stopped;
            out.stop = checked.stop;
            co_return out;
        }
        floor = checked.floor;
    }
    const SendingRecord sending = writes.sending(create.kind, create.identity, floor, create.values, std::nullopt);
    endBeginning(out, writes, sending);
    co_return out;
}

QCoro::Task<SaveBegun> CatalogueSave::beginEdit(EditOfKind edit) const { return runEdit(*this, std::move(edit)); }

QCoro::Task<SaveBegun> CatalogueSave::runEdit(CatalogueSave self, EditOfKind edit)
{
    const PendingCatalogueWrites &writes = self.m_records;
    SaveBegun out;
    QCoro::Task<CatalogueHold> holding = writes.hold(edit.kind, edit.identity);
    out.hold = co_await std::move(holding);
    writes.dropOutlivedEdits();
    // An earlier edit of this record whose answer was lost may still land:
    // nothing goes out before the server's working time after it has
    // passed, so that it never lands over this one.
    if (const std::optional<PendingCatalogueWrite> earlier = writes.find(edit.kind, edit.identity)) {
        const PendingDecision decision = writes.decideEdit(*earlier);
        if (decision.step == PendingDecision::Step::wait) {
            out.next = SaveBegun::Next::wait;
            out.record = earlier;
            out.checksAgainAt = decision.checksAgainAt;
            co_return out;
        }
    }
    if (edit.beforeRecord) {
        QCoro::Task<std::optional<CatalogueOutcome>> checking = edit.beforeRecord();
        const std::optional<CatalogueOutcome> stop = co_await std::move(checking);
        if (stop) {
            out.next = SaveBegun::Next::stopped;
            out.stop = stop;
            co_return out;
        }
    }
    const qint64 noLookUp = 0;
    const SendingRecord sending = writes.sending(edit.kind, edit.identity, noLookUp, edit.values, std::nullopt);
    endBeginning(out, writes, sending);
    co_return out;
}

QCoro::Task<SentCatalogueWrite> CatalogueSave::send(PendingCatalogueWrite write, CatalogueRequest request,
                                                    RecordRole role) const
{
    return runSend(*this, std::move(write), std::move(request), role);
}

QCoro::Task<SentCatalogueWrite> CatalogueSave::runSend(CatalogueSave self, PendingCatalogueWrite write,
                                                       CatalogueRequest request, RecordRole role)
{
    const PendingCatalogueWrites &writes = self.m_records;
    SentCatalogueWrite out;
    bool answered = true;
    const QUrl url = request.url;
    const QByteArray contentType = request.contentType;
    const Json body = request.body;
    try {
        if (request.method == QByteArrayLiteral("PUT")) {
            QCoro::Task<HttpResponse> put = self.m_session.putJson(url, contentType, body);
            out.answer = co_await std::move(put);
        } else {
            QCoro::Task<HttpResponse> post = self.m_session.postJson(url, contentType, body);
            out.answer = co_await std::move(post);
        }
    } catch (const std::exception &e) {
        if (!http::writeMayHaveRun(e)) {
            // It never left: nothing of it ran.
            writes.answered(write, true);
            throw;
        }
        answered = false;
        CurrentLogMessage::console(request.failurePrefix + QString::fromUtf8(e.what()));
    }
    if (answered) {
        out.verdict = writeVerdict(out.answer);
        if (out.verdict == WriteVerdict::Done) {
            try {
                out.saved = serverread::decodeDeclared(out.answer);
            } catch (const std::exception &) {
                out.saved = Json();
            }
            // A saved record that cannot be read, or has no id where one is
            // needed, cannot be finished: it is looked up as after a lost answer.
            if (!out.saved.is_object() || (request.savedNeedsId && !json::integer(out.saved, "id")))
                out.verdict = WriteVerdict::PossiblyDone;
        }
        if (out.verdict != WriteVerdict::Done)
            CurrentLogMessage::console(request.failurePrefix + QString::number(out.answer.status) + QLatin1Char(' ')
                                       + out.answer.logText());
    }
    switch (out.verdict) {
    case WriteVerdict::Done:
        if (role == RecordRole::lastWrite)
            writes.answered(write, true);
        break;
    case WriteVerdict::NotSaved: writes.answered(write, true); break;
    case WriteVerdict::PossiblyDone: writes.answered(write, role == RecordRole::goesFirst); break;
    }
    co_return out;
}

} // namespace api
