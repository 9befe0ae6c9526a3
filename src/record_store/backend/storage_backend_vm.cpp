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

StorageBackendVm::StorageBackendVm(std::shared_ptr<io::FileSystem> fs, QString boxPath, QString lockPath)
    : m_fs(std::move(fs)), m_boxPath(std::move(boxPath)), m_lockPath(std::move(lockPath))
{
}

StorageBackendVm::~StorageBackendVm() = default;

void StorageBackendVm::open()
{
    m_readRaf = m_fs->open(m_boxPath, io::FileSystem::Mode::Read);
    m_writeRaf = m_fs->open(m_boxPath, io::FileSystem::Mode::WriteAppend);
    m_writeOffset = m_writeRaf->length();
}

void StorageBackendVm::initialize(const TypeRegistry &registry, Keystore &keystore)
{
    if (m_registry)
        throw DorvekError("The backend has already been initialized.");
    m_registry = &registry;

    if (m_fs->exists(m_lockPath)) {
        bool isolated = false;
        try {
            auto file = m_fs->open(m_lockPath, io::FileSystem::Mode::Read);
            QByteArray content(qsizetype(std::min<qint64>(file->length(), 4096)), Qt::Uninitialized);
            content.resize(qsizetype(file->read(content.data(), content.size())));
            isolated = QJsonDocument::fromJson(content).object().value("isolated").toBool(false);
        } catch (const std::exception &) {
            isolated = false;
        }
        if (isolated)
            Logger::info("Warning: this box was last opened in isolated mode. Sharing one box between independent "
                         "workers can corrupt it.");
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

    const qint64 length = m_readRaf->length();
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    m_readRaf->setPosition(0);
    bytes.resize(qsizetype(m_readRaf->read(bytes.data(), length)));

    const qint64 recoveryOffset = FrameHelper::framesFromBytes(bytes, keystore, registry);
    if (recoveryOffset >= 0) {
        Logger::info("Recovering corrupted box.");
        m_writeRaf->truncate(recoveryOffset);
        m_writeRaf->setPosition(recoveryOffset);
        m_writeOffset = recoveryOffset;
    }
}

QCoro::Task<> StorageBackendVm::writeFrames(std::vector<FramePtr> frames)
{
    return m_sync.syncWrite([this, frames = std::move(frames)]() -> QCoro::Task<> {
        requireHandles();
        BinaryWriterImpl writer(*m_registry);
        std::vector<int> lengths;
        lengths.reserve(frames.size());
        for (const FramePtr &frame : frames)
            lengths.push_back(writer.writeFrame(*frame));
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i]->length = lengths[i];

        const QByteArrayView bytes = writer.toBytes();
        try {
            // The batch's first four bytes go last: a process killed in the
            // middle of the write leaves a frame length of zero in front of
            // whatever reached the file, so the next opening drops the whole
            // batch instead of keeping its first frames.
            if (bytes.size() > 4) {
                m_writeRaf->setPosition(m_writeOffset + 4);
                m_writeRaf->write(bytes.data() + 4, bytes.size() - 4);
                m_writeRaf->setPosition(m_writeOffset);
                m_writeRaf->write(bytes.data(), 4);
                m_writeRaf->setPosition(m_writeOffset + bytes.size());
            } else {
                m_writeRaf->write(bytes.data(), bytes.size());
            }
        } catch (...) {
            // Cut off whatever part of the batch reached the file, so that it
            // can never come back at the next opening.
            try {
                m_writeRaf->truncate(m_writeOffset);
            } catch (...) {
            }
            try {
                m_writeRaf->setPosition(m_writeOffset);
            } catch (...) {
            }
            throw;
        }
        for (const FramePtr &frame : frames) {
            frame->offset = m_writeOffset;
            m_writeOffset += *frame->length;
        }
        co_return;
    });
}

QCoro::Task<> StorageBackendVm::flush()
{
    return m_sync.syncWrite([this]() -> QCoro::Task<> {
        requireHandles();
        m_writeRaf->flush();
        co_return;
    });
}

QCoro::Task<> StorageBackendVm::clear()
{
    return m_sync.syncReadWrite([this]() -> QCoro::Task<> {
        requireHandles();
        m_writeRaf->truncate(0);
        m_writeRaf->setPosition(0);
        m_writeOffset = 0;
        co_return;
    });
}

