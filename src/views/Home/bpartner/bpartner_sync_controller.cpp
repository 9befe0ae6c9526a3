/*
 * Runs a synchronisation in which each page is read and stored by the repository's refreshPage,
 * while the inherited SyncState drives the paging.
 */
#include "views/Home/bpartner/bpartner_sync_controller.h"

#include "API/token.h"
#include "views/Home/bpartner/bpartner_repository.h"

BPartnerSyncController &BPartnerSyncController::instance()
{
    static BPartnerSyncController *controller = new BPartnerSyncController();
    return *controller;
}

QCoro::Task<> BPartnerSyncController::start(ScreenContext context)
{
    if (running)
        co_return;
    try {
        const qint64 client = Token::clientId.value_or(0);
        const bool same = contextKey == client;
        contextKey = client;
        const ReadPage readPage = [context](qint64 page) -> QCoro::Task<std::pair<qint64, qint64>> {
            const BPartnerPage result = co_await BPartnerRepository::instance().refreshPage(context, page);
            const std::pair<qint64, qint64> counts{result.rowCount, result.pageIndex};
            co_return counts;
        };
        // Awaited rather than returned, so the closure `readPage`, whose capture the page reads
        // use, stays alive until they end.
        co_await runPages(same, readPage);
    } catch (...) {
        // Reset before the error goes on, since a `running` left true would make the next start
        // return at once.
        running = false;
        stopRequested = false;
        notify();
        throw;
    }
}

void BPartnerSyncController::cancelForSessionChange()
{
    cancelled = true;
    stopRequested = running;
    BPartnerRepository::instance().clearMemory();
    notify();
}
