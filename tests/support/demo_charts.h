#pragma once
// The demo shop's dashboard and cash-close data: both charts summed from the
// shop's orders at every read, and past closes of several users (with their
// payment lines), on the fake server's chart and cash-close routes.
#include "support/fake_history.h"
#include "support/fake_idempiere.h"

void seedDemoChartsAndCloses(FakeIdempiere &fake, qint64 salesRepChartId, qint64 categoryChartId);
// Orders of today for the cashier, so a new close has something to total:
// whole sales to the shop's customers, with their lines and payments, on the
// fake server's day before its "now".
void seedDemoOrdersOfToday(FakeIdempiere &fake, FakeHistory &history);
