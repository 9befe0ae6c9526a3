#pragma once
// Everything a write says about how it ended (a toast, a message bar, a
// question, its screen closed or the user signed out) goes through the
// session the write began in: while that session lasts it is said over
// whatever screen is then shown; once it has ended (a log-out, another role,
// client, user or server: SessionState::generation) nothing of it is said,
// neither over the login screen nor over any screen of a later sign-in, its
// own user's included. What the write did is read from the server by whoever
// looks next.
#include "API/write_session.h"

#include <utility>

class SessionBoundOutcome
{
public:
    // Taken where the write begins, before anything of it is awaited.
    static SessionBoundOutcome ofSignedIn();
    explicit SessionBoundOutcome(api::WriteSession write);

    bool sessionLasts() const;

    // Runs `tell` (what shows the outcome) while the session lasts; after its
    // end, nothing.
    template<typename Tell>
    void tell(Tell &&tell) const
    {
        if (sessionLasts())
            std::forward<Tell>(tell)();
    }

private:
    api::WriteSession m_write;
};
