#pragma once
// Everything the demo server serves: the shop, the cashier's sales of the day
// and three months of history, with electronic invoices made on first read.
#include "support/demo_shop.h"
#include "support/fake_history.h"

#include <memory>

std::unique_ptr<FakeHistory> seedDemoServerData(FakeIdempiere &fake, DemoShopOptions options);
