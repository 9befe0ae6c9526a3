// The navigation drawer: its entries in both modes, the guarded navigation
// with the hold of an open sale, a scan that opens nothing, log-out and
// change of role.
#include "API/end_points.h"
#include "API/fe_session.h"
#include "API/pos.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/preferences.h"
#include "shared/app/navigator.h"
#include "shared/localization/localization.h"
#include "shared/app/app_wiring.h"
#include "shared/app/routes.h"
#include "shared/menu_drawer/drawer_services.h"
#include "shared/menu_drawer/drawer_entries.h"
#include "shared/menu_drawer/drawer_entry_button.h"
#include "shared/menu_drawer/logout_confirm_dialog.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/toast/toast_message.h"
#include "support/demo_shop.h"
#include "support/keyboard_steps.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"
#include "API/login_credentials.h"
#include "views/Auth/config_page_args.h"
#include "views/Home/order/held/held_ticket_store.h"
#include "views/Home/order/sale/order_new_page.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Drives the drawer through real mouse clicks and key events over a Navigator whose screens are
// mostly labels recognised by object name. Each test first sets the static session state (Token,
// UserData, POS, LoginCredentials) or the stored tickets, then opens a drawer over the current
// screen, clicks an entry and waits for the navigation, which finishes asynchronously. The entry
// lists and document type choices are also checked as plain function results, without a drawer.
// Because that state belongs to the whole process, init() resets it and builds a new Navigator
// before each test.
QString actionName(DrawerAction a)
{
    switch (a) {
    case DrawerAction::dashboard: return "dashboard";
    case DrawerAction::invoicePayment: return "invoicePayment";
    case DrawerAction::newOrder: return "newOrder";
    case DrawerAction::docTypeOrder: return "docType";
    case DrawerAction::myOrders: return "myOrders";
    case DrawerAction::heldTickets: return "heldTickets";
    case DrawerAction::closeCash: return "closeCash";
    case DrawerAction::myCloseCashs: return "mycloseCashs";
    case DrawerAction::products: return "products";
    case DrawerAction::customers: return "customers";
    case DrawerAction::settings: return "settings";
    case DrawerAction::changeRole: return "changeRole";
    case DrawerAction::console: return "console";
    case DrawerAction::logout: return "logout";
    // There is no default label, so a compiler that checks enum switches can point out an action
    // added later without a name here.
    case DrawerAction::none: break;
    }
    return "none";
}

// Entries as "name" and sections as "#TITLE", for a compact comparison.
QStringList outline(const QList<DrawerItem> &items)
{
    QStringList out;
    for (const DrawerItem &item : items)
        out << (item.isSection ? "#" + item.sectionTitle : actionName(item.action));
    return out;
}

// The object name is what the tests compare with nav->current()->objectName() to tell which screen
// was opened.
QLabel *namedScreen(const QString &name)
{
    auto *label = new QLabel(name);
    label->setObjectName(name);
    return label;
}

// Builds a ticket in the stored layout with version 1. heldCountLabel() sets these beside a
// version 2 entry, which is not counted.
Json heldTicket(const QString &id, const QString &updatedAt)
{
    return Json{{"version", 1},
                {"id", id.toStdString()},
                {"createdAt", "2024-05-01T10:00:00.000"},
                {"updatedAt", updatedAt.toStdString()},
                {"data", Json::object()}};
}

LogoutConfirmDialog *waitForLogoutDialog(QWidget *window)
{
    // The result of the wait is dropped because the pointer says the same: it stays null if no
    // dialog appears within 20 seconds. Callers must check it before use.
    LogoutConfirmDialog *dialog = nullptr;
    (void)QTest::qWaitFor([&] { return (dialog = window->findChild<LogoutConfirmDialog *>()) != nullptr; }, 20000);
    return dialog;
}

} // namespace

// One Navigator is shared by the steps of a test and replaced between tests. The data-driven tests
// run init() and cleanup() around each row, so no row sees the screens or tickets of the row
// before.
class TestMenuDrawer : public QObject
{
    Q_OBJECT

