#pragma once
// What the demo shop's seeded orders and invoices are made of: its own
// customers, and lines of its own products at their own prices whose amounts
// add up to the figures the demo already shows (a day's sales, an invoice's
// total), taxed as the server taxes them.
#include "support/fake_idempiere.h"

#include <QList>
#include <optional>
#include <vector>

struct DemoProduct
{
    qint64 productId = 0;
    qint64 priceCents = 0;
    qint64 taxId = 0;
    double rate = 0;
};

// The priced products whose tax has `rate` (percent), at most `limit` of them,
// in the order they were priced.
QList<DemoProduct> demoProductsTaxedAt(const FakeIdempiere &fake, double rate, int limit = 60);

// The shop's customers with an address, the cash customer and the staff left out.
QList<qint64> demoCustomerIds(const FakeIdempiere &fake);

// C_OrderLine columns (product, quantities, prices, tax, "LineNetAmt") of
// products of `pool` whose net amounts add up to `netCents`: up to three
// products at their own prices, the search starting further into the pool
// with each `variant` so documents differ. When no such choice adds up (a
// shop of few products), the last line sells one unit at the price that
// makes the rest. Empty for an empty pool or a total that is not positive.
std::vector<Json> demoLinesAddingUpTo(const QList<DemoProduct> &pool, qint64 netCents, int variant);

// The net amount whose tax at `rate`, rounded half up to the cent, brings it
// to `grossCents`; none when no net amount does (some totals are skipped).
std::optional<qint64> demoNetOfGross(qint64 grossCents, double rate);

// An invoice of `grossCents` as C_InvoiceLine columns and its "TotalLines":
// lines of `taxed` products when a net amount gives that total at their
// rate, else of `exempt` ones.
struct DemoInvoiceLines
{
    std::vector<Json> lines;
    double totalLines = 0;
};
DemoInvoiceLines demoInvoiceLinesOfGross(const FakeIdempiere &fake, const QList<DemoProduct> &taxed,
                                         const QList<DemoProduct> &exempt, qint64 grossCents, int variant);
