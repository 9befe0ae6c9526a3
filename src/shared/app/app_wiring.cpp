#include "shared/app/app_wiring.h"

#include "shared/app/hold_sale_on_close.h"
#include "shared/app/keyboard_behaviour.h"
#include "shared/app/navigator.h"
#include "shared/app/navigator_session_ui.h"
#include "shared/app/overlay_slots.h"
#include "shared/app/routes.h"
#include "shared/menu_drawer/drawer_services.h"
#include "shared/server_change_keep.h"
#include "shared/session_change_hooks.h"
#include "shared/widgets/print_dialogs.h"
// The composition root: the one file of shared/ that knows the screens.
#include "API/pending_catalogue_write.h"
#include "API/write_answer.h"
#include "platform/server_clock.h"
#include "views/Auth/config_page.h"
#include "views/Auth/config_page_args.h"
#include "views/Auth/login_page.h"
#include "views/Auth/sign_in.h"
#include "views/Home/bpartner/bpartner_create_page.h"
#include "views/Home/bpartner/bpartner_list_page.h"
#include "views/Home/bpartner/bpartner_sync_controller.h"
#include "views/Home/dashboard/dashboard_funtions.h"
#include "views/Home/dashboard/dashboard_page.h"
#include "views/Home/invoice/invoice_payment_details_page.h"
#include "views/Home/invoice/invoice_payment_details_page_args.h"
#include "views/Home/invoice/invoice_payment_page.h"
#include "views/Home/invoice/possibly_sent_batch.h"
#include "views/Home/order/held/held_ticket_page.h"
#include "views/Home/order/held/held_ticket_store.h"
#include "views/Home/order/history/order_detail_page.h"
#include "views/Home/order/history/order_detail_page_args.h"
#include "views/Home/order/history/order_list_page.h"
#include "views/Home/order/history/waiting_order_actions.h"
#include "views/Home/order/history/waiting_refunds.h"
#include "views/Home/order/sale/booked_orders.h"
#include "views/Home/order/sale/booked_sale_check.h"
#include "views/Home/order/sale/order_new_page.h"
#include "views/Home/order/sale/product_selection_popup.h"
#include "views/Home/order/sale/sale_reference_reads.h"
#include "views/Home/product/product_create_page.h"
#include "views/Home/product/product_list_page.h"
#include "views/Home/product/product_sync_controller.h"
#include "views/Home/report/close_cash_detail_page.h"
#include "views/Home/report/close_cash_detail_page_args.h"
#include "views/Home/report/close_cash_start.h"
#include "views/Home/report/close_cash_page.h"
#include "views/Home/report/close_cash_print_carta_funtions.h"
#include "views/Home/report/close_cash_print_pos_funtions.h"
#include "views/Home/settings/debug_page.h"
#include "views/Home/settings/settings_content_page.h"
#include "views/Home/settings/settings_page.h"

ProductSyncOverlay::ProductSyncOverlay(QWidget *parent)
    : SyncProgressCard({&ProductSyncController::instance(),
                        QStringLiteral("syncingProducts"),
                        QStringLiteral("productSyncError"),
                        QStringLiteral("productSyncCard"),
                        QStringLiteral("ProductSyncController.start"),
                        {}},
                       parent)
{}

// The customers card also redraws when the products card changes, as the two
// share the overlay column.
BPartnerSyncOverlay::BPartnerSyncOverlay(QWidget *parent)
    : SyncProgressCard({&BPartnerSyncController::instance(),
                        QStringLiteral("syncingCustomers"),
                        QStringLiteral("customerSyncError"),
                        QStringLiteral("bpartnerSyncCard"),
                        QStringLiteral("BPartnerSyncController.start"),
                        {&ProductSyncController::instance()}},
                       parent)
{}

void installSyncOverlays()
{
    Navigator *nav = navigatorKey().currentState();
    if (!nav || !nav->overlays())
        return;
    nav->overlays()->setCard(OverlaySlot::productSync, new ProductSyncOverlay);
    nav->overlays()->setCard(OverlaySlot::bpartnerSync, new BPartnerSyncOverlay);
}

