// A cashier's day of drawer trips, offscreen, on the composed application
// against the demo shop (the fake server in this process): the sale screen,
// a line scanned, the drawer's "Mis órdenes", the history's first page, the
// drawer's "Orden POS". Resident memory after 1, 50 and 200 trips, and the
// processor time of a theme switch (there and back, the window redrawn) on
// the sale screen at a fresh start and after the 200 trips. Then the held
// tickets' road over 200 held tickets: the sale screen, the drawer's
// "Tickets en espera", the list drawn, the drawer's "Orden POS"; resident
// memory after 1, 50 and 200 of those trips.
// Goals: memory after 200 trips within 50 MB of after 1 on each road; the
// theme switch after 200 trips within 1.5 times the fresh start's.
//
// The application opens the local caches and reads the preferences: the
// process gets a home of its own (as the tests do), never the user's.
#include "platform/async.h"
#include "platform/http_settings.h"
#include "platform/json_read.h"
#include "platform/preferences.h"
#include "shared/app/app_wiring.h"
#include "shared/app/main_app.h"
#include "shared/app/navigator.h"
#include "shared/cache/local_cache_storage.h"
#include "shared/localization/localization.h"
#include "shared/menu_drawer/drawer_entry_button.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/custom_search_field.h"
#include "shared/widgets/textfield_theme.h"
#include "support/demo_shop.h"
#include "support/fake_idempiere.h"
#include "support/keyboard_steps.h"
#include "support/test_ca.h"
#include "support/test_environment.h"
#include "theme/app_themes.h"
#include "theme/circular_reveal.h"
#include "theme/theme_toggle_button.h"
#include "views/Auth/config_page.h"
#include "views/Auth/config_page_state.h"
#include "views/Auth/login_page.h"
#include "views/Home/order/held/held_ticket_page.h"
#include "views/Home/order/held/held_ticket_store.h"
#include "views/Home/order/history/order_list_page.h"
#include "views/Home/order/sale/order_new_page.h"
#include "views/Home/order/sale/sale_main_card.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

