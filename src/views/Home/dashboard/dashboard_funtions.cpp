/*
 * Turns a chart's flat list of server points into label and sum pairs for one month or one day. A
 * fetch call goes through fetchChart, which cuts the cached rows straight away when there are any
 * and otherwise waits for chartRows. That joins a read already under way for the same session or
 * starts one through readChartRows, which signs in, requests, checks and caches the list. The
 * static caches and the map of running reads are shared by the whole process, and the session
 * generation keeps rows from crossing from one session to the next.
 */
#include "views/Home/dashboard/dashboard_funtions.h"

#include "API/authorized_request.h"
#include "API/end_points.h"
#include "API/server_read.h"
#include "API/session_state.h"
#include "API/token.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/query.h"
#include "shared/current_log_message.h"
#include "views/Auth/sign_in.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <unordered_map>
#include <cstdio>
#include <map>
#include <memory>

std::optional<Json> DashboardChartRows::salesYTDBySalesRepRowsCache;
std::optional<Json> DashboardChartRows::salesPerDayByProductCategoryRowsCache;

// With the caches empty, the next fetch of a chart joins a read under way in its session or goes
// to the server.
void DashboardChartRows::clearAll()
{
    salesYTDBySalesRepRowsCache.reset();
    salesPerDayByProductCategoryRowsCache.reset();
}

namespace {

// A JSON value used as text (texts as they are, other values as JSON), as
// raw UTF-8 bytes into `out`; false when absent or null.
bool rawText(const Json &point, const char *key, std::string &out)
{
    const auto it = point.find(key);
    if (it == point.end() || it->is_null())
        return false;
    // dump() would put quotes around a string, so strings are taken directly; a number 12 still
    // becomes the text 12.
    if (it->is_string())
        out = it->get_ref<const std::string &>();
    else
        out = it->dump();
    return true;
}

// Decides on the raw bytes while they are ASCII and builds a QString only when a non-ASCII byte
// comes before any visible ASCII character. An empty text counts as blank.
bool isBlank(const std::string &text)
{
    for (const char c : text) {
        if (c == ' ' || (c >= '\t' && c <= '\r'))
            continue;
        // The cast matters where char is signed: a UTF-8 byte such as 0xC2 would be negative there
        // and pass for ASCII.
        if (static_cast<unsigned char>(c) < 0x80)
            return false;
        // Other white space (no-break blanks and the like) as the text reader sees it.
        return QString::fromStdString(text).trimmed().isEmpty();
    }
    return true;
}

// Takes the amount from a JSON number or from text that reads as one: " 12.50 " is trimmed, fails
// as a whole number and reads as 12.5. A value such as true becomes the text "true", fails both
// readings and gives nothing, so the caller leaves the point out.
std::optional<double> pointAmount(const Json &point)
{
    const auto it = point.find("value");
    if (it == point.end() || it->is_null())
        return std::nullopt;
    if (it->is_number())
        return it->get<double>();
    const QString text
        = (it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump()))
              .trimmed();
    bool ok = false;
    const qlonglong whole = text.toLongLong(&ok);
    if (ok)
        return static_cast<double>(whole);
    const double decimal = text.toDouble(&ok);
    if (ok)
        return decimal;
    return std::nullopt;
}

const QRegularExpression &zoneDesignator()
{
    // Matches Z, +02, -0500 or +05:30 at the end of a text. The static object is compiled once, on
    // first use.
    static const QRegularExpression re(QStringLiteral("(Z|[+-]\\d{2}(:?\\d{2})?)$"));
    return re;
}

// One ISO-8601 date or date-time ("T" between them).
std::optional<QDate> isoDate(const QString &text)
{
    // Ten characters can only be a plain date such as 2024-03-15; anything longer needs its T
    // right after those ten.
    if (text.size() == 10)
        return [&]() -> std::optional<QDate> {
            const QDate d = QDate::fromString(text, Qt::ISODate);
            return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
        }();
    const int t = text.indexOf(QLatin1Char('T'));
    if (t != 10)
        return std::nullopt;
    // The zone is looked for in the time part alone, because the end of a date like 2024-03-15
    // would itself match as the offset -15.
    const QString timePart = text.mid(11);
    if (zoneDesignator().match(timePart).hasMatch()) {
        const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!dt.isValid())
            return std::nullopt;
        // The move to UTC can change the day and even the month: 2024-03-01T01:30:00+02:00 is
        // 23:30 on 29 February in UTC, so it counts in February.
        return dt.toUTC().date();
    }
    // No zone: the date written in the text, whatever the local clock does.
    const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
    // The time is parsed just to reject a malformed text; its value plays no part in the result.
    const QTime time = QTime::fromString(timePart, Qt::ISODateWithMs);
    if (!d.isValid() || !time.isValid())
        return std::nullopt;
    return d;
}

