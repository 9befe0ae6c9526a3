#pragma once
// The ticket header and footer lines of a point-of-sale terminal
// (QVR_POSPrinterConfig).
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

// The terminal's ticket-lines row; no record when it has none yet.
QCoro::Task<TicketLinesRead> fetchPOSPrinterConfig(ScreenContext context, qint64 posId);
// PUT with a record id above 0, else POST; on success the lines go to
// POS::printerHeader1..4 / printerFooter1..4 at once. A create succeeds only
// on the server's own readable answer; a refusal of its own means nothing
// was saved.
QCoro::Task<PrinterConfigSaveResult> savePOSPrinterConfig(ScreenContext context, std::optional<qint64> recordId,
                                                          qint64 posId, TicketLines lines);