    std::unique_ptr<Navigator> nav;
    // Names of the synchronisations that were stopped, in call order. It stays empty as long as
    // the session is kept.
    QStringList stops;

    // A screen must have been pushed first, since the drawer is opened over nav->current(). Each
    // call asks for a new drawer, which matters where a test has to reload the held tickets.
    MenuDrawer *openOverTop() { return MenuDrawer::openOver(nav->current()); }

private slots:
    void initTestCase()
    {
        // The scale is set once for the whole class, and init() leaves it alone.
        Clock::setTimeScale(0.001);
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
    }

    void init()
    {
        // Comes before the store refresh below, because the key of the held tickets is made from
        // session values.
        resetSessionState();
        Localization::instance().setLanguage("en");
        Preferences::instance().clear();
        // The application's routes and drawer services, with named stand-ins
        // for the screens this test only needs to recognise.
        Routes::instance().clear();
        registerApplicationRoutes();
        DrawerServices::reset();
        wireMenuDrawer();
        stops.clear();
        auto &routes = Routes::instance();
        routes.add(route::login, [] { return namedScreen("login"); });
        routes.add(route::productList, [] { return namedScreen("productList"); });
        routes.add(route::customerList, [] { return namedScreen("customerList"); });
        routes.add(route::config, [](const ConfigPageArgs &args) {
            auto *w = namedScreen("config");
            w->setProperty("clients", QString::fromUtf8(json::dump(args.clients)));
            return w;
        });
        // Set after wireMenuDrawer(), so this recording list is the one in force when a session
        // ends.
        DrawerServices::instance().stopSynchronisations
            = {[this] { stops << "products"; }, [this] { stops << "customers"; }};
        // The store is a singleton and remembers its count. Reading again after the preferences
        // were cleared brings it back to zero, or the next drawer could show tickets of an earlier
        // test.
        async::waitFor(HeldTicketStore::instance().refresh());
        nav = std::make_unique<Navigator>();
        nav->resize(1000, 700);
        // The window has to be shown for the focus and visibility checks to mean anything.
        nav->show();
    }

