#pragma once
// One running copy of the program per preferences file and per record store.
// A copy keeps the whole preferences in memory and writes all of them at
// every change (a window moved is enough), so a second copy on the same file
// would erase what the first keeps, held sales awaiting the server's answer
// among them; and a box is kept by one process. Each is guarded by a system
// lock on a file beside it: "<preferences file>.lock" and the store folder's
// home lock (record_store/box/home_lock.h).
#include <QString>
#include <memory>

namespace record_store {
class HomeLock;
namespace io {
class RandomAccessFile;
}
} // namespace record_store

class RunningCopyLock
{
public:
    enum class Outcome {
        Held, // this copy holds both
        InUse, // a running copy holds one of them: this one holds neither
        Failed, // a lock file could not be made (a folder that cannot be written)
    };

    // Takes both without waiting: checking and taking are one step, two
    // copies started together get one each way, and the system drops the
    // locks when their holder ends, killed or not. Writes nothing but the
    // empty lock files (and their folders when missing). Held for as long as
    // the returned value lives.
    static RunningCopyLock take(const QString &preferencesFile, const QString &storeFolder);

    RunningCopyLock(RunningCopyLock &&other) noexcept;
    RunningCopyLock &operator=(RunningCopyLock &&other) noexcept;
    ~RunningCopyLock();

    Outcome outcome() const { return m_outcome; }
    // Why a lock could not be taken (Failed), for the error output.
    QString failure() const { return m_failure; }

    // "<file>.lock" beside the file the path names once its links are
    // followed as the system follows them (a link's relative target read
    // from the folder the link really lies in), in that folder as the system
    // finds it.
    static QString preferencesLockPath(const QString &preferencesFile);

private:
    RunningCopyLock() = default;

    Outcome m_outcome = Outcome::Failed;
    QString m_failure;
    std::unique_ptr<record_store::io::RandomAccessFile> m_preferences;
    std::unique_ptr<record_store::HomeLock> m_store;
};