QCoro::Task<> StorageBackendVm::compact(std::function<std::vector<FramePtr>()> liveFrames)
{
    if (m_compactionScheduled)
        co_return;
    m_compactionScheduled = true;
    // Named objects only: temporaries inside a co_await expression are not
    // safe with every compiler.
    ReadWriteSync::Job job = [this, liveFrames]() -> QCoro::Task<> {
        try {
            compactNow(liveFrames());
        } catch (...) {
            m_compactionScheduled = false;
            throw;
        }
        m_compactionScheduled = false;
        co_return;
    };
    QCoro::Task<> task = m_sync.syncReadWrite(std::move(job));
    co_await std::move(task);
}

void StorageBackendVm::compactNow(std::vector<FramePtr> frames)
{
    requireHandles();
    const QString compactPath = compactionPathOf(m_boxPath);
    std::sort(frames.begin(), frames.end(), [](const FramePtr &a, const FramePtr &b) { return a->offset < b->offset; });
    {
        m_readRaf->setPosition(0);
        BufferedFileReader reader(*m_readRaf);
        auto compactFile = m_fs->open(compactPath, io::FileSystem::Mode::Write);
        try {
            BufferedFileWriter writer(*compactFile);
            for (const FramePtr &frame : frames) {
                if (frame->offset == -1)
                    continue;
                const qint64 skip = frame->offset - reader.offset();
                if (skip < 0 || !reader.skip(skip))
                    throw DorvekError("Could not compact box: Unexpected EOF.");
                const int length = frame->length.value_or(0);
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
            } catch (...) {
            }
            throw;
        }
        compactFile->close();
    }
    closeHandles();

    std::exception_ptr renameError;
    try {
        m_fs->rename(compactPath, m_boxPath);
        m_fs->syncDirectory(QFileInfo(m_boxPath).absolutePath());
    } catch (...) {
        renameError = std::current_exception();
        if (m_fs->exists(compactPath)) {
            try {
                m_fs->remove(compactPath);
            } catch (...) {
            }
        }
    }
    open();
    if (renameError)
        std::rethrow_exception(renameError);

    qint64 offset = 0;
    for (const FramePtr &frame : frames) {
        if (frame->offset == -1)
            continue;
        frame->offset = offset;
        offset += frame->length.value_or(0);
    }
}

void StorageBackendVm::requireHandles() const
{
    if (!m_readRaf || !m_writeRaf || !m_registry)
        throw DorvekError("The box file is not open.");
}

void StorageBackendVm::closeHandles()
{
    if (m_readRaf) {
        try { m_readRaf->close(); } catch (...) {}
        m_readRaf.reset();
    }
    if (m_writeRaf) {
        try { m_writeRaf->close(); } catch (...) {}
        m_writeRaf.reset();
    }
}

QCoro::Task<> StorageBackendVm::close()
{
    return m_sync.syncReadWrite([this]() -> QCoro::Task<> {
        closeHandles();
        if (m_lockRaf) {
            try { m_lockRaf->close(); } catch (...) {}
            m_lockRaf.reset();
        }
        // Only the holder of the lock may delete the lock file: another
        // process that holds it still relies on it.
        if (m_lockHeld) {
            m_lockHeld = false;
            m_fs->remove(m_lockPath);
        }
        co_return;
    });
}

std::shared_ptr<StorageBackendVm> BackendManager::open(const QString &name, const std::optional<QString> &homePath)
{
    if (!homePath)
        throw DorvekError("You need to initialize Dorvek or provide a path to store the box.");
    QString home = *homePath;
    if (home.endsWith('/'))
        home.chop(1);
    if (!m_fs->directoryExists(home))
        m_fs->createDirectories(home);
    const QString boxPath = findDorvekFileAndCleanUp(name, home);
    auto backend = std::make_shared<StorageBackendVm>(m_fs, boxPath, home + "/" + name + ".lock");
    backend->open();
    return backend;
}

QString BackendManager::findDorvekFileAndCleanUp(const QString &name, const QString &homePath)
{
    const QString boxPath = homePath + "/" + name + ".dorvek";
    const QString compactPath = homePath + "/" + name + ".dorvekc";
    if (m_fs->exists(boxPath)) {
        if (m_fs->exists(compactPath))
            m_fs->remove(compactPath); // an unfinished compaction; the box file is intact
    } else if (m_fs->exists(compactPath)) {
        Logger::info("Restoring compacted file.");
        m_fs->rename(compactPath, boxPath);
    } else {
        m_fs->open(boxPath, io::FileSystem::Mode::Write)->close();
    }
    return boxPath;
}

} // namespace record_store