    void cleanup()
    {
        // Screens and drawers go with the navigator. Objects waiting on deleteLater() are then
        // removed explicitly, because without a running event loop they would linger into the next
        // test.
        nav.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void entryTables_data()
    {
        QTest::addColumn<bool>("pos");
        QTest::addColumn<int>("docTypes");
        QTest::addColumn<int>("held");
        QTest::addColumn<QStringList>("expected");
        // Both modes end with the same entries. The section titles are expected in Spanish
        // although init() selects English, so they do not follow the language.
        const QStringList tail{"#CATÁLOGOS", "products", "customers", "#SISTEMA", "settings", "changeRole", "console"};
        // Without document types a single general "newOrder" entry stands where the type entries
        // would be.
        QTest::newRow("back office, no types")
            << false << 0 << 0 << (QStringList{"dashboard", "#OPERACIONES COMERCIALES", "newOrder", "myOrders"} + tail);
        // Each document type gets its own entry and "newOrder" disappears. Any held count above
        // zero adds one "heldTickets" entry, here for 3.
        QTest::newRow("back office, two types, held")
            << false << 2 << 3
            << (QStringList{"dashboard", "#OPERACIONES COMERCIALES", "docType", "docType", "myOrders", "heldTickets"}
                + tail);
        // Point-of-sale mode adds the invoice payment ahead of the types and a section for closing
        // cash. With a held count of 0 there is no "heldTickets" entry.
        QTest::newRow("point of sale") << true << 2 << 0
                                       << (QStringList{"dashboard", "#OPERACIONES COMERCIALES", "invoicePayment",
                                                       "docType", "docType", "myOrders", "#PUNTO DE VENTA", "closeCash",
                                                       "mycloseCashs"}
                                           + tail);
    }

    void entryTables()
    {
        QFETCH(bool, pos);
        QFETCH(int, docTypes);
        QFETCH(int, held);
        QFETCH(QStringList, expected);
        // The list depends on these inputs alone, so no session state or open drawer is needed
        // here.
        DrawerInputs in;
        in.isPOSMode = pos;
        for (int i = 0; i < docTypes; ++i)
            in.docTypes << Json{{"id", std::to_string(100 + i)}, {"name", "Tipo"}, {"DocSubTypeSO", "WR"}};
        in.heldTicketCount = held;
        QCOMPARE(outline(drawerItems(in)), expected);
        // Log-out is built apart from the list, which is why it is missing from the expected tail.
        QCOMPARE(logoutItem().label(), QString("Logout"));
        QCOMPARE(logoutItem().labelTint, DrawerTint::leave);
    }

    void docTypeEntries_data()
    {
        QTest::addColumn<QByteArray>("docType");
        // A negative value means that no refund type is configured. The test turns it into an
        // empty optional.
        QTest::addColumn<qint64>("refundId");
        QTest::addColumn<bool>("isRefund");
        QTest::addColumn<qint64>("id"); // -1: absent
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("name"); // "<none>": absent
        QTest::addColumn<QString>("subType");
        // An id may arrive as text: "1000050" must become the number 1000050.
        QTest::newRow("id as text") << QByteArray(R"({"id":"1000050","name":"Venta","DocSubTypeSO":"WR"})") << qint64(7)
                                    << false << qint64(1000050) << "Venta"
                                    << "Venta"
                                    << "WR";
        QTest::newRow("integer id") << QByteArray(R"({"id":42,"name":"Factura","DocSubTypeSO":"WI"})") << qint64(7)
                                    << false << qint64(42) << "Factura"
                                    << "Factura"
                                    << "WI";
        // The sub type alone makes this a return: its id 9 differs from the refund type id 7.
        QTest::newRow("RM is a return") << QByteArray(R"({"id":"9","name":"Devolución","DocSubTypeSO":"RM"})")
                                        << qint64(7) << true << qint64(9) << "Devolución"
                                        << "Devolución"
                                        << "RM";
        // The opposite case: the sub type is WR, but id 7 equals the configured refund type id, so
        // it is a return as well.
        QTest::newRow("refund type id") << QByteArray(R"({"id":"7","name":"Nota","DocSubTypeSO":"WR"})") << qint64(7)
                                        << true << qint64(7) << "Nota"
                                        << "Nota"
                                        << "WR";
        // "x7" is no number, so the id is absent rather than 7 or 0. The label falls back to
        // "Name" while the name itself stays absent, so the two can differ.
        QTest::newRow("unparseable id, Name")
            << QByteArray(R"({"id":"x7","Name":"Otro"})") << qint64(7) << false << qint64(-1) << "Otro"
            << "<none>"
            << "<none>";
        // With neither spelling of the name present, the label is the fixed text "Documento", and
        // the name and sub type stay absent.
        QTest::newRow("no names") << QByteArray(R"({"id":"3"})") << qint64(-1) << false << qint64(3) << "Documento"
                                  << "<none>"
                                  << "<none>";
        // The fallback depends on the key being absent, not on its value: an empty "name" is kept
        // and "Name" is not consulted.
        QTest::newRow("empty name") << QByteArray(R"({"id":"3","name":"","Name":"X"})") << qint64(-1) << false
                                    << qint64(3) << ""
                                    << ""
                                    << "<none>";
    }

    void docTypeEntries()
    {
        QFETCH(QByteArray, docType);
        QFETCH(qint64, refundId);
        QFETCH(bool, isRefund);
        QFETCH(qint64, id);
        QFETCH(QString, label);
        QFETCH(QString, name);
        QFETCH(QString, subType);
        const std::optional<qint64> refund = refundId < 0 ? std::nullopt : std::optional<qint64>(refundId);
        // The parse result is dereferenced unchecked, so each row must hold valid JSON.
        const DocTypeChoice c = docTypeChoice(*json::tryParse(docType), refund);
        QCOMPARE(c.isRefund, isRefund);
        QCOMPARE(c.id, id < 0 ? std::nullopt : std::optional<qint64>(id));
        QCOMPARE(c.label, label);
        QCOMPARE(c.name.value_or("<none>"), name);
        QCOMPARE(c.docSubTypeSO.value_or("<none>"), subType);

        // The row: red return icon for returns, and it opens the sale screen with these values.
        POS::docTypesComplete = {*json::tryParse(docType)};
        // Set, like the type list, before the drawer is opened, because its rows are built from
        // these values.
        POS::refundDocTypeID = refund;
        nav->push(namedScreen("home"));
        MenuDrawer *drawer = openOverTop();
        // There is exactly one document type, so looking the row up by its action is unambiguous.
        DrawerEntryButton *row = drawer->entryButton(DrawerAction::docTypeOrder);
        QVERIFY(row);
        QCOMPARE(row->item().glyph, isRefund ? DrawerGlyph::assignmentReturn : DrawerGlyph::addCircle);
        QCOMPARE(row->item().iconTint, isRefund ? DrawerTint::returnType : DrawerTint::none);
        QTest::mouseClick(row, Qt::LeftButton);
        OrderNewPage *sale = nullptr;
        // The cast is repeated on each try and yields null until the sale screen is on top, so
        // `sale` is set once this passes.
        QTRY_VERIFY((sale = qobject_cast<OrderNewPage *>(nav->current())));
        QCOMPARE(sale->isRefund(), isRefund);
        QCOMPARE(sale->docTypeTargetId(), c.id);
        QCOMPARE(sale->docTypeName(), c.name);
        QCOMPARE(sale->docSubTypeSO(), c.docSubTypeSO);
    }

    void heldCountLabel()
    {
        nav->push(namedScreen("home"));
        MenuDrawer *drawer = openOverTop();
        QVERIFY(!drawer->entryButton(DrawerAction::heldTickets));

        // Three readable tickets and one with version 2. The label below says 3, so the fourth is
        // passed over without spoiling the rest of the list.
        Json list = Json::array({heldTicket("a", "2024-05-01T10:00:00.000"), heldTicket("b", "2024-05-02T10:00:00.000"),
                                 heldTicket("c", "2024-05-03T10:00:00.000"), Json{{"version", 2}}});
        // Written straight to the preferences, past the store, whose count therefore stays stale
        // until it reads again.
        Preferences::instance().setString(HeldTicketStore::_key(), QString::fromUtf8(json::dump(list)));
        drawer = openOverTop(); // a new drawer reloads the store
        QTRY_VERIFY(drawer->entryButton(DrawerAction::heldTickets));
        QCOMPARE(drawer->entryButton(DrawerAction::heldTickets)->text(), QString("Held tickets (3)"));
        Localization::instance().setLanguage("es");
        // The drawer that is already open changes its label in place when the language changes.
        QTRY_COMPARE(drawer->entryButton(DrawerAction::heldTickets)->text(), QString("Tickets en espera (3)"));

        // A stored text that does not decode counts as none.
        Preferences::instance().setString(HeldTicketStore::_key(), "{not json");
        // No new drawer this time: the refresh alone must take the entry away from the open one.
        async::waitFor(HeldTicketStore::instance().refresh());
        QCOMPARE(HeldTicketStore::instance().count(), 0);
        QTRY_VERIFY(!drawer->entryButton(DrawerAction::heldTickets));
    }

    void heldTicketKeyFollowsNamespace()
    {
        Token::clientId = 11;
        Token::roleId = 102;
        UserData::id = 100;
        Token::organizationId = 11;
        // The parts are joined by "|" in its percent-encoded form %7C. Role 102 comes before user
        // 100, and the last part marks a session outside point-of-sale mode, so tickets of
        // different sessions are kept apart.
        QCOMPARE(HeldTicketStore::_key(), QString("held_tickets_v1_%7C11%7C102%7C100%7C11%7Cnon-pos"));
    }

    void openSaleIsHeldBeforeNavigating()
    {
        nav->push(namedScreen("home"));
        auto *sale = new OrderNewPage(false);
        // A sale is held only if it has lines. Two of them let the stored ticket be told from an
        // empty one further down.
        sale->setLines({Json{{"productId", 1}}, Json{{"productId", 2}}});
        nav->push(sale);
        MenuDrawer *drawer = openOverTop();
        // Turns null if the drawer is deleted, which shows later whether it survived the visit to
        // the other screen.
        QPointer<MenuDrawer> guard(drawer);

        QTest::mouseClick(drawer->entryButton(DrawerAction::products), Qt::LeftButton);
        QTRY_COMPARE(nav->current()->objectName(), QString("productList"));
        // The ticket moves rather than being copied: one is stored and the sale is left without
        // lines.
        QCOMPARE(HeldTicketStore::instance().count(), 1);
        QVERIFY(sale->lines().isEmpty());
        // Reads the ticket back from the store, so the check covers what was saved and not just
        // the count.
        const auto stored = async::waitFor(HeldTicketStore::instance().load());
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first()["data"]["invoiceLines"].size(), std::size_t(2));
        const auto toasts = ToastHost::forWindow(nav->window())->toasts();
        QVERIFY(!toasts.isEmpty());
        QCOMPARE(toasts.last()->message(), QString("The ticket was placed on hold."));

        // Busy until the opened screen closes: a second tap is ignored.
        QVERIFY(drawer->isBusy());
        QTest::mouseClick(drawer->entryButton(DrawerAction::dashboard), Qt::LeftButton);
        QCoreApplication::processEvents();
        // The three screens are home, the sale and the product list. A second navigation would
        // have changed the depth.
        QCOMPARE(nav->depth(), 3);
        nav->pop();
        QTRY_VERIFY(!drawer->isBusy());
        QVERIFY(guard); // the drawer is seen again on the screen below
        QCOMPARE(nav->current(), sale);

        // An empty sale is not held again.
        QTest::mouseClick(drawer->entryButton(DrawerAction::customers), Qt::LeftButton);
        QTRY_COMPARE(nav->current()->objectName(), QString("customerList"));
        QCOMPARE(HeldTicketStore::instance().count(), 1);
        nav->pop();
        QTRY_VERIFY(!drawer->isBusy());

        // The closed sale screen leaves no hold action behind.
        nav->pop();
        // The popped sale may still be waiting for its deferred deletion. Running that now lets it
        // withdraw its hold action before the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!HeldTicketStore::instance().activeOrderSaver());
    }

