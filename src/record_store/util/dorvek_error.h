#pragma once
// The record store's error types. DorvekError is the one the store raises for
// its own rules; RangeError and FormatError come from decoding damaged bytes.
#include <QString>
#include <stdexcept>

namespace record_store {

class DorvekError : public std::runtime_error
{
public:
    explicit DorvekError(const QString &message)
        : std::runtime_error(("DorvekError: " + message).toStdString())
        , m_message(message)
    {}
    const QString &message() const { return m_message; }
    QString toString() const { return "DorvekError: " + m_message; }

private:
    QString m_message;
};

// A read that needs more bytes than the frame holds.
class RangeError : public std::runtime_error
{
public:
    explicit RangeError(const QString &message)
        : std::runtime_error(message.toStdString())
    {}
};

// Bytes that are not what they claim to be (malformed UTF-8, a bad number text).
class FormatError : public std::runtime_error
{
public:
    explicit FormatError(const QString &message)
        : std::runtime_error(message.toStdString())
    {}
};

// A value of the wrong kind where a particular kind is required.
class TypeError : public std::runtime_error
{
public:
    explicit TypeError(const QString &message)
        : std::runtime_error(message.toStdString())
    {}
};

} // namespace record_store
