// The product list: paging, locked page actions while loading, the folding
// of catalogue notifications, chosen-category chips (and how they stand in
// their row) and the cards.
#include "support/applied_theme.h"
#include "support/test_environment.h"

#include "API/pos.h"
#include "platform/async.h"
#include "shared/localization/localization.h"
#include "shared/widgets/custom_pagination.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/textfield_theme.h"
#include "views/Home/product/product_list_page.h"
#include "views/Home/product/product_list_state.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <stdexcept>

namespace {

// A page source whose reads wait until the test lets them end.
struct ControlledSource
{
    // 250 rows make three pages of at most 100: 100, 100 and a short last page of 50.
    qint64 rowCount = 250;
    // Filled before a read fails or waits, so failed and held reads are counted here as well.
    QList<ProductListRequest> requests;
    int held = 0; // reads waiting
    // Looked at once, as a read begins: clearing it later frees no read that is already waiting.
    bool hold = false;
    bool fail = false; // reads throw as an unreachable server does
    std::vector<Json> categories{Json{{"id", 1}, {"name", "Bebidas"}}};
    // One signal object serves the waiting reads together. The source awaits it through a raw
    // pointer, so this struct has to live until they have ended.
    std::shared_ptr<async::TaskDone> release = std::make_shared<async::TaskDone>();

    // The lambdas keep this pointer, so the struct must stay in place and outlive the list that
    // reads through it. The tests therefore declare data before the page or state.
    ProductListSource source()
    {
        ProductListSource s;
        // The request is taken by value so that the coroutine's frame holds its own copy across
        // the wait. The captured pointer stays in the lambda object instead, which must therefore
        // live as long as a suspended read.
        s.fetchPage = [this](ProductListRequest request) -> QCoro::Task<ProductListPageData> {
            requests.append(request);
            // Thrown inside a coroutine, the error is stored in the task and comes out where the
            // task is awaited, not at the call.
            if (fail)
                throw std::runtime_error("Connection refused");
            if (hold) {
                ++held;
                co_await qCoro(release.get(), &async::TaskDone::done);
                --held;
            }
            // Built after the wait, so a held read answers with the row count that stands when it
            // is released.
            ProductListPageData data;
            data.rowCount = rowCount;
            data.pageIndex = request.pageIndex;
            // Widened before multiplying, so the row number is computed in 64 bits.
            const qint64 first = qint64(request.pageIndex) * 100;
            // Page 2 of 250 rows runs from 200 to 249 and gives ids 201 to 250. Page 3 of 120 rows
            // would start at 300, beyond the end, so the loop never runs and the page comes back
            // empty. Rows with an even index get an empty SKU, odd ones get one such as SKU-1.
            for (qint64 i = first; i < std::min(first + 100, rowCount); ++i)
                data.records.push_back(Json{{"id", i + 1},
                                            {"name", "Producto " + std::to_string(i + 1)},
                                            {"sku", i % 2 ? Json("SKU-" + std::to_string(i)) : Json("")},
                                            {"price", 12.5},
                                            {"stockLoading", false},
                                            {"QtyAvailable", 4.0}});
            co_return data;
        };
        // Categories neither wait nor fail nor enter the requests, so hold, fail and the counts
        // concern page reads alone.
        s.fetchCategories = [this]() -> QCoro::Task<std::vector<Json>> { co_return categories; };
        return s;
    }
    // Reaches the reads waiting at this moment. One that starts afterwards waits for another call,
    // which is why a chain of two reads needs two releases.
    void releaseAll() { emit release->done(); }
};

// Several passes, because a resumed coroutine may post further events that a single pass would
// leave in the queue. It does not wait for time to pass, so it suits the in-memory source but not
// a real server.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TestProductList : public QObject
{
    Q_OBJECT

private slots:
    // Mode and language are process-wide and some cases change them, so both are put back before
    // each test row.
    void init()
    {
        POS::isPOSMode = false;
        Localization::instance().setLanguage(QStringLiteral("es"));
    }

    // The page column counts from 0 while the text counts from 1: page 2 reads "Page 3 of 3". The
    // rows cover the first, a middle and the last page, where one or both buttons are enabled.
    void pagingOf250Products_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        QTest::addColumn<QString>("text");
        QTest::newRow("es page 1") << "es" << 0 << false << true << "Página 1 de 3";
        QTest::newRow("en page 1") << "en" << 0 << false << true << "Page 1 of 3";
        QTest::newRow("page 2") << "es" << 1 << true << true << "Página 2 de 3";
        QTest::newRow("page 3") << "en" << 2 << true << false << "Page 3 of 3";
    }
    void pagingOf250Products()
    {
        QFETCH(QString, language);
        QFETCH(int, page);
        QFETCH(bool, previous);
        QFETCH(bool, next);
        QFETCH(QString, text);
        Localization::instance().setLanguage(language);
        ControlledSource data;
        // The list starts reading its first page by itself, even without being shown, and settle()
        // lets that read end.
        ProductListPage list(data.source());
        settle();
        // Page 0 is already there after opening, so just the later pages are asked for.
        if (page > 0) {
            async::waitFor(list.state().loadPage(page));
            settle();
        }
        QCOMPARE(list.state().pageCount(), 3);
        QCOMPARE(list.pagination()->pageText(), text);
        QCOMPARE(list.pagination()->previousButton()->isEnabled(), previous);
        QCOMPARE(list.pagination()->nextButton()->isEnabled(), next);
        // The last page holds what is left: 250 - 200 = 50 cards.
        QCOMPARE(list.cards().size(), page == 2 ? 50 : 100);
    }

