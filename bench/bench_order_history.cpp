// History store figures over the real record store: a page of 50 orders in
// the history form (with lines) and 50 receipts written new and again, read
// back, and an order put on top with 200 pages stored; each against bare box
// gets and puts of the same values.
#include "API/token.h"
#include "platform/async.h"
#include "record_store/box/dorvek_impl.h"
#include "shared/cache/stored_value_json.h"
#include "views/Home/order/history/order_history_repository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

using record_store::Key;
using record_store::StoredValue;

namespace {

double ms(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

// Line ids are the order id times ten plus the line's index, so two orders share none: order 7
// gets 70 to 72, order 8 gets 80 to 82.
Json historyOrder(qint64 id)
{
    Json lines = Json::array();
    for (int l = 0; l < 3; ++l)
        lines.push_back(
            {{"id", id * 10 + l},
             {"Line", (l + 1) * 10},
             {"M_Product_ID", {{"id", 5000 + l}, {"identifier", "Arroz Doña Bella 5 lb"}, {"Value", "ARZ-5"}}},
             {"QtyOrdered", 2.0},
             {"PriceActual", 4.35},
             {"PriceList", 4.35},
             {"LineNetAmt", 8.7},
             {"C_Tax_ID", {{"id", 1000000}, {"Name", "ITBMS 7%"}, {"Rate", 7.0}}}});
    // The amounts agree with the lines: three of 8.7 make 26.1, and 7% tax brings that to 27.927,
    // rounded to the 27.93 that the payment also carries. Change a price or the line count and
    // these totals have to follow.
    return {{"id", id},
            {"AD_Org_ID", 11},
            {"Created", "2026-12-01T10:15:00Z"},
            {"DocumentNo", std::to_string(50000 + id)},
            {"DateOrdered", "2026-12-01"},
            {"GrandTotal", 27.93},
            {"TotalLines", 26.1},
            {"refOrderId", nullptr},
            {"bpartner",
             {{"id", 77},
              {"name", "Ana María Pérez"},
              {"location", "Calle 50, Panamá"},
              {"taxID", "8-123-456"},
              {"phone", "6600-0000"}}},
            {"doctypetarget", {{"id", 1000000}, {"FE_tipoDocumento", "01"}, {"name", "Orden POS"}, {"subtype", "WR"}}},
            {"SalesRep_ID", {{"id", 100}, {"name", "Yamileth"}}},
            {"C_OrderLine", lines},
            {"C_Invoice", Json::array({{{"id", id + 900000}, {"DocStatus", {{"id", "CO"}}}}})},
            {"payments",
             Json::array({{{"C_POSTenderType_ID", {{"id", 1}, {"identifier", "Efectivo"}}}, {"PayAmt", 27.93}}})},
            {"DocStatus", "CO"},
            {"hasActiveReturn", false}};
}

// Invoice ids start at three times the receipt id, so neighbouring receipts do not overlap:
// receipt 4 uses 12 and 13, receipt 5 uses 15 and 16.
InvoicePaymentReceipt receipt(qint64 id)
{
    InvoicePaymentReceipt r;
    r.allocationId = id;
    r.documentNo = QStringLiteral("REC-%1").arg(id);
    r.date = QDateTime(QDate(2026, 12, 1), QTime(11, 0));
    r.customerName = "Ana María Pérez";
    r.customerTaxId = "8-123-456";
    r.salesRepId = 100;
    r.invoices = {{id * 3, "F-1", 40.0, 20.0}, {id * 3 + 1, "F-2", 10.0, 10.0}};
    r.payments = {{id * 5, "P-1", "Efectivo", 30.0}};
    return r;
}

QList<OrderRecord> orders(qint64 from)
{
    QList<OrderRecord> out;
    for (int i = 0; i < 50; ++i)
        out << historyOrder(from + i);
    return out;
}

QList<InvoicePaymentReceipt> receipts(qint64 from)
{
    QList<InvoicePaymentReceipt> out;
    for (int i = 0; i < 50; ++i)
        out << receipt(from + i);
    return out;
}

// The keys and stored values a page write puts, for the bare figures.
std::vector<std::pair<Key, StoredValue>> pageValues(const HistorySearchCriteria &criteria, qint64 from, qint64 index)
{
    std::vector<std::pair<Key, StoredValue>> out;
    Json ids = Json::array(), rids = Json::array();
    for (const Json &o : orders(from)) {
        // The trailing "b" keeps these keys apart from the repository's own in the same box;
        // without it the bare puts would overwrite the records that the later writePage and
        // readPage calls work on.
        out.emplace_back(Key(OrderHistoryRepository::orderKey(o["id"].get<qint64>()) + "b"), cache::toStoredValue(o));
        ids.push_back(o["id"]);
    }
    for (const auto &r : receipts(from)) {
        out.emplace_back(Key(OrderHistoryRepository::receiptKey(r.allocationId) + "b"),
                         cache::toStoredValue(OrderHistoryRepository::receiptToJson(r)));
        rids.push_back(r.allocationId);
    }
    // The page entry lists ids, not the orders and receipts themselves, so a page comes to 101
    // entries: 50 orders, 50 receipts and this one.
    out.emplace_back(Key(OrderHistoryRepository::pageKey(criteria, index) + "b"),
                     cache::toStoredValue(Json{{"criteria", criteria.toJson()},
                                               {"pageIndex", index},
                                               {"totalCount", 100},
                                               {"orderIds", ids},
                                               {"receiptIds", rids}}));
    return out;
}

// The last column is op divided by bare, so 6 ms against 4 ms prints 1.50; a bare time of zero
// prints 0.00 instead of dividing.
void row(const char *name, double op, double bare)
{
    std::printf("| %-34s | %9.3f | %9.3f | %6.2f |\n", name, op, bare, bare > 0 ? op / bare : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? atoi(argv[1]) : 20;
    // Declared before the store and the repository, so it is destroyed after them and the
    // directory outlives both. The store in turn must outlive the repository, whose lambda holds a
    // reference to it.
    QTemporaryDir dir;
    Token::clientId = 11;
    record_store::DorvekImpl store;
    store.init(dir.path());
    OrderHistoryRepository repo(
        [&store] { return store.openBox(QString::fromLatin1(OrderHistoryRepository::kBoxName)); });
    async::waitFor(repo.initialize());
    auto box = repo.box();
    QElapsedTimer t;

    // writePage of new pages, and bare puts of the same values.
    double writeNew = 0, bareWrite = 0, writeSame = 0, bareSameReads = 0, read = 0, bareRead = 0;
    for (int r = 0; r < rounds; ++r) {
        // The round number as search text gives criteria no earlier round used, and the id ranges
        // (1 to 50, then 1001 to 1050) do not overlap, so the first writePage meets no order from
        // an earlier round.
        const HistorySearchCriteria criteria({.documentText = QString::number(r)});
        const qint64 from = 1 + r * 1000;
        const auto o = orders(from);
        const auto rc = receipts(from);
        t.start();
        async::waitFor(repo.writePage(criteria, o, 0, rc, 100));
        writeNew += ms(t);
        // The conversion to stored values happens before the restart, so bareWrite covers the 101
        // puts alone, awaited one after another.
        auto values = pageValues(criteria, from, 0);
        t.restart();
        for (auto &[key, value] : values)
            async::waitFor(box->put(key, value));
        bareWrite += ms(t);

        // Same arguments as the first write, so the page has no new content; its baseline is a get
        // of the 101 values rather than a put.
        t.restart();
        async::waitFor(repo.writePage(criteria, o, 0, rc, 100));
        writeSame += ms(t);
        t.restart();
        for (auto &[key, value] : values)
            (void)box->get(key);
        bareSameReads += ms(t);

        t.restart();
        const auto page = async::waitFor(repo.readPage(criteria, 0));
        read += ms(t);
        // Checked after the time is added, so it costs the figure nothing. The warning goes to
        // stderr, which leaves the table on stdout intact, and the run continues.
        if (!page || page->orders.size() != 50 || page->receipts.size() != 50)
            std::fprintf(stderr, "unexpected page\n");
        t.restart();
        // Unlike the gets above, this baseline also converts each value back to JSON. The
        // dereference relies on the puts made earlier in the round.
        for (auto &[key, value] : values)
            (void)cache::toJson(*box->get(key));
        bareRead += ms(t);
    }

    // 200 stored pages: 10 criteria × 20 page indexes over a pool of orders.
    const QList<HistorySearchCriteria> criteria = {
        HistorySearchCriteria(),
        HistorySearchCriteria({.docStatus = "CO"}),
        HistorySearchCriteria({.organizationId = 11}),
        HistorySearchCriteria({.customerText = "ana"}),
        HistorySearchCriteria({.customerText = "pérez"}),
        HistorySearchCriteria({.docStatus = "CO", .organizationId = 11}),
        HistorySearchCriteria({.customerText = "8-123"}),
        HistorySearchCriteria({.docStatus = "DR"}),
        HistorySearchCriteria({.customerText = "luis"}),
        HistorySearchCriteria({.documentText = "5"}),
    };
    // The page index picks the orders, the criteria do not: index 0 holds 500000 to 500049 and
    // index 19 holds 500950 to 500999 under all ten criteria. The 200 pages thus share 1000
    // distinct orders, which is the total count passed.
    for (const auto &c : criteria)
        for (int index = 0; index < 20; ++index)
            async::waitFor(repo.writePage(c, orders(500000 + index * 50), index, {}, 1000));
    double upsert = 0, bareUpsert = 0;
    for (int r = 0; r < rounds; ++r) {
        // Ids from 900000 up lie above the pool and differ per round, so no upsert repeats a pool
        // order or an earlier upsert. The order is built before the timer restarts.
        Json order = historyOrder(900000 + r);
        t.restart();
        async::waitFor(repo.upsertOrder(order));
        upsert += ms(t);
        // Bare: read every stored page, put the order and the ten first pages.
        t.restart();
        std::vector<StoredValue> pages;
        for (const Key &key : box->keys())
            if (key.isText() && key.text().startsWith(QLatin1String("page:")))
                pages.push_back(*box->get(key));
        async::waitFor(box->put(Key(QStringLiteral("bare:order")), cache::toStoredValue(order)));
        // The "bare:" prefix keeps these copies out of the "page:" scan in the next round, and
        // reusing the same ten keys keeps the number of entries steady. The indexing needs at
        // least ten pages found by that scan.
        for (int p = 0; p < 10; ++p)
            async::waitFor(box->put(Key(QStringLiteral("bare:page:%1").arg(p)), pages[size_t(p)]));
        bareUpsert += ms(t);
    }

    std::printf("History store, %d rounds; ms per operation (bare: box gets/puts of the same values)\n", rounds);
    std::printf("| %-34s | %9s | %9s | %6s |\n", "operation", "ms", "bare ms", "ratio");
    std::printf("|%s|%s|%s|%s|\n", "------------------------------------", "-----------", "-----------", "--------");
    row("writePage, new page", writeNew / rounds, bareWrite / rounds);
    row("writePage, same page again", writeSame / rounds, bareSameReads / rounds);
    row("readPage", read / rounds, bareRead / rounds);
    row("upsertOrder, 200 pages stored", upsert / rounds, bareUpsert / rounds);
    return 0;
}
