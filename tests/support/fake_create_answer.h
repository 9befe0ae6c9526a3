#pragma once
// A create that the fake server answers the way a slow server behind a
// proxy may: committed and then its answer lost (a dropped connection, a
// gateway's page, a 201 cut short), lost before the server saw it, or
// refused in the server's own words.
#include "support/fake_idempiere.h"

#include <QMetaType>
#include <QString>
#include <memory>

enum class FakeCreateAnswer {
    Commit,
    CommitThenDrop,
    CommitThen504Page,
    CommitThenCut201,
    DropWithoutCommit,
    Refuse500,
};
Q_DECLARE_METATYPE(FakeCreateAnswer)

// The generic create's answer to `request`, given as `how` says.
FakeResponse answerCreateAs(FakeIdempiere &fake, const FakeRequest &request, FakeCreateAnswer how);

// Routes the creates of `table`: the first is answered as `first`, the later
// ones as the server does. The count of creates the fake received comes back.
std::shared_ptr<int> answerFirstCreate(FakeIdempiere &fake, const QString &table, FakeCreateAnswer first);

// Reads of `table` answer the server's JSON 500 while `*failing` holds.
void failReadsWhile(FakeIdempiere &fake, const QString &table, std::shared_ptr<bool> failing);