    void pageActionsLockedWhileLoading()
    {
        ControlledSource data;
        ProductListPage list(data.source());
        // Needed for the progress bar checks: isVisible() is false for any child of a window that
        // is not shown.
        list.show();
        settle();
        // Set after the first page has arrived, so that the read of page 1 is the one that waits.
        data.hold = true;
        // Spawned rather than waited for: the read ends only with releaseAll() below, so waiting
        // here would never return.
        async::spawn(list.state().loadPage(1));
        settle();
        QVERIFY(list.state().pageLoading());
        QVERIFY(!list.pagination()->previousButton()->isEnabled());
        // The telling check: on page 0 of three this button was enabled before the read began, so
        // the lock must have disabled it.
        QVERIFY(!list.pagination()->nextButton()->isEnabled());
        QVERIFY(list.pageProgress()->isVisible());
        data.releaseAll();
        settle();
        QVERIFY(!list.state().pageLoading());
        QVERIFY(!list.pageProgress()->isVisible());
        // The list now stands on the middle page, which has a page before it.
        QVERIFY(list.pagination()->previousButton()->isEnabled());
    }

    void failedReadEndsTheLoadingAndSays_data()
    {
        QTest::addColumn<bool>("firstLoad");
        QTest::newRow("first load") << true;
        QTest::newRow("a search") << false;
    }
    void failedReadEndsTheLoadingAndSays()
    {
        // An unreachable server used to leave the progress bar for ever over
        // the old list, with the page buttons locked and no word.
        QFETCH(bool, firstLoad);
        ControlledSource data;
        // Set before the list exists, because opening it starts the first read.
        data.fail = firstLoad;
        ProductListPage list(data.source());
        list.show();
        settle();
        if (!firstLoad) {
            QCOMPARE(list.cards().size(), 100);
            data.fail = true;
            list.searchField()->setText("agua");
            list.search();
            settle();
        }
        QVERIFY(!list.state().pageLoading());
        QVERIFY(!list.state().firstLoading());
        QVERIFY(!list.pageProgress()->isVisible());
        QVERIFY(!list.shimmerShown());
        // A failed search keeps the 100 cards already shown; a failed first load has none to keep.
        QCOMPARE(list.cards().size(), firstLoad ? 0 : 100);
        // The old list still has 250 rows, so its next page is offered again once the loading
        // ends. With nothing loaded there is no next page.
        QCOMPARE(list.pagination()->nextButton()->isEnabled(), !firstLoad);
        QStringList toasts;
        // The list has no parent, so window() is the list itself and its toasts are found there.
        for (ToastWidget *t : ToastHost::forWindow(list.window())->toasts())
            toasts << t->message();
        QVERIFY(toasts.contains(tx("listLoadFailed")));
        // The failure stays on the screen: in place of "no products" with
        // nothing to show, over the unfiltered list under the typed search.
        if (firstLoad) {
            QVERIFY(list.emptyLabel()->isVisible());
            QCOMPARE(list.emptyLabel()->text(), tx("listLoadFailed"));
            // isHidden() asks whether the line itself was hidden, whatever the state of its
            // parents.
            QVERIFY(list.loadFailureLine()->isHidden());
        } else {
            QVERIFY(list.loadFailureLine()->isVisible());
            QCOMPARE(list.loadFailureLine()->text(), tx("listLoadFailedShowingOlder"));
        }
        // A new search once the server answers again works.
        data.fail = false;
        // In the search case "agua" is still in the field. The source ignores the term, so a full
        // page of 100 comes back either way.
        list.search();
        settle();
        QCOMPARE(list.cards().size(), 100);
        QVERIFY(list.loadFailureLine()->isHidden());
    }

