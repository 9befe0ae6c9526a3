/*
 * Reads a file forward through one reusable buffer and gathers output into larger writes. Unread
 * bytes lie between m_position and m_valid; a caller loads, takes a view and uses it before
 * loading again, because loading can move or replace the bytes behind the view. The writer does
 * not flush on destruction, so the caller must end with flush().
 */
#include "record_store/backend/buffered_file.h"

#include <cstring>

namespace record_store {

BufferedFileReader::BufferedFileReader(io::RandomAccessFile &file, qsizetype bufferSize)
    : m_file(file)
    , m_buffer(bufferSize, Qt::Uninitialized)
{}

qsizetype BufferedFileReader::loadBytes(qsizetype n)
{
    const qsizetype unread = remainingInBuffer();
    if (unread >= n)
        return unread;
    if (m_buffer.size() < n) {
        QByteArray bigger(n, Qt::Uninitialized);
        std::memcpy(bigger.data(), m_buffer.constData() + m_position, size_t(unread));
        m_buffer = std::move(bigger);
    } else if (unread > 0) {
        // The ranges can overlap, hence memmove: with m_position 3 and m_valid 10, bytes 3 to 9
        // move to 0 to 6, and the read below continues at 7.
        std::memmove(m_buffer.data(), m_buffer.constData() + m_position, size_t(unread));
    }
    m_position = 0;
    m_valid = unread;
    const qint64 got = m_file.read(m_buffer.data() + m_valid, m_buffer.size() - m_valid);
    m_valid += qsizetype(got);
    m_totalRead += got;
    return m_valid;
}

bool BufferedFileReader::skip(qint64 n)
{
    while (n > 0) {
        if (remainingInBuffer() == 0 && loadBytes(1) == 0)
            return false;
        // Capped at what is loaded, so a skip longer than the buffer takes several rounds.
        const qsizetype step = qsizetype(std::min<qint64>(n, remainingInBuffer()));
        m_position += step;
        n -= step;
    }
    return true;
}

QByteArrayView BufferedFileReader::viewBytes(qsizetype n)
{
    QByteArrayView view(m_buffer.constData() + m_position, n);
    m_position += n;
    return view;
}

BufferedFileWriter::BufferedFileWriter(io::RandomAccessFile &file, qsizetype threshold)
    : m_file(file)
    , m_threshold(threshold)
{}

void BufferedFileWriter::write(QByteArrayView bytes)
{
    m_pending.append(bytes.data(), bytes.size());
    if (m_pending.size() >= m_threshold)
        flush();
}

void BufferedFileWriter::flush()
{
    if (m_pending.isEmpty())
        return;
    m_file.write(m_pending.constData(), m_pending.size());
    m_pending.clear();
}

} // namespace record_store
