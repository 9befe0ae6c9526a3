#pragma once
// The store's console output: information lines go to the debug console,
// warnings are plain lines on standard output. Tests may redirect both.
#include <QString>
#include <functional>

namespace record_store {

class Logger
{
public:
    using Sink = std::function<void(const QString &)>;
    static void info(const QString &line);
    static void warning(const QString &line);
    // An empty sink restores the console.
    static void setInfoSink(Sink sink);
    static void setWarningSink(Sink sink);
};

} // namespace record_store
