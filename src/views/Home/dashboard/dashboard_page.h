#pragma once
// The home page of back-office mode. Keeps the rows of its two charts in two
// process-wide lists, filled at the first read and emptied by a new sign-in.
#include "platform/json.h"
#include "shared/screens/placeholder_screen.h"

#include <QList>
#include <optional>

class DashboardPage : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit DashboardPage(QWidget *parent = nullptr);

    static std::optional<QList<Json>> salesBySalesRepRows;
    static std::optional<QList<Json>> salesPerDayByCategoryRows;
};
