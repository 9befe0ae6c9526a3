#pragma once
// The history of orders and receipts.
#include "shared/screens/placeholder_screen.h"

class OrderListPage : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit OrderListPage(QWidget *parent = nullptr);
};
