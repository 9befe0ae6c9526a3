#include "API/catalogue_write.h"

#include "API/authorized_request.h"
#include "API/server_read.h"
#include "platform/clock.h"
#include "platform/json_read.h"
#include "shared/current_log_message.h"

namespace api {

QCoro::Task<CreateStep> stepBeforeCreate(std::optional<PendingCatalogueWrite> recorded, Json values,
                                         IdentityLookUpFn lookUp)
{
    const PendingCatalogueWrites writes;
    writes.dropOutlivedEdits();
    CreateStep step;
    step.recorded = recorded;
    // Taken, the earlier send's record would read as made with values this
    // form never sent. A record it is known to have made is read first: one
    // gone from the server settles it whatever it held; so is a send that
    // has ended, whose look-up decides at once.
    if (recorded && !recorded->madeId && writes.holds(*recorded) && recorded->sentValues != values) {
        step.next = CreateStep::Next::differs;
        co_return step;
    }
    IdentityLookUp lookedUp;
    ReadTime read;
    // A look-up that ends after the time it would name has passed is made
    // again: a wait never names a time already past.
    for (int looks = 0; looks < 2; ++looks) {
        read = ReadTime::startingNow();
        QCoro::Task<IdentityLookUp> looking = lookUp(recorded);
        lookedUp = co_await std::move(looking);
        read.answeredNow();
        if (lookedUp.failed || !recorded || lookedUp.found || lookedUp.recordGone)
            break;
        const PendingDecision decision = writes.decide(*recorded, false, read);
        if (decision.step != PendingDecision::Step::wait || decision.checksAgainAt > Clock::now())
            break;
    }
    if (lookedUp.failed) {
        step.next = CreateStep::Next::checkFailed;
        step.cause = lookedUp.cause;
        co_return step;
    }
    if (recorded && lookedUp.recordGone) {
        step.goneId = recorded->madeId;
        writes.answered(*recorded, true);
        recorded.reset();
    }
    // A send that has ended without a record found made nothing: this one
    // goes on as a first create.
    if (recorded && !lookedUp.found && !writes.holds(*recorded))
        recorded.reset();
    if (recorded && recorded->sentValues != values) {
        step.next = CreateStep::Next::differs;
        co_return step;
    }
    if (recorded) {
        const PendingDecision decision = writes.decide(*recorded, lookedUp.found.has_value(), read);
        if (decision.step == PendingDecision::Step::take) {
            step.next = CreateStep::Next::take;
            step.found = lookedUp.found;
            co_return step;
        }
        if (decision.step == PendingDecision::Step::wait) {
            step.next = CreateStep::Next::wait;
            step.checksAgainAt = decision.checksAgainAt;
            co_return step;
        }
        // Not there after the server's working time: it never will be.
        writes.answered(*recorded, true);
    }
    step.recorded.reset();
    step.next = CreateStep::Next::send;
    step.floor = lookedUp.newestId;
    step.identityTaken = lookedUp.newestId > 0;
    co_return step;
}

std::optional<PendingCatalogueWrite> recordOfCreate(const QString &kind, const QString &identity,
                                                    const std::optional<PendingCatalogueWrite> &awaited)
{
    const PendingCatalogueWrites writes;
    if (std::optional<PendingCatalogueWrite> stored = writes.find(kind, identity))
        return stored;
    if (awaited && awaited->kind == kind && awaited->identity == identity)
        return awaited;
    return std::nullopt;
}

QDateTime editWaitsUntil(const QString &kind, const QString &identity)
{
    const PendingCatalogueWrites writes;
    writes.dropOutlivedEdits();
    const std::optional<PendingCatalogueWrite> earlier = writes.find(kind, identity);
    if (!earlier)
        return {};
    const PendingDecision decision = writes.decideEdit(*earlier);
    if (decision.step != PendingDecision::Step::wait)
        return {};
    return decision.checksAgainAt;
}

QCoro::Task<SentCatalogueWrite> sendCatalogueWrite(PendingCatalogueWrite write, CatalogueRequest request,
                                                   RecordRole role)
{
    const PendingCatalogueWrites writes;
    SentCatalogueWrite out;
    bool answered = true;
    const QUrl url = request.url;
    const QByteArray contentType = request.contentType;
    const Json body = request.body;
    try {
        if (request.method == QByteArrayLiteral("PUT")) {
            QCoro::Task<HttpResponse> put = authorizedPutJson(url, contentType, body);
            out.answer = co_await std::move(put);
        } else {
            QCoro::Task<HttpResponse> post = authorizedPostJson(url, contentType, body);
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
