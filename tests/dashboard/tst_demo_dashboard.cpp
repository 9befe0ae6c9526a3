/*
 * Runs the dashboard against a fake server with seeded demo data and compares two independent
 * paths to the same figures: the totals of the chart cards, and sums computed here from the order
 * history, page by page. A test first calls startDemoAt(), which fixes the clock and seeds the
 * server, then signInAsOwner(), which fills the session and the chart ids, and only then
 * openDashboard(). Amounts are compared as whole cents. The last test also opens the sheet for a
 * new order from an empty card and checks its place, its closing and its hold on the keyboard.
 */
#include "support/demo_server_data.h"
#include "support/fake_idempiere.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "API/end_points.h"
#include "API/pos.h"
#include "API/token.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/server_clock.h"
#include "shared/app/navigator.h"
#include "shared/format/formatters.h"
#include "shared/localization/localization.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/menu_drawer/menu_drawer_button.h"
#include "views/Auth/sign_in_reads.h"
#include "views/Home/dashboard/dashboard_funtions.h"
#include "views/Home/dashboard/dashboard_page.h"
#include "views/Home/dashboard/empty_metric_state.h"
#include "views/Home/dashboard/graphic_bar_metric_card.h"
#include "views/Home/dashboard/graphic_pie_metric_card.h"
#include "views/Home/order/history/history_service.h"
#include "views/Home/order/history/order_card_logic.h"
#include "theme/app_themes.h"
#include "theme/theme_toggle_button.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QMap>
#include <cmath>
#include <ctime>
#include <memory>

namespace {

// Rounding matters because a decimal amount is rarely exact in binary: 19.99 * 100 gives
// 1998.999..., which a plain cast would cut to 1998 and llround turns into 1999.
qint64 demoDashboardCents(double amount) { return std::llround(amount * 100.0); }

// What the history lists for one organisation, summed as sales: completed
// and closed orders, a return against.
struct DemoHistorySums
{
    // Both sums are in cents and net of returns, so they can fall below zero.
    qint64 day = 0;
    qint64 month = 0;
    QMap<QString, qint64> monthBySalesRep;
    // Counts returns as well as sales, unlike the sums, where a return subtracts.
    int ordersOfTheDay = 0;
};

} // namespace

// The demo's dashboard is its orders: both charts, as the dashboard shows
// them, add up to the orders the history lists for the same day and month,
// in the local calendar; a company without orders shows zero.
class TestDemoDashboard : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeIdempiere> fake;
    // Seeded into the fake server, so it is released before the server, both in cleanup() and by
    // the order of these members.
    std::unique_ptr<FakeHistory> history;
    std::unique_ptr<Navigator> nav;

    // The demo server as it starts at `now`.
    void startDemoAt(const QDateTime &now)
    {
        // The clock comes first, because the demo's orders are placed around the current time when
        // they are seeded.
        Clock::setNow(now);
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        DemoShopOptions options;
        options.products = 60;
        options.customers = 12;
        options.yappyBaseUrl = fake->baseUrl() + "/yappy";
        // A small shop of 60 products and 12 customers is enough here and keeps the seeding short.
        history = seedDemoServerData(*fake, options);
        EndPoints::baseURL = fake->baseUrl();
    }

    // The owner's session in a company, role and organisation, with the
    // chart ids read as the sign-in reads them.
    void signInAsOwner(qint64 client, qint64 role, qint64 organization)
    {
        // The token and the three ids must describe the same choice, so they are set together
        // before anything is read with them.
        Token::authorization = fake->signIn(QString::fromLatin1(DemoShop::kAdminName), client, role, organization);
        Token::clientId = client;
        Token::roleId = role;
        Token::organizationId = organization;
        async::waitFor(session::_loadChartIDs());
        // Without both ids the dashboard would leave out a card, and later checks would fail far
        // from the cause.
        QVERIFY(Charts::salesYTDBySalesRepID && Charts::salesPerDayByProductCategoryID);
    }

    // Walks through the history page by page, using the application's own fetch, and adds up the
    // net amounts of one organisation.
    DemoHistorySums historySums(qint64 organization)
    {
        HistorySearchCriteria::Fields fields;
        fields.organizationId = organization;
        const HistorySearchCriteria criteria(fields);
        const QDate today = Clock::now().date();
        DemoHistorySums sums;
        qint64 skip = 0;
        for (;;) {
            const PagedResult<OrderRecord> page = async::waitFor(fetchOrdersPage(nullptr, criteria, skip));
            for (const OrderRecord &order : page.records) {
                const QString status = recordText(recordMember(order, "DocStatus"));
                // The server's text is read by the server's time convention and turned into local
                // time before the date is taken. An order of 21:00 on 31 December is already 1
                // January in UTC and would otherwise count for the wrong day, month and year.
                const QDate day
                    = ServerClock::read(recordText(recordMember(order, "Created")), ServerClock::convention())
                          .toLocalTime()
                          .date();
                // Orders in another state, such as drafts, are no sales and leave the sums
                // untouched.
                if (status != QLatin1String("CO") && status != QLatin1String("CL"))
                    continue;
                // Each order is rounded to cents before it is added, so no binary remainder builds
                // up; a return enters with a minus sign.
                const qint64 net = (isReturnOrder(order) ? -1 : 1) * demoDashboardCents(orderFacts(order).net);
                if (day == today) {
                    sums.day += net;
                    ++sums.ordersOfTheDay;
                }
                // Not an alternative to the check above: an order of today counts for the day and
                // for the month. The year is compared too, or last year's December would count in
                // this one.
                if (day.year() == today.year() && day.month() == today.month()) {
                    sums.month += net;
                    // Keyed by the seller's name, because that is what the bars are labelled with.
                    sums.monthBySalesRep[referenceText(order, "SalesRep_ID", "name")] += net;
                }
            }
            skip += kHistoryPageSize;
            // Stops once the next offset reaches the reported row count: with two full pages, the
            // second one ends the loop. The check for an empty page also ends it should the count
            // be higher than the rows delivered.
            if (page.records.isEmpty() || skip >= page.rowCount)
                break;
        }
        return sums;
    }

    // Waits up to 20 seconds until both cards exist and have finished loading, not just the page
    // around them. The outcome is discarded, so callers check the cards they use.
    DashboardPage *openDashboard()
    {
        auto *page = new DashboardPage;
        nav->push(page);
        [[maybe_unused]] const bool loaded = QTest::qWaitFor(
            [&] {
                return !page->isLoading() && page->barCard() && !page->barCard()->isLoading() && page->pieCard()
                    && !page->pieCard()->isLoading();
            },
            20000);
        return page;
    }

