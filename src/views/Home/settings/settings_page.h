#pragma once
// The settings menu: the organisation form and the password change.
#include "shared/screens/placeholder_screen.h"

class SettingsPage : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit SettingsPage(QWidget *parent = nullptr);
};
