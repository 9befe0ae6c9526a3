// Steps a user takes with the keyboard, shared by the screen tests.
#pragma once

#include <QString>

class SearchableDropdown;

namespace steps {

// Opens the dropdown with Enter, moves down to `text` and presses Enter;
// a failed step fails the running test.
void pickByKeyboard(SearchableDropdown *dropdown, const QString &text);

} // namespace steps
