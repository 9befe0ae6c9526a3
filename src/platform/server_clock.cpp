/*
 * Builds one process-wide State from the Date headers and record stamps of server answers; the
 * time, offset, convention and gap getters read it. Any answer enters through observe(), and
 * learnFromWrite() calls that first, so the state already belongs to the answering server before a
 * convention or gap is kept. A change of server drops the state and loads what the preferences
 * hold for the new origin. write() and read() leave the state alone and take the convention from
 * their caller. Nothing here locks the state, so calls from several threads must not overlap.
 */
#include "platform/server_clock.h"

#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/preferences.h"
#include "platform/server_address.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <cstdlib>

namespace {

// The header has whole seconds and the answer takes its time to arrive.
constexpr qint64 kNoiseMs = 2000;
// A time stamp and the Date header of the same answer lie this close.
constexpr qint64 kAgreementMs = 5 * 60 * 1000;

// Replaced as a whole by State{}, so nothing measured on one server is left when another takes its
// place.
struct State
{
    // Empty until an answer with a readable Date came from a URL with a host; while empty, nothing
    // is written to the preferences.
    QString origin;
    // Server time minus terminal time: positive when the terminal is behind.
    std::optional<qint64> offsetMs;
    // The last Date header (its middle) and the steady time it arrived at.
    QDateTime lastDate;
    qint64 lastDateSteadyMs = 0;
    ServerClock::Convention convention = ServerClock::Convention::Unknown;
    std::optional<qint64> stampGapMs;
};

State &state()
{
    static State s;
    return s;
}

// The origin follows a fixed prefix, and ownsPreference() gets the bare prefix by passing an empty
// origin. Changing either prefix strands the values already stored.
QString conventionKey(const QString &origin) { return QStringLiteral("serverTimeConvention ") + origin; }
QString stampGapKey(const QString &origin) { return QStringLiteral("serverStampGapMs ") + origin; }

// Expects a fresh State with its origin set: a missing or unknown text leaves the convention as it
// stands, which is then Unknown.
void loadKnown()
{
    const Preferences &prefs = Preferences::instance();
    const QString stored = prefs.getString(conventionKey(state().origin)).value_or(QString());
    if (stored == QLatin1String("utc"))
        state().convention = ServerClock::Convention::Utc;
    else if (stored == QLatin1String("local"))
        state().convention = ServerClock::Convention::LocalWallClock;
    state().stampGapMs = prefs.getInt(stampGapKey(state().origin));
}

// Called with Utc or LocalWallClock only; anything but Utc would be stored as "local".
void keepConvention(ServerClock::Convention convention)
{
    if (state().convention == convention)
        return;
    state().convention = convention;
    if (state().origin.isEmpty())
        return;
    const QString text = convention == ServerClock::Convention::Utc ? QStringLiteral("utc") : QStringLiteral("local");
    Preferences::instance().setString(conventionKey(state().origin), text);
}

void keepStampGap(qint64 gapMs)
{
    // The header's whole seconds make a second of noise: no write for that.
    if (state().stampGapMs && std::llabs(*state().stampGapMs - gapMs) < 1000)
        return;
    // The comparison is with the kept gap, not the last measured one, so small changes add up:
    // with 3000 kept, 3900 is ignored and 4000 is stored.
    state().stampGapMs = gapMs;
    if (!state().origin.isEmpty())
        Preferences::instance().setInt(stampGapKey(state().origin), gapMs);
}

// A new server starts over; an empty origin keeps what is known.
void switchTo(const QUrl &url)
{
    const QString origin = http::serverOrigin(url);
    if (origin.isEmpty() || origin == state().origin)
        return;
    // The origin must be set between these two steps, because loadKnown() builds its keys from it.
    state() = State{};
    state().origin = origin;
    loadKnown();
}

// The digits as written, before any zone is applied, so that a caller can try them both as UTC and
// as local time.
struct Parsed
{
    QDate date;
    QTime time;
    enum class Zone { None, Z, Offset } zone = Zone::None;
    // Positive east of Greenwich; set only with Zone::Offset.
    int offsetSeconds = 0;
};

std::optional<Parsed> parseServerDate(const QString &text)
{
    // Groups 1 to 3 are the date, 4 to 6 the time, 7 the fraction, 8 the Z, 9 to 11 the offset's
    // sign, hours and minutes. Seconds, offset minutes and the whole zone may be absent; an absent
    // number reads as 0.
    static const QRegularExpression iso(
        QStringLiteral("^(\\d{4})-(\\d\\d)-(\\d\\d)[Tt ](\\d\\d):(\\d\\d)(?::(\\d\\d)(?:[.,](\\d+))?)?"
                       "(?:([zZ])|([-+])(\\d\\d):?(\\d\\d)?)?$"));
    const auto m = iso.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    Parsed p;
    p.date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Padded, then cut to milliseconds: "5" gives 500 and "1234567" gives 123.
    const QString fraction = (m.captured(7) + QStringLiteral("000")).left(3);
    p.time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                   m.captured(7).isEmpty() ? 0 : fraction.toInt());
    if (!p.date.isValid() || !p.time.isValid())
        return std::nullopt;
    if (!m.captured(8).isEmpty()) {
        p.zone = Parsed::Zone::Z;
    } else if (!m.captured(9).isEmpty()) {
        p.zone = Parsed::Zone::Offset;
        // "-03:30" gives 3 * 3600 + 30 * 60 = 12600, kept as -12600.
        const int seconds = m.captured(10).toInt() * 3600 + m.captured(11).toInt() * 60;
        p.offsetSeconds = m.captured(9) == QLatin1String("-") ? -seconds : seconds;
    }
    return p;
}

