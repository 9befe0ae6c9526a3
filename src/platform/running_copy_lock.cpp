#include "platform/running_copy_lock.h"

#include "record_store/box/home_lock.h"
#include "record_store/io/file_system.h"

#include <QFileInfo>
#include <cerrno>

namespace {

enum class Taken { Yes, InUse, Failed };

// Runs one lock's taking: held, refused because another holder has it, or
// failed for another reason (kept in `failure`).
template<typename Take>
Taken tryTaking(Take take, QString &failure)
{
    try {
        take();
        return Taken::Yes;
    } catch (const record_store::io::FileSystemError &e) {
        if (e.osError() == EWOULDBLOCK)
            return Taken::InUse;
        failure = QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    return Taken::Failed;
}

// A folder as the system finds it, its links followed; as given while it
// does not exist.
QString resolvedFolder(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(folder).absoluteFilePath() : canonical;
}

// The file a path names once its links are followed, each from the folder it
// lies in, to the first name that is no link (one that does not exist yet, a
// dangling link's target, included). A loop of links stops where it closes.
QString linkChainEnd(const QString &file)
{
    constexpr int kMostLinks = 40; // as the system gives up on a path
    QString at = QFileInfo(file).absoluteFilePath();
    for (int hop = 0; hop < kMostLinks; ++hop) {
        const QFileInfo info(at);
        if (!info.isSymLink())
            break;
        at = info.symLinkTarget();
    }
    return at;
}

} // namespace

QString RunningCopyLock::preferencesLockPath(const QString &preferencesFile)
{
    // One lock for one file however it is reached: through a link to it or
    // through a linked folder. The file's own name is kept, so a file not
    // written yet locks the same as once it is.
    const QFileInfo file(linkChainEnd(preferencesFile));
    return resolvedFolder(file.absolutePath()) + QLatin1Char('/') + file.fileName() + QStringLiteral(".lock");
}

RunningCopyLock::RunningCopyLock(RunningCopyLock &&other) noexcept = default;
RunningCopyLock &RunningCopyLock::operator=(RunningCopyLock &&other) noexcept = default;
RunningCopyLock::~RunningCopyLock() = default;

RunningCopyLock RunningCopyLock::take(const QString &preferencesFile, const QString &storeFolder)
{
    RunningCopyLock lock;
    const std::shared_ptr<record_store::io::FileSystem> fs = record_store::io::localFileSystem();
    const Taken preferences = tryTaking(
        [&] {
            const QString folder = QFileInfo(linkChainEnd(preferencesFile)).absolutePath();
            if (!fs->directoryExists(folder))
                fs->createDirectories(folder);
            auto file = fs->open(preferencesLockPath(preferencesFile), record_store::io::FileSystem::Mode::ReadWrite);
            file->lockExclusive();
            lock.m_preferences = std::move(file);
        },
        lock.m_failure);
    Taken store = Taken::InUse;
    if (preferences != Taken::InUse)
        store = tryTaking(
            [&] {
                if (!fs->directoryExists(storeFolder))
                    fs->createDirectories(storeFolder);
                lock.m_store = record_store::HomeLock::take(resolvedFolder(storeFolder), fs);
            },
            lock.m_failure);

    if (preferences == Taken::InUse || store == Taken::InUse) {
        // The running copy goes on alone: this one keeps nothing.
        lock.m_preferences.reset();
        lock.m_store.reset();
        lock.m_outcome = Outcome::InUse;
    } else if (preferences == Taken::Failed || store == Taken::Failed) {
        lock.m_outcome = Outcome::Failed;
    } else {
        lock.m_outcome = Outcome::Held;
    }
    return lock;
}
