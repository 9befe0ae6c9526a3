#pragma once
// The ticket header and footer lines of a point-of-sale terminal
// (QVR_POSPrinterConfig).
#include "API/write_session.h"
#include "platform/json.h"
#include "shared/session_ui.h"

#include <QString>
#include <QCoro/QCoroTask>
#include <array>
#include <optional>

struct TicketLines
{
    std::array<QString, 4> headers;
    std::array<QString, 4> footers;
};

struct PrinterConfigSaveResult
{
    bool success = false;
    // The id of the record a create made, so the next save updates it.
    std::optional<qint64> createdId;
    // A create went out and no id came back readable (the answer was lost,
    // cut, a gateway's page, or a success without the record): the terminal
    // may have its row now, so it is read again before another create.
    bool rowMayExist = false;
    // The write failed without the server's own answer: it may have been made.
    bool answerLost = false;
};

struct TicketLinesRead
{
    // A refused or unreadable answer: the terminal may well have a row, so a
    // save now would create a second one.
    bool failed = false;
    std::optional<Json> record;
};

// Both go out under `session`: the form's read under the sign-in that opened
// it, a save's steps under the sign-in the save began with, whoever is signed
// in by then.

// The terminal's ticket-lines row; no record when it has none yet.
QCoro::Task<TicketLinesRead> fetchPOSPrinterConfig(ScreenContext context, qint64 posId, api::WriteSession session);
// PUT with a record id above 0, else POST; on success the lines go to
// POS::printerHeader1..4 / printerFooter1..4 at once, while the session
// lasts (another session's ticket lines stay). A create succeeds only on the
// server's own readable answer; a refusal of its own means nothing was saved.
QCoro::Task<PrinterConfigSaveResult> savePOSPrinterConfig(ScreenContext context, std::optional<qint64> recordId,
                                                          qint64 posId, TicketLines lines, api::WriteSession session);
