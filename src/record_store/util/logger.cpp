/*
 * Sends each line to its sink if one is set, otherwise to the console.
 */
#include "record_store/util/logger.h"

#include <QDebug>
#include <cstdio>

namespace record_store {

namespace {
// A local static is built at first use, so logging also works during static initialization.
Logger::Sink &infoSink()
{
    static Logger::Sink sink;
    return sink;
}
Logger::Sink &warningSink()
{
    static Logger::Sink sink;
    return sink;
}
} // namespace

void Logger::info(const QString &line)
{
    if (infoSink())
        infoSink()(line);
    else
        qDebug().noquote() << line;
}

void Logger::warning(const QString &line)
{
    if (warningSink()) {
        warningSink()(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    // Shows the warning at once even when standard output is buffered.
    std::fflush(stdout);
}

void Logger::setInfoSink(Sink sink) { infoSink() = std::move(sink); }
void Logger::setWarningSink(Sink sink) { warningSink() = std::move(sink); }

} // namespace record_store
