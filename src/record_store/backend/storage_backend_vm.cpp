#include "record_store/backend/storage_backend_vm.h"

#include "record_store/backend/buffered_file.h"
#include "record_store/binary/binary_writer_impl.h"
#include "record_store/binary/frame_helper.h"
#include "record_store/box/keystore.h"
#include "record_store/util/dorvek_error.h"
#include "record_store/util/logger.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace record_store {

namespace {
const char kLockContent[] = "{\"isolated\":false}";

QString compactionPathOf(const QString &boxPath)
{
    return boxPath.chopped(QStringLiteral(".dorvek").size()) + ".dorvekc";
}
} // namespace

StorageBackendVm::StorageBackendVm(std::shared_ptr<io::FileSystem> fs, QString boxPath, QString lockPath,
                                   std::function<bool()> prepare)
    : m_fs(std::move(fs))
    , m_boxPath(std::move(boxPath))
    , m_lockPath(std::move(lockPath))
    , m_prepare(std::move(prepare))
{}

StorageBackendVm::~StorageBackendVm() = default;

void StorageBackendVm::openHandles()
{
    m_readRaf = m_fs->open(m_boxPath, io::FileSystem::Mode::Read);
    m_writeRaf = m_fs->open(m_boxPath, io::FileSystem::Mode::WriteAppend);
    m_writeOffset = m_writeRaf->length();
}

QCoro::Task<> StorageBackendVm::initialize(const TypeRegistry &registry, Keystore &keystore)
{
    if (m_registry)
        throw DorvekError("The backend has already been initialized.");
    m_registry = &registry;
    bool restored = false;
    bool isolated = false;
    bool recovered = false;
    std::exception_ptr error;
    try {
        // Messages are logged here, on the main thread, in the order of the steps.
        FileWorker::Awaiter loading = m_worker.run([this, &keystore, &restored, &isolated, &recovered] {
            // The lock comes first: a compaction file beside the box file
            // belongs to the process that holds the lock, which may be
            // writing it right now.
            isolated = takeLock();
            if (m_prepare)
                restored = m_prepare();
            openHandles();
            recovered = load(keystore);
        });
        co_await loading;
    } catch (...) {
        error = std::current_exception();
    }
    if (isolated)
        Logger::info("Warning: this box was last opened in isolated mode. Sharing one box between independent "
                     "workers can corrupt it.");
    if (restored)
        Logger::info("Restoring compacted file.");
    if (error)
        std::rethrow_exception(error);
    if (recovered)
        Logger::info("Recovering corrupted box.");
}

bool StorageBackendVm::takeLock()
{
    const QString home = QFileInfo(m_lockPath).path();
    if (!m_fs->directoryExists(home))
        m_fs->createDirectories(home);
    bool isolated = false;
    if (m_fs->exists(m_lockPath)) {
        try {
            auto file = m_fs->open(m_lockPath, io::FileSystem::Mode::Read);
            QByteArray content(qsizetype(std::min<qint64>(file->length(), 4096)), Qt::Uninitialized);
            content.resize(qsizetype(file->read(content.data(), content.size())));
            isolated = QJsonDocument::fromJson(content).object().value("isolated").toBool(false);
        } catch (const std::exception &) {
            isolated = false;
        }
    }

    // Take the lock before touching the file's content, so that a box held by
    // another process keeps its lock file exactly as that process wrote it.
    m_lockRaf = m_fs->open(m_lockPath, io::FileSystem::Mode::ReadWrite);
    m_lockRaf->lockExclusive();
    m_lockHeld = true;
    m_lockRaf->truncate(0);
    m_lockRaf->setPosition(0);
    m_lockRaf->write(kLockContent, qint64(sizeof(kLockContent) - 1));
    m_lockRaf->flush();
    return isolated;
}

