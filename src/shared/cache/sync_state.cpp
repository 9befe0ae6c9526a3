/*
 * Reads a catalogue page by page while keeping the counts and flags that screens display. runPages
 * is the loop: it awaits the page read, updates the fields, emits changed() and yields to the
 * event loop. stop() sets flags that the loop tests between pages, so a read under way finishes
 * first, and stopAndWait() watches running until the loop has left.
 */
#include "shared/cache/sync_state.h"

#include "platform/async.h"

#include <QTimer>
#include <algorithm>

using namespace std::chrono_literals;

double SyncState::progress() const
{
    if (total < 1)
        return 0;
    return std::clamp(double(synced) / double(total), 0.0, 1.0);
}

void SyncState::stop()
{
    if (!running)
        return;
    cancelled = true;
    stopRequested = true;
    notify();
}

QCoro::Task<> SyncState::stopAndWait()
{
    stop();
    while (running)
        co_await async::delay(50ms);
}

namespace {
QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// One turn of the event loop so screens redraw between pages.
QCoro::Task<> yieldToLoop()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}
} // namespace

QCoro::Task<> SyncState::runPages(bool sameContext, ReadPage readPage)
{
    // Worked out before the flags are reset below. A run stopped at 300 of 1000, or one that left
    // an error, is not complete and goes on from nextPage; a finished one starts again from zero.
    const bool endedComplete = !stopRequested && !lastError && (total < 1 || synced >= total);
    if (!sameContext || endedComplete) {
        synced = 0;
        total = 0;
        nextPage = 0;
        errorCount = 0;
    }
    running = true;
    stopRequested = false;
    lastError.reset();
    cancelled = false;
    notify();
    bool more = true;
    while (more && !cancelled) {
        // Cleared before the read, so a page that throws ends the loop. nextPage is then
        // unchanged, and the next run retries that same page.
        more = false;
        try {
            const std::pair<qint64, qint64> read = co_await readPage(nextPage);
            const qint64 rowCount = read.first;
            const qint64 pageIndex = read.second;
            if (rowCount < 0)
                throw std::runtime_error("Negative row count");
            total = rowCount;
            // Pages hold 100 rows. With 250 rows, synced goes 100, 200, then 250 by the clamp, and
            // the third page ends the loop since 300 is not below 250.
            synced = std::clamp<qint64>((nextPage + 1) * 100, 0, total);
            more = (pageIndex + 1) * 100 < total;
            ++nextPage;
            lastError.reset();
        } catch (...) {
            ++errorCount;
            lastError = errorText(std::current_exception());
        }
        notify();
        co_await yieldToLoop();
    }
    running = false;
    stopRequested = false;
    notify();
}