void registerApplicationRoutes()
{
    Routes &routes = Routes::instance();
    routes.add(route::login, [] { return new LoginPage; });
    routes.add(route::config, [](const ConfigPageArgs &args) {
        QList<Json> list;
        if (args.clients.is_array())
            for (const auto &client : args.clients)
                list.append(client);
        return new ConfigPage(list);
    });
    routes.add(route::dashboard, [] { return new DashboardPage; });
    routes.add(route::productList, [] { return new ProductListPage; });
    routes.add(route::customerList, [] { return new BPartnerListPage; });
    routes.add(route::sale, [](const OrderNewPageArgs &args) { return new OrderNewPage(args); });
    routes.add(route::heldTickets, [] { return new HeldTicketPage; });
    routes.add(route::orderList, [] { return new OrderListPage; });
    routes.add(route::invoicePayment, [] { return new InvoicePaymentPage; });
    routes.add(route::closeCashList, [] { return new CloseCashPage; });
    routes.add(route::settings, [] { return new SettingsPage; });
    routes.add(route::console, [] { return new DebugPage; });
    routes.add(route::changePassword, [] { return makeChangePasswordPage(); });
    routes.add(route::newCustomer, [](const TypedNameArgs &args) { return new BPartnerNewPage(args.name); });
    routes.add(route::newProduct, [](const TypedNameArgs &args) { return new ProductNewPage(args.name); });
    routes.add(route::orderDetail, [](const OrderDetailPageArgs &args) { return new OrderDetailPage(args.order); });
    routes.add(route::receiptDetail,
               [](const InvoicePaymentDetailsPageArgs &args) { return new InvoicePaymentDetailsPage(args.receipt); });
    routes.add(route::closeCashDetail,
               [](const CloseCashDetailPageArgs &args) { return new CloseCashDetailPage(args.record); });
    // What a screen reads of another room without including it: the held
    // tickets show payment names from the sale's reference read, and look up
    // a booked sale's order with the sale's look-up.
    HeldTicketPage::paymentMethodReader = []() -> QCoro::Task<QList<Json>> {
        const ReferenceRead read = co_await fetchPaymentMethods();
        const QList<Json> rows = read.rows;
        co_return rows;
    };
    HeldTicketPage::bookedSaleLookUp = checkBookedSaleBeforeDelete;
    // Before a refund of an order goes out, the history and the sale ask
    // whether a held return of it may still be booked, whoever rang it.
    WaitingRefunds::setHeldReturnReader([](qint64 orderId, const std::optional<QString> &exceptTicketId) {
        return HeldTicketStore::instance().holdsReturnThatMayLand(orderId, exceptTicketId);
    });
}

void wireMenuDrawer()
{
    DrawerServices &drawer = DrawerServices::instance();
    HeldTicketStore &held = HeldTicketStore::instance();
    drawer.heldTicketCount = [] { return HeldTicketStore::instance().count(); };
    drawer.refreshHeldTickets = [] { return HeldTicketStore::instance().refresh(); };
    drawer.activeOrderSaver = [] { return HeldTicketStore::instance().activeOrderSaver(); };
    drawer.preAuth = [](QString userName, QString password) { return preAuth(userName, password); };
    drawer.startCloseCash = [](QPointer<MenuDrawer> menu) { return _handleCloseCashLogic(menu); };
    drawer.stopSynchronisations = {[] { SessionChangeHooks::runAll(); }};
    QObject::disconnect(&held, &HeldTicketStore::countChanged, &drawer, nullptr);
    QObject::connect(&held, &HeldTicketStore::countChanged, &drawer, &DrawerServices::heldTicketCountChanged);
}

void keepWaitingRecordsOnServerChange()
{
    static const bool added = [] {
        ServerChangeKeep::addWaitingRecords(&HeldTicketStore::waitingSales);
        ServerChangeKeep::addWaitingRecords(&invoicepay::waitingBatches);
        ServerChangeKeep::addWaitingRecords(&WaitingOrderActions::keptOnServerChange);
        ServerChangeKeep::addWaitingRecords(&api::PendingCatalogueWrites::keptOnServerChange);
        ServerChangeKeep::addDecidingKey(&bookedorders::isListKey);
        ServerChangeKeep::addDecidingKey([](const QString &key) { return key == api::kServerWorkingSecondsKey; });
        ServerChangeKeep::addDecidingKey(&ServerClock::ownsPreference);
        return true;
    }();
    Q_UNUSED(added);
}

void wireApplicationScreens()
{
    // Enter presses the focused button on every screen.
    installKeyboardBehaviour();
    // Every screen that opens a screen of another part asks the routes.
    registerApplicationRoutes();
    verifyRoutes();
    // What the menu drawer uses of the other parts, and what its log-out stops first.
    wireMenuDrawer();
    // A new sign-in or a log-out stops the catalogue synchronisations first.
    SessionChangeHooks::add([]() -> QCoro::Task<> {
        ProductSyncController::instance().cancelForSessionChange();
        BPartnerSyncController::instance().cancelForSessionChange();
        co_return;
    });
    // A new choice of company, role and organisation drops the old one's pages.
    static const bool choiceResetsAdded = [] {
        SessionChangeHooks::addChoiceReset([] { DashboardChartRows::clearAll(); });
        SessionChangeHooks::addChoiceReset([] { ProductSelectionPopup::clearGlobalCache(); });
        return true;
    }();
    Q_UNUSED(choiceResetsAdded);
    // Confirming the server dialog keeps what may be booked on the server.
    keepWaitingRecordsOnServerChange();
    // A session that ends after a connection failure returns to the login screen.
    SessionUi::setCurrent(std::make_unique<NavigatorSessionUi>([] { return makeScreen(route::login); }));
    // Printing through CUPS with the system print dialog; sharing by the save dialog.
    installDesktopPrintAndShare();
    // The cash-close detail prints the roll and the Letter report.
    CloseCashDetailPage::layouts = {generateCloseCashPOSTicket, generateCloseCashCartaTicket};
}

void holdOpenSaleOnClose(QWidget *window)
{
    holdOpenSaleBeforeClosing(window, [] { return HeldTicketStore::instance().activeOrderSaver(); });
}
