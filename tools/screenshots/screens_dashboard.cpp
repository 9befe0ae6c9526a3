/*
 * Registers the dashboard, password warning and cash-close screens, with made-up data behind them.
 * Dashboard shots fill the chart row caches through backOffice; cash-close shots read from a fake
 * server that closeServer starts on first use and keeps. Both change session values shared by the
 * whole process, so their factories are wrapped in shot, which saves those values first and
 * restores them when the screen is destroyed. The ready checks, loaded and newOrderSheetShown,
 * then hold the tool back until the content is drawn.
 */
#include "screen_registry.h"

#include "API/end_points.h"
#include "API/pos.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "shared/app/navigator.h"
#include "support/fake_close_cash.h"
#include "support/fake_charts.h"
#include "support/fake_idempiere.h"
#include "support/test_ca.h"
#include "API/login_credentials.h"
#include "views/Home/dashboard/dashboard_page.h"
#include "views/Home/dashboard/dashboard_skeleton.h"
#include "views/Home/dashboard/empty_metric_state.h"
#include "views/Home/dashboard/graphic_bar_metric_card.h"
#include "views/Home/dashboard/password_warning_dialog.h"
#include "views/Home/report/close_cash_detail_page.h"
#include "views/Home/report/close_cash_page.h"
#include "shared/widgets/shimmer_list.h"

#include <QTimer>

namespace {

// Signs in a back-office user and prepares the dashboard's two charts. It overwrites shared
// session values and undoes nothing itself, so call it inside a factory wrapped in shot. A shot
// that wants other chart rows must replace them after this call, or they are overwritten here.
void backOffice(bool withCharts, bool withData)
{
    UserData::id = 100;
    UserData::name = QStringLiteral("Rogelio Gerente");
    POS::isPOSMode = false;
    LoginCredentials::usuarioController.clear();
    LoginCredentials::claveController.clear();
    // Without charts the ids are empty optionals, which is distinct from a chart that exists but
    // has no rows.
    Charts::salesYTDBySalesRepID = withCharts ? std::optional<qint64>(50001) : std::nullopt;
    Charts::salesPerDayByProductCategoryID = withCharts ? std::optional<qint64>(50002) : std::nullopt;
    // A loopback address, so a request made by the page cannot reach a real server.
    EndPoints::baseURL = QStringLiteral("https://127.0.0.1:1");
    const QDate today = Clock::now().date();
    const QStringList reps{"Yamileth Cajera", "Rogelio Gerente", "Marisol Núñez",
                           "Iván Castillo",   "Ana Pérez",       "Luis Ríos"};
    const QStringList cats{"Bebidas", "Abarrotes", "Lácteos", "Limpieza", "Panadería", "Snacks"};
    // With no data the caches get an empty JSON array instead of being left alone, so rows from an
    // earlier call cannot show up in the empty dashboard.
    DashboardChartRows::salesYTDBySalesRepRowsCache = withData ? yearOfChartPoints(reps, today, 40) : Json::array();
    DashboardChartRows::salesPerDayByProductCategoryRowsCache
        = withData ? yearOfChartPoints(cats, today, 3) : Json::array();
}

// The signed-in values these shots set, put back when the shot is done so
// that the other screens (and the next pass) see what they saw before.
struct SavedState
{
    // The initialisers read the shared values, so creating a SavedState is what takes the copy. A
    // shot that changes a further session value needs a field here and a matching line in restore,
    // or its change leaks into later screens.
    std::optional<QString> baseURL = EndPoints::baseURL;
    std::optional<QString> authorization = Token::authorization;
    std::optional<qint64> userId = UserData::id;
    std::optional<QString> userName = UserData::name;
    bool posMode = POS::isPOSMode;
    QList<Json> docTypes = POS::docTypesComplete;
    std::optional<qint64> repChart = Charts::salesYTDBySalesRepID;
    std::optional<qint64> categoryChart = Charts::salesPerDayByProductCategoryID;
    QString user = LoginCredentials::usuarioController;
    QString password = LoginCredentials::claveController;

