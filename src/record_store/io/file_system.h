#pragma once
// Every file access of the store goes through this layer, so tests can put a
// faulty file system in place of the real one.
#include <QString>
#include <memory>
#include <stdexcept>

namespace record_store::io {

// A failed file operation, with the path and the system's error number.
class FileSystemError : public std::runtime_error
{
public:
    FileSystemError(const QString &message, const QString &path, int osError);
    const QString &path() const { return m_path; }
    int osError() const { return m_osError; }

private:
    QString m_path;
    int m_osError;
};

class RandomAccessFile
{
public:
    virtual ~RandomAccessFile() = default;
    // Reads up to n bytes at the position; returns how many were read (0 at the end).
    virtual qint64 read(char *into, qint64 n) = 0;
    // Writes all n bytes at the position or throws.
    virtual void write(const char *from, qint64 n) = 0;
    virtual void setPosition(qint64 position) = 0;
    virtual qint64 position() = 0;
    virtual void truncate(qint64 length) = 0;
    // Flushes the file's data to the disk.
    virtual void flush() = 0;
    virtual qint64 length() = 0;
    virtual void close() = 0;
    // An exclusive advisory lock on the whole file that never waits: throws
    // at once when another holder has it.
    virtual void lockExclusive() = 0;
};

class FileSystem
{
public:
    enum class Mode {
        Read, // read only; the file must exist
        Write, // write only, created if missing, truncated
        WriteAppend, // write only, created if missing, positioned at the end
        ReadWrite, // read and write, created if missing, kept as it is
    };
    virtual ~FileSystem() = default;
    virtual std::unique_ptr<RandomAccessFile> open(const QString &path, Mode mode) = 0;
    virtual bool exists(const QString &path) = 0;
    virtual bool directoryExists(const QString &path) = 0;
    virtual void createDirectories(const QString &path) = 0;
    virtual void rename(const QString &from, const QString &to) = 0;
    virtual void remove(const QString &path) = 0;
    // Makes renames and creations inside the directory durable.
    virtual void syncDirectory(const QString &path) = 0;
};

// The real file system of this machine.
std::shared_ptr<FileSystem> localFileSystem();

} // namespace record_store::io
