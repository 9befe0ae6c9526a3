#pragma once
// The home page of back-office mode: the my-orders button, the bar card of
// sales per representative for a month and the pie card of sales per
// category for a day (each present while its chart id is known), the theme
// switch and the password warning. A second press of back within 2 seconds
// signs out to the login screen.
#include "views/Home/dashboard/metric_card.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QCoro/QCoroTask>
#include <optional>

class DashboardState;
class GraphicBarMetricCard;
class GraphicPieMetricCard;
class PageFrame;
class LogoPill;
class QLabel;
class QPushButton;

// Titles of the cards' periods; `spanish` picks the month names.
QString dashboardMonthTitle(const QDate &today, int offset, bool spanish);
QString dashboardDayTitle(const QDate &today, int offset, bool spanish);

class DashboardPage : public QWidget
{
    Q_OBJECT
public:
    explicit DashboardPage(QWidget *parent = nullptr);

    // The window's back action (Escape or the back key).
    void handleBack();

    bool isLoading() const;
    QPushButton *myOrdersButton() const { return m_myOrders; }
    GraphicBarMetricCard *barCard() const { return m_bar; }
    GraphicPieMetricCard *pieCard() const { return m_pie; }
    LogoPill *logoPill() const { return m_logo; }
    // The 2-second message of the first back press, while shown.
    QLabel *snackBar() const { return m_snack; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildContent();
    void showSnackBar(const QString &text);
    void runPasswordCheck();

    DashboardState *m_state;
    std::optional<QDateTime> m_lastBack;

    PageFrame *m_frame;
    LogoPill *m_logo;
    void styleMyOrders();
    QPushButton *m_myOrders = nullptr;
    GraphicBarMetricCard *m_bar = nullptr;
    GraphicPieMetricCard *m_pie = nullptr;
    QLabel *m_snack = nullptr;
    QTimer m_snackTimer;
};
