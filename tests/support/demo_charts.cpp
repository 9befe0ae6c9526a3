/*
 * Fills the fake server with two sets of demo figures: past cash closes written as finished totals
 * with one line per tender, and a run of paid sales on the current day. The first seeder also sets
 * up the chart and cash-close routes, so the close rows it adds have something to serve them. Both
 * seeders find tender types by name in the fake's tables, and the second also needs the document
 * type, customers and priced products, so those rows must be seeded beforehand. The sales go in as
 * whole orders through the history object, which hands back the id needed for a last correction of
 * the row.
 */
#include "support/demo_charts.h"

#include "support/demo_documents.h"
#include "support/demo_shop.h"
#include "support/fake_charts.h"
#include "support/fake_close_cash.h"
#include "support/fake_orders.h"
#include "support/fake_sales_charts.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

// The first row with exactly this name wins. An unknown name gives 0 instead of an error, and the
// callers store that 0 as the tender of a line or payment.
qint64 tenderId(FakeIdempiere &fake, const char *name)
{
    for (const Json &t : fake.records(QStringLiteral("C_POSTenderType")))
        if (t.value("Name", Json("")) == name)
            return t.value("id", Json(0)).get<qint64>();
    return 0;
}

// A time stamp as the server writes it.
std::string stamp(FakeIdempiere &fake, const QDateTime &t) { return fake.server().timeText(t).toStdString(); }

} // namespace

void seedDemoChartsAndCloses(FakeIdempiere &fake, qint64 salesRepChartId, qint64 categoryChartId)
{
    // The charts are the shop's own orders, summed when read: a sale made in
    // the demo shows after the card's refresh.
    const auto charts = installChartRoutes(fake.server());
    installSalesCharts(fake, *charts, salesRepChartId, categoryChartId);

    installCloseCashRoutes(fake);
    const qint64 cash = tenderId(fake, "Efectivo");
    const qint64 card = tenderId(fake, "Tarjeta");
    const qint64 yappy = tenderId(fake, "Yappy");
    // Taken in local time because the closes below are laid on calendar days with fixed opening
    // and closing hours.
    const QDateTime now = fake.server().now().toLocalTime();
    struct Past
    {
        qint64 rep;
        int daysAgo;
        int orders;
        int refunds;
        double total;
        // Zero or negative, so it is added to `total`, not subtracted.
        double refund;
    };
    const Past past[] = {
        {DemoShop::kCashierUserId, 1, 38, 1, 1845.75, -12.50}, {DemoShop::kCashierUserId, 2, 41, 0, 2010.40, 0},
        {DemoShop::kAdminUserId, 3, 12, 2, 640.00, -35.20},    {DemoShop::kCashierUserId, 4, 35, 1, 1599.99, -8.75},
        {DemoShop::kAdminUserId, 7, 9, 0, 455.10, 0},
    };
    for (const Past &p : past) {
        // A close covers 08:00 to 21:00 of its day. As `daysAgo` starts at 1, even the latest one
        // ends before today.
        const QDateTime end = QDateTime(now.date().addDays(-p.daysAgo), QTime(21, 0));
        const QDateTime start = QDateTime(end.date(), QTime(8, 0));
        const double grand = p.total + p.refund;
        // Totals include 7 % tax, so the base is the total divided by 1.07: 1845.75 gives a base
        // of 1725.00 and a tax of 120.75. The refund columns are split the same way and keep their
        // minus sign.
        const qint64 id = addFakeCloseCash(fake,
                                           {{"SalesRep_ID", p.rep},
                                            {"C_POS_ID", DemoShop::kPosId},
                                            {"DocStatus", "CO"},
                                            {"Processed", true},
                                            {"DateFrom", stamp(fake, start)},
                                            {"DateTrx", stamp(fake, end)},
                                            {"QVR_QtyOrder", p.orders},
                                            {"QVR_QtyRefund", p.refunds},
                                            {"QVR_TaxBaseAmt", std::round(p.total / 1.07 * 100) / 100},
                                            {"QVR_TaxAmt", std::round((p.total - p.total / 1.07) * 100) / 100},
                                            {"QVR_TotalExemptOrders", 0.0},
                                            {"QVR_TotalOrders", p.total},
                                            {"QVR_TotalRefund", p.refund},
                                            {"QVR_TaxBaseAmtRefund", std::round(p.refund / 1.07 * 100) / 100},
                                            {"QVR_TaxAmtRefund", std::round((p.refund - p.refund / 1.07) * 100) / 100},
                                            {"GrandTotal", grand}});
        addFakeCloseCashLine(fake, id, cash, std::round(grand * 0.55 * 100) / 100);
        addFakeCloseCashLine(fake, id, card, std::round(grand * 0.30 * 100) / 100);
        // The last tender takes what the two rounded shares leave, not a rounded 15 % of its own,
        // so the lines add up to the grand total. For 2010.40 they are 1105.72, 603.12 and 301.56.
        addFakeCloseCashLine(fake, id, yappy,
                             grand - std::round(grand * 0.55 * 100) / 100 - std::round(grand * 0.30 * 100) / 100);
    }
}

