#pragma once
// Full synchronisation of the product catalogue, page by page, into the
// product repository's caches. Stoppable, resumable, and abandoned when the
// signed-in client, role or organisation changes.
#include "platform/json.h"
#include "shared/session_ui.h"

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>
#include <functional>
#include <utility>

// The counts and flags that both synchronisations share and the cards show.
class SyncState : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool running = false;
    bool stopRequested = false;
    qint64 synced = 0;
    qint64 total = 0;
    qint64 nextPage = 0;
    int errorCount = 0;
    std::optional<QString> lastError;
    bool cancelled = false;

    // 0 before a total is known, else synced / total within 0..1.
    double progress() const;
    // While running: ends the run after the page under way.
    void stop();
    // stop(), then polls every 50 ms until the run has ended.
    QCoro::Task<> stopAndWait();

signals:
    void changed();

protected:
    void notify() { emit changed(); }
    // The page loop; `readPage(index)` gives {rowCount, pageIndex} or throws.
    using ReadPage = std::function<QCoro::Task<std::pair<qint64, qint64>>(qint64)>;
    QCoro::Task<> runPages(bool sameContext, ReadPage readPage);
};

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
};
