/*
 * Seeds customer invoices, open and partly paid, and a few receipts that settle invoices of their
 * own. The payment routes are installed first and yield the knobs that the batch engine needs at
 * the end. One lambda numbers the invoices and builds lines to fit their totals; the other calls
 * it for a fresh invoice and then pays that invoice through a batch of linked requests. Customers,
 * products, tenders and a bank account must be in the fake beforehand, otherwise the routes are
 * all that gets set up.
 */
#include "support/demo_invoice_payments.h"

#include "support/demo_documents.h"
#include "support/demo_shop.h"
#include "support/fake_invoice_payments.h"

#include <QDateTime>

#include <cmath>

namespace {

qint64 idOf(const Json &record) { return record.value("id", Json(0)).get<qint64>(); }

// The ids of a table's rows, in the order stored.
QList<qint64> ids(FakeIdempiere &fake, const char *table)
{
    QList<qint64> out;
    for (const Json &r : fake.records(QString::fromLatin1(table)))
        out << idOf(r);
    return out;
}

// Finds the first active type of this base. A row without "IsActive" counts as active, and the
// base type has to be stored as an object with an "id" to match. The result is 0 when there is
// none.
qint64 docType(FakeIdempiere &fake, const char *base)
{
    for (const Json &t : fake.records(QStringLiteral("C_DocType"))) {
        const Json code = t.value("DocBaseType", Json());
        if (t.value("IsActive", true) != false && code.is_object() && code.value("id", Json()) == base)
            return idOf(t);
    }
    return 0;
}

} // namespace

