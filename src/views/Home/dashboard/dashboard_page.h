#pragma once
// The home page of back-office mode. Keeps the rows of its two charts in two
// process-wide lists, filled at the first read and emptied by a new sign-in.
// A second press of back within 2 seconds signs out to the login screen.
#include "platform/json.h"
#include "shared/screens/placeholder_screen.h"

#include <QDateTime>
#include <QList>
#include <optional>

class DashboardPage : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit DashboardPage(QWidget *parent = nullptr);

    static std::optional<QList<Json>> salesBySalesRepRows;
    static std::optional<QList<Json>> salesPerDayByCategoryRows;

    // The window's back action (Escape or the back key).
    void handleBack();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::optional<QDateTime> m_lastBack;
};
