#include "platform/running_copy_lock.h"

#include "record_store/box/home_lock.h"
#include "record_store/io/file_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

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

// A path as the system resolves it: each name in turn, from the root, a
// link replaced by its target read from the folder the link really lies in
// (so a relative target inside a linked folder is read from where that
// folder leads) and ".." taken from the real folder. Names that do not exist
// yet (a file not written, a folder to be made) are kept as written. After
// as many links as the system follows, the rest stays as written.
QString realPath(const QString &path)
{
    constexpr int kMostLinks = 40;
    QString start = path;
    if (QDir::isRelativePath(start))
        start = QDir::currentPath() + QLatin1Char('/') + start;
    QStringList pending = start.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList resolved;
    int links = 0;
    const auto joined = [](const QStringList &names) { return QLatin1Char('/') + names.join(QLatin1Char('/')); };
    while (!pending.isEmpty()) {
        const QString name = pending.takeFirst();
        if (name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) {
            if (!resolved.isEmpty())
                resolved.removeLast();
            continue;
        }
        const QByteArray at = QFile::encodeName(joined(resolved + QStringList{name}));
        struct stat entry = {};
        if (links >= kMostLinks || ::lstat(at.constData(), &entry) != 0 || !S_ISLNK(entry.st_mode)) {
            resolved << name;
            continue;
        }
        ++links;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(at.constData(), target.data(), size_t(target.size()));
        if (length <= 0) {
            resolved << name;
            continue;
        }
        target.truncate(length);
        const QString targetPath = QFile::decodeName(target);
        if (targetPath.startsWith(QLatin1Char('/')))
            resolved.clear();
        pending = targetPath.split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
    }
    return joined(resolved);
}

} // namespace

QString RunningCopyLock::preferencesLockPath(const QString &preferencesFile)
{
    // One lock for one file however it is reached: through a link to it,
    // through a linked folder, or both. The file's own name is kept, so a
    // file not written yet locks the same as once it is.
    return realPath(preferencesFile) + QStringLiteral(".lock");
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
            const QString folder = QFileInfo(realPath(preferencesFile)).absolutePath();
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
                lock.m_store = record_store::HomeLock::take(realPath(storeFolder), fs);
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
