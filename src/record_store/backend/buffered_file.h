#pragma once
// Compaction's buffered reader and writer: frame bytes are copied without
// being decoded, through a 64000-byte buffer and writes of at least 64000 bytes.
#include "record_store/io/file_system.h"

#include <QByteArray>

namespace record_store {

class BufferedFileReader
{
public:
    static constexpr qsizetype kDefaultBufferSize = 64000;
    explicit BufferedFileReader(io::RandomAccessFile &file, qsizetype bufferSize = kDefaultBufferSize);

    // Makes n unread bytes available; gives how many are (below n only at the end).
    qsizetype loadBytes(qsizetype n);
    // Skips n bytes, loading as needed; false when the file ends first.
    bool skip(qint64 n);
    // The next n bytes, which must have been loaded; moves past them.
    QByteArrayView viewBytes(qsizetype n);
    qsizetype remainingInBuffer() const { return m_valid - m_position; }
    qint64 offset() const { return m_totalRead - remainingInBuffer(); }

private:
    io::RandomAccessFile &m_file;
    QByteArray m_buffer;
    qsizetype m_valid = 0;
    qsizetype m_position = 0;
    qint64 m_totalRead = 0;
};

class BufferedFileWriter
{
public:
    static constexpr qsizetype kDefaultThreshold = 64000;
    explicit BufferedFileWriter(io::RandomAccessFile &file, qsizetype threshold = kDefaultThreshold);
    void write(QByteArrayView bytes);
    void flush();

private:
    io::RandomAccessFile &m_file;
    QByteArray m_pending;
    qsizetype m_threshold;
};

} // namespace record_store
