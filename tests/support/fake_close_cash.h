#pragma once
// The cash close on the fake server: the QVR_CloseCash table with its lines
// (read, created and updated by the generic model routes) and the process
// qvr_closecash_process, which totals the representative's orders since the
// last completed close. Knobs make the process fail the two ways the real
// one does.
#include "support/fake_idempiere.h"

#include <memory>

struct FakeCloseCashKnobs
{
    // The process answers 200 with "isError": true and these "logs".
    bool processIsError = false;
    QString processSummary;          // "summary" of the failing answer
    Json processLogs = Json::array();
    // The process answers 500 with a body that is not JSON.
    bool processServerError = false;
    // A create answers 201 without "id".
    bool createWithoutId = false;
};

// Declares the tables and references and installs the routes. The knobs live
// as long as the server; change them from the test.
std::shared_ptr<FakeCloseCashKnobs> installCloseCashRoutes(FakeIdempiere &fake);

// Adds a close (columns as the server stores them, "DocStatus" as a code).
qint64 addFakeCloseCash(FakeIdempiere &fake, const Json &columns);
void addFakeCloseCashLine(FakeIdempiere &fake, qint64 closeId, qint64 tenderTypeId, double amount);

// The totals the process writes for one close, from the C_Order rows of its
// representative dated after the last completed close and up to its DateTrx.
void recalculateFakeCloseCash(FakeIdempiere &fake, qint64 closeId);
