#pragma once
// What the dashboard holds apart from its widgets: the two chart loaders
// (handed on to the cards, which read other periods with them), the first
// period of each chart and whether that first read is still running.
#include "views/Home/dashboard/dashboard_funtions.h"

#include <QObject>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class DashboardState : public QObject
{
    Q_OBJECT
public:
    // One chart's read of a period (0 = the current one); nothing when it fails.
    using ChartRead = std::function<QCoro::Task<std::optional<ChartSeries>>(ScreenContext context, int offset)>;

    // The server's reads of both charts; `context` is the screen whose
    // session failures they report.
    explicit DashboardState(ScreenContext context, QObject *parent = nullptr);
    DashboardState(ScreenContext context, ChartRead salesBySalesRep, ChartRead salesByCategory,
                   QObject *parent = nullptr);

    bool isLoading() const { return m_loading; }
    const ChartRead &salesYTDBySalesRepLoader() const { return m_salesYTDBySalesRepLoader; }
    const ChartRead &salesPerDayByProductCategoryLoader() const { return m_salesPerDayByProductCategoryLoader; }
    const ChartSeries &barInitial() const { return m_barInitial; }
    const ChartSeries &pieInitial() const { return m_pieInitial; }

    // Reads the current period of each chart whose id is known and whose
    // first period is still empty, both at once, and ends the loading.
    QCoro::Task<> _checkDashboardData();

signals:
    // The first read ended: the cards can be built.
    void loaded();

private:
    ScreenContext m_context;
    ChartRead m_salesYTDBySalesRepLoader;
    ChartRead m_salesPerDayByProductCategoryLoader;
    bool m_loading = true;
    ChartSeries m_barInitial;
    ChartSeries m_pieInitial;
};
