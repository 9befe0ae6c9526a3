#pragma once
// One cash close as the detail screen and the cash-close reports read it,
// normalised from the server's QVR_CloseCash row, and the two date texts of
// the cash close (what the server is sent, what a screen or report shows).
#include <QString>
#include <stdexcept>

#include "platform/json.h"
#include "platform/server_clock.h"

// A string-keyed map with exactly the keys "id", "DateFrom", "DateTrx",
// "Processed", "GrandTotal", "QtyOrders", "QtyReturns", "TotalOrders",
// "TaxBaseAmt", "TaxAmt", "ExemptAmt", "TotalOrdersAmt", "ReturnTaxBaseAmt",
// "ReturnTaxAmt", "ReturnExemptAmt", "TotalReturnsAmt", "C_POS_ID" {id, name},
// "SalesRep_ID" {id, name}, "DocStatus" and "payments" (one
// {"C_POSTenderType_ID" {id, identifier}, "PayAmt", "C_DocType_ID"
// {id, identifier}} per line of the close).
using CloseCashRecord = Json;

// A server close that cannot be read as a record (a count that is no whole
// number, a line list that is no list).
class CloseCashRecordError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Builds the record of one server row (with its expanded QVR_CloseCash_Line).
// Absent amounts and counts are 0; the orders total falls back to the
// close's GrandTotal; the representative falls back to CreatedBy.
// Throws CloseCashRecordError for a row that is not a map, a count that is
// not a whole number or a line list that is not a list.
CloseCashRecord closeCashRecordFromServer(const Json &row);

// The server's date form "yyyy-MM-ddTHH:mm:ssZ" of a local wall-clock time,
// in the server's time convention: the UTC instant for a server that speaks
// UTC; the local fields themselves (no conversion) for one that writes its
// local wall clock, and while the convention is not known. Accepts, trimmed:
// a text already ending in "Z" with a "T" (kept as is), "yyyy-MM-dd",
// "yyyy-MM-dd HH:mm:ss" and "yyyy-MM-dd HH:mm"; empty stays empty.
class CloseCashDateFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
// Throws CloseCashDateFormatError("Formato de fecha no soportado: " + text).
// Without a convention, the one ServerClock has learned.
QString formatCloseCashDateForApi(const QString &text);
QString formatCloseCashDateForApi(const QString &text, ServerClock::Convention convention);

// "---" for an empty text; an ISO-8601 date with or without time ("T" or a
// blank) as "dd/MM/yyyy hh:mm AM"; any other text unchanged. From a server
// that speaks UTC a time with "Z" or an offset is shown in local time;
// otherwise (and while the convention is not known) the text's own clock
// fields are shown, a numeric offset taken back to UTC.
QString formatCloseCashDateUI(const QString &text);
QString formatCloseCashDateUI(const QString &text, ServerClock::Convention convention);