    // A scanner's code and Return with the menu open over a sale with lines
    // (keys with no delay, on the entry the menu gave the keyboard, or after
    // a click on the menu): no entry is pressed, the sale is neither held
    // nor given a line, the menu stays, and the notice names the code at the
    // top of the window. A person's Return opens the focused entry.
    void aScanOpensNothingFromTheMenu_data()
    {
        QTest::addColumn<QString>("keys");
        for (const char *keys : {"scan", "scan after a click", "person"})
            QTest::newRow(keys) << QString::fromLatin1(keys);
    }

    void aScanOpensNothingFromTheMenu()
    {
        QFETCH(QString, keys);
        nav->push(namedScreen("home"));
        auto *sale = new OrderNewPage(false);
        sale->setLines({Json{{"productId", 1}}, Json{{"productId", 2}}});
        nav->push(sale);
        nav->activateWindow();
        // QApplication::focusWidget() is null unless a window of the application is active, so the
        // focus check below depends on this wait.
        QVERIFY(QTest::qWaitForWindowActive(nav.get()));
        QPointer<MenuDrawer> drawer = openOverTop();
        QVERIFY(qobject_cast<DrawerEntryButton *>(QApplication::focusWidget()));
        const QString code = QStringLiteral("7413000000017");

        if (keys == QLatin1String("person")) {
            // Focus goes to a known entry, so that the Return has one certain target.
            drawer->entryButton(DrawerAction::products)->setFocus();
            steps::stampedKey(Qt::Key_Return, QStringLiteral("\r"), steps::keyClockNow());
            QTRY_COMPARE(nav->current()->objectName(), QString("productList"));
            // Opening an entry by keyboard takes the same guarded path as a click, so the sale was
            // held on the way.
            QCOMPARE(HeldTicketStore::instance().count(), 1);
            return;
        }
        // The header is part of the menu but no entry, so the click itself opens nothing. It only
        // changes where the scan starts from.
        if (keys == QLatin1String("scan after a click"))
            QTest::mouseClick(drawer->findChild<QWidget *>(QStringLiteral("drawerHeader")), Qt::LeftButton);
        steps::scanCode(code);

        // The pointer is tested first, so a drawer that was deleted fails the check instead of
        // being dereferenced.
        QVERIFY(drawer && drawer->isVisible() && !drawer->isBusy());
        QCOMPARE(nav->current(), sale);
        QCOMPARE(nav->depth(), 2);
        QCOMPARE(HeldTicketStore::instance().count(), 0);
        QCOMPARE(sale->lines().size(), 2);
        // Catches an entry left pressed by a key whose release never acted on it, which the depth
        // and ticket checks would miss.
        for (DrawerEntryButton *entry : drawer->entryButtons())
            QVERIFY(!entry->isDown());
        QStringList notices;
        // Only the host at the top edge is read. The whole list is compared, so a second notice
        // for the same scan would fail too.
        for (ToastWidget *toast : ToastHost::forWindow(nav->window(), ToastHost::Edge::top)->toasts())
            notices << toast->message();
        QCOMPARE(notices, QStringList{code + QStringLiteral(" was not taken: close the menu and scan again")});
    }

