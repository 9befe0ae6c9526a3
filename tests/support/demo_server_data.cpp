/*
 * Builds the shop first, then a history object on the same fake, and adds today's and older
 * orders; the caller owns the returned object.
 */
#include "support/demo_server_data.h"

#include "support/demo_charts.h"
#include "support/demo_history_orders.h"

std::unique_ptr<FakeHistory> seedDemoServerData(FakeIdempiere &fake, DemoShopOptions options)
{
    options.electronicInvoicesOnRead = true;
    DemoShop::seed(fake, options);
    auto history = std::make_unique<FakeHistory>(fake);
    seedDemoOrdersOfToday(fake, *history);
    DemoHistoryOrders::seed(fake, *history, fake.server().now());
    return history;
}