    void restore() const
    {
        EndPoints::baseURL = baseURL;
        Token::authorization = authorization;
        UserData::id = userId;
        UserData::name = userName;
        POS::isPOSMode = posMode;
        POS::docTypesComplete = docTypes;
        Charts::salesYTDBySalesRepID = repChart;
        Charts::salesPerDayByProductCategoryID = categoryChart;
        LoginCredentials::usuarioController = user;
        LoginCredentials::claveController = password;
        // The chart rows are dropped, not saved: whichever dashboard comes next has to fill them
        // itself, as backOffice does.
        DashboardChartRows::clearAll();
    }
};

// Turns a function that makes a screen into a registry factory. Calling shot at registration only
// stores make; the widgets are made when the tool runs the returned lambda, which matters because
// registration happens before main has created the QApplication and no widget may exist before
// that. The screen is pushed on a Navigator of its own, and that is what the tool shows and
// deletes.
template<typename Make>
std::function<QWidget *()> shot(Make make)
{
    return [make] {
        // Must come before make(), which overwrites these values. Taken after it, the copy would
        // hold the shot's own session and the restore would change nothing.
        const SavedState saved;
        QWidget *screen = make();
        auto *nav = new Navigator;
        nav->push(screen);
        // The lambda carries its own copy of the saved values, since the local one is gone by the
        // time the tool deletes the navigator. Restoring any earlier would change the session
        // under a screen that is still loading or being grabbed.
        QObject::connect(nav, &QObject::destroyed, [saved] { saved.restore(); });
        return static_cast<QWidget *>(nav);
    };
}

// A fake server with a few closes, started once for the cash-close shots.
FakeIdempiere &closeServer()
{
    // The lambda runs on the first call only, so the records are inserted once however many shots,
    // themes and languages follow. The server is never deleted: it serves until the process ends,
    // and its address stays valid for each later shot.
    static FakeIdempiere *fake = [] {
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
        auto *f = new FakeIdempiere;
        f->start();
        f->setAuthRequired(false);
        installCloseCashRoutes(*f);
        // The ids the server gives back link the closes below to their user, terminal and tender
        // types, so these records have to be inserted first.
        const qint64 ana = f->insert("AD_User", {{"Name", "Yamileth Cajera"}});
        const qint64 rog = f->insert("AD_User", {{"Name", "Rogelio Gerente"}});
        const qint64 pos = f->insert("C_POS", {{"Name", "Caja Principal"}});
        const qint64 cash = f->insert("C_POSTenderType", {{"Name", "Efectivo"}});
        const qint64 card = f->insert("C_POSTenderType", {{"Name", "Tarjeta"}});
        const qint64 yappy = f->insert("C_POSTenderType", {{"Name", "Yappy"}});
        // The id is fixed because the detail shots open Record_ID 57. The amounts agree with each
        // other: 1725.47 base + 120.78 tax + 14.50 exempt = 1860.75 in orders, -18.69 - 1.31 =
        // -20.00 in refunds, and 1860.75 - 20.00 = 1840.75 as the grand total. Change one and its
        // total must follow.
        const qint64 open = addFakeCloseCash(*f,
                                             {{"id", 57},
                                              {"SalesRep_ID", ana},
                                              {"C_POS_ID", pos},
                                              {"DocStatus", "DR"},
                                              {"DateFrom", "2024-05-06T08:00:00Z"},
                                              {"DateTrx", "2024-05-06T18:30:05Z"},
                                              {"QVR_QtyOrder", 42},
                                              {"QVR_QtyRefund", 2},
                                              {"QVR_TaxBaseAmt", 1725.47},
                                              {"QVR_TaxAmt", 120.78},
                                              {"QVR_TotalExemptOrders", 14.5},
                                              {"QVR_TotalOrders", 1860.75},
                                              {"QVR_TaxBaseAmtRefund", -18.69},
                                              {"QVR_TaxAmtRefund", -1.31},
                                              {"QVR_TotalRefund", -20.0},
                                              {"GrandTotal", 1840.75}});
        // The three tender lines add up to the same grand total: 1012.40 + 552.23 + 276.12 =
        // 1840.75.
        addFakeCloseCashLine(*f, open, cash, 1012.40);
        addFakeCloseCashLine(*f, open, card, 552.23);
        addFakeCloseCashLine(*f, open, yappy, 276.12);
        // The processed detail shot opens this one by its id, 58. It gets no tender lines, unlike
        // close 57.
        addFakeCloseCash(*f,
                         {{"id", 58},
                          {"SalesRep_ID", ana},
                          {"C_POS_ID", pos},
                          {"DocStatus", "CO"},
                          {"Processed", true},
                          {"DateFrom", "2024-05-05T08:00:00Z"},
                          {"DateTrx", "2024-05-05T21:00:00Z"},
                          {"QVR_QtyOrder", 38},
                          {"QVR_QtyRefund", 1},
                          {"GrandTotal", 1234.5}});
        // No fixed id here, as no shot opens this close; it is there for the list.
        addFakeCloseCash(*f,
                         {{"SalesRep_ID", rog},
                          {"C_POS_ID", pos},
                          {"DocStatus", "CO"},
                          {"Processed", true},
                          {"DateFrom", "2024-05-04T08:00:00Z"},
                          {"DateTrx", "2024-05-04T20:15:00Z"},
                          {"QVR_QtyOrder", 12},
                          {"GrandTotal", 640.0}});
        // The two waiting statuses, each with its hourglass.
        addFakeCloseCash(*f,
                         {{"id", 61},
                          {"SalesRep_ID", rog},
                          {"C_POS_ID", pos},
                          {"DocStatus", "WC"},
                          {"DateFrom", "2024-05-03T08:00:00Z"},
                          {"DateTrx", "2024-05-03T20:05:00Z"},
                          {"QVR_QtyOrder", 9},
                          {"GrandTotal", 415.2}});
        // Also without an id: the waiting detail shot opens 61, the close above, and this one
        // shows in the list.
        addFakeCloseCash(*f,
                         {{"SalesRep_ID", rog},
                          {"C_POS_ID", pos},
                          {"DocStatus", "IP"},
                          {"DateFrom", "2024-05-02T08:00:00Z"},
                          {"DateTrx", "2024-05-02T19:40:00Z"},
                          {"QVR_QtyOrder", 7},
                          {"GrandTotal", 310.0}});
        return f;
    }();
    // Runs on every call, outside the one-time setup: shot puts the old session back after each
    // screen, so the next cash-close shot has to be pointed at the server and signed in again.
    EndPoints::baseURL = fake->baseUrl();
    Token::authorization = QStringLiteral("Bearer screenshots");
    // The user must be one the server knows, so the id is read back from its first AD_User record
    // instead of being written here as a number.
    UserData::id = fake->records("AD_User").front()["id"].get<qint64>();
    POS::isPOSMode = true;
    return *fake;
}

// Drawn once its reads have answered: no load's placeholder shows.
bool loaded(QWidget *window)
{
    // Placeholders that exist but are hidden do not count, so a page may keep them after its load.
    // A window without any placeholder passes this check at once.
    for (const ShimmerList *placeholder : window->findChildren<ShimmerList *>())
        if (placeholder->isVisible())
            return false;
    // The dashboard is also asked directly, so a load in progress holds the shot back even when no
    // placeholder is visible.
    for (const DashboardPage *page : window->findChildren<DashboardPage *>())
        if (page->isLoading())
            return false;
    return true;
}

// The tool first processes events for 1200 ms and only then starts asking loaded, so the time
// given here is a minimum and not the whole wait.
RegisterScreen dashboardData("dashboard", shot([] {
                                 backOffice(true, true);
                                 return new DashboardPage;
                             }),
                             {1280, 1400}, 1200, loaded);
// A day one category leads, as the demo's first sales make it: the wide
// slices put their shares right beside the centre badge.
RegisterScreen dashboardLeadingCategory("dashboard_leading_category", shot([] {
                                            backOffice(true, true);
                                            // Read from the same clock as the day in backOffice,
                                            // so the points below fall on the day the dashboard
                                            // treats as today.
                                            const QString today = Clock::now().date().toString(Qt::ISODate);
                                            // Replaces the rows backOffice has just put in the
                                            // cache, hence the order. The three amounts add up to
                                            // 1000, which gives shares of 59, 33 and 8 percent:
                                            // one wide slice, one medium and one thin.
                                            DashboardChartRows::salesPerDayByProductCategoryRowsCache
                                                = Json::array({chartPoint(QStringLiteral("Bebidas"), today, 590.0),
                                                               chartPoint(QStringLiteral("Abarrotes"), today, 330.0),
                                                               chartPoint(QStringLiteral("Lácteos"), today, 80.0)});
                                            return new DashboardPage;
                                        }),
                                        {1280, 1400}, 1200, loaded);
// The same data as the wide dashboard at 600 pixels across, to show the narrow layout.
RegisterScreen dashboardNarrow("dashboard_narrow", shot([] {
                                   backOffice(true, true);
                                   return new DashboardPage;
                               }),
                               {600, 1400}, 1200, loaded);
RegisterScreen dashboardEmpty("dashboard_empty", shot([] {
                                  // The charts have their ids but no rows, so this is the state of
                                  // a configured dashboard on which nothing has been sold.
                                  backOffice(true, false);
                                  return new DashboardPage;
                              }),
                              {1280, 1200}, 600, loaded);
// The empty day's "Nueva Orden" pressed: the sheet of the sale types over the
// dashboard, inside its window.
QWidget *dashboardWithNewOrderSheet()
{
    backOffice(true, false);
    // Three sale types with different subtypes give the sheet something to offer. SavedState
    // covers this list, so it is put back with the rest of the session.
    POS::docTypesComplete = {Json{{"id", 7}, {"name", "Orden POS"}, {"DocSubTypeSO", "WR"}},
                             Json{{"id", 8}, {"name", "Orden de venta"}, {"DocSubTypeSO", "SO"}},
                             Json{{"id", 9}, {"name", "Devolución POS"}, {"DocSubTypeSO", "RM"}}};
    auto *page = new DashboardPage;
    // Pressed once the empty state shows, as a person would.
    auto *poll = new QTimer(page);
    // Looks every 50 ms because the moment the empty state appears depends on the page's load, not
    // on a fixed delay. The timer is a child of the page and goes away with it, even if no empty
    // state ever shows.
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, page, [page, poll] {
        for (EmptyMetricState *empty : page->findChildren<EmptyMetricState *>())
            if (empty->isVisible()) {
                // Stopped before the press, so that a tick arriving while the sheet opens cannot
                // press a second time. The return likewise leaves any other visible empty state
                // alone, and one sheet opens.
                poll->stop();
                empty->newOrder();
                return;
            }
    });
    poll->start();
    return page;
}

