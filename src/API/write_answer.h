#pragma once
// What the answer of a write says about the write. The server's writes are
// not idempotent, and shops reach the server through proxies that answer a
// slow write with a 502/504 page while the server goes on and commits it.
// Only the server's own readable answer tells what happened: its saved
// record (a 2xx JSON map), its JSON error {"title", "status", "detail"}
// (nothing saved), or a bare 401 (the token had ended; nothing ran).
// Anything else after the request went out leaves the write possibly done.
#include "platform/http_response.h"
#include "platform/json.h"

#include <QDateTime>
#include <QString>
#include <chrono>

namespace api {

enum class WriteVerdict {
    Done, // a 2xx whose body is a JSON map
    NotSaved, // the server's own JSON error, or a bare 401
    PossiblyDone, // anything else: a 2xx that cannot be read, a gateway, an HTML page, ...
};

// True for the server's own error answer: a JSON map with a "title" (text or
// null) and an integer "status".
bool isServerErrorAnswer(const HttpResponse &response);

WriteVerdict writeVerdict(const HttpResponse &response);

// The verdict of a server process ("isError" in its answer): it ran only
// when "isError" is exactly false and failed only when exactly true; any
// other answer (not a map, no "isError", "true" as text) cannot be read.
enum class ProcessVerdict { Succeeded, Failed, Unreadable };
ProcessVerdict processVerdict(const Json &answer);
// The same on a whole answer: Unreadable unless a 2xx with a JSON map.
ProcessVerdict processVerdict(const HttpResponse &response);

// How long the server may still be working on a write whose answer never
// came readable (a proxy gives up long before the server does): until then
// "not found" does not mean "not done". Two minutes, or the whole seconds
// under the preferences key below; shrunk by the tests' clock.
inline const QString kServerWorkingSecondsKey = QStringLiteral("serverWorkingSeconds");
std::chrono::milliseconds serverWorkingTime();

// The earliest "Created" the record of a possibly done create may carry, as
// a filter text for `Created ge '...'`: the first send on the server's clock
// (`ServerClock::now()` when it left) less a minute and the stamp gap, so a
// look-up finds the record and not an older one of the same name. While the
// server's time convention is unknown, the earlier of both readings.
QString createdSinceText(const QDateTime &firstSentServerAt);

} // namespace api
