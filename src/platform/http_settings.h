#pragma once
// Process-wide HTTP settings: extra trusted CAs (added to the system roots,
// never in their place). Read from the setting or QUENFOLD_EXTRA_CA_FILE.
#include <QString>
#include <QtGlobal>
#include <chrono>

class HttpSettings
{
public:
    static void setExtraCaFile(const QString &path);
    static QString extraCaFile();

    // How long a request may go without any byte moving before it fails as a
    // time-out: QUENFOLD_HTTP_TIMEOUT_SECONDS, else 60 s.
    static void setTransferTimeout(std::chrono::milliseconds timeout);
    static std::chrono::milliseconds transferTimeout();

    // How long a request may take in all, however its bytes trickle in,
    // before it fails as a time-out: QUENFOLD_HTTP_DEADLINE_SECONDS, else
    // 5 minutes.
    static void setRequestDeadline(std::chrono::milliseconds deadline);
    static std::chrono::milliseconds requestDeadline();

    // The largest answer read; a bigger one is cut off with an error.
    static constexpr qint64 kDefaultMaxAnswerBytes = 32 * 1024 * 1024;
    static void setMaxAnswerBytes(qint64 bytes);
    static qint64 maxAnswerBytes();
};
