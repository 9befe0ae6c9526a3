// Catalogue figures against the fake server: full synchronisation, the
// client's share of it against the bare transfer, cached page reads, a local
// customer search and peak memory.
#include "API/end_points.h"
#include "API/pos.h"
#include "API/request_headers.h"
#include "API/token.h"
#include "platform/async.h"
#include "platform/http_client.h"
#include "record_store/box/dorvek_impl.h"
#include "support/demo_shop.h"
#include "support/fake_idempiere.h"
#include "support/test_ca.h"
#include "views/Auth/sign_in.h"
#include "views/Home/bpartner/bpartner_repository.h"
#include "views/Home/product/product_repository.h"
#include "views/Home/product/product_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <exception>
#include <sys/resource.h>

namespace {
// Nanoseconds are divided as a double, so reads far below a millisecond keep their fraction: 4350
// ns gives 0.00435, where elapsed() would give 0.
double ms(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }
// ru_maxrss is the high-water mark of the whole process, in KiB on Linux. It does not fall when
// memory is released, so the benchmark's own objects count in it too.
long peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
} // namespace

// The phases build on each other: the synchronisation fills the box that the cold repository later
// reads, and peak memory is asked for last. An exception unwinds the locals here, the temporary
// directory among them, before main reports it.
static int runBench(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int products = argc > 1 ? atoi(argv[1]) : 20000;
    const int customers = argc > 2 ? atoi(argv[2]) : 5000;
    // Declared before the store and the repositories, hence destroyed after them: the directory
    // goes only once the store living in it is gone.
    QTemporaryDir dir;
    qputenv("HOME", dir.path().toUtf8());
    const TestCa &ca = TestCa::in(dir.path() + "/ca");
    FakeIdempiere fake;
    fake.startWith(ca.serverCertFile, ca.serverKeyFile);
    HttpSettings::setExtraCaFile(ca.caFile);
    DemoShopOptions options;
    options.products = products;
    options.customers = customers;
    DemoShop::seed(fake, options);
    // The bearer value set below is made up, so the server must not ask for a real one.
    fake.setAuthRequired(false);
    EndPoints::baseURL = fake.baseUrl();
    Token::authorization = QStringLiteral("Bearer bench");
    Token::clientId = DemoShop::kClientId;
    Token::warehouseId = DemoShop::kWarehouseId;
    POS::isPOSMode = false;
    POS::priceListID = DemoShop::kPriceListId;
    POS::priceListVersionID = DemoShop::kPriceListVersionId;
    POS::warehouseID = DemoShop::kWarehouseId;
    session::_saveLastTokenGeneratedAt();

    record_store::DorvekImpl store;
    store.init(dir.path() + "/store");
    // Both openers hold the store by reference. It is declared ahead of each repository that gets
    // one, and so outlives them.
    auto productOpener = [&store] { return store.openBox(QString::fromLatin1(ProductRepository::kBoxName)); };
    auto customerOpener = [&store] { return store.openBox(QString::fromLatin1(BPartnerRepository::kBoxName)); };

    // Bare transfer of the same pages. The fake server builds its index of
    // the view at the first read; that read is not timed, for either side.
    const int pages = (products + 99) / 100;
    // The very requests the synchronisation sends.
    auto pageUrl = [](int p) {
        ProductQuery q;
        q.pageIndex = p;
        q.priceListVersion = DemoShop::kPriceListVersionId;
        q.warehouse = DemoShop::kWarehouseId;
        return product::viewPageUrl(q);
    };
    QElapsedTimer t;
    t.start();
    // Page 0 is read here and once more in the loop below, so the bare figure covers as many reads
    // as the synchronisation.
    async::waitFor(http::get(pageUrl(0), api::_headers()));
    const double indexing = ms(t);
    t.restart();
    for (int p = 0; p < pages; ++p)
        async::waitFor(http::get(pageUrl(p), api::_headers()));
    const double bare = ms(t);

    ProductRepository repo(productOpener);
    async::waitFor(repo.initialize());
    t.restart();
    // As the synchronisation runs it: each page stored while the next is read.
    for (int p = 0; p < pages; ++p) {
        ProductPageRequest r;
        r.pageIndex = p;
        r.waitForStock = true;
        async::waitFor(repo.syncPage(r));
    }
    // Inside the timed span on purpose: writes still under way after the last page are part of
    // what a synchronisation costs.
    async::waitFor(repo.settleWrites());
    const double sync = ms(t);

    ProductPageRequest first;
    // Indexes start at 0, so this is the eighth page; at 100 products a page it has records only
    // when there are more than 700 products.
    first.pageIndex = 7;
    t.restart();
    const int reps = 1000;
    for (int i = 0; i < reps; ++i)
        async::waitFor(repo.getPage(first));
    const double memoryPage = ms(t) / reps;

    // A second repository over the same box starts without the pages that repo holds in memory, so
    // its first read has to go to the store. A repeat would find the page in memory, hence a
    // single sample.
    ProductRepository cold(productOpener);
    async::waitFor(cold.initialize());
    t.restart();
    ProductPage stored = async::waitFor(cold.getPage(first));
    const double storedPage = ms(t);
    // Let the background refresh end before measuring more.
    for (int i = 0; i < 200 && cold.memoryPageCount() == 1; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    BPartnerRepository customersRepo(customerOpener);
    t.restart();
    // Rounded up to whole hundreds, plus one page: 5000 customers give 50 + 1 = 51 reads, pages 0
    // to 50.
    const int customerPages = (customers + 99) / 100 + 1;
    for (int p = 0; p < customerPages; ++p)
        async::waitFor(customersRepo.refreshPage(nullptr, p));
    const double customerSync = ms(t);
    async::waitFor(customersRepo.readCached("x")); // first read decodes
    t.restart();
    // Outlives the loop because the last result supplies the match count printed below.
    QList<BPartnerRecord> found;
    for (int i = 0; i < 20; ++i)
        found = async::waitFor(customersRepo.readCached("garc"));
    const double search = ms(t) / 20;

    std::printf("%-52s %12s\n", "figure", "value");
    std::printf("%-52s %12d\n", "products", products);
    std::printf("%-52s %12d\n", "customers", customers);
    std::printf("%-52s %12.0f\n", "product sync, ms", sync);
    std::printf("%-52s %12.0f\n", "product sync, records/s", products / (sync / 1000));
    std::printf("%-52s %12.0f\n", "bare HTTP transfer of the same pages, ms", bare);
    std::printf("%-52s %12.0f\n", "  fake server's first read (builds its index), ms", indexing);
    // With a sync of 5000 ms and a transfer of 4000 ms the share is 1000 / 5000 = 0.20, just on
    // the goal, and the ratio on the next row is 1.25.
    std::printf("%-52s %12.2f\n", "client share (sync - transfer) / sync (goal <= 0.20)", (sync - bare) / sync);
    std::printf("%-52s %12.2f\n", "sync / transfer ratio", sync / bare);
    std::printf("%-52s %12.4f\n", "getPage from memory, ms", memoryPage);
    std::printf("%-52s %12.3f\n", "getPage from store (new run), ms", storedPage);
    std::printf("%-52s %12d\n", "  records on that stored page", int(stored.records.size()));
    std::printf("%-52s %12.0f\n", "customer sync, ms", customerSync);
    std::printf("%-52s %12.3f\n", "local customer search over all cached, ms", search);
    std::printf("%-52s %12d\n", "  matches", int(found.size()));
    std::printf("%-52s %12ld\n", "peak memory (whole catalogue cached), KiB", peakKb());
    return 0;
}

int main(int argc, char **argv)
{
    // A failed read (a timeout on a loaded machine, say) ends the run with
    // its reason, not with an abort.
    try {
        return runBench(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_catalog: %s\n", e.what());
        return 1;
    }
}