    void emptyResultShowsNoProducts_data()
    {
        QTest::addColumn<qint64>("rowCount");
        QTest::addColumn<int>("page");
        QTest::newRow("no rows") << qint64(0) << 0;
        // 120 rows fill pages 0 and 1. Page 3 lies beyond them, so the server has rows but this
        // page has none.
        QTest::newRow("page past the end") << qint64(120) << 3;
    }
    void emptyResultShowsNoProducts()
    {
        QFETCH(qint64, rowCount);
        QFETCH(int, page);
        ControlledSource data;
        data.rowCount = rowCount;
        ProductListPage list(data.source());
        list.show();
        settle();
        // Opening has already loaded page 0, which holds 100 cards in the second row of the table.
        // They must go when the empty page arrives.
        async::waitFor(list.state().loadPage(page));
        settle();
        // No rows still count as one page, not as zero.
        if (rowCount == 0)
            QCOMPARE(list.state().pageCount(), 1);
        QVERIFY(list.cards().isEmpty());
        QVERIFY(list.emptyLabel()->isVisible());
        QCOMPARE(list.emptyLabel()->text(), QStringLiteral("No se encontraron productos."));
        QVERIFY(!list.pagination()->isVisible());
    }

    void searchGoesToServerAndPlainListMayUseCache()
    {
        ControlledSource data;
        ProductListState state(data.source());
        // Gives requests[0]; the two loadPage() calls below give the other two.
        async::waitFor(state.firstLoad());
        state.setSearchText(QStringLiteral("  café "));
        async::waitFor(state.loadPage());
        state.setSearchText(QString());
        async::waitFor(state.loadPage());
        QCOMPARE(data.requests.size(), 3);
        QVERIFY(data.requests[0].preferCache);
        // The blanks around the typed text are cut off before it is sent.
        QCOMPARE(data.requests[1].searchTerm, QStringLiteral("café"));
        QVERIFY(!data.requests[1].preferCache);
        // With the search cleared the list is the plain one again, so the cache is allowed as at
        // the first load.
        QVERIFY(data.requests[2].preferCache);
    }

