/*
 * Holds a write to the session it was given, asking that session afresh at each check whether it
 * has ended.
 */
#include "shared/session_bound_outcome.h"

SessionBoundOutcome SessionBoundOutcome::ofSignedIn() { return SessionBoundOutcome(api::WriteSession::signedIn()); }

SessionBoundOutcome::SessionBoundOutcome(api::WriteSession write)
    : m_write(std::move(write))
{}

bool SessionBoundOutcome::sessionLasts() const { return !m_write.ended(); }
