#pragma once
// Full synchronisation of the product catalogue, page by page, into the
// product repository's caches. Stoppable, resumable, and abandoned when the
// signed-in client, role or organisation changes.
#include "shared/cache/sync_state.h"

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>
#include <functional>
#include <utility>

class ProductSyncController : public SyncState
{
    Q_OBJECT
public:
    static ProductSyncController &instance();
    using SyncState::SyncState;

    // Completes when the run ends; ignored while running.
    QCoro::Task<> start();
    // Ends the run after the page under way and drops the repository's memory.
    void cancelForSessionChange();

    std::optional<QString> contextKey;

    QCoro::Task<> startFrom(ScreenContext) override { return start(); }
};
