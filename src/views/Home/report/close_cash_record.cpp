/*
 * Turns a server row into the record that the report forms read, and converts close dates to and
 * from the server's text. closeCashRecordFromServer renames the row's keys, fills gaps with
 * defaults, and throws where a wrong shape would falsify a count or lose payments. Amounts keep
 * the type the server sent and are converted later, when printed. The date functions come in
 * pairs: the short overload takes the convention from ServerClock, the long one gets it as an
 * argument. Writing rejects text it cannot read, whereas display returns such text unchanged.
 */
#include "views/Home/report/close_cash_record.h"

#include "platform/json_read.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <cmath>

namespace {

// An explicit null counts as absent; 0, false and an empty text are values and are kept.
Json presentOr(const Json &row, const char *key, const Json &fallback)
{
    auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return fallback;
    return *it;
}

// Accepts a whole number sent as a float: 3.0 becomes 3, while 2.5 or the text "3" throws. A
// missing or null count is 0.
qint64 wholeCountOf(const Json &row, const char *key)
{
    auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return 0;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_number_float()) {
        const double d = it->get<double>();
        // The finite test and the bound come before the cast, which is undefined for values
        // outside qint64. Below 9e15 a double still holds whole numbers exactly, so the cast loses
        // nothing.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15)
            return static_cast<qint64>(d);
    }
    throw CloseCashRecordError(std::string("cash close: ") + key + " is not a whole number: " + it->dump());
}

bool hasReference(const Json &row, const char *key)
{
    auto it = row.find(key);
    return it != row.end() && !it->is_null();
}

} // namespace

// Key names on the left are the ones the report forms look up, so renaming one here makes its
// figure print as zero or "---" there without an error. The row itself is not changed.
CloseCashRecord closeCashRecordFromServer(const Json &row)
{
    if (!row.is_object())
        throw CloseCashRecordError("cash close: the server row is not a map");
    const Json zero = 0;
    CloseCashRecord record = Json::object();
    record["id"] = presentOr(row, "id", nullptr);
    record["DateFrom"] = presentOr(row, "DateFrom", nullptr);
    record["DateTrx"] = presentOr(row, "DateTrx", nullptr);
    record["Processed"] = json::boolean(row, "Processed", false);
    record["GrandTotal"] = presentOr(row, "GrandTotal", zero);
    // Both counts are read before being stored because their sum is needed too: 12 orders and 2
    // returns give a TotalOrders of 14.
    const qint64 orders = wholeCountOf(row, "QVR_QtyOrder");
    const qint64 returns = wholeCountOf(row, "QVR_QtyRefund");
    record["QtyOrders"] = orders;
    record["QtyReturns"] = returns;
    record["TotalOrders"] = orders + returns;
    record["TaxBaseAmt"] = presentOr(row, "QVR_TaxBaseAmt", zero);
    record["TaxAmt"] = presentOr(row, "QVR_TaxAmt", zero);
    record["ExemptAmt"] = presentOr(row, "QVR_TotalExemptOrders", zero);
    // Two fallbacks in turn: the orders total, then the grand total, then zero.
    record["TotalOrdersAmt"] = presentOr(row, "QVR_TotalOrders", presentOr(row, "GrandTotal", zero));
    record["ReturnTaxBaseAmt"] = presentOr(row, "QVR_TaxBaseAmtRefund", zero);
    record["ReturnTaxAmt"] = presentOr(row, "QVR_TaxAmtRefund", zero);
    record["ReturnExemptAmt"] = presentOr(row, "QVR_TotalExemptRefund", zero);
    record["TotalReturnsAmt"] = presentOr(row, "QVR_TotalRefund", zero);
    record["C_POS_ID"] = json::referenceIdAndName(row, "C_POS_ID", "name");
    // Without a sales representative the creator of the close stands in. The result is stored
    // under SalesRep_ID either way, so readers need to know one key.
    record["SalesRep_ID"]
        = json::referenceIdAndName(row, hasReference(row, "SalesRep_ID") ? "SalesRep_ID" : "CreatedBy", "name");
    {
        // The status may arrive as a map, from which the id is taken, or as plain text. Other
        // types become null rather than an error.
        auto it = row.find("DocStatus");
        if (it != row.end() && it->is_object())
            record["DocStatus"] = presentOr(*it, "id", nullptr);
        else if (it != row.end() && it->is_string())
            record["DocStatus"] = *it;
        else
            record["DocStatus"] = nullptr;
    }
    Json payments = Json::array();
    auto lines = row.find("QVR_CloseCash_Line");
    // No lines is a valid close and gives an empty list. A value of another type throws, since
    // treating it as empty would drop the payments silently; a single entry that is not a map is
    // just skipped.
    if (lines != row.end() && !lines->is_null()) {
        if (!lines->is_array())
            throw CloseCashRecordError("cash close: QVR_CloseCash_Line is not a list");
        for (const auto &line : *lines) {
            if (!line.is_object())
                continue;
            Json entry = Json::object();
            entry["C_POSTenderType_ID"] = json::referenceIdAndName(line, "C_POSTenderType_ID", "identifier");
            entry["PayAmt"] = presentOr(line, "PayAmt", zero);
            entry["C_DocType_ID"] = json::referenceIdAndName(line, "C_DocType_ID", "identifier");
            payments.push_back(std::move(entry));
        }
    }
    record["payments"] = std::move(payments);
    return record;
}

