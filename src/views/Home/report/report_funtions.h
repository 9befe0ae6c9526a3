#pragma once
// The client's whole server side of the cash close: look-up of the user's
// draft, creation, recalculation by the server's process, re-dating,
// completion, and the list and detail reads. Only currentCloseCash lets a
// failure through; every other operation answers with a result map, a list
// read that says whether it failed, or nothing.
#include "platform/json.h"
#include "shared/session_ui.h"
#include "views/Home/report/close_cash_record.h"

#include <QList>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>
#include <stdexcept>

// One close of the list: "id", "DateFrom", "DateTrx", "GrandTotal" (as sent),
// "TotalOrders" (orders + returns), "C_POS_ID" {id, name}, "SalesRep_ID"
// {id, name} (no CreatedBy fallback) and "DocStatus" (the code or null).
using CloseCashRow = Json;
CloseCashRow closeCashRowFromServer(const Json &row);

// A write's result: {"success": true, "Record_ID"/"message"} or
// {"success": false, "message"}.
using ActionResult = Json;

// The draft look-up was refused or its answer could not be read: whether a
// draft exists is unknown, so no close may be created.
class CloseCashLookupError : public std::runtime_error
{
public:
    // `detail` such as "(HTTP 500)."
    explicit CloseCashLookupError(const QString &detail)
        : std::runtime_error((QStringLiteral("No se pudo verificar el cierre de caja abierto ") + detail).toStdString())
    {}
};

// The id of the signed-in user's draft close, or nothing. Throws
// CloseCashLookupError when the server refuses the look-up or its answer
// cannot be read, and the HTTP layer's error when there is no answer.
QCoro::Task<std::optional<qint64>> currentCloseCash();
// Creates a close dated `dateText` (local wall time, sent in the server's time
// convention) and runs the process on it. Without a terminal the
// "C_POS_ID" key is left out. A write whose answer was lost carries
// "possiblySent": true, as do the other writes below.
QCoro::Task<ActionResult> postNewCloseCash(ScreenContext context, QString dateText, std::optional<qint64> salesRepId,
                                           std::optional<qint64> terminalId);
// Succeeds only on a 200 whose body is a map with "isError" exactly false.
// An answer that cannot be read (cut, a page, empty, no map, no such
// "isError") or a gateway's fails with "possiblySent": the process may have
// run.
QCoro::Task<ActionResult> refreshCloseCash(qint64 closeId);
QCoro::Task<ActionResult> updateCloseCashDateTrx(qint64 closeId);
QCoro::Task<ActionResult> updateCloseCashStatus(qint64 closeId);
// The list of closes. A refused read, no answer or one that cannot be read
// leaves the list unknown: `failed`, never an empty list that looks like no
// closes.
struct CloseCashRowsRead
{
    QList<CloseCashRow> rows;
    bool failed = false;
};
QCoro::Task<CloseCashRowsRead> fetchRecords(ScreenContext context, bool onlyMine);
QCoro::Task<std::optional<CloseCashRecord>> fetchCloseCash(qint64 closeId, ScreenContext context);

// The message of a failed process answer: its "summary", "message" or
// "error", else the last usable text of its "logs", else the fallback.
QString _processErrorMessage(const std::optional<Json> &answer, const QString &fallback);

// The local wall-clock time now, by the server's clock (the terminal's moved
// by the measured offset), as "yyyy-MM-dd HH:mm:ss".
QString closeCashNowText();
