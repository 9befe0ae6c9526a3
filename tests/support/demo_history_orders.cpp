/*
 * Seeds a sales history from a fixed-seed generator and then adds returns and a credit note that
 * refer back to sales it has just made. Customers, prices, taxes, tenders and document types are
 * read from the fake's tables first, so they must be there beforehand. The orders go in through
 * the history object, and the ids of the main shop's completed ones are kept for the later steps.
 * One generator serves the whole run, so adding or removing a draw changes the orders that follow
 * it.
 */
#include "support/demo_history_orders.h"

#include "support/demo_shop.h"

#include <QList>
#include <cmath>

namespace {

// A small fixed-seed generator, so one day's demo looks the same every run.
struct HistoryDice
{
    quint32 state = 20261214;
    int range(int from, int to)
    {
        // The step relies on unsigned arithmetic wrapping at 32 bits.
        state = state * 1664525u + 1013904223u;
        // Both ends can come up. The low eight bits are dropped because they repeat soonest in
        // this kind of generator. `to` must not be `from - 1`: the divisor would be 0, so a list
        // has to be known non-empty before an index is drawn from it.
        return from + int((state >> 8) % quint32(to - from + 1));
    }
};

// Returns the id of the first matching row, or 0, which callers test as "not found".
qint64 idWhere(FakeIdempiere &fake, const QString &table, const char *column, const Json &value)
{
    for (const Json &row : fake.records(table)) {
        Json v = row.value(column, Json());
        // A reference column may hold an object with an "id". Unwrapping it lets one call match
        // plain values and references alike.
        if (v.is_object())
            v = v.value("id", Json());
        if (v == value)
            return row.value("id", qint64(0));
    }
    return 0;
}

struct Sellable
{
    qint64 productId = 0;
    double price = 0;
    // 0 when no tax was found. The order line is then written without a tax column, and `rate`
    // stays 0.
    qint64 taxId = 0;
    double rate = 0;
};

} // namespace

