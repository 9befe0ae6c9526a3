/*
 * Drives the cash close screens in a real Navigator window against a fake server that holds the
 * closes in tables. Printing and sharing go to recording services, except in the CUPS test. What
 * lasts for the whole run is set once in initTestCase(), while init() builds server, session
 * globals and window anew for each test. A test then replaces single routes of the fake to refuse,
 * delay or lose an answer, acts through the drawer or the page's buttons, and checks the toasts,
 * the current screen, the stored closes and the number of requests sent.
 */
#include "shared/app/app_wiring.h"
#include "support/applied_theme.h"
#include "support/fake_close_cash.h"
#include "support/fake_idempiere.h"
#include "support/keyboard_steps.h"
#include "support/measured_contrast.h"
#include "support/recording_print_service.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "API/end_points.h"
#include "API/pos.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "shared/app/navigator.h"
#include "shared/localization/localization.h"
#include "shared/menu_drawer/drawer_entry_button.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/glass_switch.h"
#include "shared/widgets/read_retry.h"
#include "views/Home/report/close_cash_detail_page.h"
#include "views/Home/report/close_cash_start.h"
#include "views/Home/report/close_cash_page.h"
#include "views/Home/report/report_widgets.h"

#include "platform/printing/cups_print_service.h"

#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QScopeGuard>
#include <QPointer>
#include <QPushButton>
#include <memory>

namespace {

// Collects the texts of all labels below root, then those of the status pills, so the order is not
// that on screen and callers should test with contains(). Hidden labels count too. A null root
// gives an empty list, which makes a contains() check fail instead of crashing.
QStringList labelTexts(QWidget *root)
{
    QStringList out;
    if (!root)
        return out;
    for (QLabel *l : root->findChildren<QLabel *>())
        out << l->text();
    for (StatusPillLabel *p : root->findChildren<StatusPillLabel *>())
        out << p->text();
    return out;
}

// Reads the toasts of the window's default host. Notices at the top edge are asked for with
// ToastHost::Edge::top, as the scan test does.
QStringList toastTexts(QWidget *window)
{
    QStringList out;
    for (ToastWidget *t : ToastHost::forWindow(window)->toasts())
        out << t->message();
    return out;
}

} // namespace

// The cash close on screen: the start from the drawer, the list with its
// switch, and the detail with its close action and printing.
class TestCloseCashScreens : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeIdempiere> fake;
    // Switches of the installed close routes; startFailures() uses processServerError to make the
    // recalculation answer with an error.
    std::shared_ptr<FakeCloseCashKnobs> knobs;
    // Owns the window under test. cleanup() destroys it before the fake, so that the screens go
    // while their server still exists.
    std::unique_ptr<Navigator> nav;
    // Plain pointers to the recording services, filled by installRecordingOutputs(). The CUPS test
    // replaces the print service and has to point printer at a new recorder afterwards.
    RecordingPrintService *printer = nullptr;
    RecordingShareService *share = nullptr;
    // Ids of the records that init() inserts, valid for the current test only.
    qint64 ana = 0, beto = 0, pos = 0, cash = 0;
    // Both paths are compared with what the fake received; for a single close the tests append "/"
    // and its id to the model path.
    const QString process = QStringLiteral("/api/v1/processes/qvr_closecash_process");
    const QString model = QStringLiteral("/api/v1/models/QVR_CloseCash");

    // Polls up to 3 seconds for a visible question and returns null when none appears. Hidden ones
    // are passed over, because an answered dialog can still be a child of the window when the next
    // one is asked.
    QuestionDialog *waitForQuestion()
    {
        QuestionDialog *dialog = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (QuestionDialog *d : nav->window()->findChildren<QuestionDialog *>())
                    if (d->isVisible())
                        dialog = d;
                return dialog != nullptr;
            },
            3000);
        return dialog;
    }
    // Waits up to 5 seconds until the top screen is a T. Returns null when another screen is still
    // there, so callers check the result before using it.
    template<typename T>
    T *waitForTop()
    {
        (void)QTest::qWaitFor([&] { return qobject_cast<T *>(nav->current()) != nullptr; }, 5000);
        return qobject_cast<T *>(nav->current());
    }
    // Pushes a detail for the given first record and waits for its load to end, at most 5 seconds;
    // a timeout is not reported, the page is returned anyway.
    CloseCashDetailPage *openDetail(const Json &first, int width = 1000)
    {
        nav->resize(width, 800);
        auto *page = new CloseCashDetailPage(first);
        nav->push(page);
        // Sized directly as well, so that the page has exactly the asked width; detailLayouts()
        // depends on a single pixel between 699 and 700.
        page->resize(width, 760);
        [[maybe_unused]] bool loaded = QTest::qWaitFor([&] { return !page->state().isLoading(); }, 5000);
        return page;
    }
    // A draft of the given user on this test's terminal, dated 08:00. The clock in init() stands
    // at 18:30:05 that day, so a draft brought up to date can be told from an untouched one.
    qint64 draftOf(qint64 rep)
    {
        return addFakeCloseCash(
            *fake, {{"SalesRep_ID", rep}, {"C_POS_ID", pos}, {"DocStatus", "DR"}, {"DateTrx", "2024-05-06T08:00:00Z"}});
    }