    void failingHoldClearsBusyAndReachesHook()
    {
        nav->push(namedScreen("home"));
        MenuDrawer *drawer = openOverTop();
        // Its address serves as the identity under which the hold action is registered. The same
        // address is passed again to clear it.
        int owner = 0;
        HeldTicketStore::instance().setActiveOrderSaver(
            []() -> QCoro::Task<bool> {
                // The delay makes the error arise after the coroutine was suspended, not inside
                // the click, so it must travel through the awaiting code.
                co_await async::delay(std::chrono::milliseconds(1));
                throw std::runtime_error("disk full");
            },
            &owner);
        QStringList reported;
        // The handler is global, so the earlier one is kept and put back afterwards. The
        // replacement refers to the local `reported` and must not outlive this function.
        const auto previous = async::unhandledErrorHandler();
        async::setUnhandledErrorHandler([&](std::exception_ptr e, const QString &) { reported << async::describe(e); });

        QTest::mouseClick(drawer->entryButton(DrawerAction::settings), Qt::LeftButton);
        QVERIFY(drawer->isBusy());
        QTRY_COMPARE(reported.size(), 1);
        QVERIFY(reported.first().contains("disk full"));
        QVERIFY(!drawer->isBusy());
        // A hold that fails stops the navigation: home is still the only screen, and the drawer is
        // free for another try.
        QCOMPARE(nav->depth(), 1);
        async::setUnhandledErrorHandler(previous);
        HeldTicketStore::instance().clearActiveOrderSaver(&owner);
    }

