#pragma once
#include <QString>
#include <stdexcept>

namespace cache {

// A step of the cache front that did not end within its limit.
class CacheTimeoutError : public std::runtime_error
{
public:
    explicit CacheTimeoutError(const QString &what)
        : std::runtime_error(what.toStdString())
    {}
};

} // namespace cache