private slots:
    void initTestCase()
    {
        // Five hours behind UTC: the shop's evening is the next UTC day.
        qputenv("TZ", "America/Panama");
        // Makes the C library take over the changed TZ variable; this has to happen before any
        // local time is computed.
        tzset();
        Clock::setTimeScale(0.001);
        // The fake server uses a certificate of the test's own authority, which the client would
        // otherwise refuse.
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
    }

    // Clears session, server clock and cached chart rows, since rows left from an earlier test
    // would be shown in place of those of the new server.
    void init()
    {
        resetSessionState();
        ServerClock::reset();
        DashboardChartRows::clearAll();
        nav = std::make_unique<Navigator>();
        nav->push(new QLabel(QStringLiteral("home")));
        nav->resize(1000, 800);
        nav->show();
    }

    // The pages are destroyed first, including those waiting for deferred deletion, while the
    // server they talk to still exists. The document types are cleared here because the last test
    // fills that process-wide list.
    void cleanup()
    {
        nav.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        history.reset();
        fake.reset();
        POS::docTypesComplete.clear();
        Clock::reset();
        Clock::setTimeScale(0.001);
    }

    void chartsAddUpTheOrdersTheHistoryLists_data()
    {
        QTest::addColumn<QDateTime>("now");
        // These are local times, five hours behind UTC, so 15:30 is 20:30 UTC on the same date.
        QTest::newRow("mid-month afternoon") << QDateTime(QDate(2024, 12, 14), QTime(15, 30));
        // The evening's last sales fall on the new year in UTC.
        QTest::newRow("new year's eve") << QDateTime(QDate(2024, 12, 31), QTime(21, 0));
        // The demo's day already has its sales.
        QTest::newRow("just after midnight") << QDateTime(QDate(2025, 1, 1), QTime(0, 5));
    }
    // The history sums are taken before the dashboard opens and the clock is set by hand, so both
    // sides look at the same day.
    void chartsAddUpTheOrdersTheHistoryLists()
    {
        QFETCH(QDateTime, now);
        startDemoAt(now);
        signInAsOwner(DemoShop::kClientId, DemoShop::kAdminRoleId, DemoShop::kOrgId);
        const DemoHistorySums listed = historySums(DemoShop::kOrgId);
        QVERIFY(listed.ordersOfTheDay >= 12); // the demo's twelve sales of the day, at least
        // Guards the comparisons below: two empty sides would also be equal.
        QVERIFY(listed.day > 0 && !listed.monthBySalesRep.isEmpty());

        DashboardPage *page = openDashboard();
        QVERIFY(page->barCard() && page->pieCard());
        QCOMPARE(page->pieCard()->areaShown(), QStringLiteral("chart"));
        QCOMPARE(demoDashboardCents(page->pieCard()->total()), listed.day);
        // Only the end of the text is compared, since a currency mark may stand in front of the
        // amount.
        QVERIFY(page->pieCard()->totalText().endsWith(formatAmount(double(listed.day) / 100.0)));
        QCOMPARE(demoDashboardCents(page->barCard()->total()), listed.month);
        QVERIFY(page->barCard()->totalText().endsWith(formatAmount(double(listed.month) / 100.0)));
        // Collected into a map, so the order of the bars plays no part, but a missing or
        // additional seller fails the comparison.
        QMap<QString, qint64> charted;
        for (const auto &[seller, amount] : page->barCard()->data())
            charted.insert(seller, demoDashboardCents(amount));
        QCOMPARE(charted, listed.monthBySalesRep);
    }

    // A sale booked after the chart was read shows after the card's refresh.
    void aNewSaleShowsAfterARefresh()
    {
        startDemoAt(QDateTime(QDate(2024, 12, 14), QTime(15, 30)));
        signInAsOwner(DemoShop::kClientId, DemoShop::kAdminRoleId, DemoShop::kOrgId);
        DashboardPage *page = openDashboard();
        QVERIFY(page->pieCard());
        const qint64 before = demoDashboardCents(page->pieCard()->total());

        FakeHistoryOrder order;
        order.clientId = DemoShop::kClientId;
        order.organizationId = DemoShop::kOrgId;
        order.salesRepUserId = DemoShop::kAdminUserId;
        order.customerId = DemoShop::kCashCustomerId;
        // The document type is found by its name, as its id is given out by the seeding.
        for (const Json &type : fake->records(QStringLiteral("C_DocType")))
            if (json::text(type, "Name") == QLatin1String("Orden POS"))
                order.docTypeId = json::integer(type, "id").value_or(0);
        // Taken from the server's own clock and format, so the order falls on the day the pie
        // chart shows.
        order.created = fake->server().nowText();
        const Json product = fake->records(QStringLiteral("M_Product")).front();
        order.lines = {Json{{"M_Product_ID", product["id"]}, {"QtyOrdered", 2.0}, {"PriceActual", 3.25}}};
        history->addOrder(order);

        // The server already has the order, yet the card keeps its figure until it is asked to
        // refresh.
        QCOMPARE(demoDashboardCents(page->pieCard()->total()), before);
        QTest::mouseClick(page->pieCard()->refreshButton(), Qt::LeftButton);
        // Two pieces at 3.25 make 6.50, which is 650 cents.
        QTRY_COMPARE_WITH_TIMEOUT(demoDashboardCents(page->pieCard()->total()), before + 650, 20000);
    }

    void aCompanyWithoutOrdersShowsZero()
    {
        startDemoAt(QDateTime(QDate(2024, 12, 14), QTime(15, 30)));
        signInAsOwner(DemoShop::kOtherClientId, DemoShop::kOtherRoleId, DemoShop::kOtherOrgId);
        // Read, not failed: an empty series, not nothing.
        const std::optional<ChartSeries> month = async::waitFor(fetchSalesYTDBySalesRepCurrentMonth(nullptr, 0));
        const std::optional<ChartSeries> day = async::waitFor(fetchSalesPerDayByProductCategory(nullptr, 0));
        // An optional with a value means that the read succeeded; the list inside it is empty
        // because there are no orders.
        QVERIFY(month && month->isEmpty());
        QVERIFY(day && day->isEmpty());
        // Drops whatever the two reads above may have cached, so the page has to fetch for itself.
        DashboardChartRows::clearAll();

        DashboardPage *page = openDashboard();
        for (MetricCard *card :
             {static_cast<MetricCard *>(page->barCard()), static_cast<MetricCard *>(page->pieCard())}) {
            QVERIFY(card);
            QCOMPARE(card->areaShown(), QStringLiteral("empty"));
            QVERIFY2(card->totalText().endsWith(QStringLiteral(" 0.00")), qPrintable(card->totalText()));
            // Drawn from the first show, not only after a change of theme.
            QCOMPARE(card->emptyState()->newOrderButton()->text(), tx(QStringLiteral("newOrder")));
        }

        // "Nueva Orden": the sale types rise in a sheet inside the window, no
        // window of its own; Escape closes it, and so does a click outside it.
        POS::docTypesComplete = {Json{{"id", 7}, {"name", "Orden POS"}, {"DocSubTypeSO", "WR"}},
                                 Json{{"id", 9}, {"name", "Devolución POS"}, {"DocSubTypeSO", "RM"}}};
        QWidget *window = nav->window();
        // Counts the visible top-level windows, which exposes a sheet that opens as a popup or
        // dialog of its own.
        const auto shownWindows = [] {
            int shown = 0;
            for (QWidget *w : QApplication::topLevelWidgets())
                shown += w->isVisible() ? 1 : 0;
            return shown;
        };
        const int windowsBefore = shownWindows();
        QPushButton *newOrder = page->barCard()->emptyState()->newOrderButton();
        // Returns null unless the click leaves exactly one sheet in the window and that sheet is
        // visible, so a doubled sheet fails as well.
        const auto openSheet = [&]() -> NewOrderSheet * {
            QTest::mouseClick(newOrder, Qt::LeftButton);
            const QList<NewOrderSheet *> open = NewOrderSheet::openOn(window);
            return open.size() == 1 && open.first()->isVisible() ? open.first() : nullptr;
        };
        // Held by QPointer, so waiting for null below means waiting for the sheet's deletion and
        // not just for it to be hidden.
        QPointer<NewOrderSheet> sheet = openSheet();
        QVERIFY(sheet);
        QVERIFY(!sheet->isWindow());
        QCOMPARE(sheet->parentWidget(), window);
        QCOMPARE(shownWindows(), windowsBefore);
        // The sheet covers the whole window while its panel sits at the lower edge, which is why a
        // click beside the panel still reaches the sheet.
        QCOMPARE(sheet->geometry(), window->rect());
        // QRect::bottom() is the last row inside the rectangle, so in a window 800 high a flush
        // panel ends at 799.
        QCOMPARE(sheet->panel()->geometry().bottom(), window->height() - 1);
        // Two document types were set, but the return is not a sale and gets no entry.
        QCOMPARE(sheet->entries().size(), 1);
        QCOMPARE(sheet->entries().first()->text(), QStringLiteral("Orden POS"));
        QTest::keyClick(sheet->entries().first(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet);
        QCOMPARE(shownWindows(), windowsBefore);

        sheet = openSheet();
        QVERIFY(sheet);
        // Ten pixels below the top edge, in the middle: on the sheet but above its panel.
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(window->width() / 2, 10));
        QTRY_VERIFY(!sheet);
        QVERIFY(NewOrderSheet::openOn(window).isEmpty());

        // By keyboard the sheet keeps it: Shift+Tab and Tab stay on its
        // entry, Space on the drawer's button or the theme switch beneath
        // does nothing, Escape pressed there closes it, and "Nueva Orden"
        // has the focus again.
        auto *menu = page->findChild<MenuDrawerButton *>();
        auto *themeSwitch = page->findChild<ThemeToggleIconButton *>();
        QVERIFY(menu && themeSwitch);
        const bool dark = appThemeNotifier().isDark();
        // Qt reports a focus widget only for the active window, so the focus checks need this
        // first.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        sheet = openSheet();
        QVERIFY(sheet);
        QPushButton *entry = sheet->entries().first();
        QTRY_COMPARE(QApplication::focusWidget(), entry);
        // Repeated in both directions, because a focus that escapes may do so only after a first
        // step. With a single entry each step must come back to it.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), entry);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), entry);
        }
        // keyClick() delivers to the widget named here, whoever has the focus, so the sheet must
        // stop keys meant for widgets beneath it.
        QTest::keyClick(menu, Qt::Key_Space);
        QTest::keyClick(themeSwitch, Qt::Key_Space);
        QTest::keyClick(page, Qt::Key_Space);
        QCOMPARE(appThemeNotifier().isDark(), dark);
        for (const MenuDrawer *drawer : window->findChildren<MenuDrawer *>())
            QVERIFY(!drawer->isVisible());
        QVERIFY(sheet->isVisible());
        QCOMPARE(QApplication::focusWidget(), entry);
        // Sent to a widget under the sheet, Escape must still close the sheet and leave the theme
        // alone.
        QTest::keyClick(themeSwitch, Qt::Key_Escape);
        QTRY_VERIFY(!sheet);
        // The focus returns to the button that opened the sheet, so keyboard use can go on from
        // there.
        QCOMPARE(QApplication::focusWidget(), newOrder);
        QCOMPARE(appThemeNotifier().isDark(), dark);
    }
};

QUENFOLD_TEST_MAIN(TestDemoDashboard)
#include "tst_demo_dashboard.moc"
