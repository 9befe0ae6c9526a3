#pragma once
// A store's folder belongs to one process at a time: that process holds an
// exclusive lock on the folder's home lock file for as long as it runs. Two
// processes on one folder would each keep boxes the other rewrites.
#include "record_store/io/file_system.h"

#include <QString>
#include <memory>

namespace record_store {

class HomeLock
{
public:
    // The lock file of a folder (see binary/format.h).
    static QString filePath(const QString &home);
    // Takes the lock without waiting: checking and taking are one step, and
    // the system drops it when the holder ends, killed or not. Creates the
    // folder and the empty lock file when missing and writes nothing else.
    // Throws io::FileSystemError, with EWOULDBLOCK while another process (or
    // another HomeLock of this one) holds it.
    static std::unique_ptr<HomeLock> take(const QString &home,
                                          const std::shared_ptr<io::FileSystem> &fs = io::localFileSystem());

private:
    explicit HomeLock(std::unique_ptr<io::RandomAccessFile> file);

    std::unique_ptr<io::RandomAccessFile> m_file;
};

} // namespace record_store
