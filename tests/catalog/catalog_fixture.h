/*
 * Puts the process into a signed-in state without going through the login screens: setUp() starts
 * and seeds a server, then points the global endpoint, token and price list values at it. Call it
 * before creating repositories and tearDown() after they are done, since the globals and openers
 * refer to objects held here.
 */
#pragma once
// A demo shop on the fake server, the signed-in state pointing at it, and a
// private record store per test.
#include "API/end_points.h"
#include "API/pos.h"
#include "API/token.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "record_store/box/dorvek_impl.h"
#include "support/demo_shop.h"
#include "support/fake_idempiere.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"
#include "views/Auth/sign_in.h"

#include <QDir>
#include <memory>

struct CatalogFixture
{
    std::unique_ptr<FakeIdempiere> fake;
    std::unique_ptr<record_store::DorvekImpl> store;
    int counter = 0;

    void setUp(int products = 250, int customers = 30)
    {
        resetSessionState();
        fake = std::make_unique<FakeIdempiere>();
        fake->start();
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
        DemoShopOptions options;
        options.products = products;
        options.customers = customers;
        DemoShop::seed(*fake, options);
        EndPoints::baseURL = fake->baseUrl();
        Token::authorization = fake->signIn(DemoShop::kCashierName);
        Token::clientId = DemoShop::kClientId;
        Token::warehouseId = DemoShop::kWarehouseId;
        POS::isPOSMode = false;
        POS::priceListID = DemoShop::kPriceListId;
        POS::priceListVersionID = DemoShop::kPriceListVersionId;
        POS::warehouseID = DemoShop::kWarehouseId;
        session::_saveLastTokenGeneratedAt();
        // The counter gives each setUp() on this fixture its own folder, store1, store2 and so on,
        // so no records carry over.
        const QString dir = testenv::root() + "/store" + QString::number(++counter);
        QDir().mkpath(dir);
        store = std::make_unique<record_store::DorvekImpl>();
        store->init(dir);
    }
    void tearDown()
    {
        Clock::reset();
        fake.reset();
    }
    // The returned function holds raw pointers to the store and the name. Both must outlive it,
    // and another setUp() replaces the store.
    template<typename Repo>
    typename Repo::BoxOpener opener(const char *name)
    {
        auto *s = store.get();
        return [s, name] { return s->openBox(QString::fromLatin1(name)); };
    }
    int countTo(const char *table) { return fake->server().countTo("GET", QStringLiteral("/api/v1/models/") + table); }
};
