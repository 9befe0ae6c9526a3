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

} // namespace

QString RunningCopyLock::preferencesLockPath(const QString &preferencesFile) { return preferencesFile + ".lock"; }

RunningCopyLock::RunningCopyLock(RunningCopyLock &&other) noexcept = default;
RunningCopyLock &RunningCopyLock::operator=(RunningCopyLock &&other) noexcept = default;
RunningCopyLock::~RunningCopyLock() = default;

RunningCopyLock RunningCopyLock::take(const QString &preferencesFile, const QString &storeFolder)
{
    RunningCopyLock lock;
    const std::shared_ptr<record_store::io::FileSystem> fs = record_store::io::localFileSystem();
    const Taken preferences = tryTaking(
        [&] {
            const QString folder = QFileInfo(preferencesFile).absolutePath();
            if (!fs->directoryExists(folder))
                fs->createDirectories(folder);
            auto file = fs->open(preferencesLockPath(preferencesFile), record_store::io::FileSystem::Mode::ReadWrite);
            file->lockExclusive();
            lock.m_preferences = std::move(file);
        },
        lock.m_failure);
    Taken store = Taken::InUse;
    if (preferences != Taken::InUse)
        store = tryTaking([&] { lock.m_store = record_store::HomeLock::take(storeFolder, fs); }, lock.m_failure);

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
