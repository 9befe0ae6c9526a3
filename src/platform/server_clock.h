#pragma once
// The server's clock as this terminal sees it. Two things are learned from
// the server's own answers and kept for the process:
// - the server's time, from the HTTP `Date` header (GMT) that every answer
//   carries, carried on by the steady clock between answers;
// - how the server writes and reads date-times: newer servers keep the UTC
//   instant followed by "Z", older ones their local wall clock followed by a
//   literal "Z". A record the server has just written tells which: its time
//   stamp agrees with the `Date` header of the same answer either as UTC or
//   as local wall time.
// Both belong to one server: an answer from another address starts over.
// The convention, and the gap between a fresh record's stamp and the Date
// header (a proxy may stamp Date with its own clock), are kept in the
// preferences per server, so a restart does not have to learn them again.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

struct HttpResponse;

class ServerClock
{
public:
    ServerClock() = delete;

    enum class Convention { Unknown, Utc, LocalWallClock };

    // Every answer of the server: measures the offset from its Date header
    // (an answer without one changes nothing).
    static void observe(const QUrl &url, const HttpResponse &response);
    // The answer of a write with the time stamp ("Created", "Updated") of
    // the record it saved: the offset as above, and the convention when the
    // two agree one way and not the other.
    static void learnFromWrite(const QUrl &url, const HttpResponse &response, const QString &stamp);

    // The server's "now" (local time spec): the Date of its last answer plus
    // the steady time since that answer arrived, so a correction of the
    // terminal's clock never moves it. The terminal's clock until an answer
    // of this run told the server's.
    static QDateTime now();
    // A time stamp the terminal's clock gave, as the server's clock read then
    // (terminal time + offset); for measuring, take now() at the moment.
    static QDateTime toServerTime(const QDateTime &terminalTime);
    // How far the terminal's clock lies behind the server's. Zero until
    // measured; differences under two seconds are the header's own rounding
    // and count as zero.
    static std::chrono::milliseconds offset();
    static Convention convention();
    // How far a fresh record's stamp lay from the Date header of its answer,
    // at the last write read under a known convention; zero until measured.
    static std::chrono::milliseconds stampGap();

    // An instant as the server's date-time text "yyyy-MM-ddTHH:mm:ssZ"
    // under a convention (Unknown writes the local wall clock, as older
    // servers read it).
    static QString write(const QDateTime &instant, Convention convention);
    // A server date-time text as the instant it stands for under a
    // convention: a numeric offset is always taken as written; "Z" is UTC
    // under Utc and Unknown, local wall time under LocalWallClock; a text
    // without a zone is local wall time. Invalid when the text is no
    // ISO-8601 date-time (a date alone included).
    static QDateTime read(const QString &text, Convention convention);

    // The instant of an HTTP Date header ("Sun, 06 Nov 1994 08:49:37 GMT");
    // invalid when it does not read.
    static QDateTime parseHttpDate(const QByteArray &header);

    // Whether `key` is a preference where the convention or the stamp gap
    // of a server is kept.
    static bool ownsPreference(const QString &key);
    // Forget everything, also what the preferences keep (tests; a new server).
    static void reset();
    // Forget what this run measured, as a restart does (tests).
    static void forgetRunForTests();
};
