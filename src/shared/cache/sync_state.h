#pragma once
// A synchronisation of a catalogue into its cache, page by page: the counts
// and flags the progress cards show, stop, resume where it stopped, and a
// retry that goes on from the failed page. The product and customer
// synchronisations (and later ones) are one loop with their own page read.
#include "shared/session_ui.h"

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>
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

    // Starts (or resumes, or retries) the run for the card's button; the
    // context is the screen that asked. Ignored while running.
    virtual QCoro::Task<> startFrom(ScreenContext context) = 0;

signals:
    void changed();

protected:
    void notify() { emit changed(); }
    // The page loop; `readPage(index)` gives {rowCount, pageIndex} or throws.
    using ReadPage = std::function<QCoro::Task<std::pair<qint64, qint64>>(qint64)>;
    QCoro::Task<> runPages(bool sameContext, ReadPage readPage);
};