    // Three notifications while one re-read runs cause exactly one more.
    void notificationsAreFolded()
    {
        ControlledSource data;
        ProductListState state(data.source());
        async::waitFor(state.firstLoad());
        // Away from page 0, so that a re-read falling back to the first page would be noticed.
        async::waitFor(state.loadPage(2));
        // From here on the requests are those of the re-reads alone.
        data.requests.clear();
        data.hold = true;
        async::spawn(state.repositoryChanged());
        settle();
        QVERIFY(state.rereadRunning());
        async::spawn(state.repositoryChanged());
        async::spawn(state.repositoryChanged());
        async::spawn(state.repositoryChanged());
        // Checked without settle(): the calls leave their mark as they are spawned, and no request
        // goes out for them yet.
        QVERIFY(state.rereadPending());
        QCOMPARE(data.requests.size(), 1);
        // Ends the first re-read. The folded one then starts and, with hold still set, waits in
        // its turn for the second release.
        data.releaseAll();
        settle();
        QCOMPARE(data.requests.size(), 2);
        data.releaseAll();
        settle();
        // Still two: the mark was used up by the second read, so no third one follows.
        QCOMPARE(data.requests.size(), 2);
        QVERIFY(!state.rereadRunning());
        QVERIFY(!state.rereadPending());
        for (const ProductListRequest &r : data.requests) {
            QCOMPARE(r.pageIndex, 2);
            QVERIFY(r.preferCache);
        }
        QCOMPARE(state.pageIndex(), 2);
    }

    // The chip's remove button, clicked as the mouse does: the click rebuilds
    // the chips, and the button must outlive its own release handler (Qt
    // writes to it after the click signal; freed, that corrupted the heap and
    // a later scroll of the list crashed).
    void removingAChipByItsButton()
    {
        ControlledSource data;
        ProductListPage list(data.source());
        list.resize(900, 700);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        settle();
        list.state().setChosenCategories({1});
        settle();
        // Turns null when the button is deleted, which is how the test follows its life.
        QPointer<QToolButton> remove;
        for (QToolButton *b : list.findChildren<QToolButton *>())
            if (b->accessibleName() == QStringLiteral("Bebidas"))
                remove = b;
        QVERIFY(remove);
        data.requests.clear();
        QTest::mouseClick(remove, Qt::LeftButton);
        QVERIFY2(remove, "deleted inside its own click");
        QVERIFY(list.chipLabels().isEmpty());
        // The button must still be deleted in the end, once the event loop has run.
        QTRY_VERIFY(!remove);
        // One click sends one read, without the category.
        QCOMPARE(data.requests.size(), 1);
        QCOMPARE(data.requests.last().categoryIds, QList<qint64>());
    }

    void chosenCategoryChips()
    {
        ControlledSource data;
        ProductListPage list(data.source());
        settle();
        // The source knows category 1 but not 77, so the second chip falls back to the general
        // word "Categoría" instead of disappearing.
        list.state().setChosenCategories({1, 77});
        settle();
        QVERIFY(list.dividerShown());
        QCOMPARE(list.chipLabels(), (QStringList{QStringLiteral("Bebidas"), QStringLiteral("Categoría")}));
        // Removing the chips one by one; the last one takes the divider along.
        data.requests.clear();
        list.findChildren<QToolButton *>().size();
        list.state().removeChosenCategory(1);
        async::waitFor(list.state().loadPage());
        list.state().removeChosenCategory(77);
        async::waitFor(list.state().loadPage());
        settle();
        QVERIFY(!list.dividerShown());
        QVERIFY(list.chipLabels().isEmpty());
        QCOMPARE(data.requests.last().categoryIds, QList<qint64>());
        QCOMPARE(data.requests.last().pageIndex, 0);
    }

