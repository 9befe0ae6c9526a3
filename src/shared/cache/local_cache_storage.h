#pragma once
// The application's one way into the record store: prepares the store once
// and opens boxes by name, each step bounded by 30 seconds and logged.
#include "record_store/box/box.h"
#include "record_store/box/dorvek_impl.h"
#include "record_store/util/shared_result.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class LocalCacheStorage
{
public:
    using Initializer = std::function<QCoro::Task<>()>;
    using LogSink = std::function<void(const QString &)>;

    static LocalCacheStorage &instance();
    // The limit of waits for the store's file work (opening a box): 30 s on
    // the application's clock, and never less than 2 s of real time, since
    // file work runs at the machine's speed whatever the clock's scale.
    static std::chrono::milliseconds openLimit();

    // The store front to open boxes with and what prepares it.
    LocalCacheStorage(record_store::DorvekImpl &store, Initializer initializer);

    // The one shared preparation; the first call starts it. Its outcome,
    // success, failure or time-out, stays for the rest of the run.
    QCoro::Task<> initialize();
    // A box whose lock another copy of the application holds fails with
    // cache::CachesInUseError; every other failure reaches the caller as it came.
    QCoro::Task<std::shared_ptr<record_store::Box>> openBox(QString name);

    // Where the start-up lines go; without a sink they go to the debug console.
    void setLogSink(LogSink sink) { m_logSink = std::move(sink); }
    void _log(const QString &message);

private:
    record_store::DorvekImpl &m_store;
    Initializer m_initializer;
    LogSink m_logSink;
    std::optional<record_store::SharedResult<>> m_initialization;
};