void seedDemoInvoicePayments(FakeIdempiere &fake)
{
    // Done before the check for enough rows, so the routes are installed even when no invoice can
    // be made.
    const auto knobs = installInvoicePaymentRoutes(fake);
    // Real customers only: the staff partners come first and are no customers.
    QList<qint64> customers;
    for (const Json &partner : fake.records(QStringLiteral("C_BPartner")))
        if (partner.value("IsCustomer", false) == true && partner.value("IsEmployee", false) != true
            && idOf(partner) != DemoShop::kCashCustomerId)
            customers << idOf(partner);
    const QList<qint64> products = ids(fake, "M_Product");
    const QList<qint64> tenders = ids(fake, "C_POSTenderType");
    const QList<qint64> banks = ids(fake, "C_BankAccount");
    // The code below uses customers 0 to 3, tenders 0 and 1 and the first bank account without
    // further checks.
    if (customers.size() < 4 || products.isEmpty() || tenders.size() < 2 || banks.isEmpty())
        return;
    const qint64 bank = banks.first();
    // The invoices' lines: products of the general rate, else exempt ones.
    const QList<DemoProduct> taxed = demoProductsTaxedAt(fake, 7.0);
    const QList<DemoProduct> exempt = demoProductsTaxedAt(fake, 0.0);

    // Shared by reference with the lambda, so the numbering runs on through the invoices made for
    // receipts.
    int number = 1;
    // `total` includes tax, and `paid` lists the payments already made against it, empty for an
    // open invoice.
    auto addInvoice = [&](qint64 customer, double total, QList<double> paid, qint64 organization = DemoShop::kOrgId) {
        FakeCustomerInvoice inv;
        inv.customerId = customer;
        inv.clientId = DemoShop::kClientId;
        inv.organizationId = organization;
        inv.grandTotal = total;
        inv.paidAmounts = std::move(paid);
        // Padded to five digits: the first is FAC-00001.
        inv.documentNo = QStringLiteral("FAC-%1").arg(number, 5, 10, QLatin1Char('0'));
        inv.description = QStringLiteral("Venta a crédito");
        // The line search works on exact cents, so the total is rounded first. The running number
        // doubles as the variant, which starts neighbouring invoices at different products of a
        // larger pool.
        const DemoInvoiceLines made = demoInvoiceLinesOfGross(fake, taxed, exempt, std::llround(total * 100), number);
        inv.lines = QList<Json>(made.lines.begin(), made.lines.end());
        ++number;
        const qint64 id = addFakeCustomerInvoice(fake, inv);
        // The sum before tax is known only from the lines, so it is written onto the stored row
        // afterwards.
        fake.update(QStringLiteral("C_Invoice"), id, {{"TotalLines", made.totalLines}});
        return id;
    };

    // A wholesale customer with more invoices than one server page holds.
    for (int i = 0; i < 120; ++i)
        addInvoice(customers[0], 25.0 + (i % 9) * 7.5, i % 4 == 0 ? QList<double>{10.0} : QList<double>{});
    // Partly paid and open invoices of three more customers.
    addInvoice(customers[1], 150.0, {50.0});
    addInvoice(customers[1], 89.9, {});
    // The same customer also owes the client's other shop.
    addInvoice(customers[1], 64.5, {}, DemoShop::kBranchOrgId);
    // Two earlier payments leave 100.00 of the 240.00 open.
    addInvoice(customers[2], 240.0, {100.0, 40.0});
    addInvoice(customers[3], 35.5, {});

    // Past receipts, made as the point of sale makes them.
    const qint64 receiptType = docType(fake, "ARR");
    const qint64 allocationType = docType(fake, "CMA");
    auto pastReceipt = [&](qint64 customer, double total, bool twoMethods) {
        // The receipt gets an invoice of its own, so the open amounts set up above stay as they
        // are.
        const qint64 invoice = addInvoice(customer, total, {});
        const QList<Json> invoices = {Json{{"id", invoice}, {"amountToPay", total}, {"outstandingDebt", total}}};
        // With two methods the first pays a fixed 20.00 and the second the rest: 60.00 is split
        // into 20 and 40. The total must therefore be above 20 when `twoMethods` is set.
        QList<Json> methods = {Json{{"id", tenders[0]}, {"tenderTypeID", "X"}, {"amount", twoMethods ? 20.0 : total}}};
        if (twoMethods)
            methods << Json{{"id", tenders[1]}, {"tenderTypeID", "K"}, {"amount", total - 20.0}};
        Json ops = Json::array();
        // The demo writes the batch the way the service builds it.
        auto op = [](const char *path, const std::string &alias, Json body) {
            return Json{{"method", "POST"}, {"path", path}, {"responseAlias", alias}, {"body", std::move(body)}};
        };
        const std::string day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
        Json lines = Json::array();
        for (const Json &m : methods) {
            // The tender's id makes the alias unique within the batch, where two payments may
            // stand side by side.
            const std::string alias = "payment_" + std::to_string(m["id"].get<qint64>());
            const double amount = m["amount"].get<double>();
            // The payment has to come before the requests that refer to its alias.
            ops.push_back(op("v1/windows/payment-and-receipt", alias,
                             {{"AD_Org_ID", DemoShop::kOrgId},
                              {"C_BankAccount_ID", bank},
                              {"TenderType", {{"id", m["tenderTypeID"]}}},
                              {"C_Currency_ID", 100},
                              {"C_POSTenderType_ID", m["id"]},
                              {"C_DocType_ID", receiptType},
                              {"PayAmt", amount},
                              {"C_BPartner_ID", customer},
                              {"DateTrx", day},
                              {"DateAcct", day},
                              {"doc-action", "CO"}}));
            // The payment's id is not known while the batch is being written, so "C_Payment_ID"
            // names the aliased response and the field to take from it.
            ops.push_back(op("v1/models/QVR_POSPaymentTrace", "payment_trace_" + std::to_string(m["id"].get<qint64>()),
                             {{"AD_Org_ID", DemoShop::kOrgId},
                              {"C_Payment_ID", "@" + alias + "$.id@"},
                              {"SalesRep_ID", DemoShop::kCashierUserId},
                              {"C_POS_ID", DemoShop::kPosId}}));
            // Collected here and sent later inside the allocation. The amounts of the methods add
            // up to the invoice's total, which is why discount, write-off and over/under are 0.
            lines.push_back({{"AD_Org_ID", DemoShop::kOrgId},
                             {"C_Payment_ID", "@" + alias + "$.id@"},
                             {"C_Invoice_ID", invoice},
                             {"C_BPartner_ID", customer},
                             {"Amount", amount},
                             {"DiscountAmt", 0},
                             {"WriteOffAmt", 0},
                             {"OverUnderAmt", 0}});
        }
        // Comes last because its lines refer to the payments of the whole batch.
        ops.push_back(op("v1/models/C_AllocationHdr", "allocation",
                         {{"AD_Org_ID", DemoShop::kOrgId},
                          {"C_DocType_ID", allocationType},
                          {"C_Currency_ID", 100},
                          {"DateTrx", day},
                          {"DateAcct", day},
                          {"IsManual", true},
                          {"ApprovalAmt", 0},
                          {"C_AllocationLine", lines},
                          {"doc-action", "CO"}}));
        // Runs the finished list in one go, with the knobs from the route installation.
        runFakeInvoicePaymentBatch(fake, *knobs, ops);
    };
    pastReceipt(customers[1], 60.0, true);
    pastReceipt(customers[2], 45.75, false);
    pastReceipt(customers[3], 120.0, true);
}
