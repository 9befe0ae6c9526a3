#pragma once
// The log-out's clearing of the signed-in session: stops the background
// synchronisations, then clears the typed credentials, the signed-in state
// and the cached user record. The server is not told.
void cleanSessionData();
