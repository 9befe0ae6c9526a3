/*
 * Opens boxes of the record store by name after preparing the store once. openBox first awaits
 * initialize(), whose outcome all callers share through m_initialization, then opens the box
 * within openLimit() and logs the begin and the end. Failures from either step meet in one place,
 * where they are logged and rethrown, a refused lock under its own type.
 */
#include "shared/cache/local_cache_storage.h"

#include "platform/async.h"
#include "platform/clock.h"
#include "record_store/io/file_system.h"
#include "shared/cache/cache_timeout_error.h"
#include "shared/cache/caches_in_use_error.h"
#include "shared/cache/initialize_once.h"

#include <QDebug>
#include <cerrno>

using namespace std::chrono_literals;
using record_store::Box;
using record_store::SharedResult;

namespace {
constexpr auto kLimit = 30s;

QString describeError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return "unknown error";
    }
}

// The store takes a box's lock without waiting; it is refused only while
// another holder has it, which on this computer is another copy of the
// application with the same user's caches.
std::exception_ptr namedLockFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const record_store::io::FileSystemError &e) {
        if (e.osError() == EWOULDBLOCK)
            return std::make_exception_ptr(cache::CachesInUseError(QString::fromUtf8(e.what())));
    } catch (...) {
    }
    // Errors of other types, and file errors with another code, come back as the same exception,
    // so callers can still catch them by their original type.
    return error;
}
} // namespace

std::chrono::milliseconds LocalCacheStorage::openLimit()
{
    const double scale = Clock::timeScale();
    // Dividing by the scale turns two real seconds into clock time: at a scale of 0.01 the floor
    // is 200 s and wins over the 30 s, at 1 it is 2 s and the 30 s stand. A scale of zero or less
    // skips the division.
    const auto realFloor = std::chrono::milliseconds(qint64(scale > 0 ? 2000.0 / scale : 2000.0));
    return std::max<std::chrono::milliseconds>(kLimit, realFloor);
}

LocalCacheStorage &LocalCacheStorage::instance()
{
    static LocalCacheStorage storage(record_store::Dorvek(),
                                     [] { return record_store::DorvekX::initForApp(record_store::Dorvek()); });
    return storage;
}

LocalCacheStorage::LocalCacheStorage(record_store::DorvekImpl &store, Initializer initializer)
    : m_store(store)
    , m_initializer(std::move(initializer))
{}

void LocalCacheStorage::_log(const QString &message)
{
    // A sink replaces the debug console; lines do not go to both.
    if (m_logSink)
        m_logSink(message);
    else
        qDebug().noquote() << message;
}

QCoro::Task<> LocalCacheStorage::initialize()
{
    const cache::StartUpStep step = m_initializer;
    const QString taskName = QStringLiteral("LocalCacheStorage.initialize");
    co_await cache::initializeOnce(m_initialization, step, kLimit, taskName);
}

QCoro::Task<std::shared_ptr<Box>> LocalCacheStorage::openBox(QString name)
{
    // Logged before the preparation, so a failed or slow start-up shows under the name of the box
    // that waited for it.
    _log("CACHE_OPEN_BEGIN " + name);
    std::exception_ptr error;
    std::shared_ptr<Box> box;
    try {
        co_await initialize();
        auto bounded = async::boundedWait(m_store.openBox(name), openLimit());
        auto opened = co_await std::move(bounded);
        // An empty optional means that the limit passed before the box was open.
        if (!opened)
            throw cache::CacheTimeoutError("TimeoutException after 0:00:30.000000: Future not completed");
        box = *opened;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // No stack trace is kept for C++ exceptions: the line ends after the text.
        _log("CACHE_OPEN_ERROR " + name + ": " + describeError(error) + "\n");
        // The log line above keeps the text of the original error; the change of type for a held
        // lock affects just what the caller catches.
        std::rethrow_exception(namedLockFailure(error));
    }
    _log("CACHE_OPEN_OK " + name);
    co_return box;
}
