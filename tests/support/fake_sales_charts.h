#pragma once
// The server's two sales charts, computed from its own orders at every read,
// as the server does: the net amount of each completed or closed sales order
// of the reader's client and organisation (a return counts against), summed
// per sales representative and month, and per product category and day (a
// line's net under its product's category, a charge line under the charge's
// name). A day is the local calendar day of the order's creation, as the
// history shows it.
#include "support/fake_charts.h"

class FakeIdempiere;

enum class SalesChartKind { BySalesRepPerMonth, ByCategoryPerDay };

// The chart's points {"row", "column", "value"}: one per label and period,
// the month as its first day ("2024-12-01"), the day as "2024-12-14", the
// value in currency units rounded to the cent. Ordered by period, then label.
Json salesChartPoints(FakeIdempiere &fake, SalesChartKind kind, qint64 clientId, qint64 organizationId);

// Serves both charts under the given ids of `charts` for the session of each
// request; a request without a valid access token gets the bare 401.
void installSalesCharts(FakeIdempiere &fake, FakeCharts &charts, qint64 salesRepChartId, qint64 categoryChartId);
