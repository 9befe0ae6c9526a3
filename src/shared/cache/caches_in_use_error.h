#pragma once
#include <QString>
#include <stdexcept>

namespace cache {

// A box whose lock another copy of the application holds (the same user's
// caches open twice): no connection problem, and retrying changes nothing
// until that copy is closed. The text is the store's own, for the log.
class CachesInUseError : public std::runtime_error
{
public:
    explicit CachesInUseError(const QString &what)
        : std::runtime_error(what.toStdString())
    {}
};

} // namespace cache