QDateTime asUtc(const Parsed &p) { return QDateTime(p.date, p.time, QTimeZone::utc()); }
QDateTime asLocal(const Parsed &p) { return QDateTime(p.date, p.time, Qt::LocalTime); }

} // namespace

void ServerClock::observe(const QUrl &url, const HttpResponse &response)
{
    const QDateTime date = parseHttpDate(response.header("Date"));
    if (!date.isValid())
        return;
    // Comes after the date check, so an answer without a readable Date does not switch servers
    // either.
    switchTo(url);
    // The header cuts the server's time to the second: its middle is the
    // better guess of the moment it was written.
    state().lastDate = date.addMSecs(500);
    state().lastDateSteadyMs = Clock::steadyMs();
    // A Date of 10:00:00 counts as 10:00:00.500: a terminal at 10:00:05.500 gets -5000, one at
    // 10:00:01.200 gets -700, which is kept as 0.
    const qint64 offset = Clock::now().msecsTo(state().lastDate);
    state().offsetMs = std::llabs(offset) < kNoiseMs ? 0 : offset;
}

void ServerClock::learnFromWrite(const QUrl &url, const HttpResponse &response, const QString &stamp)
{
    observe(url, response);
    const QDateTime date = parseHttpDate(response.header("Date"));
    const std::optional<Parsed> parsed = parseServerDate(stamp);
    if (!date.isValid() || !parsed)
        return;
    if (parsed->zone == Parsed::Zone::Offset) {
        // A true instant: the server speaks in instants.
        const QDateTime instant = asUtc(*parsed).addSecs(-parsed->offsetSeconds);
        // "12:00:03+02:00" is 10:00:03 UTC; against a Date of 10:00:00 the gap is 3000. An instant
        // over five minutes away teaches nothing.
        if (std::llabs(instant.msecsTo(date)) <= kAgreementMs) {
            keepConvention(Convention::Utc);
            keepStampGap(std::llabs(instant.msecsTo(date)));
        }
        return;
    }
    // A "Z" is not taken at its word here. On a terminal at UTC+2, a stamp "12:00:01Z" with a Date
    // of 10:00:00 is 7201 s off as UTC and 1 s off as local time, so the server writes its wall
    // clock.
    const qint64 utcGap = std::llabs(asUtc(*parsed).msecsTo(date));
    const qint64 localGap = std::llabs(asLocal(*parsed).msecsTo(date));
    // Where local time is UTC the two readings are one: nothing to learn
    // but the gap.
    if (utcGap == localGap) {
        if (utcGap <= kAgreementMs)
            keepStampGap(utcGap);
        return;
    }
    if (utcGap <= kAgreementMs && utcGap < localGap)
        keepConvention(Convention::Utc);
    else if (localGap <= kAgreementMs && localGap < utcGap)
        keepConvention(Convention::LocalWallClock);
    // Uses the convention known by now, just learned or loaded earlier, so the gap is kept even
    // when neither reading agreed this time.
    if (state().convention == Convention::Utc)
        keepStampGap(utcGap);
    else if (state().convention == Convention::LocalWallClock)
        keepStampGap(localGap);
}

