#include "views/Home/dashboard/dashboard_state.h"

#include "API/end_points.h"

#include <QPointer>

DashboardState::DashboardState(ScreenContext context, QObject *parent)
    : DashboardState(
        context, [](ScreenContext c, int offset) { return fetchSalesYTDBySalesRepCurrentMonth(c, offset); },
        [](ScreenContext c, int offset) { return fetchSalesPerDayByProductCategory(c, offset); }, parent)
{}

DashboardState::DashboardState(ScreenContext context, ChartRead salesBySalesRep, ChartRead salesByCategory,
                               QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_salesYTDBySalesRepLoader(std::move(salesBySalesRep))
    , m_salesPerDayByProductCategoryLoader(std::move(salesByCategory))
{}

QCoro::Task<> DashboardState::_checkDashboardData()
{
    QPointer<DashboardState> self(this);
    m_loading = true;
    // Both first reads run at the same time; the state waits for both.
    const ScreenContext context = m_context;
    std::optional<QCoro::Task<std::optional<ChartSeries>>> bar, pie;
    if (Charts::salesYTDBySalesRep() && m_barInitial.isEmpty())
        bar.emplace(m_salesYTDBySalesRepLoader(context, 0));
    if (Charts::salesPerDayByProductCategory() && m_pieInitial.isEmpty())
        pie.emplace(m_salesPerDayByProductCategoryLoader(context, 0));
    // A failed read leaves the card without data: it reads again by itself
    // and says so when that fails too.
    std::optional<ChartSeries> barResult, pieResult;
    if (bar)
        barResult = co_await std::move(*bar);
    if (pie)
        pieResult = co_await std::move(*pie);
    if (!self)
        co_return;
    if (barResult)
        m_barInitial = *barResult;
    if (pieResult)
        m_pieInitial = *pieResult;
    m_loading = false;
    emit loaded();
}
