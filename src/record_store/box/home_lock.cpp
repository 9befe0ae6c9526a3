#include "record_store/box/home_lock.h"

namespace record_store {

QString HomeLock::filePath(const QString &home)
{
    QString folder = home;
    if (folder.endsWith('/'))
        folder.chop(1);
    return folder + QStringLiteral("/dorvek.homelock");
}

HomeLock::HomeLock(std::unique_ptr<io::RandomAccessFile> file)
    : m_file(std::move(file))
{}

std::unique_ptr<HomeLock> HomeLock::take(const QString &home, const std::shared_ptr<io::FileSystem> &fs)
{
    if (!fs->directoryExists(home))
        fs->createDirectories(home);
    // Opened for writing only so that the lock can be taken; its content
    // stays as it is (empty).
    auto file = fs->open(filePath(home), io::FileSystem::Mode::ReadWrite);
    file->lockExclusive();
    return std::unique_ptr<HomeLock>(new HomeLock(std::move(file)));
}

} // namespace record_store
