/*
 * Judges from status and body whether a write or process took effect, and supplies the times for
 * looking it up afterwards. writeVerdict falls back to PossiblyDone when the answer proves
 * nothing; serverWorkingTime then bounds the wait and createdSinceText the search.
 */
#include "API/write_answer.h"

#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/server_clock.h"

#include <algorithm>

namespace api {

bool isServerErrorAnswer(const HttpResponse &response)
{
    const std::optional<Json> answer = json::tryParse(response.body);
    if (!answer || !answer->is_object())
        return false;
    // {"title": null, "status": 500} passes; with "status": "500" it does not, because that is
    // text.
    const auto title = answer->find("title");
    const auto status = answer->find("status");
    return title != answer->end() && (title->is_string() || title->is_null()) && status != answer->end()
        && status->is_number_integer();
}

WriteVerdict writeVerdict(const HttpResponse &response)
{
    if (response.status >= 200 && response.status < 300) {
        // A 200 with {} is Done, but with [] or an empty body it is PossiblyDone.
        const std::optional<Json> answer = json::tryParse(response.body);
        return answer && answer->is_object() ? WriteVerdict::Done : WriteVerdict::PossiblyDone;
    }
    // A gateway's status says nothing about the server behind it, whatever
    // its body looks like.
    if (response.status == 502 || response.status == 504)
        return WriteVerdict::PossiblyDone;
    // A 401 that carries a page goes on to the next test and counts as NotSaved only if it is the
    // server's JSON error.
    if (response.status == 401 && response.body.trimmed().isEmpty())
        return WriteVerdict::NotSaved;
    return isServerErrorAnswer(response) ? WriteVerdict::NotSaved : WriteVerdict::PossiblyDone;
}

ProcessVerdict processVerdict(const Json &answer)
{
    if (!answer.is_object())
        return ProcessVerdict::Unreadable;
    const auto isError = answer.find("isError");
    // The type is checked first because get<bool> throws on a value that is no boolean.
    if (isError == answer.end() || !isError->is_boolean())
        return ProcessVerdict::Unreadable;
    return isError->get<bool>() ? ProcessVerdict::Failed : ProcessVerdict::Succeeded;
}

ProcessVerdict processVerdict(const HttpResponse &response)
{
    if (response.status < 200 || response.status >= 300)
        return ProcessVerdict::Unreadable;
    const std::optional<Json> answer = json::tryParse(response.body);
    if (!answer)
        return ProcessVerdict::Unreadable;
    return processVerdict(*answer);
}

std::chrono::milliseconds serverWorkingTime()
{
    constexpr qint64 kDefaultSeconds = 120;
    const std::optional<qint64> configured = Preferences::instance().getInt(kServerWorkingSecondsKey);
    // A missing, zero or negative setting gives the default of 120 seconds.
    const qint64 seconds = configured && *configured > 0 ? *configured : kDefaultSeconds;
    return Clock::scaled(std::chrono::seconds(seconds));
}

QString createdSinceText(const QDateTime &firstSentServerAt)
{
    constexpr qint64 kMarginMs = 60 * 1000;
    // With a stamp gap of 5000 ms, a first send at 10:02:00 gives 10:00:55, which is 65 seconds
    // earlier.
    const QDateTime from = firstSentServerAt.addMSecs(-(kMarginMs + ServerClock::stampGap().count()));
    const ServerClock::Convention convention = ServerClock::convention();
    if (convention != ServerClock::Convention::Unknown)
        return ServerClock::write(from, convention);
    // Texts of one form compare in time order.
    return std::min(ServerClock::write(from, ServerClock::Convention::Utc),
                    ServerClock::write(from, ServerClock::Convention::LocalWallClock));
}

} // namespace api
