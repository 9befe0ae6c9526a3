#pragma once
// Full synchronisation of the customers, page by page, into the customer
// repository's store.
#include "shared/cache/sync_state.h"

class BPartnerSyncController : public SyncState
{
    Q_OBJECT
public:
    static BPartnerSyncController &instance();
    using SyncState::SyncState;

    QCoro::Task<> start(ScreenContext context = {});
    void cancelForSessionChange();

    // The client id the counts belong to.
    std::optional<qint64> contextKey;

    QCoro::Task<> startFrom(ScreenContext context) override { return start(context); }
};