QDateTime ServerClock::now()
{
    if (!state().lastDate.isValid())
        return Clock::now().toLocalTime();
    // A Date of 10:00:00 that arrived at steady time 5000 gives 10:00:03.500 when asked at 8000.
    return state().lastDate.addMSecs(Clock::steadyMs() - state().lastDateSteadyMs).toLocalTime();
}

QDateTime ServerClock::toServerTime(const QDateTime &terminalTime)
{
    return terminalTime.addMSecs(state().offsetMs.value_or(0)).toLocalTime();
}

std::chrono::milliseconds ServerClock::offset() { return std::chrono::milliseconds(state().offsetMs.value_or(0)); }

ServerClock::Convention ServerClock::convention() { return state().convention; }

std::chrono::milliseconds ServerClock::stampGap() { return std::chrono::milliseconds(state().stampGapMs.value_or(0)); }

QString ServerClock::write(const QDateTime &instant, Convention convention)
{
    const QDateTime shown = convention == Convention::Utc ? instant.toUTC() : instant.toLocalTime();
    // The quoted 'Z' is literal text, and milliseconds are dropped. On a terminal at UTC+2,
    // 10:00:00 UTC becomes "10:00:00Z" under Utc and "12:00:00Z" otherwise.
    return shown.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QDateTime ServerClock::read(const QString &text, Convention convention)
{
    const std::optional<Parsed> parsed = parseServerDate(text);
    if (!parsed)
        return {};
    // The result's time spec follows the branch: UTC for an offset or a "Z" read as UTC, local for
    // the rest.
    switch (parsed->zone) {
    case Parsed::Zone::Offset: return asUtc(*parsed).addSecs(-parsed->offsetSeconds);
    case Parsed::Zone::Z: return convention == Convention::LocalWallClock ? asLocal(*parsed) : asUtc(*parsed);
    case Parsed::Zone::None: break;
    }
    return asLocal(*parsed);
}

QDateTime ServerClock::parseHttpDate(const QByteArray &header)
{
    // The fixed form of RFC 9110; the day name is not checked.
    const QString text = QString::fromLatin1(header).trimmed();
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0)
        return {};
    // Leaves five parts, such as "06", "Nov", "1994", "08:49:37" and "GMT". The C locale below
    // reads English month names whatever the system language.
    const QStringList parts = text.mid(comma + 1).trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 5 || parts[4] != QLatin1String("GMT"))
        return {};
    // Date and time apart: read as one local value, a GMT time that falls
    // in a local daylight-saving gap would not exist.
    const QDate date = QLocale::c().toDate(parts.mid(0, 3).join(QLatin1Char(' ')), QStringLiteral("dd MMM yyyy"));
    const QTime time = QTime::fromString(parts[3], QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, QTimeZone::utc());
}

bool ServerClock::ownsPreference(const QString &key)
{
    return key.startsWith(conventionKey(QString())) || key.startsWith(stampGapKey(QString()));
}

void ServerClock::reset()
{
    Preferences &prefs = Preferences::instance();
    // A copy of the keys, so removing entries does not disturb the loop. The entries of every
    // server go, not just those of the current one.
    const QStringList keys = prefs.keys();
    for (const QString &key : keys)
        if (ownsPreference(key))
            prefs.remove(key);
    state() = State{};
}

// The preferences stay, and with the origin empty again the next answer loads them through
// switchTo().
void ServerClock::forgetRunForTests() { state() = State{}; }
