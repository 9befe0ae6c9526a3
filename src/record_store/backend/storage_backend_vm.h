#pragma once
// All file work of one open box: its box file, its lock file and compaction.
#include "record_store/backend/read_write_sync.h"
#include "record_store/binary/frame.h"
#include "record_store/io/file_system.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace record_store {

class Keystore;
class TypeRegistry;

class StorageBackendVm
{
public:
    StorageBackendVm(std::shared_ptr<io::FileSystem> fs, QString boxPath, QString lockPath);
    ~StorageBackendVm();

    QString path() const { return m_boxPath; }
    bool supportsCompaction() const { return true; }
    qint64 writeOffset() const { return m_writeOffset; }
    bool holdsLock() const { return m_lockHeld; }

    // Opens the read and write handles; the write offset becomes the file's length.
    void open();
    // Takes the lock, loads the frames into the keystore, cuts a damaged tail.
    void initialize(const TypeRegistry &registry, Keystore &keystore);

    QCoro::Task<> writeFrames(std::vector<FramePtr> frames);
    QCoro::Task<> flush();
    QCoro::Task<> clear();
    // Rewrites the box file with the frames that liveFrames gives; it is asked
    // inside the exclusive task, once every write queued before has ended.
    QCoro::Task<> compact(std::function<std::vector<FramePtr>()> liveFrames);
    QCoro::Task<> close();

private:
    void closeHandles();
    void requireHandles() const;
    void compactNow(std::vector<FramePtr> frames);

    std::shared_ptr<io::FileSystem> m_fs;
    QString m_boxPath;
    QString m_lockPath;
    std::unique_ptr<io::RandomAccessFile> m_readRaf;
    std::unique_ptr<io::RandomAccessFile> m_writeRaf;
    std::unique_ptr<io::RandomAccessFile> m_lockRaf;
    qint64 m_writeOffset = 0;
    const TypeRegistry *m_registry = nullptr;
    ReadWriteSync m_sync;
    bool m_compactionScheduled = false;
    bool m_lockHeld = false;
};

class BackendManager
{
public:
    explicit BackendManager(std::shared_ptr<io::FileSystem> fs = io::localFileSystem()) : m_fs(std::move(fs)) {}
    static std::unique_ptr<BackendManager> select(std::shared_ptr<io::FileSystem> fs = io::localFileSystem())
    {
        return std::make_unique<BackendManager>(std::move(fs));
    }

    // An opened backend (handles open, not yet initialised).
    std::shared_ptr<StorageBackendVm> open(const QString &name, const std::optional<QString> &homePath);
    // The box file to use: restores an interrupted compaction or drops a stale one.
    QString findDorvekFileAndCleanUp(const QString &name, const QString &homePath);
    io::FileSystem &fileSystem() { return *m_fs; }

private:
    std::shared_ptr<io::FileSystem> m_fs;
};

} // namespace record_store
