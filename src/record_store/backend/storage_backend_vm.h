#pragma once
// All file work of one open box: its box file, its lock file and compaction.
// The system calls run on the box's file worker; everything that the main
// thread sees (frames, offsets of frames) changes on the main thread.
#include "record_store/backend/file_worker.h"
#include "record_store/backend/read_write_sync.h"
#include "record_store/binary/frame.h"
#include "record_store/io/file_system.h"

#include <QCoro/QCoroTask>
#include <atomic>
#include <functional>
#include <memory>

namespace record_store {

class Keystore;
class TypeRegistry;

// A batch encoded before memory changes, ready for the file.
struct EncodedBatch
{
    QByteArray buffer; // reused between batches; only the first `size` bytes count
    qsizetype size = 0;
};

class StorageBackendVm
{
public:
    // `prepare` runs on the worker once the lock is held, before the box file
    // is opened (restores or drops a compaction file, creates a missing box
    // file); true when it restored one.
    StorageBackendVm(std::shared_ptr<io::FileSystem> fs, QString boxPath, QString lockPath,
                     std::function<bool()> prepare = {});
    ~StorageBackendVm();

    QString path() const { return m_boxPath; }
    bool supportsCompaction() const { return true; }
    qint64 writeOffset() const { return m_writeOffset; }
    bool holdsLock() const { return m_lockHeld; }

    // Prepares and opens the box file, takes the lock, loads the frames into
    // the keystore and cuts a damaged tail. The keystore must not be in use
    // elsewhere until this ends: it is filled on the worker.
    QCoro::Task<> initialize(const TypeRegistry &registry, Keystore &keystore);

    // Encodes the frames and sets their lengths; throws (and changes nothing)
    // when one cannot be encoded.
    EncodedBatch encode(const std::vector<FramePtr> &frames);
    QCoro::Task<> writeFrames(std::vector<FramePtr> frames, EncodedBatch batch);
    // Also syncs the folder when a compaction's sync of it failed.
    QCoro::Task<> flush();
    QCoro::Task<> clear();
    // Rewrites the box file with the frames that liveFrames gives; it is asked
    // inside the exclusive task, once every write queued before has ended.
    // A failed sync of the folder after the new file is in place does not
    // fail it: that is logged, and the next flush tries again.
    QCoro::Task<> compact(std::function<std::vector<FramePtr>()> liveFrames);
    QCoro::Task<> close();

private:
    struct Span
    {
        qint64 offset;
        int length;
    };
    // What a compaction got done, also when it then failed.
    struct CompactionOutcome
    {
        bool renamed = false; // the box file is the compacted one
        QString directorySyncFailure;
    };
    void openHandles();
    void closeHandles();
    void requireHandles() const;
    // Worker side: gives whether the last opening was isolated.
    bool takeLock();
    // Worker side: returns whether a damaged tail was cut.
    bool load(Keystore &keystore);
    void appendBytes(QByteArrayView bytes);
    void compactNow(const std::vector<Span> &spans, CompactionOutcome &outcome);
    void recycle(QByteArray buffer);

    std::shared_ptr<io::FileSystem> m_fs;
    QString m_boxPath;
    QString m_lockPath;
    std::function<bool()> m_prepare;
    std::unique_ptr<io::RandomAccessFile> m_readRaf;
    std::unique_ptr<io::RandomAccessFile> m_writeRaf;
    std::unique_ptr<io::RandomAccessFile> m_lockRaf;
    std::atomic<qint64> m_writeOffset = 0;
    const TypeRegistry *m_registry = nullptr;
    ReadWriteSync m_sync;
    bool m_compactionScheduled = false;
    std::atomic<bool> m_lockHeld = false;
    bool m_directorySyncPending = false; // worker side
    std::vector<QByteArray> m_spareBuffers;
    // Last member: its thread ends (after the jobs given) before the rest goes.
    FileWorker m_worker;
};

class BackendManager
{
public:
    explicit BackendManager(std::shared_ptr<io::FileSystem> fs = io::localFileSystem())
        : m_fs(std::move(fs))
    {}
    static std::unique_ptr<BackendManager> select(std::shared_ptr<io::FileSystem> fs = io::localFileSystem())
    {
        return std::make_unique<BackendManager>(std::move(fs));
    }

    // A backend for the box; its files are prepared and opened by initialize().
    std::shared_ptr<StorageBackendVm> open(const QString &name, const std::optional<QString> &homePath);
    // The box file to use: restores an interrupted compaction or drops a stale one.
    QString findDorvekFileAndCleanUp(const QString &name, const QString &homePath);
    io::FileSystem &fileSystem() { return *m_fs; }

private:
    std::shared_ptr<io::FileSystem> m_fs;
};

} // namespace record_store
