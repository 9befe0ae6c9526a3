#pragma once
// The "remember" line of the sign-in screens: a save icon, its label and a switch.
#include <QString>

#include <functional>

class GlassSwitch;
class QLabel;
class QVBoxLayout;

struct RememberRow
{
    QLabel *icon = nullptr;
    QLabel *label = nullptr;
    GlassSwitch *toggle = nullptr;
};

// Builds the line at the end of `fields`; `switchName` names the switch for tests.
RememberRow addRememberRow(QVBoxLayout *fields, const QString &switchName, std::function<void(bool)> onToggle);
// Shows `on`: the switch, the icon's colour, the label's text and weight. The
// label's colour is left to the screen.
void showRemember(const RememberRow &row, bool on);
