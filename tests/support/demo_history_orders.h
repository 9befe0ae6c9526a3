#pragma once
// Three months of sales for the demo shop's history: mostly completed orders
// with lines, payments and invoices, some drafts, a few voided, two returns
// and one credit note, by several representatives in both organisations.
#include "support/fake_history.h"

#include <QDateTime>

struct DemoHistoryOrders
{
    // About 130 orders ending at `now`; deterministic for one `now`.
    static void seed(FakeIdempiere &fake, FakeHistory &history, const QDateTime &now = QDateTime::currentDateTimeUtc());
};
