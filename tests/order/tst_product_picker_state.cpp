/*
 * Drives the picker's state object without a screen, with its page and category readers replaced
 * by coroutines that the tests control. The readers record what was asked and delay or fail their
 * answers, which lets the tests provoke overlapping requests: a search overtaken by a newer one,
 * two calls for the next page, a burst of change notices. Favourites go through the real
 * Preferences, so their entries are removed before each test.
 */
#include "support/test_environment.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "views/Home/order/sale/product_picker_state.h"
#include "views/Home/product/product_repository.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

Json productRecord(qint64 id, const char *name) { return Json{{"id", id}, {"name", name}, {"price", 1.0}}; }

// rowCount is the size of the whole result, not of this page: the paging test passes 250 with 100
// records, and that surplus is what makes hasMore true.
ProductPage pageOf(QList<Json> records, qint64 rowCount, qint64 index = 0)
{
    ProductPage p;
    p.records = std::move(records);
    p.rowCount = rowCount;
    p.pageIndex = index;
    return p;
}

} // namespace

class TestProductPickerState : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProductPickerState> picker(std::optional<qint64> priceList = 7, QList<CartLine> lines = {})
    {
        // The default price list 7 also decides which favourites entry the state uses.
        auto s = std::make_unique<ProductPickerState>(priceList, QString(), QSet<qint64>{}, lines);
        // An empty category list keeps the tests independent of any category source.
        s->setCategoryReader([]() -> QCoro::Task<QList<Json>> { co_return QList<Json>{}; });
        return s;
    }

