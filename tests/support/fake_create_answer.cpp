#include "support/fake_create_answer.h"

FakeResponse answerCreateAs(FakeIdempiere &fake, const FakeRequest &request, FakeCreateAnswer how)
{
    if (how == FakeCreateAnswer::DropWithoutCommit)
        return FakeResponse::dropConnection();
    if (how == FakeCreateAnswer::Refuse500)
        return FakeResponse::error(500, QStringLiteral("Error"), QStringLiteral("No se pudo guardar"));
    const FakeResponse committed = fake.genericModelPost(request);
    switch (how) {
    case FakeCreateAnswer::CommitThenDrop: return FakeResponse::dropConnection();
    case FakeCreateAnswer::CommitThen504Page: return FakeResponse::htmlPage(504);
    case FakeCreateAnswer::CommitThenCut201: return FakeResponse::cutBody(json::parse(committed.body), 201);
    default: return committed;
    }
}

std::shared_ptr<int> answerFirstCreate(FakeIdempiere &fake, const QString &table, FakeCreateAnswer first)
{
    auto count = std::make_shared<int>(0);
    FakeIdempiere *server = &fake;
    fake.server().routeRegex("POST", QStringLiteral("/api/v1/models/(") + table + QStringLiteral(")"),
                             [server, count, first](const FakeRequest &request) {
                                 ++*count;
                                 const FakeCreateAnswer how = *count == 1 ? first : FakeCreateAnswer::Commit;
                                 return answerCreateAs(*server, request, how);
                             });
    return count;
}

void failReadsWhile(FakeIdempiere &fake, const QString &table, std::shared_ptr<bool> failing)
{
    FakeIdempiere *server = &fake;
    fake.server().routeRegex("GET", QStringLiteral("/api/v1/models/(") + table + QStringLiteral(")"),
                             [server, failing](const FakeRequest &request) {
                                 if (*failing)
                                     return FakeResponse::error(500, QStringLiteral("Error"),
                                                                QStringLiteral("No se pudo leer"));
                                 return server->genericModelsGet(request);
                             });
}
