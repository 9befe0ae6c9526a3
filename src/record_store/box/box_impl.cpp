/*
 * Carries out a box's operations by keeping two things in step: the keystore in memory, which
 * answers the reads, and the backend, which handles the file. Puts and deletes become frames and
 * meet in writeFrames, which encodes them, changes memory, appends to the file and then commits or
 * cancels. A write that leaves enough obsolete frames goes on to compact the file. The coroutines
 * hold a shared pointer to their own box, so it outlives a suspension even when the caller drops
 * it.
 */
#include "record_store/box/box_impl.h"

#include "record_store/backend/storage_backend_vm.h"
#include "record_store/box/dorvek_impl.h"
#include "record_store/util/dorvek_error.h"
#include "record_store/util/logger.h"

namespace record_store {

// With 61 obsolete frames, 400 records give 0.1525 and compact, while 500 give 0.122 and do not.
// An empty box needs no ratio: more than 60 are enough.
bool defaultCompactionStrategy(qsizetype entries, int deletedEntries)
{
    if (deletedEntries <= 60)
        return false;
    return entries == 0 || double(deletedEntries) / double(entries) > 0.15;
}

BoxImpl::BoxImpl(QString name, DorvekImpl *store, std::shared_ptr<StorageBackendVm> backend,
                 CompactionStrategy strategy)
    : m_name(std::move(name))
    , m_store(store)
    , m_strategy(std::move(strategy))
    , m_backend(std::move(backend))
    , m_notifier(std::make_shared<ChangeNotifier>())
    , m_keystore(m_notifier)
{}

BoxImpl::~BoxImpl() = default;

std::optional<QString> BoxImpl::path() const { return m_backend->path(); }

void BoxImpl::checkOpen() const
{
    if (!m_open)
        throw DorvekError("Box has already been closed.");
}

bool BoxImpl::containsKey(const Key &key) const
{
    checkOpen();
    return m_keystore.containsKey(key);
}

qsizetype BoxImpl::length() const
{
    checkOpen();
    return m_keystore.length();
}

std::vector<Key> BoxImpl::keys() const
{
    checkOpen();
    return m_keystore.getKeys();
}

std::optional<StoredValue> BoxImpl::get(const Key &key) const
{
    checkOpen();
    FramePtr frame = m_keystore.get(key);
    if (!frame)
        return std::nullopt;
    return frame->value;
}

std::vector<FramePtr> BoxImpl::getFrames() const
{
    checkOpen();
    return m_keystore.frames();
}

QCoro::Task<> BoxImpl::initialize()
{
    auto self = shared_from_this();
    QCoro::Task<> loading = m_backend->initialize(*m_store, m_keystore);
    co_await std::move(loading);
}

QCoro::Task<> BoxImpl::put(Key key, StoredValue value)
{
    // Not a coroutine itself: it hands back putAll's task, so a closed box is reported through
    // that task as well.
    Entries entries;
    entries.emplace_back(std::move(key), std::move(value));
    return putAll(std::move(entries));
}

QCoro::Task<> BoxImpl::putAll(Entries entries)
{
    auto self = shared_from_this();
    checkOpen();
    std::vector<FramePtr> frames;
    frames.reserve(entries.size());
    for (auto &[key, value] : entries)
        frames.push_back(Frame::make(std::move(key), std::move(value)));
    QCoro::Task<> task = writeFrames(std::move(frames));
    co_await std::move(task);
}

QCoro::Task<> BoxImpl::deleteAll(std::vector<Key> keys)
{
    auto self = shared_from_this();
    checkOpen();
    std::vector<FramePtr> frames;
    // Absent keys get no deletion frame; if no frame results, writeFrames returns without touching
    // the file.
    for (Key &key : keys)
        if (m_keystore.containsKey(key))
            frames.push_back(Frame::deletion(std::move(key)));
    QCoro::Task<> task = writeFrames(std::move(frames));
    co_await std::move(task);
}

QCoro::Task<> BoxImpl::writeFrames(std::vector<FramePtr> frames)
{
    auto self = shared_from_this();
    checkOpen();
    if (frames.empty())
        co_return;
    // Encoded before memory changes: what the format cannot hold is refused
    // with nothing changed, and the bytes are not made twice.
    EncodedBatch batch = m_backend->encode(frames);
    // Memory changes before the append, so reads can see the new state while the write is still
    // pending.
    if (!m_keystore.beginTransaction(frames))
        co_return;
    std::exception_ptr error;
    try {
        QCoro::Task<> task = m_backend->writeFrames(frames, std::move(batch));
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // Takes back what beginTransaction did, so that memory does not keep records the file
        // failed to store.
        m_keystore.cancelTransaction();
        std::rethrow_exception(error);
    }
    m_keystore.commitTransaction();
    m_keystore.settleArenas();
    // The batch is on disk and committed: a compaction that fails after it
    // is no failure of this write (its caller would take stored records for
    // lost). The count of obsolete frames stays, so a later write tries again.
    try {
        QCoro::Task<> compacting = performCompactionIfNeeded();
        co_await std::move(compacting);
    } catch (const std::exception &e) {
        Logger::info("Could not compact box " + m_name + ": " + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> BoxImpl::performCompactionIfNeeded()
{
    auto self = shared_from_this();
    if (m_strategy(m_keystore.length(), m_keystore.deletedEntries()))
        co_await compact();
}

QCoro::Task<> BoxImpl::compact()
{
    auto self = shared_from_this();
    checkOpen();
    if (m_backend->supportsCompaction() && m_keystore.deletedEntries() != 0) {
        // The backend gets a function instead of a list, so the frames are gathered when it calls,
        // not now. The captured self keeps the keystore alive until then.
        std::function<std::vector<FramePtr>()> frames = [self] { return self->m_keystore.framesToKeep(); };
        QCoro::Task<> task = m_backend->compact(std::move(frames));
        co_await std::move(task);
        // Reached only when the backend succeeded; after an exception the count stands and can
        // trigger another attempt.
        m_keystore.resetDeletedEntries();
    }
}

QCoro::Task<int> BoxImpl::clear()
{
    auto self = shared_from_this();
    checkOpen();
    // The file goes first: if this throws, the keystore has not been cleared.
    co_await m_backend->clear();
    const int removed = m_keystore.clear();
    m_keystore.settleArenas();
    co_return removed;
}

QCoro::Task<> BoxImpl::flush()
{
    auto self = shared_from_this();
    co_await m_backend->flush();
}

QCoro::Task<> BoxImpl::close()
{
    auto self = shared_from_this();
    if (!m_open)
        co_return;
    // Set before the first wait, so a second close returns at once, and reads and writes are
    // refused while the file is still closing.
    m_open = false;
    m_keystore.close();
    if (m_store)
        m_store->unregisterBox(m_name);
    co_await m_backend->close();
}

int BoxImpl::watch(ChangeNotifier::Listener listener) { return m_notifier->watch(std::move(listener)); }
void BoxImpl::unwatch(int id) { m_notifier->unwatch(id); }

} // namespace record_store