private slots:
    void initTestCase()
    {
        // Times that go through Clock run at a thousandth of their length, so toasts may be gone
        // soon; a test that needs one to stay sets the scale back to 1.
        Clock::setTimeScale(0.001);
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
        installRecordingOutputs(printer, share);
        // The drawer starts the cash close, and lists open by name, as in the program.
        registerApplicationRoutes();
        wireMenuDrawer();
        // Replaces the real reports by short texts that carry the kind and the id: close 57 gives
        // "%PDF roll 57" or "%PDF letter 57". A print test can so tell which layout ran and for
        // which close. A record without an id would show 0.
        CloseCashDetailPage::layouts
            = {[](CloseCashRecord r) -> QCoro::Task<QByteArray> {
                   co_return QByteArray("%PDF roll ") + QByteArray::number(json::integer(r, "id").value_or(0));
               },
               [](CloseCashRecord r) -> QCoro::Task<QByteArray> {
                   co_return QByteArray("%PDF letter ") + QByteArray::number(json::integer(r, "id").value_or(0));
               }};
    }

    void init()
    {
        // Comes first, because the session values below are set on top of the reset state.
        resetSessionState();
        Localization::instance().setLanguage("es");
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        fake->setAuthRequired(false);
        knobs = installCloseCashRoutes(*fake);
        // Read only after start(), when the fake is listening and has an address to give.
        EndPoints::baseURL = fake->baseUrl();
        Token::authorization = QStringLiteral("Bearer close-token");
        ana = fake->insert("AD_User", {{"Name", "Ana"}});
        beto = fake->insert("AD_User", {{"Name", "Beto"}});
        pos = fake->insert("C_POS", {{"Name", "Caja 1"}});
        cash = fake->insert("C_POSTenderType", {{"Name", "Efectivo"}});
        // The start looks for a draft of this user, and a close it creates carries this user and
        // this terminal.
        UserData::id = ana;
        POS::cPosID = pos;
        POS::isPOSMode = true;
        // A fixed time makes the date sent to the server predictable: the tests expect it as
        // 2024-05-06T18:30:05Z.
        Clock::setNow(QDateTime(QDate(2024, 5, 6), QTime(18, 30, 5)));
        // The recorders live for the whole run, so what an earlier test printed, saved or set to
        // fail is cleared here.
        printer->jobs.clear();
        printer->printSucceeds = true;
        share->files.clear();
        nav = std::make_unique<Navigator>();
        // A plain bottom screen, which gives the drawer something to open over before any close
        // screen exists.
        auto *home = new QLabel(QStringLiteral("home"));
        nav->push(home);
        nav->resize(1000, 800);
        nav->show();
    }

    void cleanup()
    {
        // The order matters: the window goes first, then the objects waiting in deleteLater() are
        // really deleted, and only then do the clock and the server they may still use go away.
        nav.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Clock::reset();
        fake.reset();
    }

    // ---- The start from the drawer -------------------------------------

    void startReusesTheDraft()
    {
        const qint64 draft = draftOf(ana);
        // Held by QPointer, since the drawer may be deleted once the detail opens; the last check
        // below looks at it only if it is still there.
        QPointer<MenuDrawer> drawer = MenuDrawer::openOver(nav->current());
        // Spawned and not waited for, so that the busy mark can be seen while the requests are
        // still on their way.
        async::spawn(_handleCloseCashLogic(drawer));
        QVERIFY(drawer->isCashCloseLoading());
        auto *detail = waitForTop<CloseCashDetailPage>();
        QVERIFY(detail);
        // The detail receives only the id of the close, not its data; it loads the rest itself.
        QCOMPARE(detail->state().firstRecord(), Json({{"success", true}, {"Record_ID", draft}}));
        QCOMPARE(fake->server().countTo("POST", model), 0);
        // An existing draft is brought up to date by one PUT that carries nothing but the new
        // date, and is then recalculated once.
        const QList<FakeRequest> puts = fake->server().requestsTo("PUT", model + "/" + QString::number(draft));
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts[0].json(), Json({{"DateTrx", "2024-05-06T18:30:05Z"}}));
        QCOMPARE(fake->server().countTo("POST", process), 1);
        if (drawer)
            QVERIFY(!drawer->isCashCloseLoading());
    }

    // With no draft of the session's user, the close is created first and then recalculated. The
    // other user's draft is on the same terminal, so the user alone makes the difference.
    void startCreatesACloseWhenThereIsNoDraft()
    {
        draftOf(beto); // another user's draft does not count
        QPointer<MenuDrawer> drawer = MenuDrawer::openOver(nav->current());
        async::spawn(_handleCloseCashLogic(drawer));
        auto *detail = waitForTop<CloseCashDetailPage>();
        QVERIFY(detail);
        const FakeRequest post = fake->server().requestsTo("POST", model).first();
        // Compared as serialized text: user and terminal go out as objects with an id, the date as
        // a string.
        QCOMPARE(
            post.json().dump(),
            Json({{"SalesRep_ID", {{"id", ana}}}, {"C_POS_ID", {{"id", pos}}}, {"DateTrx", "2024-05-06T18:30:05Z"}})
                .dump());
        QCOMPARE(fake->server().countTo("POST", process), 1);
        // A close without an id would give 0 here and fail the next check with a clear result.
        const qint64 created = json::integer(detail->state().firstRecord(), "Record_ID").value_or(0);
        QVERIFY(created > 0);
        // The terminal's name is not in the first record, so it can appear only after the detail's
        // own load.
        QTRY_VERIFY(!detail->state().isLoading());
        QVERIFY(labelTexts(detail->body()).contains(QStringLiteral("Caja 1")));
    }

    // The fault's text also carries its parameter: "lookup401" means a look-up refused with status
    // 401, and "lookup:[]" one answered 200 with the body "[]". Plain "lookup" loses the
    // connection.
    void startFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("toast");
        QTest::newRow("no terminal") << "terminal"
                                     << "Error al crear el cierre de caja";
        QTest::newRow("look-up without answer")
            << "lookup"
            << "No se pudo verificar el cierre de caja abierto (sin respuesta del servidor).";
        // A refused look-up is not "no draft": nothing is created.
        QTest::newRow("look-up refused 401") << "lookup401"
                                             << "No se pudo verificar el cierre de caja abierto (HTTP 401).";
        QTest::newRow("look-up refused 500") << "lookup500"
                                             << "No se pudo verificar el cierre de caja abierto (HTTP 500).";
        // A 200 that is no page of closes is not "no draft" either.
        const QString unreadable = QStringLiteral("No se pudo verificar el cierre de caja abierto (respuesta ilegible).");
        QTest::newRow("look-up answered a list") << "lookup:[]" << unreadable;
        QTest::newRow("look-up records no list") << "lookup:{\"records\":{}}" << unreadable;
        QTest::newRow("look-up rows no maps") << "lookup:{\"records\":[1,2]}" << unreadable;
        QTest::newRow("re-date refused") << "redate"
                                         << "Error al cerrar el cierre de caja.";
        QTest::newRow("recalculation refused") << "process"
                                               << "Error al ejecutar el proceso de cierre de caja (HTTP 500).";
        QTest::newRow("create refused") << "create"
                                        << "Error al crear y completar el cierre de caja.";
    }
    // Sets up one fault, runs the start to its end and expects a single toast, a free drawer entry
    // and no detail on top.
    void startFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, toast);
        if (fault == "terminal") {
            POS::cPosID.reset();
        } else if (fault == "lookup") {
            // The branches go from the narrow to the wide match. If startsWith("lookup") came
            // before "lookup:", the row "lookup:[]" would cut out ":[]", which toInt() turns into
            // status 0.
            fake->server().route("GET", model, [](const FakeRequest &) { return FakeResponse::dropConnection(); });
        } else if (fault.startsWith("lookup:")) {
            const QByteArray body = fault.mid(7).toUtf8();
            fake->server().route("GET", model, [body](const FakeRequest &) { return FakeResponse::raw(200, body); });
        } else if (fault.startsWith("lookup")) {
            const int status = fault.mid(6).toInt();
            fake->server().route("GET", model,
                                 [status](const FakeRequest &) { return FakeResponse::error(status, "x"); });
        } else if (fault == "redate") {
            // Needs a draft of the session's user, since only a start that found one sends the PUT
            // refused here.
            draftOf(ana);
            fake->server().routeRegex("PUT", model + "/[0-9]+",
                                      [](const FakeRequest &) { return FakeResponse::error(500, "x"); });
        } else if (fault == "process") {
            draftOf(ana);
            knobs->processServerError = true;
        } else if (fault == "create") {
            // Without a draft the start goes on to the create, which is the request refused here.
            fake->server().route("POST", model, [](const FakeRequest &) { return FakeResponse::error(500, "x"); });
        }
        QPointer<MenuDrawer> drawer = MenuDrawer::openOver(nav->current());
        async::waitFor(_handleCloseCashLogic(drawer));
        // No detail opened, so the drawer has to be there still, with its entry free for another
        // try.
        QVERIFY(drawer);
        QVERIFY(!drawer->isCashCloseLoading());
        QCOMPARE(toastTexts(nav->window()), QStringList{toast});
        QVERIFY(!qobject_cast<CloseCashDetailPage *>(nav->current()));
        if (fault == "terminal" || fault.startsWith("lookup"))
            QCOMPARE(fake->server().requestsTo("POST", model).size() + fake->server().requestsTo("PUT", model).size(),
                     0);
        // A draft that could not be given its new date must not be recalculated either.
        if (fault == "redate")
            QCOMPARE(fake->server().countTo("POST", process), 0);
    }

    // The create's answer is lost after the server stored the close: the
    // draft is read again and that close is brought up to date and opened,
    // one close in all.
    void lostCreateAnswerReadsTheDraftAgain()
    {
        // The create below answers after 3000 ms and the client gives up after 300 ms. Both go
        // through stretched(), so the answer stays far too late on a slow machine as well.
        HttpSettings::setTransferTimeout(testenv::stretched(std::chrono::milliseconds(300)));
        // Restores the timeout even when a QVERIFY leaves the function early; otherwise the next
        // tests would run with the short one.
        auto cleanup = qScopeGuard([] { HttpSettings::setTransferTimeout(std::chrono::seconds(60)); });
        FakeIdempiere *f = fake.get();
        // Stores the close before the delay starts, with the date the client sent, so that the
        // second look-up finds the record although its answer was not received.
        fake->server().route("POST", model, [f, this](const FakeRequest &r) {
            addFakeCloseCash(*f,
                             {{"SalesRep_ID", ana},
                              {"C_POS_ID", pos},
                              {"DocStatus", "DR"},
                              {"DateTrx", json::text(r.json(), "DateTrx").toStdString()}});
            return FakeResponse::json(Json::object(), 201).after(testenv::stretched(std::chrono::milliseconds(3000)));
        });
        QPointer<MenuDrawer> drawer = MenuDrawer::openOver(nav->current());
        async::spawn(_handleCloseCashLogic(drawer));
        auto *detail = waitForTop<CloseCashDetailPage>();
        QVERIFY(detail);
        // One POST and one stored close: a lost answer must not lead to a second create.
        QCOMPARE(fake->server().countTo("POST", model), 1);
        QCOMPARE(fake->records("QVR_CloseCash").size(), size_t(1));
        const qint64 id = fake->records("QVR_CloseCash")[0]["id"].get<qint64>();
        QCOMPARE(detail->state().firstRecord(), Json({{"success", true}, {"Record_ID", id}}));
        QCOMPARE(fake->server().countTo("POST", process), 1);

        // Lost with nothing stored: the failure, and no detail. The detail
        // has no back: it is left through the drawer, for the list.
        QPointer<MenuDrawer> away = MenuDrawer::openOver(detail);
        QTRY_VERIFY(away && away->isVisible());
        QTest::mouseClick(away->entryButton(DrawerAction::myCloseCashs), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<CloseCashPage *>(nav->current()));
        // Emptied so that neither the look-up before the create nor the one after it finds a
        // draft; the new route stores nothing.
        fake->clearTable("QVR_CloseCash");
        fake->server().route("POST", model,
                             [](const FakeRequest &) { return FakeResponse::json(Json::object(), 201).after(testenv::stretched(std::chrono::milliseconds(3000))); });
        QPointer<MenuDrawer> again = MenuDrawer::openOver(nav->current());
        async::waitFor(_handleCloseCashLogic(again));
        // Only the beginning is fixed, as the rest is the text of the exception. The last toast is
        // taken because older ones may still be shown.
        QVERIFY(toastTexts(nav->window()).last().startsWith(QStringLiteral("Excepción inesperada: ")));
        QVERIFY(!qobject_cast<CloseCashDetailPage *>(nav->current()));
    }

    // The recalculation answered 200 with no "isError": false of its own:
    // its failure, then the draft is read again while the entry stays
    // busy; no detail opens, and the entry is free afterwards.
    void unreadableRecalculationReadsTheDraftAgain_data()
    {
        // Neither answer holds a boolean false: the first lacks the key and the second has a text
        // in its place. Status 200 alone does not count as success.
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("no isError") << QByteArray("{\"summary\":\"Cierre de caja calculado\"}");
        QTest::newRow("isError as text") << QByteArray("{\"isError\":\"true\"}");
    }
    void unreadableRecalculationReadsTheDraftAgain()
    {
        QFETCH(QByteArray, answer);
        const qint64 draft = draftOf(ana);
        fake->server().route("POST", process, [answer](const FakeRequest &) { return FakeResponse::raw(200, answer); });
        QPointer<MenuDrawer> drawer = MenuDrawer::openOver(nav->current());
        bool busyWhileReread = false;
        // Watches the server from the side, as the second look-up happens inside the awaited call.
        // At the first GET no process request has been counted; at the GET after the recalculation
        // the count is 1, and only that one records the busy mark. With the drawer as context the
        // connection ends if the drawer is deleted.
        const QMetaObject::Connection watch
            = connect(&fake->server(), &FakeServer::requestReceived, drawer.data(), [&](const FakeRequest &r) {
                  if (r.method == "GET" && r.path == model && fake->server().countTo("POST", process) == 1)
                      busyWhileReread = drawer && drawer->isCashCloseLoading();
              });
        async::waitFor(_handleCloseCashLogic(drawer));
        // The handler refers to locals of this function, so it is disconnected as soon as the
        // start has ended.
        disconnect(watch);
        QVERIFY(drawer);
        QVERIFY(!drawer->isCashCloseLoading());
        QCOMPARE(toastTexts(nav->window()), QStringList{"El proceso no pudo calcular el cierre de caja."});
        QVERIFY(!qobject_cast<CloseCashDetailPage *>(nav->current()));
        // Two reads of the closes: the look-up at the start and the one after the unreadable
        // answer.
        QCOMPARE(fake->server().countTo("GET", model), 2);
        QVERIFY(busyWhileReread);
        QCOMPARE(fake->server().countTo("POST", process), 1);
        QCOMPARE(fake->server().countTo("POST", model), 0);
        // The draft from the beginning is still the only close; nothing was created next to it.
        QCOMPARE(fake->records("QVR_CloseCash").size(), size_t(1));
        QCOMPARE(fake->records("QVR_CloseCash")[0]["id"].get<qint64>(), draft);
    }

    // ---- The list -------------------------------------------------------

    void listWithItsSwitch()
    {
        // The values return formatted on the card: 1234.5 as "$1,234.50", and 21:00 on 2 May as
        // "02/05/2024 09:00 PM", day first and with the hour unchanged.
        addFakeCloseCash(*fake,
                         {{"SalesRep_ID", ana},
                          {"C_POS_ID", pos},
                          {"DocStatus", "CO"},
                          {"GrandTotal", 1234.5},
                          {"DateTrx", "2024-05-02T21:00:00Z"},
                          {"DateFrom", "2024-05-02T08:00:00Z"}});
        // Belongs to another user, so it shows only with the switch off. It has the later date and
        // no status, and is expected as the first card further down.
        addFakeCloseCash(*fake, {{"SalesRep_ID", beto}, {"C_POS_ID", pos}, {"DateTrx", "2024-05-03T21:00:00Z"}});
        auto *page = new CloseCashPage;
        nav->push(page);
        QTRY_VERIFY(!page->isLoading());
        QVERIFY(page->onlyMine());
        QCOMPARE(page->cards().size(), 1);
        const QStringList texts = labelTexts(page->cards()[0]);
        QVERIFY2(texts.contains(QStringLiteral("$1,234.50")), qPrintable(texts.join('|')));
        QVERIFY(texts.contains(QStringLiteral("Completado")));
        QVERIFY(texts.contains(QStringLiteral("02/05/2024 09:00 PM")));

        page->onlyMineSwitch()->setValue(false);
        page->setOnlyMine(false);
        QTRY_VERIFY(!page->isLoading());
        QCOMPARE(page->cards().size(), 2);
        // No status: no pill, only the orders text.
        QVERIFY(page->cards()[0]->findChildren<StatusPillLabel *>().isEmpty());

        // A narrow card stacks its dates.
        nav->resize(380, 800);
        // Polled because the new width reaches the card through the event loop. The same card has
        // to go back to one row when the window is wide again.
        QTRY_VERIFY(static_cast<CloseCashCard *>(page->cards()[0])->datesStacked());
        nav->resize(1000, 800);
        QTRY_VERIFY(!static_cast<CloseCashCard *>(page->cards()[0])->datesStacked());
    }

    // Two loads overlap on purpose. The push starts the filtered one, which is refused after a
    // delay of 400, and switching the filter off at once starts a second one that is answered
    // immediately. The page must keep the answer to its latest question, whatever comes in later.
    void listShowsNoRecordsOnErrorsAndOnlyTheLatestAnswer()
    {
        addFakeCloseCash(*fake, {{"SalesRep_ID", beto}, {"C_POS_ID", pos}, {"DateTrx", "2024-05-03T21:00:00Z"}});
        // The only-mine answer comes late; the switch has moved on by then.
        fake->server().route("GET", model, [this](const FakeRequest &r) {
            // An empty filter marks the request for all closes; with the switch on, the filter is
            // set.
            if (r.query(QStringLiteral("$filter")).isEmpty())
                return FakeResponse::json(Json{
                    {"records",
                     Json::array(
                         {fake->record("QVR_CloseCash", fake->records("QVR_CloseCash")[0]["id"].get<qint64>())})}});
            return FakeResponse::error(500, "x").after(400);
        });
        auto *page = new CloseCashPage;
        nav->push(page);
        page->setOnlyMine(false);
        QTRY_VERIFY(!page->isLoading());
        QCOMPARE(page->cards().size(), 1);
        // A fixed wait, longer than the delay of 400, so that the late refusal has arrived when
        // the cards are counted again.
        QTest::qWait(600);
        QCOMPARE(page->cards().size(), 1); // the late, refused answer was dropped

        // The same refusal now belongs to the latest load and must count: the page reports a
        // failure, which is something else than an empty list.
        page->setOnlyMine(true);
        QTRY_VERIFY(!page->isLoading());
        QVERIFY(page->loadFailed());
        QVERIFY(!labelTexts(page).contains(QStringLiteral("No se encontraron registros.")));
    }

    // A refused list is a failure with a retry, never "no records".
    void listFailureOffersARetry_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("byItself"); // the server back: read again without a press
        // These statuses wait for a press on the retry button; 503 gets a row of its own below
        // because the page reads again without one.
        for (int status : {500, 400, 403, 401})
            QTest::addRow("%d", status) << status << false;
        QTest::addRow("503, read again by itself") << 503 << true;
    }
    void listFailureOffersARetry()
    {
        QFETCH(int, status);
        QFETCH(bool, byItself);
        addFakeCloseCash(*fake, {{"SalesRep_ID", ana}, {"C_POS_ID", pos}, {"DateTrx", "2024-05-03T21:00:00Z"}});
        // Shared with the route's handler, which the fake keeps after this function has returned;
        // a reference to a local would dangle there.
        auto refuse = std::make_shared<bool>(true);
        FakeIdempiere *f = fake.get();
        // The parentheses capture the table name into the request's match, which goes on to
        // genericModelsGet() with the request.
        fake->server().routeRegex("GET", QStringLiteral("/api/v1/models/(QVR_CloseCash)"),
                                  [f, refuse, status](const FakeRequest &r) {
                                      if (*refuse)
                                          return FakeResponse::error(status, "x");
                                      return f->genericModelsGet(r);
                                  });
        auto *page = new CloseCashPage;
        // Set before the push, so that the first failure already uses it. With an hour to wait, no
        // automatic read can disturb the checks of the failure state.
        page->readRetry()->setInterval(std::chrono::hours(1));
        nav->push(page);
        QTRY_VERIFY(!page->isLoading());
        QVERIFY(page->loadFailed());
        QVERIFY(page->cards().isEmpty());
        const QStringList texts = labelTexts(page);
        QVERIFY(texts.contains(QStringLiteral(
            "No se pudieron cargar los cierres de caja. Revise la conexión y pulse Reintentar.")));
        QVERIFY(!texts.contains(QStringLiteral("No se encontraron registros.")));
        QVERIFY(page->retryButton());

        *refuse = false;
        // The server answers again, and the shortened interval alone has to bring the list back;
        // no button is pressed in this case.
        if (byItself)
            page->readRetry()->setInterval(std::chrono::milliseconds(100));
        else
            QTest::mouseClick(page->retryButton(), Qt::LeftButton);
        // One card means that the retry really read the list; the failure text and its button have
        // to go with it.
        QTRY_COMPARE(page->cards().size(), 1);
        QVERIFY(!page->isLoading());
        QVERIFY(!page->loadFailed());
        QVERIFY(!page->retryButton());
    }

    // ---- The detail -----------------------------------------------------

    void detailLayouts_data()
    {
        // The two sides of the limit: 699 is still the narrow layout, 700 is the wide one.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("narrow");
        QTest::newRow("699") << 699 << true;
        QTest::newRow("700") << 700 << false;
    }
    void detailLayouts()
    {
        QFETCH(int, width);
        QFETCH(bool, narrow);
        // The total is stored as a text with a thousands comma and must still be read as a number:
        // "1,234.5" shows as "$1234.50". The detail writes it without the comma that the list's
        // cards have.
        fake->insert("QVR_CloseCash",
                     {{"id", 57},
                      {"SalesRep_ID", ana},
                      {"C_POS_ID", pos},
                      {"DocStatus", "DR"},
                      {"GrandTotal", "1,234.5"},
                      {"QVR_QtyOrder", 3}});
        auto *page = openDetail(Json{{"success", true}, {"Record_ID", 57}}, width);
        QCOMPARE(page->isNarrow(), narrow);
        // The Record_ID of the first record becomes the filter of the detail's load.
        QCOMPARE(fake->server().lastRequest().query(QStringLiteral("$filter")),
                 QStringLiteral("QVR_CloseCash_ID eq 57"));
        QWidget *orders = page->body()->findChild<QWidget *>(QStringLiteral("ordersCard"));
        QVERIFY(orders);
        // Only the narrow layout has the grand total inside the orders card.
        QCOMPARE(labelTexts(orders).contains(QStringLiteral("Gran Total")), narrow);
        const QStringList texts = labelTexts(page->body());
        QVERIFY(texts.contains(QStringLiteral("$1234.50")));
        // The record has no Processed value and no lines, so the page has to show its texts for
        // both cases. As a draft it also offers the close button.
        QVERIFY(texts.contains(QStringLiteral("No procesado")));
        QVERIFY(texts.contains(QStringLiteral("Borrador")));
        QVERIFY(texts.contains(QStringLiteral("No hay datos disponibles")));
        QVERIFY(page->closeButton());
    }

    // The waiting statuses' hourglasses: the sand at the bottom for in
    // progress and prepared, at the top for waiting for completion. Their
    // orange pills read on their own tint, in the detail and in the list, in
    // both themes (in the light theme they read at 1.67 to 1.87 before).
    // Each status's pill on the close's detail and on its card in the list,
    // in each theme: its icon, and its text at 4.5 or more on its own tint.
    // Before: light cards 1.67-3.62 (all but none), dark cards closed 2.99,
    // voided 3.61, approved and rejected 4.05, completed 4.47.
    void statusPillsRead_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("dark");
        // Nine statuses in two themes make 18 rows, named for instance "WC dark".
        for (const bool dark : {false, true}) {
            const char *theme = dark ? "dark" : "light";
            QTest::addRow("DR %s", theme) << "DR" << "Borrador" << "edit" << dark;
            QTest::addRow("CO %s", theme) << "CO" << "Completado" << "check_circle" << dark;
            QTest::addRow("CL %s", theme) << "CL" << "Cerrado" << "lock" << dark;
            QTest::addRow("VO %s", theme) << "VO" << "Anulado" << "cancel" << dark;
            QTest::addRow("IP %s", theme) << "IP" << "En proceso" << "hourglass_bottom" << dark;
            QTest::addRow("PR %s", theme) << "PR" << "Preparado" << "hourglass_bottom" << dark;
            QTest::addRow("WC %s", theme) << "WC" << "Esperando completar" << "hourglass_top" << dark;
            QTest::addRow("AP %s", theme) << "AP" << "Aprobado" << "thumb_up" << dark;
            QTest::addRow("RJ %s", theme) << "RJ" << "Rechazado" << "thumb_down" << dark;
        }
    }
    void statusPillsRead()
    {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(QString, icon);
        QFETCH(bool, dark);
        // Applied before the first page is built and held until the end of the test, so that
        // detail and list are drawn in the same theme.
        const AppliedTheme theme(dark);
        // Finds a pill by its text and gives null if there is none, so a wrong label for the
        // status fails at the QVERIFY after the call.
        const auto pillOf = [&label](QWidget *root) -> StatusPillLabel * {
            for (StatusPillLabel *p : root->findChildren<StatusPillLabel *>())
                if (p->text() == label)
                    return p;
            return nullptr;
        };
        fake->insert("QVR_CloseCash", {{"id", 58},
                                       {"SalesRep_ID", ana},
                                       {"C_POS_ID", pos},
                                       {"DocStatus", status.toStdString()},
                                       {"DateTrx", "2024-05-06T08:00:00Z"}});
        auto *page = openDetail(Json{{"success", true}, {"Record_ID", 58}});
        StatusPillLabel *pill = pillOf(page->body());
        QVERIFY(pill);
        QCOMPARE(pill->iconName(), icon);
        // Measured once drawn: on a busy machine the page may still be
        // sliding in when the pill exists.
        double inDetail = 0;
        // The measurement is assigned inside the condition, so it is repeated on each try and the
        // last value appears in the failure message.
        QTRY_VERIFY2((inDetail = measuredContrast(pill)) >= 4.5, qPrintable(QString::number(inDetail)));

        // The detail is taken off before the list goes on; the list then has a single card, for
        // the same close.
        nav->pop();
        auto *list = new CloseCashPage;
        nav->push(list);
        QTRY_VERIFY(!list->isLoading());
        QCOMPARE(list->cards().size(), 1);
        pill = pillOf(list->cards()[0]);
        QVERIFY(pill);
        double inList = 0;
        QTRY_VERIFY2((inList = measuredContrast(pill)) >= 4.5, qPrintable(QString::number(inList)));
    }

    // Three closes one after the other: one that succeeds, one the server refuses, and one whose
    // answer is lost although the server carried it out. The last two act on the same close, so
    // the refusal must leave the page able to try again.
    void closingReloadsTheClose()
    {
        const qint64 id = draftOf(ana);
        // The line makes the tender type's name appear in the detail, which shows that the lines
        // were loaded with the close.
        addFakeCloseCashLine(*fake, id, cash, 25);
        auto *page = openDetail(Json{{"success", true}, {"Record_ID", id}});
        QVERIFY(labelTexts(page->body()).contains(QStringLiteral("Efectivo")));
        QTest::mouseClick(page->closeButton(), Qt::LeftButton);
        QuestionDialog *ask = waitForQuestion();
        QVERIFY(ask);
        QTest::mouseClick(ask->yesButton(), Qt::LeftButton);
        QTRY_VERIFY(page->state().processed());
        QTRY_VERIFY(!page->state().isLoading());
        QVERIFY(!page->closeButton());
        const QStringList texts = labelTexts(page->body());
        QVERIFY(texts.contains(QStringLiteral("Procesado")));
        QVERIFY(texts.contains(QStringLiteral("Completado")));
        // The last request is a read: the page shows the state reported by the server after the
        // close, not one it assumed.
        QCOMPARE(fake->server().lastRequest().method, QByteArray("GET"));

        // A refused close: toast, the screen as before.
        const qint64 other = draftOf(ana);
        auto *second = openDetail(Json{{"success", true}, {"Record_ID", other}});
        fake->server().routeRegex("PUT", model + "/[0-9]+",
                                  [](const FakeRequest &) { return FakeResponse::error(500, "x"); });
        QTest::mouseClick(second->closeButton(), Qt::LeftButton);
        ask = waitForQuestion();
        QVERIFY(ask);
        QTest::mouseClick(ask->yesButton(), Qt::LeftButton);
        QTRY_VERIFY(toastTexts(nav->window()).contains(QStringLiteral("Error al cerrar el cierre de caja.")));
        // After the refusal the page must be idle again with its close button, because the next
        // part presses it a second time.
        QTRY_VERIFY(!second->state().isLoading());
        QVERIFY(second->closeButton());

        // Sent, no answer, and the server did close it: the close is read
        // again and shows closed, without the button to close it twice.
        HttpSettings::setTransferTimeout(testenv::stretched(std::chrono::milliseconds(300)));
        auto cleanup = qScopeGuard([] { HttpSettings::setTransferTimeout(std::chrono::seconds(60)); });
        FakeIdempiere *f = fake.get();
        // Replaces the refusing route. The captured group is the id, which is marked closed in the
        // table at once; the answer follows only after the client's timeout.
        fake->server().routeRegex("PUT", model + "/([0-9]+)", [f](const FakeRequest &r) {
            f->update("QVR_CloseCash", r.match.captured(1).toLongLong(), {{"DocStatus", "CO"}, {"Processed", true}});
            return FakeResponse::json(Json::object()).after(testenv::stretched(std::chrono::milliseconds(3000)));
        });
        QTest::mouseClick(second->closeButton(), Qt::LeftButton);
        ask = waitForQuestion();
        QVERIFY(ask);
        QTest::mouseClick(ask->yesButton(), Qt::LeftButton);
        QTRY_VERIFY(second->state().processed());
        QTRY_VERIFY(!second->state().isLoading());
        QVERIFY(!second->closeButton());
        // Two PUTs in all for this close: the refused one and the one without an answer. The page
        // did not send a third by itself.
        QCOMPARE(fake->server().requestsTo("PUT", model + "/" + QString::number(other)).size(), 2);
    }

    // A scan at the close's question is refused in words that fit it (it
    // adds nothing there), and its notice leaves every button free: the
    // question's and the page's own "Cerrar Caja", none under it, and a
    // click on each, sent to the window where the pointer is, reaches it.
    void aScanAtTheCloseQuestionLeavesItsButtonsFree()
    {
        // The notice keeps its own time while the buttons are clicked.
        Clock::setTimeScale(1);
        // Puts back the scale that initTestCase() set for the whole run, also when a check ends
        // the test early.
        auto restoreScale = qScopeGuard([] { Clock::setTimeScale(0.001); });
        const qint64 id = draftOf(ana);
        auto *page = openDetail(Json{{"success", true}, {"Record_ID", id}});
        QVERIFY(page->closeButton());
        QTest::mouseClick(page->closeButton(), Qt::LeftButton);
        // Held by QPointer because the dialog may be deleted after its answer; the checks below
        // accept a deleted one as well as a hidden one.
        QPointer<QuestionDialog> ask = waitForQuestion();
        QVERIFY(ask);
        const QString code = QStringLiteral("7413000000017");
        steps::scanCode(code);
        // The scan must not answer the question: the dialog is still open, and only the notice
        // tells that the code was not taken.
        QVERIFY(ask && ask->isVisible());
        QWidget *window = nav->window();
        const QList<ToastWidget *> notices = ToastHost::forWindow(window, ToastHost::Edge::top)->toasts();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first()->message(),
                 code + QStringLiteral(" no se tomó: responda la pregunta y escanee de nuevo"));
        // Notice and buttons have different parents, so all areas are converted to the window's
        // coordinates before they are compared.
        const QRect noticeArea(notices.first()->mapTo(window, QPoint(0, 0)), notices.first()->size());
        // Clicks the window at the button's centre and not the button itself, so anything lying
        // above it would catch the click. childAt() first confirms that the button is what the
        // window finds there. A failed check returns from this lambda only.
        const auto clickThroughTheWindow = [window, noticeArea](QWidget *button) {
            const QRect area(button->mapTo(window, QPoint(0, 0)), button->size());
            QVERIFY(!area.intersects(noticeArea));
            QCOMPARE(window->childAt(area.center()), button);
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, area.center());
        };
        // Even at its own centre the notice is not what the window finds: the pointer reaches
        // whatever lies below it.
        QWidget *atNotice = window->childAt(noticeArea.center());
        QVERIFY(atNotice != notices.first() && !notices.first()->isAncestorOf(atNotice));

        // "No" comes first because it leaves the close open. The page's own button can then be
        // tried, and its second question is answered with "Yes".
        clickThroughTheWindow(ask->noButton());
        QTRY_VERIFY(!ask || !ask->isVisible());
        QVERIFY(!page->state().processed());
        clickThroughTheWindow(page->closeButton());
        ask = waitForQuestion();
        QVERIFY(ask);
        clickThroughTheWindow(ask->yesButton());
        QTRY_VERIFY(page->state().processed());
    }

    // The close refused after the cashier left it through the drawer for
    // the list of closes: the page lives on, hidden, until the close has
    // said how it ended, its failure toast over the list, and goes then.
    void aCloseRefusedAfterThePageWasLeftSaysSoOverTheNextScreen()
    {
        const qint64 id = draftOf(ana);
        // Held by QPointer, since the test has to see both that the page outlives its removal from
        // the navigator and that it is deleted later.
        QPointer<CloseCashDetailPage> page = openDetail(Json{{"success", true}, {"Record_ID", id}});
        QVERIFY(page->closeButton());
        fake->server().routeRegex("PUT", model + "/[0-9]+",
                                  [](const FakeRequest &) { return FakeResponse::error(500, "x"); });
        // Keeps the refusal back on the server, so the test decides when the page learns of it.
        fake->server().holdAnswers("PUT", model + "/" + QString::number(id));
        QTest::mouseClick(page->closeButton(), Qt::LeftButton);
        QuestionDialog *ask = waitForQuestion();
        QVERIFY(ask);
        QTest::mouseClick(ask->yesButton(), Qt::LeftButton);
        // One held answer proves that the close was sent, so the page is left in the middle of it
        // and not before.
        QTRY_COMPARE(fake->server().heldAnswerCount(), 1);

        MenuDrawer *drawer = MenuDrawer::openOver(page);
        QTRY_VERIFY(drawer->isVisible());
        QVERIFY(drawer->entryButton(DrawerAction::myCloseCashs));
        QTest::mouseClick(drawer->entryButton(DrawerAction::myCloseCashs), Qt::LeftButton);
        CloseCashPage *list = waitForTop<CloseCashPage>();
        QVERIFY(list);
        // Gone from the navigator's screens but not yet deleted: the running close still needs the
        // page to report its result.
        QTRY_VERIFY(!nav->screens().contains(page.data()));
        QVERIFY(page && !page->isVisible());

        QVERIFY(fake->server().releaseOldestAnswer());
        QTRY_VERIFY(toastTexts(nav->window()).contains(QStringLiteral("Error al cerrar el cierre de caja.")));
        // Once the toast is shown nothing holds the page any longer, and it has to disappear
        // without disturbing the list on top.
        QTRY_VERIFY(!page);
        QCOMPARE(nav->current(), static_cast<QWidget *>(list));
    }

    // The close's answer is lost and so is the read after it: whether it is
    // closed is unknown, so the screen says so and offers only a retry of
    // the read, never a second close; the retry's read settles it.
    void lostCloseWithAFailedReadOffersARetry()
    {
        const qint64 id = draftOf(ana);
        auto *page = openDetail(Json{{"success", true}, {"Record_ID", id}});
        QVERIFY(page->closeButton());
        HttpSettings::setTransferTimeout(testenv::stretched(std::chrono::milliseconds(300)));
        auto cleanup = qScopeGuard([] { HttpSettings::setTransferTimeout(std::chrono::seconds(60)); });
        FakeIdempiere *f = fake.get();
        // Set after the page has loaded. The close is carried out in the table and the connection
        // then dropped, so the page cannot know the result from the answer.
        fake->server().routeRegex("PUT", model + "/([0-9]+)", [f](const FakeRequest &r) {
            f->update("QVR_CloseCash", r.match.captured(1).toLongLong(), {{"DocStatus", "CO"}, {"Processed", true}});
            return FakeResponse::dropConnection();
        });
        // Lets the reads fail until the test turns it to true; shared, because the handler lives
        // as long as the fake.
        auto readable = std::make_shared<bool>(false);
        fake->server().routeRegex("GET", QStringLiteral("/api/v1/models/(QVR_CloseCash)"),
                                  [f, readable](const FakeRequest &r) {
                                      if (!*readable)
                                          return FakeResponse::htmlPage(502);
                                      return f->genericModelsGet(r);
                                  });
        QTest::mouseClick(page->closeButton(), Qt::LeftButton);
        QuestionDialog *ask = waitForQuestion();
        QVERIFY(ask);
        QTest::mouseClick(ask->yesButton(), Qt::LeftButton);
        // The retry button takes the place of the close button. Offering both would allow a second
        // close of a record that may already be closed.
        QTRY_VERIFY(page->retryButton());
        QVERIFY(!page->closeButton());
        QVERIFY(toastTexts(nav->window()).contains(QStringLiteral("Error al cerrar el cierre de caja.")));
        QVERIFY(labelTexts(page->body())
                    .contains(QStringLiteral("No se pudo comprobar si el cierre de caja quedó cerrado. Pulse Reintentar.")));

        *readable = true;
        // The press only reads; the stored record says completed, which settles the question.
        QTest::mouseClick(page->retryButton(), Qt::LeftButton);
        QTRY_VERIFY(page->state().processed());
        QTRY_VERIFY(!page->state().isLoading());
        QVERIFY(!page->retryButton());
        QVERIFY(!page->closeButton());
        QVERIFY(labelTexts(page->body()).contains(QStringLiteral("Completado")));
        // From the first press to the end a single PUT was sent for this close.
        QCOMPARE(fake->server().requestsTo("PUT", model + "/" + QString::number(id)).size(), 1);
    }

    // Without an id there is nothing to load or to close, so the page sends no request at all and
    // says why.
    void noIdNoCloseAction()
    {
        auto *page = openDetail(Json{{"success", true}});
        QVERIFY(!page->closeButton());
        QVERIFY(labelTexts(page->body()).contains(QStringLiteral("No se pudo determinar el ID del cierre de caja.")));
        QCOMPARE(fake->server().requests().size(), 0);

        // A missing close keeps the first record with its message.
        auto *missing = openDetail(Json{{"id", 424242}, {"C_POS_ID", {{"id", pos}, {"name", "Caja 1"}}}});
        // Here the id comes under "id" instead of "Record_ID" and the server has no such close.
        // What the first record holds, the terminal's name among it, stays on screen.
        QVERIFY(labelTexts(missing->body())
                    .contains(QStringLiteral("No se pudo cargar el detalle completo. Mostrando información básica.")));
        QVERIFY(labelTexts(missing->body()).contains(QStringLiteral("Caja 1")));
        // A later load that finds it clears the message.
        fake->insert("QVR_CloseCash", {{"id", 424242}, {"SalesRep_ID", ana}, {"C_POS_ID", pos}, {"DocStatus", "DR"}});
        // Loads again in the same page, now that the record exists; the message must go from the
        // state and its label from the body.
        async::waitFor(missing->_load());
        QVERIFY(!missing->state().message());
        QVERIFY(!missing->body()->findChild<QLabel *>(QStringLiteral("closeCashMessage")));
    }

    // The roll report goes to the printer, and to the save dialog only when printing fails; the
    // letter report goes to the dialog directly. Both ask first.
    void rollPrintFallsBackToTheSaveDialog()
    {
        // Already processed, so there is no close button, while printing stays possible.
        fake->insert("QVR_CloseCash",
                     {{"id", 57}, {"SalesRep_ID", ana}, {"C_POS_ID", pos}, {"DocStatus", "CO"}, {"Processed", true}});
        auto *page = openDetail(Json{{"success", true}, {"Record_ID", 57}});
        QVERIFY(!page->closeButton());

        QTest::mouseClick(page->rollButton(), Qt::LeftButton);
        QuestionDialog *ask = waitForQuestion();
        QVERIFY(ask);
        QTest::mouseClick(ask->yesButton(), Qt::LeftButton);
        QTRY_COMPARE(printer->jobs.size(), 1);
        // The bytes name the roll layout and close 57, as set up in initTestCase().
        QCOMPARE(printer->jobs[0].pdf, QByteArray("%PDF roll 57"));
        QCOMPARE(share->files.size(), 0);

        printer->printSucceeds = false;
        printer->printers = {{QStringLiteral("Roll printer"), true}}; // the recording fake hands its list out once
        QTest::mouseClick(page->rollButton(), Qt::LeftButton);
        QTest::mouseClick(waitForQuestion()->yesButton(), Qt::LeftButton);
        QTRY_COMPARE(share->files.size(), 1);
        QCOMPARE(share->files[0].fileName, QStringLiteral("Cierre de Caja_57.pdf"));
        // The failed attempt is recorded as a job too, so the count rises to 2 although the file
        // went to the dialog.
        QCOMPARE(printer->jobs.size(), 2);

        // "Carta" goes straight to the dialog; "No" does nothing.
        QTest::mouseClick(page->letterButton(), Qt::LeftButton);
        QTest::mouseClick(waitForQuestion()->noButton(), Qt::LeftButton);
        // There is no condition to wait for when nothing should happen, so the test gives a wrong
        // save a short time to appear.
        QTest::qWait(50);
        QCOMPARE(share->files.size(), 1);
        QTest::mouseClick(page->letterButton(), Qt::LeftButton);
        QTest::mouseClick(waitForQuestion()->yesButton(), Qt::LeftButton);
        QTRY_COMPARE(share->files.size(), 2);
        QCOMPARE(share->files[1].bytes, QByteArray("%PDF letter 57"));
        // Still the two roll jobs: the letter report was not sent to the printer.
        QCOMPARE(printer->jobs.size(), 2);
    }

    // Against the private CUPS of the test run: the roll report becomes a job
    // of its PDF queue.
    void rollJobReachesTheCupsQueue()
    {
        // Names the directory where the queue's output appears. Without it, or without a server to
        // talk to, the test is skipped.
        const QString out = qEnvironmentVariable("QUENFOLD_CUPS_OUT");
        if (out.isEmpty() || qEnvironmentVariable("CUPS_SERVER").isEmpty())
            QSKIP("no private CUPS (scripts/test starts one)");
        // Hands over the real service. The recorder it replaces must not be used through printer
        // until the guard below has installed a new one.
        PrintService::setInstance(std::make_unique<CupsPrintService>());
        const auto restore = qScopeGuard([this] {
            auto p = std::make_unique<RecordingPrintService>();
            printer = p.get();
            PrintService::setInstance(std::move(p));
        });
        // The layouts are static and shared by all tests, so the roll layout is saved here and put
        // back by a guard.
        const auto rollLayout = CloseCashDetailPage::layouts.roll;
        // The short text used by the other tests is no real PDF, so this one draws a small page
        // that the queue can process.
        CloseCashDetailPage::layouts.roll = [](CloseCashRecord) -> QCoro::Task<QByteArray> {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter writer(&buffer);
            // ExactMatch keeps the 75 by 120 mm of the roll from being replaced by a similar
            // standard size.
            writer.setPageLayout(QPageLayout(
                QPageSize(QSizeF(75, 120), QPageSize::Millimeter, QStringLiteral("roll"), QPageSize::ExactMatch),
                QPageLayout::Portrait, QMarginsF()));
            QPainter painter(&writer);
            painter.drawText(100, 200, QStringLiteral("Cierre de Caja 57"));
            // The PDF is completed only when the painter ends; the buffer has to be read after
            // that.
            painter.end();
            co_return buffer.data();
        };
        const auto layoutBack = qScopeGuard([rollLayout] { CloseCashDetailPage::layouts.roll = rollLayout; });
        // The directory may hold output from before, so the test waits for the number of files to
        // grow rather than for a first file.
        const QStringList before = QDir(out).entryList(QDir::Files, QDir::Name);

        fake->insert("QVR_CloseCash",
                     {{"id", 57}, {"SalesRep_ID", ana}, {"C_POS_ID", pos}, {"DocStatus", "CO"}, {"Processed", true}});
        auto *page = openDetail(Json{{"success", true}, {"Record_ID", 57}});
        QTest::mouseClick(page->rollButton(), Qt::LeftButton);
        QTest::mouseClick(waitForQuestion()->yesButton(), Qt::LeftButton);
        // Up to 20 seconds, as the job passes through a real print server outside this process.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(out).entryList(QDir::Files, QDir::Name).size() > before.size(), 20000);
        // A job the queue accepted must not open the save dialog as well.
        QCOMPARE(share->files.size(), 0);
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// here, after the class, for its slots to be found.
QUENFOLD_TEST_MAIN(TestCloseCashScreens)
#include "tst_close_cash_screens.moc"
