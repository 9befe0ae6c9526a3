/*
 * Writes the start-up log and runs the start-up steps under it. start() opens the file, moves a
 * large old log aside and makes this object the current one; record() then writes each line to the
 * error output and, while a file is open, to the file. Any failure with the file only drops it,
 * and the records go on to the error output. The step runners put BEGIN before the action, then OK
 * or ERROR, and the optional ones turn an error into CONTINUE_WITHOUT. The overloads for actions
 * without a value pass through the bool template.
 */
#include "shared/startup/startup_diagnostics.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Not owned: start() sets it and the destructor of the same object clears it.
StartupDiagnostics *g_current = nullptr;

// Local time as yyyy-MM-ddTHH:mm:ss.mmm, with the microseconds appended when
// they are not zero.
QString localTimestamp()
{
    const auto now = std::chrono::system_clock::now();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    const QDateTime dt = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    QString text = dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // The microseconds below the millisecond, padded to three digits: a remainder of 45 after
    // ".123" gives ".123045".
    const int extra = static_cast<int>(micros % 1000);
    if (extra != 0)
        text += QStringLiteral("%1").arg(extra, 3, 10, QLatin1Char('0'));
    return text;
}

// Opens `path` without following a symbolic link and accepts it only when it
// is a regular file of ours: the folder is shared with every other user.
int openOwnRegularFile(const QByteArray &path, int flags)
{
    // O_NOFOLLOW makes the open fail when the last part of the path is a link. The mode 0600
    // counts only when the file is created.
    const int fd = ::open(path.constData(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat st
    {};
    // Checked on the descriptor rather than the path, so the file examined is the very one that
    // was opened.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // write() may take fewer bytes than asked: if 60 of 100 go out, the next turn starts at
        // byte 60 with 40 left.
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

// Copies the open log into "<path>.previous" through a fresh private file that
// is renamed over the old copy (a rename replaces a planted link, never
// follows it).
bool copyToPrevious(int fd, const QString &path)
{
    const QByteArray target = QFile::encodeName(path + QStringLiteral(".previous"));
    // mkstemp replaces the six X in place, so afterwards this array holds the real name for the
    // rename or the unlink. The file lies beside its target, which keeps the rename within one
    // folder.
    QByteArray tmpl = QFile::encodeName(path + QStringLiteral(".previous.XXXXXX"));
    const int out = ::mkstemp(tmpl.data());
    if (out < 0)
        return false;
    // Reading has to begin at the start of the log. Moving the offset does not affect later
    // records, as the log is opened with O_APPEND.
    bool ok = ::fchmod(out, 0600) == 0 && ::lseek(fd, 0, SEEK_SET) == 0;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        ok = writeAll(out, QByteArray::fromRawData(buffer, static_cast<qsizetype>(n)));
    }
    // The copy is flushed to disk before the rename, so an older copy is replaced only by a
    // complete one. An earlier failure keeps `ok` false whatever fsync gives.
    ok = ::fsync(out) == 0 && ok;
    ::close(out);
    if (ok)
        ok = ::rename(tmpl.constData(), target.constData()) == 0;
    // On failure the temporary file is removed and the older copy stays.
    if (!ok)
        ::unlink(tmpl.constData());
    return ok;
}

} // namespace

// The division by 1000.0 keeps fractions: 30000 ms reads "30 s" and 1500 ms "1.5 s".
StepTimeoutError::StepTimeoutError(const QString &step, std::chrono::milliseconds limit)
    : std::runtime_error(QStringLiteral("TimeoutException: %1 did not finish within %2 s")
                             .arg(step)
                             .arg(limit.count() / 1000.0)
                             .toStdString())
{}

StartupDiagnostics::StartupDiagnostics() = default;

StartupDiagnostics::~StartupDiagnostics()
{
    // Another object may have been started since; its pointer must stay.
    if (g_current == this)
        g_current = nullptr;
    dropFile();
}

StartupDiagnostics *StartupDiagnostics::current() { return g_current; }

QString StartupDiagnostics::directory() { return QDir::tempPath(); }

void StartupDiagnostics::start()
{
    g_current = this;
    const QString path = directory() + QLatin1Char('/') + fileName;
    // Reading is needed as well as appending, because copyToPrevious reads the log back through
    // this descriptor.
    const int fd = openOwnRegularFile(QFile::encodeName(path), O_RDWR | O_CREAT | O_APPEND);
    bool ok = fd >= 0;
    if (ok) {
        struct stat st
        {};
        ok = ::fstat(fd, &st) == 0;
        // A file of exactly 1048576 bytes is still appended to. The log is emptied only after its
        // copy succeeded, so a failed copy loses no old records.
        if (ok && st.st_size > rotationLimitBytes)
            ok = copyToPrevious(fd, path) && ::ftruncate(fd, 0) == 0;
        ok = ok && writeAll(fd, QByteArrayLiteral("\n"));
        if (!ok)
            ::close(fd);
    }
    // Descriptor and path are set together and only after every step succeeded, so logPath() never
    // names a file that is not being written.
    if (ok) {
        m_fd = fd;
        m_path = path;
    }
    record(QStringLiteral("START"));
}

void StartupDiagnostics::record(const QString &message)
{
    const QString line = localTimestamp() + QLatin1Char(' ') + message;
    // The error output gets the local 8-bit encoding, the file UTF-8.
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    if (m_fd < 0)
        return;
    // An unbuffered write: the record is in the file even if the process dies next.
    if (!writeAll(m_fd, line.toUtf8() + '\n'))
        dropFile();
}

QString StartupDiagnostics::logPath() const { return m_fd >= 0 ? m_path : QString(); }

void StartupDiagnostics::dropFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // With -1 here a second call closes nothing, and record() skips the file from now on.
    m_fd = -1;
    m_path.clear();
}

QString StartupDiagnostics::errorWithStack(std::exception_ptr error)
{
    // C++ exceptions carry no trace of where they were thrown.
    return async::describe(error) + QStringLiteral("\nnull");
}

void StartupDiagnostics::beginStep(const QString &name)
{
    // Kept after the step ends, until the next one begins, so a later failure can still name it.
    m_currentStep = name;
    record(QStringLiteral("BEGIN ") + name);
}

void StartupDiagnostics::stepFailed(const QString &name, std::exception_ptr error)
{
    record(QStringLiteral("ERROR ") + name + QStringLiteral(": ") + errorWithStack(error));
}

namespace {
// Gives a step without a value the result `true`, because the template tells a finished step from
// a timeout by whether a value came back. The action is taken by value: its copy in this frame
// lives as long as the task, even past a timeout.
QCoro::Task<bool> asBool(std::function<QCoro::Task<>()> action)
{
    co_await action();
    co_return true;
}
} // namespace

QCoro::Task<> StartupDiagnostics::run(QString name, std::function<QCoro::Task<>()> action)
{
    const std::function<QCoro::Task<bool>()> asBoolAction = [action] { return asBool(action); };
    co_await run<bool>(name, asBoolAction);
}

QCoro::Task<> StartupDiagnostics::optional(QString name, std::function<QCoro::Task<>()> action)
{
    try {
        // run() has already logged the ERROR record before it rethrows, so the empty handler hides
        // nothing. A failed cache read leaves BEGIN, ERROR and CONTINUE_WITHOUT user.loadFromCache
        // in the log.
        co_await run(name, action);
        co_return;
    } catch (...) {}
    record(QStringLiteral("CONTINUE_WITHOUT ") + name);
}
