#pragma once
// The demo shop on the fake server and the signed-in cashier pointing at it,
// for the order service and the sale state.
#include "API/end_points.h"
#include "API/pos.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "shared/app/app_wiring.h"
#include "shared/app/routes.h"
#include "shared/current_log_message.h"
#include "support/demo_shop.h"
#include "support/fake_idempiere.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "views/Auth/sign_in.h"
#include "views/Home/bpartner/bpartner_repository.h"
#include "views/Home/order/history/active_return_check.h"
#include "views/Home/order/sale/order_new_page_args.h"
#include "views/Home/product/product_repository.h"

#include <memory>
#include <optional>

// The demo shop's cashier signed in on a till that points at `baseUrl`. The
// discount tax and the document types carry the ids the server gave them.
inline void signInAsDemoCashier(const QString &baseUrl, const QString &token, std::optional<qint64> discountTax,
                                std::optional<qint64> docType, std::optional<qint64> refundDocType)
{
    EndPoints::baseURL = baseUrl;
    Token::authorization = token;
    Token::clientId = DemoShop::kClientId;
    Token::roleId = DemoShop::kCashierRoleId;
    Token::organizationId = DemoShop::kOrgId;
    Token::warehouseId = DemoShop::kWarehouseId;
    UserData::id = DemoShop::kCashierUserId;
    POS::isPOSMode = true;
    POS::multiplePayments = true;
    POS::priceListID = DemoShop::kPriceListId;
    POS::priceListVersionID = DemoShop::kPriceListVersionId;
    POS::warehouseID = DemoShop::kWarehouseId;
    POS::defaultCustomerID = DemoShop::kCashCustomerId;
    POS::defaultCustomerName = QStringLiteral("Consumidor Final");
    POS::discountChargeID = DemoShop::kDiscountChargeId;
    POS::discountTaxID = discountTax;
    POS::discountTaxRate = 7.0;
    POS::docTypeID = docType;
    POS::refundDocTypeID = refundDocType;
    // The full sign-in is not under test here: the token window stays open.
    session::_saveLastTokenGeneratedAt();
}

struct OrderFixture
{
    std::unique_ptr<FakeIdempiere> fake;

    void setUp(int products = 20, int customers = 10)
    {
        resetSessionState();
        resetReturnDocTypeCacheForTests();
        fake = std::make_unique<FakeIdempiere>();
        fake->start();
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
        DemoShopOptions options;
        options.products = products;
        options.customers = customers;
        DemoShop::seed(*fake, options);
        signInAsDemoCashier(fake->baseUrl(), fake->signIn(DemoShop::kCashierName), taxId("ITBMS 7%"),
                            docTypeId("Orden POS"), docTypeId("Devolución POS"));
        CurrentLogMessage::log.clear();
        // The order screens open one another through the application's routes.
        Routes::instance().clear();
        registerApplicationRoutes();
    }
    // The same, starting from empty local product and customer caches.
    void setUpWithEmptyCaches()
    {
        setUp();
        async::waitFor(ProductRepository::instance().clearCache());
        async::waitFor(BPartnerRepository::instance().clearCache());
    }
    void tearDown()
    {
        Clock::reset();
        fake.reset();
    }

    qint64 idByName(const char *table, const QString &name) const
    {
        for (const Json &row : fake->records(table))
            if (row.value("Name", Json()) == name.toStdString())
                return row["id"].get<qint64>();
        return 0;
    }
    qint64 taxId(const QString &name) const { return idByName("C_Tax", name); }
    qint64 docTypeId(const QString &name) const { return idByName("C_DocType", name); }
    qint64 tenderId(const QString &name) const { return idByName("C_POSTenderType", name); }
    qint64 anyProduct() const { return fake->records("M_Product").front()["id"].get<qint64>(); }
    // A return sale of a completed order of the cash customer, made for it.
    OrderNewPageArgs returnOfACompletedOrder() const
    {
        OrderNewPageArgs args;
        args.isRefund = true;
        args.sourceOrderId = fake->insert("C_Order",
                                          {{"DocumentNo", "9101"},
                                           {"C_BPartner_ID", DemoShop::kCashCustomerId},
                                           {"DocStatus", "CO"},
                                           {"IsSOTrx", true},
                                           {"AD_Client_ID", DemoShop::kClientId}});
        args.doctypeID = docTypeId("Devolución POS");
        return args;
    }

    bool logged(const QString &text, const QString &tag = {}, const QString &level = {}) const
    {
        for (const LogEntry &e : CurrentLogMessage::log)
            if (e.message.contains(text) && (tag.isEmpty() || e.tag == tag) && (level.isEmpty() || e.level == level))
                return true;
        return false;
    }
    int countTo(const QByteArray &method, const QString &path) const { return fake->server().countTo(method, path); }
    QList<FakeRequest> requestsTo(const QByteArray &method, const QString &path) const
    {
        return fake->server().requestsTo(method, path);
    }
};