bool StorageBackendVm::load(Keystore &keystore)
{
    const qint64 length = m_readRaf->length();
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    m_readRaf->setPosition(0);
    bytes.resize(qsizetype(m_readRaf->read(bytes.data(), length)));

    const qint64 recoveryOffset = FrameHelper::framesFromBytes(bytes, keystore, *m_registry);
    if (recoveryOffset < 0)
        return false;
    m_writeRaf->truncate(recoveryOffset);
    m_writeRaf->setPosition(recoveryOffset);
    m_writeOffset = recoveryOffset;
    return true;
}

EncodedBatch StorageBackendVm::encode(const std::vector<FramePtr> &frames)
{
    // Encoding needs no file: the handles are the worker's, and a compaction
    // closes and reopens them while this runs on the main thread. The write
    // itself checks them once its turn comes, after the compaction.
    if (!m_registry)
        throw DorvekError("The box file is not open.");
    QByteArray buffer;
    if (!m_spareBuffers.empty()) {
        buffer = std::move(m_spareBuffers.back());
        m_spareBuffers.pop_back();
    }
    BinaryWriterImpl writer(*m_registry, std::move(buffer));
    try {
        // The frames are new: setting their lengths changes nothing anyone sees.
        for (const FramePtr &frame : frames)
            frame->length = writer.writeFrame(*frame);
    } catch (...) {
        recycle(writer.takeBuffer());
        throw;
    }
    EncodedBatch batch;
    batch.size = writer.size();
    batch.buffer = writer.takeBuffer();
    return batch;
}

void StorageBackendVm::recycle(QByteArray buffer)
{
    // Keep a buffer or two of ordinary size; a rare huge batch gives its memory back.
    constexpr qsizetype kMaxKeptBuffer = 4 * 1024 * 1024;
    if (buffer.size() > 0 && buffer.size() <= kMaxKeptBuffer && m_spareBuffers.size() < 2)
        m_spareBuffers.push_back(std::move(buffer));
}

void StorageBackendVm::appendBytes(QByteArrayView bytes)
{
    const qint64 start = m_writeOffset;
    try {
        // The batch's first four bytes go last: a process killed in the
        // middle of the write leaves a frame length of zero in front of
        // whatever reached the file, so the next opening drops the whole
        // batch instead of keeping its first frames.
        if (bytes.size() > 4) {
            m_writeRaf->setPosition(start + 4);
            m_writeRaf->write(bytes.data() + 4, bytes.size() - 4);
            m_writeRaf->setPosition(start);
            m_writeRaf->write(bytes.data(), 4);
            m_writeRaf->setPosition(start + bytes.size());
        } else {
            m_writeRaf->write(bytes.data(), bytes.size());
        }
    } catch (...) {
        // Cut off whatever part of the batch reached the file, so that it
        // can never come back at the next opening.
        try {
            m_writeRaf->truncate(start);
        } catch (...) {}
        try {
            m_writeRaf->setPosition(start);
        } catch (...) {}
        throw;
    }
    m_writeOffset = start + bytes.size();
}

QCoro::Task<> StorageBackendVm::writeFrames(std::vector<FramePtr> frames, EncodedBatch batch)
{
    return m_sync.syncWrite([this, frames = std::move(frames), batch = std::move(batch)]() mutable -> QCoro::Task<> {
        requireHandles();
        const qint64 start = m_writeOffset;
        const QByteArrayView bytes(batch.buffer.constData(), batch.size);
        try {
            FileWorker::Awaiter appending = m_worker.run([this, bytes] { appendBytes(bytes); });
            co_await appending;
        } catch (...) {
            recycle(std::move(batch.buffer));
            throw;
        }
        qint64 offset = start;
        for (const FramePtr &frame : frames) {
            frame->offset = offset;
            offset += *frame->length;
        }
        recycle(std::move(batch.buffer));
    });
}

