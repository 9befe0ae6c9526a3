#pragma once
// The list of held tickets, to resume or delete them.
#include "shared/screens/placeholder_screen.h"

class HeldTicketPage : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit HeldTicketPage(QWidget *parent = nullptr);
};
