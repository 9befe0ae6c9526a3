// The login screen's server dialog as a cashier uses it, shared by the tests
// of what it keeps.
#pragma once

#include <QString>

namespace steps {

// Stores the address and terminal in force as the last sign-in does, then
// confirms the real server dialog unchanged on a new login screen. Returns
// the confirmation's text; empty (and the running test failed) when none
// showed.
QString confirmServerDialogUnchanged();

} // namespace steps
