#pragma once
// What becomes of the session while a write of the demo shop's cashier is on
// its way, played on the signed-in state as a renewal, the menu's log-out and
// a sign-in leave it (the screens are the test's): its own token renewed
// silently, a log-out, the back-office user signed in to the same client or
// to the other one, the cashier signed in on another server, or its token
// ended on the server before another user signed in. The fakes know the demo
// shop's users (DemoShop::seed or DemoShop::addUsers).
#include "support/fake_idempiere.h"

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

enum class Meanwhile {
    tokenRenewed,
    loggedOut,
    anotherUser,
    anotherClient,
    anotherServer,
    tokenEndedAnotherUser,
    // The cashier logged out and signed in again: the same user, another session.
    sameUserAgain
};

// Every case but the same user again, with its row name, for a test table.
QList<QPair<QString, Meanwhile>> meanwhileCases();

// The demo cashier's token on `fake`, signed in as the write's session: the
// server, the token and the ids (the caller sets the rest of its session).
QString signInDemoCashier(FakeIdempiere &fake);

// Plays `what` on the session the cashier's write began in on `own`; `other`
// is another server. Gives the token the session holds then (none after a
// log-out); the next session's typed credentials are its user's.
std::optional<QString> playMeanwhile(Meanwhile what, FakeIdempiere &own, FakeIdempiere &other);

// Whether the session signed in after `what` keeps its records in the
// write's list (the same server and client).
bool sameListAfter(Meanwhile what);
// Whether the write's token still answers after `what`.
bool tokenLivesAfter(Meanwhile what);