QString formatCloseCashDateForApi(const QString &text)
{
    return formatCloseCashDateForApi(text, ServerClock::convention());
}

// Takes a date, a date with minutes or a date with seconds, and throws CloseCashDateFormatError
// for the rest. Blank input comes back as an empty text, so callers must handle that case
// themselves.
QString formatCloseCashDateForApi(const QString &text, ServerClock::Convention convention)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    // Text with both a "T" and a final "Z" is taken as already converted and returned without
    // checking its fields. This makes a second call on the function's own "Z" output harmless.
    if (trimmed.endsWith(QLatin1Char('Z')) && trimmed.contains(QLatin1Char('T')))
        return trimmed;
    static const QRegularExpression dateOnly(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression withSeconds(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    // The last form also takes one-digit month, day, hour or minute.
    static const QRegularExpression withMinutes(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2}) (\\d{1,2}):(\\d{1,2})$"));
    // Wall-clock fields only: a local time in a daylight-saving gap is still
    // a time the cashier can mean, and it is never converted.
    QDate date;
    QTime time;
    if (dateOnly.match(trimmed).hasMatch()) {
        date = QDate::fromString(trimmed, QStringLiteral("yyyy-MM-dd"));
        time = QTime(0, 0);
    } else if (withSeconds.match(trimmed).hasMatch()) {
        // The pattern fixes the widths: the date fills the first 10 characters, a space follows,
        // and the time starts at index 11.
        date = QDate::fromString(trimmed.left(10), QStringLiteral("yyyy-MM-dd"));
        time = QTime::fromString(trimmed.mid(11), QStringLiteral("HH:mm:ss"));
    } else if (const auto m = withMinutes.match(trimmed); m.hasMatch()) {
        date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt());
    }
    // Catches two cases: no pattern matched, leaving both values null, or the digits fit but name
    // no real moment, such as "2024-02-30" or "25:00".
    if (!date.isValid() || !time.isValid())
        throw CloseCashDateFormatError(("Formato de fecha no soportado: " + trimmed).toStdString());
    // Only this branch treats the fields as an instant in the computer's zone. In the other
    // convention "2024-03-05 14:30" becomes "2024-03-05T14:30:00Z", with the hour untouched.
    if (convention == ServerClock::Convention::Utc)
        return ServerClock::write(QDateTime(date, time, Qt::LocalTime), convention);
    // The local fields written with a "Z", as an older server reads them.
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') + time.toString(QStringLiteral("HH:mm:ss"))
        + QLatin1Char('Z');
}

QString formatCloseCashDateUI(const QString &text) { return formatCloseCashDateUI(text, ServerClock::convention()); }

// Shows a server date as day/month/year with a 12-hour clock: "2024-03-05T14:30:00" gives
// "05/03/2024 02:30 PM". Missing time parts count as zero and a fraction is dropped. Text that is
// not a valid ISO date is returned as it came.
QString formatCloseCashDateUI(const QString &text, ServerClock::Convention convention)
{
    if (text.isEmpty())
        return QStringLiteral("---");
    // ISO-8601 date, optional time (":" optional, fraction optional) and an
    // optional zone ("Z" or a numeric offset).
    static const QRegularExpression iso(QStringLiteral("^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
                                                       "(?:[ Tt](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
                                                       "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const auto m = iso.match(text);
    if (!m.hasMatch())
        return text;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).isEmpty() ? 0 : m.captured(4).toInt(),
                     m.captured(5).isEmpty() ? 0 : m.captured(5).toInt(),
                     m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return text;
    // Held as UTC so that no daylight-saving rule alters the fields or the offset arithmetic
    // below.
    QDateTime shown(date, time, Qt::UTC);
    if (!m.captured(9).isEmpty()) {
        // A numeric offset: show the UTC time the text stands for.
        const int minutes = m.captured(10).toInt() * 60 + (m.captured(11).isEmpty() ? 0 : m.captured(11).toInt());
        // The sign is reversed because an offset is local time minus UTC: 10:00 with "-05:00"
        // gains 300 minutes and becomes 15:00, and with "+02:00" it becomes 08:00.
        shown = shown.addSecs((m.captured(9) == QLatin1String("-") ? 1 : -1) * minutes * 60);
    }
    // An instant of a server that speaks UTC: the cashier's own time.
    if (convention == ServerClock::Convention::Utc && !m.captured(8).isEmpty())
        shown = shown.toLocalTime();
    // A fixed locale keeps the digits and the AM/PM marks the same on any system language.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(shown, QStringLiteral("dd/MM/yyyy hh:mm AP"));
}