    // The chosen categories' chips beside the categories chip, in both
    // themes, a few or more than the row holds: none is taller than the
    // categories chip and every border lies whole in the row.
    void chipsStandWholeBesideTheCategoriesChip_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("chosen");
        QTest::newRow("light, two") << false << 2;
        QTest::newRow("dark, two") << true << 2;
        // Twelve chips do not fit in the 700 pixel wide list, so the row has to scroll.
        QTest::newRow("light, a scrolling row") << false << 12;
    }
    void chipsStandWholeBesideTheCategoriesChip()
    {
        QFETCH(bool, dark);
        QFETCH(int, chosen);
        // Made before the list so that the list is built under this theme, and kept to the end of
        // the test.
        const AppliedTheme theme(dark);
        ControlledSource data;
        ProductListPage list(data.source());
        list.resize(700, 700);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        settle();
        QList<qint64> ids;
        // Two chosen give 1 and 101, twelve give 1 and 101 to 111. Just the first has a name in
        // the source.
        for (int i = 0; i < chosen; ++i)
            ids.append(i == 0 ? 1 : 100 + i);
        list.state().setChosenCategories(ids);
        settle();

        // Measured against the viewport, since a visible scroll bar takes its room from the scroll
        // area around it.
        QWidget *row = list.chipScroll()->viewport();
        const QList<QFrame *> chips = list.findChildren<QFrame *>(QStringLiteral("chip"));
        QCOMPARE(chips.size(), chosen);
        QVERIFY(list.chipScroll()->horizontalScrollBar()->isVisible() == (chosen > 2));
        const auto wholeInRow = [row](QWidget *w) {
            // QRect::bottom() is top + height - 1, hence the strict comparison: a 30 pixel chip at
            // the top of a 30 pixel row ends at 29 and fits. Sideways is not checked, because
            // chips past the edge are reached by scrolling.
            const QRect r(w->mapTo(row, QPoint(0, 0)), w->size());
            return r.top() >= 0 && r.bottom() < row->height();
        };
        QVERIFY(wholeInRow(list.categoriesChip()));
        for (QFrame *chip : chips) {
            QVERIFY2(chip->height() <= list.categoriesChip()->height(),
                     qPrintable(QStringLiteral("%1 > %2").arg(chip->height()).arg(list.categoriesChip()->height())));
            QVERIFY(wholeInRow(chip));
            // The search goes down through nested children, so positions are mapped to the chip
            // rather than read from pos().
            for (QWidget *part : chip->findChildren<QWidget *>())
                QVERIFY(chip->rect().contains(QRect(part->mapTo(chip, QPoint(0, 0)), part->size())));
        }
    }

    void stockLineOnlyInPointOfSaleMode_data()
    {
        QTest::addColumn<bool>("posMode");
        QTest::newRow("back office") << false;
        QTest::newRow("point of sale") << true;
    }
    void stockLineOnlyInPointOfSaleMode()
    {
        QFETCH(bool, posMode);
        POS::isPOSMode = posMode;
        ProductCard known(Json{{"name", "A"}, {"sku", ""}, {"price", 12.5}, {"QtyAvailable", 4.0}}, POS::isPOSMode);
        // Has no sku at all, where the card above has an empty one: neither may show a tag.
        ProductCard pending(Json{{"name", "B"}, {"price", 3.0}, {"stockLoading", true}}, POS::isPOSMode);
        QCOMPARE(known.hasStockLine(), posMode);
        QCOMPARE(pending.hasStockLine(), posMode);
        QVERIFY(!known.hasSkuTag());
        QVERIFY(!pending.hasSkuTag());
        // Prices show two decimals, 12.5 as 12.50, while the stock of 4.0 below shows as 4.
        QCOMPARE(known.priceText(), QStringLiteral("12.50"));
        QCOMPARE(pending.priceText(), QStringLiteral("3.00"));
        if (posMode) {
            QCOMPARE(known.stockText(), QStringLiteral("Existencia: 4"));
            QCOMPARE(pending.stockText(), QStringLiteral("Actualizando existencia…"));
        }
        ProductCard tagged(Json{{"name", "C"}, {"sku", "X-1"}, {"price", 1.0}}, false);
        QVERIFY(tagged.hasSkuTag());
    }

    void firstLoadShowsShimmer()
    {
        ControlledSource data;
        // Set before the list exists so that its very first read waits. The categories arrive
        // meanwhile, and the shimmer must stay in spite of them.
        data.hold = true;
        ProductListPage list(data.source());
        settle();
        QVERIFY(list.shimmerShown());
        data.releaseAll();
        settle();
        QVERIFY(!list.shimmerShown());
    }
};

QUENFOLD_TEST_MAIN(TestProductList)
#include "tst_product_list.moc"
