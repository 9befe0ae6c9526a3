/*
 * Lets a test lose, cut or delay the answer to a create while it still decides whether the row is
 * stored. The ways that must not store return before the generic create runs; the others run it
 * and then replace its answer. The routes for a table share one counter and one list of held
 * requests. Nothing runs on a timer: a held create is stored by the first request to these routes
 * after it falls due.
 */
#include "support/fake_create_answer.h"

#include "platform/clock.h"

#include <vector>

FakeResponse answerCreateAs(FakeIdempiere &fake, const FakeRequest &request, FakeCreateAnswer how)
{
    if (how == FakeCreateAnswer::DropWithoutCommit)
        return FakeResponse::dropConnection();
    if (how == FakeCreateAnswer::Gateway504ThenLateCommit)
        return FakeResponse::htmlPage(504);
    if (how == FakeCreateAnswer::Refuse500)
        return FakeResponse::error(500, QStringLiteral("Error"), QStringLiteral("No se pudo guardar"));
    // From here on the generic create has run, so the cases below change only what the client is
    // told.
    const FakeResponse committed = fake.genericModelPost(request);
    switch (how) {
    case FakeCreateAnswer::CommitThenDrop: return FakeResponse::dropConnection();
    case FakeCreateAnswer::CommitThen504Page: return FakeResponse::htmlPage(504);
    case FakeCreateAnswer::CommitThenCut201: return FakeResponse::cutBody(json::parse(committed.body), 201);
    default: return committed;
    }
}

namespace {

// Creates a gateway gave up on while the server went on: each lands at its time.
struct LateCreates
{
    struct Held
    {
        FakeRequest request;
        qint64 dueSteadyMs = 0;
    };
    std::vector<Held> held;

    void commitDue(FakeIdempiere &fake)
    {
        const qint64 now = Clock::steadyMs();
        // Each held entry is replayed once; erase gives the next position, so the loop steps on by
        // hand only past entries not yet due.
        for (auto it = held.begin(); it != held.end();) {
            if (it->dueSteadyMs > now) {
                ++it;
                continue;
            }
            fake.genericModelPost(it->request);
            it = held.erase(it);
        }
    }
};

} // namespace

std::shared_ptr<int> answerFirstCreate(FakeIdempiere &fake, const QString &table, FakeCreateAnswer first,
                                       std::optional<std::chrono::milliseconds> lateCommitAfter)
{
    auto count = std::make_shared<int>(0);
    auto late = std::make_shared<LateCreates>();
    FakeIdempiere *server = &fake;
    // The generic handlers read the table name from capture group 1, hence the parentheses.
    const QString tablePath = QStringLiteral("/api/v1/models/(") + table + QStringLiteral(")");
    fake.server().routeRegex("POST", tablePath, [server, count, first, late, lateCommitAfter](const FakeRequest &request) {
        // Due creates land before this one is handled, so they take the earlier ids.
        late->commitDue(*server);
        ++*count;
        const FakeCreateAnswer how = *count == 1 ? first : FakeCreateAnswer::Commit;
        // Without a delay the request is not held: the client gets the 504 and the row never
        // appears.
        if (how == FakeCreateAnswer::Gateway504ThenLateCommit && lateCommitAfter)
            late->held.push_back({request, Clock::steadyMs() + lateCommitAfter->count()});
        return answerCreateAs(*server, request, how);
    });
    if (first != FakeCreateAnswer::Gateway504ThenLateCommit)
        return count;
    fake.server().routeRegex("GET", tablePath, [server, late](const FakeRequest &request) {
        late->commitDue(*server);
        return server->genericModelsGet(request);
    });
    fake.server().routeRegex("GET", tablePath + QStringLiteral("/([^/]+)"), [server, late](const FakeRequest &request) {
        late->commitDue(*server);
        return server->genericModelGetOne(request);
    });
    return count;
}

void failReadsWhile(FakeIdempiere &fake, const QString &table, std::shared_ptr<bool> failing)
{
    FakeIdempiere *server = &fake;
    fake.server().routeRegex("GET", QStringLiteral("/api/v1/models/(") + table + QStringLiteral(")"),
                             [server, failing](const FakeRequest &request) {
                                 // Read at each request, so a test can switch the failure on and
                                 // off.
                                 if (*failing)
                                     return FakeResponse::error(500, QStringLiteral("Error"),
                                                                QStringLiteral("No se pudo leer"));
                                 return server->genericModelsGet(request);
                             });
}
