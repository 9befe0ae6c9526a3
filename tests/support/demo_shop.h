#pragma once
// A small, coherent Panama shop in a FakeIdempiere: one client, role,
// organisation and warehouse, a point-of-sale terminal, tender types, the
// ITBMS taxes, a price list, products in six categories with stock,
// customers with addresses and contacts, and the configuration that sign-in
// reads. The demo users' passwords are demo data.
#include "support/fake_idempiere.h"

struct DemoShopOptions
{
    int products = 300;
    int customers = 60;
    // Base URL of the payment service the terminal's configuration names.
    QString yappyBaseUrl = QStringLiteral("https://127.0.0.1/yappy");
    // The demo gives a completed order its electronic invoice when first read;
    // tests that count invoice reads keep it off.
    bool electronicInvoicesOnRead = false;
};

struct DemoShop
{
    // Fixed ids, so tests and the demo can name them.
    static constexpr qint64 kClientId = 1000000;
    static constexpr qint64 kOtherClientId = 1000001;
    static constexpr qint64 kCashierRoleId = 1000000;
    static constexpr qint64 kAdminRoleId = 1000001;
    static constexpr qint64 kOtherRoleId = 1000002;
    static constexpr qint64 kOrgId = 1000000;
    static constexpr qint64 kOtherOrgId = 1000001;
    // A second shop of the same client; no demo role signs in to it.
    static constexpr qint64 kBranchOrgId = 1000002;
    static constexpr qint64 kWarehouseId = 1000000;
    static constexpr qint64 kOtherWarehouseId = 1000001;
    static constexpr qint64 kPosId = 1000000;
    static constexpr qint64 kPriceListId = 1000000;
    static constexpr qint64 kPriceListVersionId = 1000000;
    static constexpr qint64 kCashierUserId = 1000000;
    static constexpr qint64 kAdminUserId = 1000001;
    static constexpr qint64 kCashCustomerId = 1000000;
    static constexpr qint64 kDiscountChargeId = 1000000;

    static constexpr const char *kCashierName = "cajero";
    static constexpr const char *kCashierPassword = "Caja.2024";
    static constexpr const char *kAdminName = "gerente";
    static constexpr const char *kAdminPassword = "Oficina.2024";

    // The six product categories, in creation order.
    static QStringList categoryNames();

    static void seed(FakeIdempiere &fake, const DemoShopOptions &options = {});
    // The shop's users alone (seed adds them): a cashier of one client, role
    // and organisation, and a back-office user with both clients.
    static void addUsers(FakeIdempiere &fake);
};