// What sets one chart's read apart from the other's, so that the same coroutines serve both.
struct ChartRead
{
    const char *name; // in the console texts
    const char *function; // the function's own name
    bool inAppLog; // the sales-per-day chart also writes the in-app log
    // Where the rows are kept; the address is also the chart's key in the map of running reads.
    std::optional<Json> *cache;
    std::optional<QString> (*path)();
};

// These descriptions have static storage because the coroutines take them by reference and still
// use them after being suspended; a temporary could be gone by then.
const ChartRead salesRepRead{"Sales YTD By SalesRep", "fetchSalesYTDBySalesRepCurrentMonth", false,
                             &DashboardChartRows::salesYTDBySalesRepRowsCache, &Charts::salesYTDBySalesRep};
const ChartRead categoryRead{"Sales Per Day By Product Category", "fetchSalesPerDayByProductCategory", true,
                             &DashboardChartRows::salesPerDayByProductCategoryRowsCache,
                             &Charts::salesPerDayByProductCategory};

// A chart's read on its way, which the dashboards opened meanwhile wait for.
struct ChartReadOnItsWay
{
    // Session generation at the start of the read; a caller from another generation does not join
    // it.
    quint64 session = 0;
    bool finished = false;
    // Stays empty when the read fails, and those waiting then get nothing too.
    std::optional<Json> rows;
    async::TaskDone notifier;
};

// Holds the running read of each chart, keyed by the address of its cache. The records are shared
// pointers, so a waiter can go on using one after its entry has been erased.
std::map<const std::optional<Json> *, std::shared_ptr<ChartReadOnItsWay>> &chartReadsOnTheirWay()
{
    static std::map<const std::optional<Json> *, std::shared_ptr<ChartReadOnItsWay>> reads;
    return reads;
}

QCoro::Task<std::optional<Json>> readChartRows(const ChartRead &read, ScreenContext context);

// The cached rows, read from the server first when there are none. One read
// of a chart at a time: dashboards opened while it is on its way (a user
// going back and forth) share it instead of queueing reads of their own
// ahead of the next screen's.
QCoro::Task<std::optional<Json>> chartRows(const ChartRead &read, ScreenContext context)
{
    if (*read.cache) {
        // A copy: returning the stored value itself would move it out of the cache.
        std::optional<Json> rows = **read.cache;
        co_return rows;
    }
    auto &onTheirWay = chartReadsOnTheirWay();
    const quint64 session = SessionState::generation();
    const auto found = onTheirWay.find(read.cache);
    if (found != onTheirWay.end() && found->second->session == session) {
        // This copy of the pointer keeps the record alive through the wait, since the coroutine
        // that started the read erases the map entry before it signals.
        const std::shared_ptr<ChartReadOnItsWay> running = found->second;
        // The signal comes once, so waiting on a read that has already finished would not end.
        if (!running->finished)
            co_await qCoro(&running->notifier, &async::TaskDone::done);
        // Copied rather than moved, because other waiters take their rows from the same record.
        std::optional<Json> rows = running->rows;
        co_return rows;
    }
    auto running = std::make_shared<ChartReadOnItsWay>();
    running->session = session;
    // Entered before the first suspension so that the next caller finds it. It also takes the
    // place of an entry left by a read of an earlier session.
    onTheirWay[read.cache] = running;
    std::exception_ptr error;
    try {
        std::optional<Json> fetched = co_await readChartRows(read, context);
        running->rows = std::move(fetched);
    } catch (...) {
        // The exception is held back until the entry is removed and the waiters are woken; leaving
        // here at once would strand them. It is then rethrown to the starter alone, while the
        // waiters see empty rows.
        error = std::current_exception();
    }
    // The record is complete and off the map before the signal goes out, so code that runs during
    // the emit sees a finished read and can start a new one.
    running->finished = true;
    const auto mine = onTheirWay.find(read.cache);
    // A read of a newer session may have replaced the entry during the wait; that one must stay.
    if (mine != onTheirWay.end() && mine->second == running)
        onTheirWay.erase(mine);
    emit running->notifier.done();
    if (error)
        std::rethrow_exception(error);
    std::optional<Json> rows = running->rows;
    co_return rows;
}