bool newOrderSheetShown(QWidget *window)
{
    // The dashboard underneath has to be finished too, or the shot could catch the sheet over
    // half-drawn charts.
    if (!loaded(window))
        return false;
    // The press comes from a polling timer, so the sheet may not exist yet when the tool first
    // asks. An empty list answers false, and first() is not reached.
    const QList<NewOrderSheet *> sheets = NewOrderSheet::openOn(window->window());
    return !sheets.isEmpty() && sheets.first()->isVisible();
}

RegisterScreen dashboardNewOrderSheet("dashboard_new_order_sheet", shot([] { return dashboardWithNewOrderSheet(); }),
                                      {1280, 1200}, 600, newOrderSheetShown);
// Not wrapped in shot: this factory changes no session value, so there is nothing to save or
// restore.
RegisterScreen dashboardSkeleton(
    "dashboard_skeleton", [] { return new DashboardSkeleton; }, {1280, 900}, 300);
// The warning alone: over the dashboard it is a window of its own.
RegisterScreen dashboardWarning(
    "password_warning", [] { return new PasswordWarningDialog; }, {380, 420}, 300);
RegisterScreen closeList("close_cash_list", shot([] {
                             closeServer();
                             auto *page = new CloseCashPage;
                             // The closes belong to two users, two to one and three to the other,
                             // so the filter on the signed-in user is switched off to list all
                             // five. The timer waits until the page is returned and shown.
                             QTimer::singleShot(0, page, [page] { page->setOnlyMine(false); });
                             return page;
                         }),
                         {1000, 1100}, 1200, loaded);