// Runs the loop until `done`, waiting for events; false after 60 s.
template<typename F>
bool runUntil(F &&done)
{
    // The condition is tested before the limit, so one that comes true late, during the last wait,
    // still counts as success.
    QElapsedTimer limit;
    limit.start();
    QTimer tick;
    // WaitForMoreEvents blocks until something arrives. This timer wakes it every 20 ms, so that
    // the condition and the limit are looked at even when the application is idle.
    tick.start(20);
    while (!done()) {
        if (limit.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // main never enters app.exec(), so deferred deletions are delivered by hand. Otherwise
        // widgets released with deleteLater could pile up and count in the memory and widget
        // figures.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Runs a real event loop for a fixed time, whatever happens in it, then delivers the deferred
// deletions. Used before a measurement, so that leftover work does not fall into it.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The second field of statm is the resident set in pages, so it is multiplied by the page size:
// 25600 pages of 4096 bytes are 100 MB. Gives 0 when the file cannot be opened or parsed.
double residentMb()
{
    long pages = 0;
    long resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Adds up the processor time of all threads of the process and leaves out time spent waiting, so
// timers and idle loops cost nothing here. 2 s and 500000000 ns give 2500.
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Null when the current screen is of another type, which is what lets the waits below poll for a
// screen to arrive.
template<typename Screen>
Screen *onTop(Navigator *nav)
{
    return qobject_cast<Screen *>(nav->current());
}

// Waits until the sale screen on top can take a scan: customer set, first products and reference
// data loaded, products section showing. Null when that takes more than 60 s.
OrderNewPage *readySale(Navigator *nav)
{
    OrderNewPage *sale = nullptr;
    const bool ready = runUntil([&] {
        // Looked up again on each pass, since the screen on top may change during the wait and an
        // older pointer would then be stale.
        sale = onTop<OrderNewPage>(nav);
        if (!sale)
            return false;
        const OrderNewPageState &s = sale->state();
        return s.customerId() && !s.isLoadingInitialProducts() && s.referenceLoadsDone()
            && sale->mainCard()->showsProductsSection();
    });
    return ready ? sale : nullptr;
}

// Opens the drawer over the screen and clicks the first entry that has the action. An empty label
// accepts whatever entry has it; a label picks one among entries sharing an action, as order
// document types can. False when nothing matches.
bool pressEntry(QWidget *screen, DrawerAction action, const QString &label = QString())
{
    MenuDrawer *drawer = MenuDrawer::openOver(screen);
    // Lets the freshly opened drawer handle its pending events before its entries are clicked.
    QCoreApplication::processEvents();
    for (DrawerEntryButton *entry : drawer->entryButtons())
        if (entry->item().action == action && (label.isEmpty() || entry->item().label() == label)) {
            QTest::mouseClick(entry, Qt::LeftButton);
            // Leaves at once after the click: it may start a change of screen, so neither the
            // drawer nor its entries are touched again.
            return true;
        }
    return false;
}

// Goes from the login page through the configuration page to a ready sale screen. The login page
// must already be on top: its absence is an immediate false, not a wait.
bool signIn(Navigator *nav)
{
    auto *login = onTop<LoginPage>(nav);
    if (!login)
        return false;
    QTest::keyClicks(login->userField()->lineEdit(), QStringLiteral("cajero"));
    QTest::keyClicks(login->passwordField()->lineEdit(), QStringLiteral("Caja.2024"));
    QTest::keyClick(login->passwordField()->lineEdit(), Qt::Key_Return);
    if (!runUntil([&] { return onTop<ConfigPage>(nav) != nullptr; }))
        return false;
    auto *config = onTop<ConfigPage>(nav);
    // Reaching the page is not enough: its choices load afterwards, so the button is pressed only
    // once they are complete and nothing is in progress.
    if (!runUntil([&] { return config->state()->choiceComplete() && !config->state()->busy(); }))
        return false;
    QTest::mouseClick(config->continueButton(), Qt::LeftButton);
    return readySale(nav) != nullptr;
}

// Sale → "Mis órdenes" → "Orden POS", a line scanned first.
bool trip(Navigator *nav, const QString &code)
{
    OrderNewPage *sale = readySale(nav);
    if (!sale)
        return false;
    QLineEdit *field = sale->mainCard()->productField()->lineEdit();
    field->setFocus();
    // Taken before the scan, because success is seen as exactly one line more than this, whatever
    // the sale held already.
    const qsizetype before = sale->state().invoiceLines().size();
    steps::scanCode(code, {.into = field});
    if (!runUntil([&] { return sale->state().invoiceLines().size() == before + 1; }))
        return false;
    if (!pressEntry(sale, DrawerAction::myOrders))
        return false;
    OrderListPage *history = nullptr;
    // The assignment sits inside the condition: while another screen is on top, history is null
    // and the shimmer is not asked about. Once the shimmer is gone, the first page is there.
    if (!runUntil([&] { return (history = onTop<OrderListPage>(nav)) && !history->shimmerShown(); }))
        return false;
    if (!pressEntry(history, DrawerAction::docTypeOrder, QStringLiteral("Orden POS")))
        return false;
    // The sale page on top must be another object than the one the trip began with. It may still
    // be loading; the next trip waits for it in readySale.
    return runUntil([&] { return onTop<OrderNewPage>(nav) != nullptr && onTop<OrderNewPage>(nav) != sale; });
}

// Sale → "Tickets en espera" → "Orden POS", the sale left empty: the held
// tickets stay as many.
bool heldTicketsTrip(Navigator *nav)
{
    OrderNewPage *sale = readySale(nav);
    if (!sale)
        return false;
    if (!pressEntry(sale, DrawerAction::heldTickets))
        return false;
    HeldTicketPage *held = nullptr;
    // Both parts are needed: the screen comes to the top before its tickets are loaded, and the
    // trip is meant to include the loaded list.
    if (!runUntil([&] {
            return (held = onTop<HeldTicketPage>(nav)) && held->loadState() == HeldTicketPage::LoadState::Loaded;
        }))
        return false;
    // Paints now rather than whenever the loop gets to it, so each trip pays for drawing the list
    // before leaving it.
    held->repaint();
    if (!pressEntry(held, DrawerAction::docTypeOrder, QStringLiteral("Orden POS")))
        return false;
    // Any sale page will do here, as the screen on top until now was the held tickets page.
    return runUntil([&] { return onTop<OrderNewPage>(nav) != nullptr; });
}

// `count` held sales of a few lines each, stored as the sale's hold stores them.
void holdSales(int count, const Json &product)
{
    // A count of zero or less stores nothing. Tickets get 2 to 7 lines: for i = 5 there are 7,
    // with quantities 1, 2, 3, 1, 2, 3, 1.
    for (int i = 0; i < count; ++i) {
        Json lines = Json::array();
        for (int j = 0; j < 2 + i % 6; ++j) {
            Json line = product;
            line["quantity"] = 1 + j % 3;
            lines.push_back(line);
        }
        // Each ticket is one second older than the one before, so no two share a time and ticket 0
        // is the newest.
        const HeldTime when = heldTimeNow() - std::chrono::seconds(i);
        Json data{{"isRefund", false},          {"doctypeID", nullptr},
                  {"orderName", "Orden POS"},   {"sourceOrderId", nullptr},
                  {"customerName", "Consumidor Final"}, {"invoiceLines", lines},
                  {"payments", Json::object()}, {"total", 10.0 + i}};
        async::waitFor(HeldTicketStore::instance().save(
            HeldTicket(QStringLiteral("bench_%1").arg(i), when, when, std::move(data))));
    }
}

// Processor time of one theme switch, the median of seven rounds (a switch
// each way a round). `withReveal`: pressed as the theme button does, the
// circular reveal played to its end; else the theme applied and the window
// redrawn, the restyle alone.
double themeSwitchCpuMs(QWidget *window, bool withReveal)
{
    // Loading or painting still pending from earlier steps ends here instead of being charged to
    // the first round.
    settle(300);
    ThemeToggleIconButton press;
    std::vector<double> rounds;
    for (int round = 0; round < 7; ++round) {
        const double start = processCpuMs();
        // The direct path ends on the light theme whatever it began with. On the button path the
        // value of dark is not used: the loop merely presses twice, there and back.
        for (bool dark : {true, false}) {
            if (withReveal) {
                async::waitFor(press.toggle());
                // The reveal goes on after toggle() has finished, so the overlay is watched until
                // it is gone or has stopped animating.
                runUntil([] {
                    const CircularRevealOverlay *overlay = ThemeSwitcherController::instance().overlay();
                    return !overlay || !overlay->isAnimating();
                });
            } else {
                appThemeNotifier().setValue(dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            }
            // Pending style and layout events go first, so the repaint draws the final state; the
            // second pass takes in what the repaint itself posted.
            QCoreApplication::processEvents();
            window->repaint();
            QCoreApplication::processEvents();
        }
        // Halved because a round holds two switches: 120 ms of processor time in a round are 60 ms
        // a switch.
        rounds.push_back((processCpuMs() - start) / 2);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

// Processor milliseconds for one switch: restyle without the animation, reveal with it.
struct ThemeCost
{
    double restyle = 0;
    double reveal = 0;
};

// Braces evaluate from left to right, so the restyle is always measured first and the two figures
// stay comparable between calls.
ThemeCost themeCost(QWidget *window) { return {themeSwitchCpuMs(window, false), themeSwitchCpuMs(window, true)}; }

} // namespace

// The order of the stages matters: environment and server first, then preferences, then the
// window, then the fresh figures before any trip. The held tickets' road comes last and runs in
// the same window, so its memory is judged against its own first trip.
int main(int argc, char **argv)
{
    testenv::isolateProcess();
    // Has to be set before QApplication is built, which chooses its platform plugin then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // No fewer than 50, so the sample after trip 50 always exists. With exactly 50 it is also the
    // last one, and two samples are taken instead of three.
    const int trips = argc > 1 ? std::max(50, atoi(argv[1])) : 200;

    const TestCa &ca = TestCa::shared();
    HttpSettings::setExtraCaFile(ca.caFile);
    FakeIdempiere fake;
    if (!fake.start()) {
        std::fprintf(stderr, "the fake server did not start\n");
        return 1;
    }
    DemoShop::seed(fake, DemoShopOptions{20, 5, fake.baseUrl() + "/yappy"});
    // Taken from the server's own records, so the code scanned on each trip belongs to a seeded
    // product.
    const QString code = QString::fromStdString(fake.records("M_Product")[2].value("UPC", std::string()));
    wireApplicationScreens();
    Localization::instance().setLanguage("es");
    // Written before the window exists, so that its screens find the server's address and the till
    // already in place.
    Preferences::instance().setString("baseURL", fake.baseUrl());
    Preferences::instance().setString("cPosID", QString::number(DemoShop::kPosId));

    MainAppOptions options;
    options.loginFactory = [] { return new LoginPage; };
    options.prepareStore = []() -> QCoro::Task<> { return LocalCacheStorage::instance().initialize(); };
    MainApp window(options);
    window.resize(1366, 768);
    window.show();
    Navigator *nav = window.navigator();
    if (!signIn(nav)) {
        std::fprintf(stderr, "the sign-in did not reach the sale screen\n");
        return 1;
    }
    settle(500);
    // Read ahead of the theme measurement, whose repeated switches could themselves raise the
    // memory in use.
    const double freshRss = residentMb();
    const ThemeCost freshTheme = themeCost(&window);

    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<int, double>> rss;
    ThemeCost afterOneTheme;
    std::vector<std::pair<int, int>> widgets;
    for (int i = 1; i <= trips; ++i) {
        if (!trip(nav, code)) {
            std::fprintf(stderr, "trip %d did not complete\n", i);
            return 1;
        }
        // The fake server's log of requests is no part of the application.
        fake.server().clearRequests();
        // The sample after trip 1 is the baseline: what the first visit loads once and keeps is
        // not counted as growth.
        if (i == 1 || i == 50 || i == trips) {
            settle(500);
            rss.emplace_back(i, residentMb());
            widgets.emplace_back(i, int(QApplication::allWidgets().size()));
        }
        if (i == 1) {
            // The trip ends as soon as the new sale page is on top; waiting here keeps its loading
            // out of the theme's processor time.
            readySale(nav);
            afterOneTheme = themeCost(&window);
        }
    }
    // Wall time of the whole loop, including the settling at the sampled trips and the theme
    // measurement after trip 1.
    const double tripsMs = double(clock.elapsed());
    if (!readySale(nav)) {
        std::fprintf(stderr, "the last sale screen did not get ready\n");
        return 1;
    }
    const ThemeCost lateTheme = themeCost(&window);

    // The held tickets' road, over 200 held tickets.
    Json product{{"id", 1}, {"name", "Producto de prueba"}, {"price", 2.5}, {"quantity", 1}};
    for (const Json &record : fake.records("M_Product"))
        if (json::text(record, "UPC") == code)
            product = Json{{"id", record.value("id", Json())}, {"name", record.value("Name", Json())},
                           {"price", 2.5}, {"quantity", 1}};
    constexpr int kHeldTickets = 200;
    // Tops up to 200 instead of adding 200, counting tickets that are already stored.
    holdSales(kHeldTickets - HeldTicketStore::instance().count(), product);
    std::vector<std::pair<int, double>> heldRss;
    std::vector<std::pair<int, int>> heldWidgets;
    QElapsedTimer heldClock;
    heldClock.start();
    for (int i = 1; i <= trips; ++i) {
        if (!heldTicketsTrip(nav)) {
            std::fprintf(stderr, "held tickets trip %d did not complete\n", i);
            return 1;
        }
        fake.server().clearRequests();
        if (i == 1 || i == 50 || i == trips) {
            settle(500);
            heldRss.emplace_back(i, residentMb());
            heldWidgets.emplace_back(i, int(QApplication::allWidgets().size()));
        }
    }
    const double heldTripsMs = double(heldClock.elapsed());

    std::printf("drawer trips (sale -> history -> sale)  %d, %.0f ms a trip\n", trips, tripsMs / trips);
    // The depth shows whether the trips replace screens or stack them: a number that grows with
    // the trips would explain growing memory.
    std::printf("screens on the navigator after them    %d\n", nav->depth());
    std::printf("resident memory at a fresh start, MB    %8.1f\n", freshRss);
    for (const auto &[n, mb] : rss)
        std::printf("resident memory after %3d trips, MB     %8.1f\n", n, mb);
    for (const auto &[n, count] : widgets)
        std::printf("live widgets after %3d trips            %8d\n", n, count);
    // Last sample minus first, so 180 MB after trip 1 and 210 MB at the end count as 30, well
    // within the goal.
    const double growth = rss.back().second - rss.front().second;
    std::printf("memory after %d trips - after 1, MB    %8.1f   (goal <= 50)\n", trips, growth);
    std::printf("theme restyle alone at a fresh start, CPU ms    %8.1f\n", freshTheme.restyle);
    std::printf("theme restyle alone after 1 trip, CPU ms       %8.1f\n", afterOneTheme.restyle);
    std::printf("theme restyle alone after %d trips, CPU ms    %8.1f\n", trips, lateTheme.restyle);
    std::printf("theme switch at a fresh start, CPU ms          %8.1f\n", freshTheme.reveal);
    std::printf("theme switch after 1 trip, CPU ms              %8.1f\n", afterOneTheme.reveal);
    std::printf("theme switch after %d trips, CPU ms           %8.1f\n", trips, lateTheme.reveal);
    // Compares the full switch, animation included: 45 ms late against 30 ms fresh is 1.50, just
    // on the goal.
    std::printf("theme switch after trips / fresh start         %8.2f   (goal <= 1.5)\n",
                lateTheme.reveal / freshTheme.reveal);
    std::printf("theme switch after trips / after 1 trip        %8.2f\n", lateTheme.reveal / afterOneTheme.reveal);

    // The count is read after the trips, so it also shows whether the number of tickets stayed the
    // same along the way.
    std::printf("held tickets trips (sale -> held tickets -> sale)  %d over %d held tickets, %.0f ms a trip\n", trips,
                HeldTicketStore::instance().count(), heldTripsMs / trips);
    std::printf("screens on the navigator after them    %d\n", nav->depth());
    for (const auto &[n, mb] : heldRss)
        std::printf("held road: resident memory after %3d trips, MB  %8.1f\n", n, mb);
    for (const auto &[n, count] : heldWidgets)
        std::printf("held road: live widgets after %3d trips         %8d\n", n, count);
    std::printf("held road: memory after %d trips - after 1, MB  %8.1f   (goal <= 50)\n", trips,
                heldRss.back().second - heldRss.front().second);
    return 0;
}
