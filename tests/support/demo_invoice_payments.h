#pragma once
// The demo shop's invoice payments: receipt and allocation document types,
// open invoices of a few customers (one with more than a hundred), partly
// paid ones, and past receipts made through the fake's batch engine.
#include "support/fake_idempiere.h"

void seedDemoInvoicePayments(FakeIdempiere &fake);
