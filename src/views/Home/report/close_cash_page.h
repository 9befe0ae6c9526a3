#pragma once
// The list of past cash closes.
#include "shared/screens/placeholder_screen.h"

class CloseCashPage : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit CloseCashPage(QWidget *parent = nullptr);
};
