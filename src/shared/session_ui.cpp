#include "shared/session_ui.h"

namespace {
std::unique_ptr<SessionUi> &slot()
{
    static std::unique_ptr<SessionUi> ui;
    return ui;
}
} // namespace

SessionUi *SessionUi::current() { return slot().get(); }

void SessionUi::setCurrent(std::unique_ptr<SessionUi> ui) { slot() = std::move(ui); }