void seedDemoOrdersOfToday(FakeIdempiere &fake, FakeHistory &history)
{
    const qint64 tenders[] = {tenderId(fake, "Efectivo"), tenderId(fake, "Tarjeta"), tenderId(fake, "Yappy")};
    qint64 posOrder = 0;
    for (const Json &t : fake.records(QStringLiteral("C_DocType")))
        if (t.value("Name", Json("")) == "Orden POS")
            posOrder = t.value("id", Json(0)).get<qint64>();
    const QList<qint64> customers = demoCustomerIds(fake);
    const QList<DemoProduct> general = demoProductsTaxedAt(fake, 7.0);
    // Twelve sales of the cashier to the shop's customers earlier on the day
    // the demo starts, each paid in full by one tender. Their net amounts are
    // the day's figures: 12.50, then 7.25 more each, all at 7 %. They lie 25
    // minutes apart, closer early in the day, so the day is never empty.
    const QDateTime now = fake.server().now();
    const QDateTime midnight(now.toLocalTime().date(), QTime(0, 0));
    // Dividing by 13 leaves a gap between midnight and the oldest of the twelve sales. At 02:10
    // there are 7800 seconds to share: the sales lie 600 seconds apart and the first falls at
    // 00:10.
    const double spacingMs = std::min(1500.0, double(midnight.secsTo(now)) / 13.0) * 1000.0;
    for (int i = 0; i < 12; ++i) {
        const QDateTime created = now.addMSecs(-qint64((12 - i) * spacingMs));
        FakeHistoryOrder order;
        order.clientId = DemoShop::kClientId;
        order.organizationId = DemoShop::kOrgId;
        order.salesRepUserId = DemoShop::kCashierUserId;
        // Steps of five mix the customers: with twelve of them the order is 0, 5, 10, 3 and so on,
        // with no repeat.
        order.customerId = customers.isEmpty() ? DemoShop::kCashCustomerId : customers[(i * 5) % customers.size()];
        order.docTypeId = posOrder;
        order.created = QString::fromStdString(stamp(fake, created));
        order.documentNo = QStringLiteral("DEMO-%1").arg(5000 + i);
        // Worked out in cents, from 1250 for the first sale to 9225 for the last. The index also
        // serves as the variant, which moves the starting product.
        const std::vector<Json> lines = demoLinesAddingUpTo(general, 1250 + i * 725, i);
        order.lines = QList<Json>(lines.begin(), lines.end());
        // The payment is the grand total computed from these same lines, tax included, so it stays
        // equal to the order if prices or amounts are changed.
        order.payments = {{tenders[i % 3], fakeorders::orderTotals(fake, lines).grandTotal}};
        const qint64 id = history.addOrder(order);
        // Rung up at the till by the cashier.
        fake.update(QStringLiteral("C_Order"), id, {{"CreatedBy", DemoShop::kCashierUserId}});
    }
}
