/*
 * Turns spaced hex text into bytes and back, reads and writes whole files, and wraps the local
 * file system so that a test can fail or stall chosen operations. A test sets a hook, hands the
 * FaultyFileSystem to a store, and the hook runs just before the real call; when it throws, the
 * real call does not happen. Open files look the hook up at each read and write, so one set or
 * cleared later also acts on them.
 */
#pragma once
// Helpers shared by the record-store tests: hex bytes, a box folder and a
// file system whose operations can be made to fail.
#include "record_store/io/file_system.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <functional>

namespace rstest {

inline QByteArray hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }
inline QString toHex(QByteArrayView bytes) { return QString::fromLatin1(bytes.toByteArray().toHex(' ').toUpper()); }

// A file that cannot be opened gives the same empty array as an empty file, so a test that must
// tell them apart checks existence too.
inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// Wraps the real file system; each hook may throw to simulate a failure, or
// block to hold the file work. Hooks run on the thread doing the file work.
class FaultyFileSystem : public record_store::io::FileSystem
{
public:
    // The hook receives the real file, not the wrapper, so it can write part of the data itself
    // without being called again.
    std::function<void(const QString &path, qint64 bytes, record_store::io::RandomAccessFile &file)> beforeWrite;
    std::function<void(const QString &from, const QString &to)> beforeRename;
    std::function<void(const QString &path)> beforeOpen;
    std::function<void(const QString &path)> beforeRead;
    std::function<void(const QString &directory)> beforeSyncDirectory;

    std::unique_ptr<record_store::io::RandomAccessFile> open(const QString &path, Mode mode) override
    {
        if (beforeOpen)
            beforeOpen(path);
        // The hook has run by now, so one that throws also prevents the real open from creating
        // the file.
        return std::make_unique<File>(m_real->open(path, mode), path, this);
    }
    bool exists(const QString &p) override { return m_real->exists(p); }
    bool directoryExists(const QString &p) override { return m_real->directoryExists(p); }
    void createDirectories(const QString &p) override { m_real->createDirectories(p); }
    void rename(const QString &from, const QString &to) override
    {
        if (beforeRename)
            beforeRename(from, to);
        m_real->rename(from, to);
    }
    void remove(const QString &p) override { m_real->remove(p); }
    void syncDirectory(const QString &p) override
    {
        if (beforeSyncDirectory)
            beforeSyncDirectory(p);
        m_real->syncDirectory(p);
    }

private:
    class File : public record_store::io::RandomAccessFile
    {
    public:
        File(std::unique_ptr<RandomAccessFile> real, QString path, FaultyFileSystem *fs)
            : m_real(std::move(real))
            , m_path(std::move(path))
            , m_fs(fs)
        {}
        qint64 read(char *into, qint64 n) override
        {
            if (m_fs->beforeRead)
                m_fs->beforeRead(m_path);
            return m_real->read(into, n);
        }
        void write(const char *from, qint64 n) override
        {
            if (m_fs->beforeWrite)
                m_fs->beforeWrite(m_path, n, *m_real);
            m_real->write(from, n);
        }
        void setPosition(qint64 p) override { m_real->setPosition(p); }
        qint64 position() override { return m_real->position(); }
        void truncate(qint64 l) override { m_real->truncate(l); }
        void flush() override { m_real->flush(); }
        qint64 length() override { return m_real->length(); }
        void close() override { m_real->close(); }
        void lockExclusive() override { m_real->lockExclusive(); }

    private:
        std::unique_ptr<RandomAccessFile> m_real;
        QString m_path;
        // Not owned: the file system must outlive the files it opened, since their reads and
        // writes go through this pointer.
        FaultyFileSystem *m_fs;
    };
    std::shared_ptr<record_store::io::FileSystem> m_real = record_store::io::localFileSystem();
};

} // namespace rstest