QCoro::Task<std::optional<Json>> readChartRows(const ChartRead &read, ScreenContext context)
{
    const QString tag = QString::fromLatin1(read.function);
    // Taken before the first wait, so a session change during sign-in or the request shows up in
    // the comparison after the response.
    const quint64 session = SessionState::generation();
    try {
        co_await usuarioAuth(context);
        const std::optional<QString> path = read.path();
        // Without a path there is nothing to request, and the read ends with no log line.
        if (!path)
            co_return std::nullopt;
        const QUrl url = query::strictUrl(*path);
        const QByteArray contentType = serverread::contentTypeUtf8;
        const HttpResponse r = co_await api::authorizedGet(url, contentType);
        // Rows read for a session that has ended since belong to no chart shown
        // now: kept, they would stand for the next user's or company's.
        if (SessionState::generation() != session)
            co_return std::nullopt;
        if (r.status != 200) {
            const QString code = QString::number(r.status);
            if (read.inAppLog)
                CurrentLogMessage::add(QStringLiteral("Error %1: %2, %3").arg(tag, code, r.utf8()), tag,
                                       QStringLiteral("ERROR"));
            CurrentLogMessage::console(QStringLiteral("Error al obtener datos del gráfico %1 (status %2): %3")
                                           .arg(QString::fromLatin1(read.name), code, r.utf8()));
            co_return std::nullopt;
        }
        const Json answer = serverread::decodeUtf8(r);
        // An object whose "data" is absent or null leaves this empty list, which is cached as a
        // good read: the chart then has no points, unlike a failed read, which stores nothing. A
        // "data" of another type, or an answer that is not an object, throws into the handler
        // below.
        Json data = Json::array();
        if (answer.is_object()) {
            const auto it = answer.find("data");
            if (it != answer.end() && !it->is_null()) {
                if (!it->is_array())
                    throw std::runtime_error("\"data\" no es una lista");
                data = *it;
            }
        } else {
            throw std::runtime_error("la respuesta no es un objeto");
        }
        *read.cache = data;
        co_return data;
    } catch (const std::exception &e) {
        // The cache is left as it was, so the next fetch after a failure tries the server again.
        const QString error = QString::fromUtf8(e.what());
        if (read.inAppLog)
            CurrentLogMessage::add(QStringLiteral("Excepción en %1: %2").arg(tag, error), tag, QStringLiteral("ERROR"));
        CurrentLogMessage::console(QStringLiteral("Error en %1: %2").arg(tag, error));
    }
    co_return std::nullopt;
}

// Counts the period from the date at the moment of the call, so cached rows follow a change of
// day. On 2024-03-15 an offset of -1 aims at 2024-02-01 for Month and at 2024-03-14 for Day.
ChartSeries cutFromToday(const Json &rows, charts::Period period, int offset)
{
    const QDate today = Clock::now().date();
    const QDate target
        = period == charts::Period::Month ? charts::targetMonth(today, offset) : charts::targetDay(today, offset);
    return charts::cutPeriod(rows, period, target, [](const QString &line) { CurrentLogMessage::console(line); });
}

QCoro::Task<std::optional<ChartSeries>> fetchChart(const ChartRead &read, ScreenContext context, charts::Period period,
                                                   int offset)
{
    std::optional<ChartSeries> series;
    // Cached rows are cut where they lie, without a copy of the list.
    if (*read.cache) {
        // There is no suspension between the check and the cut, so no other coroutine on this
        // thread can empty the cache in between.
        series = cutFromToday(**read.cache, period, offset);
        co_return series;
    }
    const std::optional<Json> rows = co_await chartRows(read, context);
    // Rows without matching points give an empty series here, while a failed read leaves the
    // result without a value.
    if (rows)
        series = cutFromToday(*rows, period, offset);
    co_return series;
}

} // namespace