QCoro::Task<> StorageBackendVm::flush()
{
    return m_sync.syncWrite([this]() -> QCoro::Task<> {
        requireHandles();
        FileWorker::Awaiter flushing = m_worker.run([this] {
            m_writeRaf->flush();
            if (m_directorySyncPending) {
                m_fs->syncDirectory(QFileInfo(m_boxPath).absolutePath());
                m_directorySyncPending = false;
            }
        });
        co_await flushing;
    });
}

QCoro::Task<> StorageBackendVm::clear()
{
    return m_sync.syncReadWrite([this]() -> QCoro::Task<> {
        requireHandles();
        FileWorker::Awaiter clearing = m_worker.run([this] {
            m_writeRaf->truncate(0);
            m_writeRaf->setPosition(0);
            m_writeOffset = 0;
        });
        co_await clearing;
    });
}

QCoro::Task<> StorageBackendVm::compact(std::function<std::vector<FramePtr>()> liveFrames)
{
    if (m_compactionScheduled)
        co_return;
    m_compactionScheduled = true;
    // Named objects only ("Coroutine rules" in ARCHITECTURE.md).
    ReadWriteSync::Job job = [this, liveFrames]() -> QCoro::Task<> {
        std::vector<FramePtr> frames;
        std::vector<Span> spans;
        CompactionOutcome outcome;
        std::exception_ptr error;
        try {
            requireHandles();
            frames = liveFrames();
            frames.erase(
                std::remove_if(frames.begin(), frames.end(), [](const FramePtr &f) { return f->offset == -1; }),
                frames.end());
            std::sort(frames.begin(), frames.end(),
                      [](const FramePtr &a, const FramePtr &b) { return a->offset < b->offset; });
            spans.reserve(frames.size());
            for (const FramePtr &frame : frames)
                spans.push_back({frame->offset, frame->length.value_or(0)});
        } catch (...) {
            error = std::current_exception();
        }
        if (!error) {
            try {
                FileWorker::Awaiter compacting = m_worker.run([this, &spans, &outcome] { compactNow(spans, outcome); });
                co_await compacting;
            } catch (...) {
                error = std::current_exception();
            }
        }
        m_compactionScheduled = false;
        // Once the compacted file has replaced the box file, the frames are
        // where it put them, whatever failed after the rename: later
        // compactions copy from these offsets.
        if (outcome.renamed) {
            qint64 offset = 0;
            for (const FramePtr &frame : frames) {
                frame->offset = offset;
                offset += frame->length.value_or(0);
            }
        }
        if (!outcome.directorySyncFailure.isEmpty())
            Logger::info("Compacted " + m_boxPath + ", but its folder was not flushed; the next flush tries again: "
                         + outcome.directorySyncFailure);
        if (error)
            std::rethrow_exception(error);
    };
    QCoro::Task<> task = m_sync.syncReadWrite(std::move(job));
    co_await std::move(task);
}

void StorageBackendVm::compactNow(const std::vector<Span> &spans, CompactionOutcome &outcome)
{
    const QString compactPath = compactionPathOf(m_boxPath);
    {
        m_readRaf->setPosition(0);
        BufferedFileReader reader(*m_readRaf);
        auto compactFile = m_fs->open(compactPath, io::FileSystem::Mode::Write);
        try {
            BufferedFileWriter writer(*compactFile);
            for (const Span &span : spans) {
                const qint64 skip = span.offset - reader.offset();
                if (skip < 0 || !reader.skip(skip))
                    throw DorvekError("Could not compact box: Unexpected EOF.");
                const int length = span.length;
                if (reader.loadBytes(length) < length)
                    throw DorvekError("Could not compact box: Unexpected EOF.");
                writer.write(reader.viewBytes(length));
            }
            writer.flush();
            // The new file must be on the disk before it replaces the old one.
            compactFile->flush();
        } catch (...) {
            try {
                compactFile->close();
            } catch (...) {}
            throw;
        }
        compactFile->close();
    }
    closeHandles();

    std::exception_ptr renameError;
    try {
        m_fs->rename(compactPath, m_boxPath);
        outcome.renamed = true;
    } catch (...) {
        renameError = std::current_exception();
        if (m_fs->exists(compactPath)) {
            try {
                m_fs->remove(compactPath);
            } catch (...) {}
        }
    }
    if (outcome.renamed) {
        // The rename stands either way; only its durability waits for the
        // next flush, which reports a failure of its own.
        try {
            m_fs->syncDirectory(QFileInfo(m_boxPath).absolutePath());
            m_directorySyncPending = false;
        } catch (const std::exception &e) {
            m_directorySyncPending = true;
            outcome.directorySyncFailure = QString::fromUtf8(e.what());
        } catch (...) {
            m_directorySyncPending = true;
            outcome.directorySyncFailure = QStringLiteral("unknown error");
        }
    }
    openHandles();
    if (renameError)
        std::rethrow_exception(renameError);
}

