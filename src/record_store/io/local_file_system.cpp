/*
 * Implements the file layer on POSIX descriptors, turning each reported failure into a
 * FileSystemError built from errno, except where a result is ignored on purpose. LocalFileSystem
 * opens a path and hands the descriptor to a LocalFile, which owns it until close or destruction.
 * Reads and writes share the descriptor's one position. Durability takes separate steps: flush
 * covers a file's data, syncDirectory the names in a directory.
 */
#include "record_store/io/file_system.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace record_store::io {

FileSystemError::FileSystemError(const QString &message, const QString &path, int osError)
    : std::runtime_error(QString("FileSystemException: %1, path = '%2' (OS Error: %3, errno = %4)")
                             .arg(message, path, QString::fromLocal8Bit(std::strerror(osError)))
                             .arg(osError)
                             .toStdString())
    , m_path(path)
    , m_osError(osError)
{}

namespace {

// Reads errno as it stands, so it must directly follow the failed call; other system calls in
// between could overwrite it.
[[noreturn]] void fail(const QString &what, const QString &path) { throw FileSystemError(what, path, errno); }

class LocalFile final : public RandomAccessFile
{
public:
    LocalFile(int fd, QString path)
        : m_fd(fd)
        , m_path(std::move(path))
    {}
    ~LocalFile() override
    {
        // A destructor must not throw, so an error is dropped here; call close() to learn of one.
        if (m_fd >= 0)
            ::close(m_fd);
    }

    qint64 read(char *into, qint64 n) override
    {
        qint64 total = 0;
        // One read may return fewer bytes than asked, so this loops until n bytes are in or the
        // end is reached. A result below n therefore means end of file.
        while (total < n) {
            const ssize_t r = ::read(m_fd, into + total, size_t(n - total));
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                fail("Cannot read file", m_path);
            }
            if (r == 0)
                break;
            total += r;
        }
        return total;
    }

    void write(const char *from, qint64 n) override
    {
        qint64 total = 0;
        // Continues after partial writes. If a later round fails, the bytes already written stay
        // in the file.
        while (total < n) {
            const ssize_t w = ::write(m_fd, from + total, size_t(n - total));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                fail("Cannot write to file", m_path);
            }
            total += w;
        }
    }

    void setPosition(qint64 position) override
    {
        if (::lseek(m_fd, off_t(position), SEEK_SET) < 0)
            fail("Cannot set position in file", m_path);
    }

    qint64 position() override
    {
        const off_t p = ::lseek(m_fd, 0, SEEK_CUR);
        if (p < 0)
            fail("Cannot get position in file", m_path);
        return p;
    }

    void truncate(qint64 length) override
    {
        // The position does not move; writing from beyond the new end would leave a gap of zeros.
        if (::ftruncate(m_fd, off_t(length)) < 0)
            fail("Cannot truncate file", m_path);
    }

    void flush() override
    {
        // fdatasync skips metadata such as timestamps but does write a changed file size, which is
        // needed to read the data back.
        if (::fdatasync(m_fd) < 0)
            fail("Cannot flush file", m_path);
    }

    qint64 length() override
    {
        struct stat st;
        if (::fstat(m_fd, &st) < 0)
            fail("Cannot get length of file", m_path);
        return st.st_size;
    }

    void close() override
    {
        if (m_fd >= 0) {
            const int fd = m_fd;
            // Cleared before closing, so that the destructor does not close the number again after
            // a failure, when it may already belong to another file.
            m_fd = -1;
            if (::close(fd) < 0)
                fail("Cannot close file", m_path);
        }
    }

    void lockExclusive() override
    {
        // The lock belongs to this opening of the file, so a second open conflicts even within the
        // same process. It ends when the descriptor is closed.
        if (::flock(m_fd, LOCK_EX | LOCK_NB) < 0)
            fail("lock failed", m_path);
    }

private:
    int m_fd;
    QString m_path;
};

class LocalFileSystem final : public FileSystem
{
public:
    std::unique_ptr<RandomAccessFile> open(const QString &path, Mode mode) override
    {
        int flags = O_CLOEXEC;
        switch (mode) {
        case Mode::Read: flags |= O_RDONLY; break;
        case Mode::Write: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
        // No O_APPEND, which would force every write to the end; the position is set there once
        // below, and setPosition still works.
        case Mode::WriteAppend: flags |= O_WRONLY | O_CREAT; break;
        case Mode::ReadWrite: flags |= O_RDWR | O_CREAT; break;
        }
        const QByteArray native = QFile::encodeName(path);
        // Boxes hold customers' names, tax ids and addresses: owner only.
        const int fd = ::open(native.constData(), flags, 0600);
        if (fd < 0)
            fail("Cannot open file", path);
        // The mode given to open counts only when the file is created. A failed fchmod does not
        // stop the opening.
        if (mode != Mode::Read)
            (void)::fchmod(fd, 0600); // a file made by an older version keeps its old mode otherwise
        auto file = std::make_unique<LocalFile>(fd, path);
        if (mode == Mode::WriteAppend)
            file->setPosition(file->length());
        return file;
    }

    bool exists(const QString &path) override { return QFileInfo(path).isFile(); }
    bool directoryExists(const QString &path) override { return QFileInfo(path).isDir(); }

    void createDirectories(const QString &path) override
    {
        // mkpath also succeeds for an existing directory and gives no error number, hence the
        // fixed EIO. The chmod touches only the last directory of the path.
        if (!QDir().mkpath(path))
            throw FileSystemError("Creation failed", path, EIO);
        (void)::chmod(QFile::encodeName(path).constData(), 0700);
    }

    void rename(const QString &from, const QString &to) override
    {
        // Replaces an existing target in one step; the new name is durable only after
        // syncDirectory.
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) < 0)
            fail("Cannot rename file to '" + to + "'", from);
    }

    void remove(const QString &path) override
    {
        // A file that is already missing counts as removed.
        if (::unlink(QFile::encodeName(path).constData()) < 0 && errno != ENOENT)
            fail("Cannot delete file", path);
    }

    void syncDirectory(const QString &path) override
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            fail("Cannot open directory", path);
        const int rc = ::fsync(fd);
        // Saved because close may change errno before fail reads it.
        const int err = errno;
        ::close(fd);
        if (rc < 0) {
            errno = err;
            fail("Cannot flush directory", path);
        }
    }
};

} // namespace

std::shared_ptr<FileSystem> localFileSystem()
{
    static std::shared_ptr<FileSystem> fs = std::make_shared<LocalFileSystem>();
    return fs;
}

} // namespace record_store::io