QCoro::Task<std::optional<ChartSeries>> fetchSalesYTDBySalesRepCurrentMonth(ScreenContext context, int monthOffset)
{
    std::optional<ChartSeries> series = co_await fetchChart(salesRepRead, context, charts::Period::Month, monthOffset);
    co_return series;
}

QCoro::Task<std::optional<ChartSeries>> fetchSalesPerDayByProductCategory(ScreenContext context, int dayOffset)
{
    std::optional<ChartSeries> series = co_await fetchChart(categoryRead, context, charts::Period::Day, dayOffset);
    co_return series;
}

namespace charts {

// Starts from day 1, so the length of the months does not matter: 2024-03-31 with -1 goes to 1
// March, then to 2024-02-01. An offset can cross the year, as from January 2024 to 2023-12-01.
QDate targetMonth(const QDate &today, int offset) { return QDate(today.year(), today.month(), 1).addMonths(offset); }

QDate targetDay(const QDate &today, int offset) { return today.addDays(offset); }

// Tries the whole text first, with its first blank turned into T, and then just the part before
// the blank. "2024-03-15 morning" fails the first attempt, as its time does not read, and still
// gives 15 March from the second.
std::optional<QDate> pointDate(const QString &text, QString *error)
{
    QString withT = text;
    const int blank = withT.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        withT[blank] = QLatin1Char('T');
    if (auto d = isoDate(withT))
        return d;
    if (blank >= 0)
        if (auto d = isoDate(text.left(blank)))
            return d;
    if (error)
        *error = QStringLiteral("FormatException: Invalid date format");
    return std::nullopt;
}

// Passes over points that are not objects, lack a label, date or amount, have a date that does not
// read, or lie outside the period. With A 10, B 30 and A 5 in the period, the sums build up as A
// 15, B 30 and come out as B 30, A 15.
ChartSeries cutPeriod(const Json &rows, Period period, const QDate &target,
                      const std::function<void(const QString &)> &onBadDate)
{
    ChartSeries sums;
    if (!rows.is_array())
        return sums;
    // Keyed by the raw texts: most points repeat a label and a date already seen.
    std::unordered_map<std::string, qsizetype> index;
    // Failed parses are stored as well, so a bad date text repeated over many points is reported
    // once per call.
    std::unordered_map<std::string, std::optional<QDate>> dates;
    std::string labelKey, dateKey;
    for (const Json &point : rows) {
        if (!point.is_object())
            continue;
        if (!rawText(point, "row", labelKey) || !rawText(point, "column", dateKey))
            continue;
        if (isBlank(labelKey) || isBlank(dateKey))
            continue;
        const std::optional<double> amount = pointAmount(point);
        if (!amount)
            continue;
        auto known = dates.find(dateKey);
        if (known == dates.end()) {
            QString error;
            const QString dateText = QString::fromStdString(dateKey);
            const std::optional<QDate> parsed = pointDate(dateText, &error);
            if (!parsed && onBadDate)
                onBadDate(QStringLiteral("No se pudo parsear fecha column=\"%1\": %2").arg(dateText, error));
            known = dates.emplace(dateKey, parsed).first;
        }
        if (!known->second)
            continue;
        const QDate &d = *known->second;
        // The year is compared along with the month; otherwise March 2023 would be added to March
        // 2024. The day of the target plays no part for Month.
        const bool inPeriod
            = period == Period::Month ? d.year() == target.year() && d.month() == target.month() : d == target;
        if (!inPeriod)
            continue;
        const auto at = index.find(labelKey);
        if (at == index.end()) {
            // The index keeps the position the new pair is about to take. Positions hold because
            // the loop only appends; the sort has to wait until the index is no longer needed.
            index.emplace(labelKey, sums.size());
            sums.append({QString::fromStdString(labelKey), *amount});
        } else {
            sums[at->second].second += *amount;
        }
    }
    // Being stable, the sort leaves labels with equal sums in the order they first appeared in the
    // rows.
    std::stable_sort(sums.begin(), sums.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return sums;
}

} // namespace charts