    void logoutNoChangesNothing()
    {
        LoginCredentials::usuarioController = "cajero";
        LoginCredentials::claveController = "secret";
        Token::authorization = "Bearer abc";
        nav->push(namedScreen("home"));
        MenuDrawer *drawer = openOverTop();
        // Pressing No and closing the dialog must have the same effect. The second round also
        // shows that log-out can be asked for again after a refusal.
        for (bool viaClose : {false, true}) {
            QTest::mouseClick(drawer->entryButton(DrawerAction::logout), Qt::LeftButton);
            LogoutConfirmDialog *dialog = waitForLogoutDialog(nav->window());
            QVERIFY(dialog);
            if (viaClose)
                dialog->reject();
            else
                dialog->noButton()->click();
            // Removes the answered dialog before the next round. Otherwise findChild() could
            // return the old one instead of the one just opened.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        QCOMPARE(LoginCredentials::usuarioController, QString("cajero"));
        QCOMPARE(Token::authorization, std::optional<QString>("Bearer abc"));
        QVERIFY(stops.isEmpty());
        QCOMPARE(nav->current()->objectName(), QString("home"));
    }

    void logoutYesClearsTheSession()
    {
        // A signed-in point-of-sale session.
        EndPoints::baseURL = "https://shop.example";
        LoginCredentials::usuarioController = "cajero";
        LoginCredentials::claveController = "secret";
        Token::authorization = "Bearer abc";
        Token::preAuthorization = "Bearer pre";
        Token::clientId = 11;
        Token::roleId = 102;
        Token::organizationId = 11;
        Token::warehouseId = 50;
        hasFEConfig = true;
        fePACID = 5;
        // Kept before logging out, because the counter is checked by its change: it must go up by
        // exactly one.
        const qint64 generation = feSessionGeneration;
        UserData::id = 100;
        UserData::uu = "uu-1";
        UserData::name = "Cajero";
        UserData::email = "c@example.com";
        UserData::rolName = "Caja";
        UserData::clientName = "Tienda";
        UserData::organizations = {Json{{"id", 11}, {"name", "Tienda"}}};
        // Puts the user's values into the preferences, so the search for "UserData_" keys at the
        // end has something that must have been removed.
        UserData::saveToCache();
        POS::cPosID = 1000000;
        POS::isPOSMode = true;
        POS::isModifyPrice = true;
        POS::docTypeID = 7;
        POS::refundDocTypeID = 8;
        POS::priceListID = 3;
        POS::orgInfoUid = "org-uid";
        POS::docTypesComplete = {Json{{"id", "7"}, {"name", "Venta"}}};
        POS::documentActions = {{{"code", "CO"}, {"name", "Completar"}}};
        POS::printerLogo = QByteArray("png");
        POS::printerLogoIsCustom = true;
        POS::printerName = "Mi Tienda";
        POS::printerHeader1 = "Gracias";
        // A key of the held tickets' family that must outlast the session, unlike the cached user
        // data.
        Preferences::instance().setString("held_tickets_v1_keep", "[]");

        nav->push(namedScreen("below"));
        // With a second screen in place the test can tell what log-out does to the stack: login
        // replaces "top" while "below" stays, so the depth remains 2.
        nav->push(namedScreen("top"));
        MenuDrawer *drawer = openOverTop();
        QTest::mouseClick(drawer->entryButton(DrawerAction::logout), Qt::LeftButton);
        LogoutConfirmDialog *dialog = waitForLogoutDialog(nav->window());
        QVERIFY(dialog);
        QCOMPARE(dialog->yesButton()->text(), QString("Yes"));
        dialog->yesButton()->click();
        QTRY_COMPARE(nav->current()->objectName(), QString("login"));

        // Both synchronisations are stopped, once each and in the order of the configured list.
        QCOMPARE(stops, (QStringList{"products", "customers"}));
        QCOMPARE(nav->depth(), 2);
        QCOMPARE(nav->screens().first()->objectName(), QString("below"));
        QVERIFY(LoginCredentials::usuarioController.isEmpty() && LoginCredentials::claveController.isEmpty());
        QVERIFY(!Token::authorization && !Token::preAuthorization && !Token::clientId && !Token::roleId
                && !Token::organizationId && !Token::warehouseId);
        QVERIFY(!hasFEConfig && !fePACID);
        QCOMPARE(feSessionGeneration, generation + 1);
        QVERIFY(!UserData::id && !UserData::name && !UserData::email && !UserData::rolName);
        QVERIFY(UserData::organizations.isEmpty());
        QVERIFY(!POS::isPOSMode && !POS::isModifyPrice && !POS::docTypeID && !POS::refundDocTypeID && !POS::priceListID
                && !POS::orgInfoUid);
        QVERIFY(POS::docTypesComplete.isEmpty() && POS::documentActions.isEmpty());
        // The logo is dropped here, while the printer's name and header line are among the values
        // kept.
        QVERIFY(!POS::printerLogo && !POS::printerLogoIsCustom);
        // Looks for the prefix over all keys, so a user field cached later under it is covered
        // without a change here.
        for (const QString &key : Preferences::instance().keys())
            QVERIFY2(!key.startsWith("UserData_"), qPrintable(key));
        // Kept.
        QCOMPARE(EndPoints::baseURL, std::optional<QString>("https://shop.example"));
        QCOMPARE(POS::cPosID, std::optional<qint64>(1000000));
        QCOMPARE(UserData::uu, std::optional<QString>("uu-1"));
        QCOMPARE(UserData::clientName, std::optional<QString>("Tienda"));
        QCOMPARE(POS::printerName, std::optional<QString>("Mi Tienda"));
        QCOMPARE(POS::printerHeader1, std::optional<QString>("Gracias"));
        QVERIFY(Preferences::instance().containsKey("held_tickets_v1_keep"));
    }

    void changeRole_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("succeeds");
        // Number of token requests the server must have received, which tells a refused sign-in
        // from one that was not attempted.
        QTest::addColumn<int>("requests");
        // Spaces around the user name and after the password do not prevent the sign-in.
        QTest::newRow("signs in again") << " cajero "
                                        << "Caja.2024 " << true << 1;
        QTest::newRow("changed password") << "cajero"
                                          << "wrong" << false << 1;
        // An empty password leads to the login screen without asking the server, hence 0 requests.
        QTest::newRow("empty password") << "cajero"
                                        << "" << false << 0;
    }