void StorageBackendVm::requireHandles() const
{
    if (!m_readRaf || !m_writeRaf || !m_registry)
        throw DorvekError("The box file is not open.");
}

void StorageBackendVm::closeHandles()
{
    if (m_readRaf) {
        try {
            m_readRaf->close();
        } catch (...) {}
        m_readRaf.reset();
    }
    if (m_writeRaf) {
        try {
            m_writeRaf->close();
        } catch (...) {}
        m_writeRaf.reset();
    }
}

QCoro::Task<> StorageBackendVm::close()
{
    return m_sync.syncReadWrite([this]() -> QCoro::Task<> {
        FileWorker::Awaiter closing = m_worker.run([this] {
            closeHandles();
            if (m_lockRaf) {
                try {
                    m_lockRaf->close();
                } catch (...) {}
                m_lockRaf.reset();
            }
            // Only the holder of the lock may delete the lock file: another
            // process that holds it still relies on it.
            if (m_lockHeld) {
                m_lockHeld = false;
                m_fs->remove(m_lockPath);
            }
        });
        co_await closing;
    });
}

namespace {
// Settles an interrupted compaction and creates a missing box file; gives the
// box file's path, and whether it was restored from a compaction file. Only
// the holder of the box's lock may do this.
QString settleBoxFiles(io::FileSystem &fs, const QString &name, const QString &home, bool *restored = nullptr)
{
    const QString boxPath = home + "/" + name + ".dorvek";
    const QString compactPath = home + "/" + name + ".dorvekc";
    if (fs.exists(boxPath)) {
        if (fs.exists(compactPath))
            fs.remove(compactPath); // an unfinished compaction; the box file is intact
    } else if (fs.exists(compactPath)) {
        if (restored)
            *restored = true;
        else
            Logger::info("Restoring compacted file.");
        fs.rename(compactPath, boxPath);
    } else {
        fs.open(boxPath, io::FileSystem::Mode::Write)->close();
    }
    return boxPath;
}
} // namespace

std::shared_ptr<StorageBackendVm> BackendManager::open(const QString &name, const std::optional<QString> &homePath)
{
    if (!homePath)
        throw DorvekError("You need to initialize Dorvek or provide a path to store the box.");
    QString home = *homePath;
    if (home.endsWith('/'))
        home.chop(1);
    std::shared_ptr<io::FileSystem> fs = m_fs;
    auto prepare = [fs, name, home] {
        bool restored = false;
        settleBoxFiles(*fs, name, home, &restored);
        return restored;
    };
    return std::make_shared<StorageBackendVm>(m_fs, home + "/" + name + ".dorvek", home + "/" + name + ".lock",
                                              prepare);
}

QString BackendManager::findDorvekFileAndCleanUp(const QString &name, const QString &homePath)
{
    if (!m_fs->directoryExists(homePath))
        m_fs->createDirectories(homePath);
    return settleBoxFiles(*m_fs, name, homePath);
}

} // namespace record_store
