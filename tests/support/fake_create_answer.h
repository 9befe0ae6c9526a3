#pragma once
// A create that the fake server answers the way a slow server behind a
// proxy may: committed and then its answer lost (a dropped connection, a
// gateway's page, a 201 cut short), lost before the server saw it, or
// refused in the server's own words.
#include "support/fake_idempiere.h"

#include <QMetaType>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

enum class FakeCreateAnswer {
    Commit,
    CommitThenDrop,
    CommitThen504Page,
    CommitThenCut201,
    DropWithoutCommit,
    Refuse500,
    // A gateway's 504 page at once, while the server goes on and commits the
    // create later (answerFirstCreate: kLateCommitAfter on the test clock, or
    // never); the table's reads see it from then on.
    Gateway504ThenLateCommit,
};

inline constexpr std::chrono::milliseconds kLateCommitAfter{20000};
Q_DECLARE_METATYPE(FakeCreateAnswer)

// The generic create's answer to `request`, given as `how` says.
FakeResponse answerCreateAs(FakeIdempiere &fake, const FakeRequest &request, FakeCreateAnswer how);

// Routes the creates of `table`: the first is answered as `first`, the later
// ones as the server does. The count of creates the fake received comes back.
// A late commit lands `lateCommitAfter` after the create on the test clock
// (Clock::steadyMs), at the first request to the table from then on; none:
// never.
std::shared_ptr<int> answerFirstCreate(FakeIdempiere &fake, const QString &table, FakeCreateAnswer first,
                                       std::optional<std::chrono::milliseconds> lateCommitAfter = kLateCommitAfter);

// Reads of `table` answer the server's JSON 500 while `*failing` holds.
void failReadsWhile(FakeIdempiere &fake, const QString &table, std::shared_ptr<bool> failing);
