/*
 * Reads the list of cash closes for the current switch value and publishes rows, loading and
 * failure through changed. Overlapping reads are allowed; the newest one wins.
 */
#include "views/Home/report/close_cash_list_state.h"

#include <QPointer>

CloseCashListState::Fetch CloseCashListState::server(ScreenContext context)
{
    return [context](bool onlyMine) { return fetchRecords(context, onlyMine); };
}

CloseCashListState::CloseCashListState(Fetch fetch, QObject *parent)
    : QObject(parent)
    , m_fetch(std::move(fetch))
{}

QCoro::Task<> CloseCashListState::load()
{
    QPointer<CloseCashListState> self(this);
    // With reads 1 and 2 under way, m_loadSeq is 2, so answer 1 is dropped whichever arrives
    // first, and loading stays on until answer 2.
    const quint64 seq = ++m_loadSeq;
    const bool onlyMine = m_onlyMine;
    m_loading = true;
    emit changed();
    CloseCashRowsRead read = co_await m_fetch(onlyMine);
    // An answer for an earlier value of the switch is dropped.
    if (!self || seq != m_loadSeq)
        co_return;
    m_rows = std::move(read.rows);
    m_failed = read.failed;
    m_loading = false;
    emit changed();
}

QCoro::Task<> CloseCashListState::setOnlyMine(bool onlyMine)
{
    m_onlyMine = onlyMine;
    co_await load();
}
