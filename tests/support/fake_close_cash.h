#pragma once
// The cash close on the fake server: the QVR_CloseCash table with its lines
// (read, created and updated by the generic model routes) and the process
// qvr_closecash_process, which totals the representative's orders since the
// last completed close. Knobs make the process fail the ways the real one
// does.
#include "support/fake_idempiere.h"

#include <memory>

struct FakeCloseCashKnobs
{
    // The process answers 200 with "isError": true and these "logs".
    bool processIsError = false;
    QString processSummary; // "summary" of the failing answer
    Json processLogs = Json::array();
    // The process answers 500 with a body that is not JSON.
    bool processServerError = false;
    // A create answers 201 without "id".
    bool createWithoutId = false;
    // Reads of closes refuse "id" in a $filter with 400, as older servers do.
    bool refuseIdInFilter = false;
};

// Declares the tables and references and installs the routes. The knobs live
// as long as the server; change them from the test.
std::shared_ptr<FakeCloseCashKnobs> installCloseCashRoutes(FakeIdempiere &fake);

// Adds a close (columns as the server stores them, "DocStatus" as a code).
qint64 addFakeCloseCash(FakeIdempiere &fake, const Json &columns);
void addFakeCloseCashLine(FakeIdempiere &fake, qint64 closeId, qint64 tenderTypeId, double amount);

// The totals the process writes for one close, from the completed C_Order
// rows of its representative created after the last completed close and up
// to its DateTrx (read in the server's time convention): sales and returns
// (document subtype "RM") counted apart, base, tax and exempt amounts that
// add up to each total, the grand total net of returns, and one line per
// tender type summing the orders' point-of-sale payments (returns subtract).
void recalculateFakeCloseCash(FakeIdempiere &fake, qint64 closeId);