    void changeRole()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, succeeds);
        QFETCH(int, requests);
        FakeIdempiere fake;
        fake.start();
        DemoShop::seed(fake, DemoShopOptions{5, 2});
        // Points the application at the fake server, whose demo shop was seeded first, before any
        // click can send a request.
        EndPoints::baseURL = fake.server().baseUrl();
        LoginCredentials::usuarioController = user;
        LoginCredentials::claveController = password;
        Token::authorization = "Bearer abc";
        UserData::name = "Cajero";

        nav->push(namedScreen("below"));
        nav->push(namedScreen("top"));
        MenuDrawer *drawer = openOverTop();
        QTest::mouseClick(drawer->entryButton(DrawerAction::changeRole), Qt::LeftButton);
        if (succeeds) {
            QTRY_COMPARE_WITH_TIMEOUT(nav->current()->objectName(), QString("config"), 10000);
            // On success the config screen is pushed over both screens, so the user can still go
            // back: below, top and config make 3.
            QCOMPARE(nav->depth(), 3);
            QVERIFY(nav->current()->property("clients").toString().contains(QString::number(DemoShop::kClientId)));
            // The running session is untouched at this point: its token is still the old one and
            // no synchronisation was stopped.
            QCOMPARE(Token::authorization, std::optional<QString>("Bearer abc"));
            QVERIFY(stops.isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(nav->current()->objectName(), QString("login"), 10000);
            // On failure the whole stack gives way to login, so the depth is 1. Log-out, in
            // contrast, replaces just the top screen.
            QCOMPARE(nav->depth(), 1);
            QVERIFY(!Token::authorization && !UserData::name);
            QVERIFY(LoginCredentials::usuarioController.isEmpty());
            // The failed change ends the session with the same stops as log-out, in the same
            // order.
            QCOMPARE(stops, (QStringList{"products", "customers"}));
        }
        QCOMPARE(fake.server().requestsTo("POST", "/api/v1/auth/tokens").size(), requests);
    }
};

QUENFOLD_TEST_MAIN(TestMenuDrawer)
#include "tst_menu_drawer.moc"