private slots:
    void init()
    {
        // Qt Test calls init before and cleanup after each test. The scale is set through a static
        // call and outlives the picker, so cleanup puts it back to 1.0.
        Clock::setTimeScale(0.1);
        for (const QString &key : Preferences::instance().keys())
            if (key.startsWith("favorite_products"))
                Preferences::instance().remove(key);
    }
    void cleanup() { Clock::setTimeScale(1.0); }

    void searchTextsAndOvertakenReplies()
    {
        auto s = picker();
        QList<ProductPageOptions> asked;
        s->setPageReader([&asked](ProductPageOptions o) -> QCoro::Task<ProductPage> {
            asked << o;
            // The first search answers last.
            if (o.searchTerm == "ca")
                co_await async::delay(200ms);
            // The record carries the search term as its name, so the list shown later tells which
            // request filled it.
            co_return pageOf({productRecord(asked.size(), qPrintable(o.searchTerm))}, 1);
        });
        async::waitFor(s->_loadFirstPage());
        QCOMPARE(asked.size(), 1);
        // The opening page may come from the cache and does not wait for stock; a search, checked
        // at the end, asks for the opposite.
        QVERIFY(asked[0].preferCache && !asked[0].waitForStock);

        s->_onSearchChanged("c");
        // The list empties at once on a single character, before any waiting.
        QVERIFY(s->products.isEmpty());
        QVERIFY(!s->isLoading);
        QTest::qWait(60);
        QCOMPARE(asked.size(), 1); // one character asks nothing

        s->_onSearchChanged("ca");
        // "caf" is typed only after the request for "ca" has gone out. Typed sooner, it could
        // replace that request instead of overtaking its reply.
        QTRY_COMPARE(asked.size(), 2);
        s->_onSearchChanged("caf");
        QTRY_COMPARE(asked.size(), 3);
        QTRY_VERIFY(!s->isLoading);
        QTest::qWait(250); // the overtaken reply has arrived by now
        QCOMPARE(s->products.size(), 1);
        // The reply for "ca" came last and must have been dropped; otherwise its record would
        // stand here.
        QCOMPARE(s->products[0]["name"], Json("caf"));
        QVERIFY(!asked[2].preferCache && asked[2].waitForStock);
    }

    void pagingAsksOnePageAtATime()
    {
        auto s = picker();
        QList<qint64> pages;
        s->setPageReader([&pages](ProductPageOptions o) -> QCoro::Task<ProductPage> {
            pages << o.pageIndex;
            co_await async::delay(20ms);
            QList<Json> records;
            // Ids run on across pages: page 0 gives 1 to 100 and page 1 gives 101 to 200, so no
            // two records share an id.
            for (int i = 0; i < 100; ++i)
                records << productRecord(o.pageIndex * 100 + i + 1, "p");
            co_return pageOf(records, 250, o.pageIndex);
        });
        async::waitFor(s->_loadFirstPage());
        QVERIFY(s->hasMore);
        async::spawn(s->_loadMore());
        // The first call is still waiting for its page, so this one must ask nothing; a second
        // request would add another entry to pages.
        async::spawn(s->_loadMore());
        QTRY_VERIFY(!s->isLoadingMore);
        QCOMPARE(pages, (QList<qint64>{0, 1}));
        // 200 of 250 rows are loaded, so a third page remains.
        QCOMPARE(s->products.size(), 200);
        QVERIFY(s->hasMore);

        // A failed page keeps the list and offers the same page again.
        s->setPageReader([](ProductPageOptions) -> QCoro::Task<ProductPage> {
            throw std::runtime_error("offline");
            // Never reached, but co_return makes the lambda a coroutine, so the exception surfaces
            // where the task is awaited and not at the call.
            co_return ProductPage{};
        });
        async::waitFor(s->_loadMore());
        QCOMPARE(s->products.size(), 200);
        QVERIFY(s->loadError);
        // The index stays at the last page that arrived, so the next attempt asks for page 2
        // again.
        QCOMPARE(s->pageIndex, 1);
        async::waitFor(s->_loadFirstPage());
        QCOMPARE(s->products.size(), 200); // a failed first page keeps what is shown
        QVERIFY(s->loadError);
    }

    void favouritesPerPriceList()
    {
        // "x" is no id and is skipped on loading, while the legacy entry itself stays as it was.
        Preferences::instance().setStringList("favorite_products", {"5", "x"});
        auto s = picker(7);
        async::waitFor(s->_initialize());
        QCOMPARE(s->favoriteIds, QSet<qint64>{5});
        s->toggleFavorite(6);
        // The ids are kept in a QSet, which has no order, so this exact comparison also requires
        // them to be written in a settled order.
        QCOMPARE(Preferences::instance().getStringList(s->favoritesKey()), QStringList({"5", "6"}));
        QCOMPARE(Preferences::instance().getStringList("favorite_products"), QStringList({"5", "x"}));

        // Once the price list has its own entry the legacy list is not read.
        s->toggleFavorite(5);
        // Both favourites are off again, which leaves an empty entry for list 7. It still counts
        // as the list's own, so the legacy 5 must not return; list 8 has no entry and does get it.
        s->toggleFavorite(6);
        auto again = picker(7);
        async::waitFor(again->_initialize());
        QVERIFY(again->favoriteIds.isEmpty());
        auto other = picker(8);
        async::waitFor(other->_initialize());
        QCOMPARE(other->favoriteIds, QSet<qint64>{5});
        QVERIFY(other->favoritesKey().endsWith("_8"));
    }

    void repositoryChangesAreCoalesced()
    {
        auto s = picker();
        int reads = 0;
        s->setPageReader([&reads](ProductPageOptions) -> QCoro::Task<ProductPage> {
            ++reads;
            co_await async::delay(30ms);
            co_return pageOf({productRecord(1, "a")}, 1);
        });
        // The first notice starts a read; the other two arrive while it runs and share one
        // follow-up read, so three notices make two reads.
        s->_onRepositoryChanged();
        s->_onRepositoryChanged();
        s->_onRepositoryChanged();
        QTRY_VERIFY(!s->isRefreshing);
        // Leaves time for a surplus third read to start and be counted.
        QTest::qWait(50);
        QCOMPARE(reads, 2);
    }
};

QUENFOLD_TEST_MAIN(TestProductPickerState)
#include "tst_product_picker_state.moc"
