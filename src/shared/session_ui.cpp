/*
 * Holds the one installed SessionUi; installing another destroys it, so a pointer from current()
 * must not be kept.
 */
#include "shared/session_ui.h"

namespace {
std::unique_ptr<SessionUi> &sessionUiSlot()
{
    static std::unique_ptr<SessionUi> ui;
    return ui;
}
} // namespace

SessionUi *SessionUi::current() { return sessionUiSlot().get(); }

void SessionUi::setCurrent(std::unique_ptr<SessionUi> ui) { sessionUiSlot() = std::move(ui); }
