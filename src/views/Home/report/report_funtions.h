#pragma once
// The client's whole server side of the cash close: look-up of the user's
// draft, creation, recalculation by the server's process, re-dating,
// completion, and the list and detail reads. Only currentCloseCash lets a
// failure of the request itself through; every other operation answers with
// a result map, an empty list or nothing.
#include "platform/json.h"
#include "shared/session_ui.h"
#include "views/Home/report/close_cash_record.h"

#include <QList>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

// One close of the list: "id", "DateFrom", "DateTrx", "GrandTotal" (as sent),
// "TotalOrders" (orders + returns), "C_POS_ID" {id, name}, "SalesRep_ID"
// {id, name} (no CreatedBy fallback) and "DocStatus" (the code or null).
using CloseCashRow = Json;
CloseCashRow closeCashRowFromServer(const Json &row);

// A write's result: {"success": true, "Record_ID"/"message"} or
// {"success": false, "message"}.
using ActionResult = Json;

// The id of the signed-in user's draft close, or nothing. Throws when the
// request fails without an answer.
QCoro::Task<std::optional<qint64>> currentCloseCash();
QCoro::Task<ActionResult> postNewCloseCash(ScreenContext context, QString dateText, std::optional<qint64> salesRepId,
                                           std::optional<qint64> terminalId);
QCoro::Task<ActionResult> refreshCloseCash(qint64 closeId);
QCoro::Task<ActionResult> updateCloseCashDateTrx(qint64 closeId);
QCoro::Task<ActionResult> updateCloseCashStatus(qint64 closeId);
QCoro::Task<QList<CloseCashRow>> fetchRecords(ScreenContext context, bool onlyMine);
QCoro::Task<std::optional<CloseCashRecord>> fetchCloseCash(qint64 closeId, ScreenContext context);

// The message of a failed process answer: its "summary", "message" or
// "error", else the last usable text of its "logs", else the fallback.
QString _processErrorMessage(const std::optional<Json> &answer, const QString &fallback);

// The local wall-clock time now as "yyyy-MM-dd HH:mm:ss".
QString closeCashNowText();