void DemoHistoryOrders::seed(FakeIdempiere &fake, FakeHistory &history, const QDateTime &now)
{
    HistoryDice dice;
    const qint64 posOrder = idWhere(fake, "C_DocType", "Name", "Orden POS");
    const qint64 posReturn = idWhere(fake, "C_DocType", "Name", "Devolución POS");
    const qint64 creditType = idWhere(fake, "C_DocType", "Name", "Nota de crédito");

    // Two more representatives besides the demo users.
    QList<qint64> reps{DemoShop::kCashierUserId, DemoShop::kAdminUserId};
    for (const char *name : {"Marisol Vendedora", "Carlos Vendedor"})
        reps << fake.insert(
            "AD_User", {{"AD_Client_ID", DemoShop::kClientId}, {"AD_Org_ID", 0}, {"Name", name}, {"IsActive", true}});

    QList<qint64> customers;
    for (const Json &bp : fake.records("C_BPartner"))
        if (bp.value("IsCustomer", false) == true && bp.value("id", qint64(0)) != DemoShop::kCashCustomerId
            && idWhere(fake, "C_BPartner_Location", "C_BPartner_ID", bp["id"]))
            customers << bp["id"].get<qint64>();
    // Keeps the list non-empty, which the random pick of a customer below depends on.
    if (customers.isEmpty())
        customers << DemoShop::kCashCustomerId;

    QList<Sellable> sellable;
    for (const Json &price : fake.records("M_ProductPrice")) {
        const auto product = json::refId(price, "M_Product_ID");
        if (!product)
            continue;
        const auto category = json::refId(fake.record("M_Product", *product), "C_TaxCategory_ID");
        const qint64 tax = category ? idWhere(fake, "C_Tax", "C_TaxCategory_ID", *category) : 0;
        const double rate = tax ? json::number(fake.record("C_Tax", tax), "Rate").value_or(0) : 0;
        // A price row without "PriceStd" counts as 1.0, so the product still sells for something.
        sellable.append({*product, json::number(price, "PriceStd").value_or(1.0), tax, rate});
        if (sellable.size() >= 60)
            break;
    }
    // Cash and card pay the demo sales.
    QList<qint64> tenders;
    // The order matters: when both types exist, tenders[0] is the one the returns pay out from. A
    // type that is not found is left out, so the list may hold fewer than two.
    for (const char *code : {"X", "K"})
        if (const qint64 id = idWhere(fake, "C_POSTenderType", "TenderType", code))
            tenders << id;

    // Completed sales of the main shop in the order they were made. The returns and the credit
    // note pick from it by position.
    QList<qint64> completed;
    const int total = 130;
    for (int i = 0; i < total; ++i) {
        FakeHistoryOrder o;
        // Every sixth sale was made at the client's other shop.
        const bool otherOrg = i % 6 == 5;
        o.clientId = DemoShop::kClientId;
        o.organizationId = otherOrg ? DemoShop::kBranchOrgId : DemoShop::kOrgId;
        o.customerId = customers[dice.range(0, int(customers.size()) - 1)];
        o.salesRepUserId = reps[dice.range(0, int(reps.size()) - 1)];
        o.docTypeId = posOrder;
        // Spread over the last 90 days, oldest first, in shop hours.
        const QDateTime day = now.addDays(-90 + (90 * i) / total);
        o.created = QDateTime(day.date(), QTime(dice.range(8, 19), dice.range(0, 59), dice.range(0, 59)), Qt::UTC)
                        .toString(Qt::ISODate);
        // No sale may lie after `now`. One that does is moved to as many minutes before it as
        // there are sales left, so i = 129 would land one minute earlier.
        if (QDateTime::fromString(o.created, Qt::ISODate) > now)
            o.created = now.addSecs(-60 * (total - i)).toString(Qt::ISODate);
        // Gives 12 drafts (3, 14, 25 and so on), 3 voided orders (20, 57 and 94) and 115 completed
        // ones. The draft test comes first and would win if both matched.
        o.docStatus = i % 11 == 3 ? QStringLiteral("DR") : (i % 37 == 20 ? QStringLiteral("VO") : QStringLiteral("CO"));
        const int lineCount = dice.range(1, 5);
        double gross = 0;
        for (int l = 0; l < lineCount && !sellable.isEmpty(); ++l) {
            const Sellable &p = sellable[dice.range(0, int(sellable.size()) - 1)];
            const double qty = dice.range(1, 4);
            Json line = {{"M_Product_ID", p.productId}, {"QtyOrdered", qty},       {"QtyEntered", qty},
                         {"PriceActual", p.price},      {"PriceEntered", p.price}, {"PriceList", p.price}};
            if (p.taxId)
                line["C_Tax_ID"] = p.taxId;
            o.lines << line;
            // As the order's grand total is computed, so the payments add up to it.
            gross += qty * p.price * (1 + p.rate / 100.0);
        }
        // Only completed sales are invoiced and paid; drafts and voided orders keep an empty
        // payment list.
        o.invoiced = o.docStatus == QLatin1String("CO");
        if (o.invoiced && !tenders.isEmpty()) {
            const double amount = std::round(gross * 100) / 100;
            if (i % 4 == 0 && tenders.size() > 1) {
                // The first tender pays a whole number and the second the remainder, so the two
                // add up to the amount: 25.35 becomes 12 and 13.35.
                const double part = std::floor(amount / 2);
                o.payments = {{tenders[0], part}, {tenders[1], std::round((amount - part) * 100) / 100}};
            } else {
                o.payments = {{tenders[dice.range(0, int(tenders.size()) - 1)], amount}};
            }
        }
        const qint64 id = history.addOrder(o);
        // Sales of the other shop are left out because the returns and the credit note are booked
        // on the main one.
        if (o.docStatus == QLatin1String("CO") && !otherOrg)
            completed << id;
    }

    // Two returns of earlier sales, and one credit note of an invoice.
    for (int r = 0; r < 2 && completed.size() > 10; ++r) {
        // Picks positions 0 and 5, which the size check in the loop keeps in range.
        const Json source = fake.record("C_Order", completed[r * 5]);
        FakeHistoryOrder ret;
        ret.organizationId = DemoShop::kOrgId;
        ret.customerId = json::refId(source, "C_BPartner_ID").value_or(DemoShop::kCashCustomerId);
        ret.salesRepUserId = DemoShop::kAdminUserId;
        ret.docTypeId = posReturn;
        ret.created = now.addDays(-2 + r).addSecs(-3600).toString(Qt::ISODate);
        ret.refOrderId = source["id"].get<qint64>();
        if (!sellable.isEmpty()) {
            const Sellable &p = sellable[0];
            ret.lines = {Json{
                {"M_Product_ID", p.productId}, {"QtyOrdered", 1.0}, {"PriceActual", p.price}, {"PriceList", p.price}}};
            if (p.taxId)
                ret.lines[0]["C_Tax_ID"] = p.taxId;
            // The money goes back in cash.
            if (!tenders.isEmpty())
                ret.payments = {{tenders[0], std::round(p.price * (1 + p.rate / 100.0) * 100) / 100}};
        }
        // The new id is not added to `completed`, so the list still holds sales only when the
        // credit note picks from it.
        history.addOrder(ret);
    }
    if (completed.size() > 20) {
        // Position 20 is neither of the two returned sales, so no sale is both returned and
        // credited.
        const qint64 order = completed[20];
        const qint64 invoice = idWhere(fake, "C_Invoice", "C_Order_ID", order);
        const Json source = fake.record("C_Invoice", invoice);
        if (source.is_object()) {
            fake.insert("C_Invoice",
                        {{"AD_Client_ID", DemoShop::kClientId},
                         {"AD_Org_ID", DemoShop::kOrgId},
                         {"IsActive", true},
                         {"IsSOTrx", true},
                         {"DocStatus", "CO"},
                         {"C_DocType_ID", creditType},
                         {"RelatedInvoice_ID", invoice},
                         {"C_BPartner_ID", json::refId(source, "C_BPartner_ID").value_or(0)},
                         {"DocumentNo", "NC-0001"},
                         {"TotalLines", source.value("TotalLines", 0.0)},
                         {"GrandTotal", source.value("GrandTotal", 0.0)},
                         {"DateInvoiced", now.addDays(-1).date().toString(Qt::ISODate).toStdString()}});
            // Read back by number, and idWhere stops at the first match, so "NC-0001" has to
            // belong to a single invoice in the fake.
            const qint64 credit = idWhere(fake, "C_Invoice", "DocumentNo", "NC-0001");
            // It credits the invoice's lines.
            for (Json line : fake.records("C_InvoiceLine"))
                if (json::refId(line, "C_Invoice_ID") == invoice) {
                    line.erase("id"); // a row of its own
                    // `line` is the loop's own copy, so the credited invoice keeps its rows
                    // unchanged.
                    line["C_Invoice_ID"] = credit;
                    fake.insert("C_InvoiceLine", line);
                }
        }
    }
}