RegisterScreen closeDetailWide("close_cash_detail", shot([] {
                                   closeServer();
                                   // Record_ID must match an id that closeServer inserted; 57 is
                                   // the close with tender lines and refunds.
                                   return new CloseCashDetailPage(Json{{"success", true}, {"Record_ID", 57}});
                               }),
                               {1100, 1300}, 1200, loaded);
// The same close as the wide shot, so the two pictures differ in layout alone; the extra height
// makes room for stacked content.
RegisterScreen closeDetailNarrow("close_cash_detail_narrow", shot([] {
                                     closeServer();
                                     return new CloseCashDetailPage(Json{{"success", true}, {"Record_ID", 57}});
                                 }),
                                 {600, 1600}, 1200, loaded);
RegisterScreen closeDetailWaiting("close_cash_detail_waiting", shot([] {
                                      closeServer();
                                      // Close 61 has the status WC and no tender lines, so this
                                      // shows the detail of a close that is still waiting.
                                      return new CloseCashDetailPage(Json{{"success", true}, {"Record_ID", 61}});
                                  }),
                                  {600, 1600}, 1200, loaded);
// Closed: "Procesado" and the status "Completado", no close button.
RegisterScreen closeDetailProcessed("close_cash_detail_processed", shot([] {
                                        closeServer();
                                        // Close 58 is the one inserted with both the status CO and
                                        // Processed set to true.
                                        return new CloseCashDetailPage(Json{{"success", true}, {"Record_ID", 58}});
                                    }),
                                    {1100, 1300}, 1200, loaded);

} // namespace
