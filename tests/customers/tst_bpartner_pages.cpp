/*
 * Drives the customer create and edit pages with key presses and clicks against a fake server, and
 * checks what enables Save, what the user is told and what the closed signal carries. init()
 * builds a fresh, signed-in server for each test; fillNewForm(), confirmWhenAsked() and toasts()
 * are the shared steps. The tests about a lost, late or held answer change how that server
 * replies, then compare its request counts and records with what the page reports. The clock is
 * shared by the whole process, so a test that changes it relies on cleanup() or a guard to put it
 * back.
 */
#include "support/fake_create_answer.h"
#include "support/fake_idempiere.h"
#include "support/server_dialog_steps.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "API/end_points.h"
#include "API/session_state.h"
#include "API/write_answer.h"
#include "API/token.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/server_clock.h"
#include "shared/app/app_wiring.h"
#include "shared/app/navigator.h"
#include "shared/toast/toast_message.h"
#include "shared/localization/localization.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/textfield_theme.h"
#include "shared/widgets/question_dialog.h"
#include "views/Home/bpartner/bpartner_create_page.h"
#include "views/Home/bpartner/bpartner_detail_page.h"
#include "views/Home/bpartner/bpartner_form_service.h"
#include "views/Home/bpartner/bpartner_form_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScopeGuard>
#include <QToolButton>
#include "shared/widgets/button_secondary.h"
#include <QPushButton>
#include <QSignalSpy>
#include <memory>
#include <time.h>

// The customer forms as the user meets them: what enables Save, the marks,
// the confirmation, and what the screens close with.
class TestBPartnerPages : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeIdempiere> fake;
    // Ids of the one group and the one identification type that init() inserts. They belong to the
    // current fake server and change meaning with the next one.
    qint64 group = 0, idType = 0;

    // Replaces the text through key events on the focused field, so that the form reacts as it
    // does to a user and not to a value set from code.
    static void type(TextfieldTheme *field, const QString &text)
    {
        field->lineEdit()->clear();
        field->lineEdit()->setFocus();
        QTest::keyClicks(field->lineEdit(), text);
    }
    // Presses Confirm on the real question card once it shows.
    static void confirmWhenAsked()
    {
        // The zero timer fires when the event loop next runs, so this is called just before the
        // click on Save. It looks for open cards only once, so every further Save needs its own
        // call.
        QTimer::singleShot(0, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                for (QuestionCard *card : openQuestions(w))
                    QTest::mouseClick(card->yesButton(), Qt::LeftButton);
        });
    }
    // Types a complete new customer of type 2 (no check digit needed).
    static void fillNewForm(BPartnerNewPage &page, const QString &name, const QString &taxId, const QString &email)
    {
        BPartnerFormView *form = page.form();
        // The menus have no rows to choose until both lists are loaded. A failed check in this
        // helper returns from the helper only; the calling test goes on to its next line.
        QTRY_VERIFY(!form->taxTypesShimmering() && !form->groupsShimmering());
        type(form->nameField(), name);
        type(form->addressField(), "Calle 50");
        // An empty argument leaves the field untouched, which is how the tests get a customer
        // without tax id or e-mail.
        if (!taxId.isEmpty())
            type(form->taxIdField(), taxId);
        if (!email.isEmpty())
            type(form->emailField(), email);
        // init() inserts one group and one identification type, so row 0 is the right choice in
        // both menus.
        for (SearchableDropdown *d : {form->groupDropdown(), form->taxTypeDropdown()}) {
            d->openMenu();
            d->menuList()->setCurrentRow(0);
            QTest::keyClick(d->menuList(), Qt::Key_Return);
        }
        QTRY_VERIFY(page.saveButton()->isActive());
    }
    // Sees only the toasts on show at this moment. Tests that read them first set the time scale
    // to 1.0, because at 0.001 a toast is gone almost at once.
    static QStringList toasts(QWidget *page)
    {
        QStringList out;
        for (ToastWidget *t : ToastHost::forWindow(page->window())->toasts())
            out << t->message();
        return out;
    }

private slots:
    void initTestCase()
    {
        // Local wall time differs from UTC (the look-up reads the server's times).
        qputenv("TZ", "America/Panama");
        // Makes the C library take up the new TZ value; without it local times could still follow
        // the zone read earlier.
        tzset();
        Clock::setTimeScale(0.001);
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
    }
    void init()
    {
        // The session is cleared first, so that the address, token and client id set below are the
        // ones the test runs with.
        resetSessionState();
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        fake->addUser({100, "ana", "pw", {{11, "Shop", {{31, "Cashier", {{21, "Main", {{41, "Store"}}}}}}}}});
        EndPoints::baseURL = fake->baseUrl();
        Token::authorization = fake->signIn("ana");
        Token::clientId = 11;
        ServerClock::reset();
        group = fake->insert("C_BP_Group", {{"Name", "Clientes"}});
        idType = fake->insert("LCO_TaxIdType", {{"Name", "RUC"}});
        // These tables are declared without records, so a later count of customers or addresses
        // sees only what the test itself caused.
        fake->declareTable("C_BPartner");
        fake->declareTable("C_Location");
        fake->declareTable("AD_User");
        fake->declareTable("C_BPartner_Location");
    }
    void cleanup()
    {
        // A failed check returns from a test before its own last lines run, so the time and the
        // scale are put back here as well. The next test then starts with the real time and the
        // short waits.
        fake.reset();
        Clock::reset();
        Clock::setTimeScale(0.001);
    }

    // Fills the form one value at a time and looks at Save after each step, so a rule that lets
    // Save through too early shows at the step where it happens.
    void newFormEnablesSaveByTheRules()
    {
        BPartnerNewPage page(QStringLiteral("Ana"));
        page.show();
        BPartnerFormView *form = page.form();
        QCOMPARE(form->nameField()->text(), QStringLiteral("Ana"));
        QTRY_VERIFY(!form->groupsShimmering() && !form->taxTypesShimmering());
        QVERIFY(!page.saveButton()->isActive());

        type(form->addressField(), "Calle 1");
        form->groupDropdown()->openMenu();
        form->groupDropdown()->menuList()->setCurrentRow(0);
        QTest::keyClick(form->groupDropdown()->menuList(), Qt::Key_Return);
        // The choice reaches the state a little after the key press. Waiting for it first makes
        // the next line test the missing identification type and not the delay.
        QTRY_VERIFY(page.state().groupId().has_value());
        QVERIFY(!page.saveButton()->isActive()); // no identification type yet
        form->taxTypeDropdown()->openMenu();
        form->taxTypeDropdown()->menuList()->setCurrentRow(0);
        QTest::keyClick(form->taxTypeDropdown()->menuList(), Qt::Key_Return);
        QTRY_VERIFY(page.state().taxTypeId().has_value());
        QVERIFY(page.saveButton()->isActive());

        // Type 1 needs the check digit: star, mark and Save disabled.
        form->typeDropdown()->openMenu();
        form->typeDropdown()->menuList()->setCurrentRow(0);
        QTest::keyClick(form->typeDropdown()->menuList(), Qt::Key_Return);
        QTRY_COMPARE(page.state().customerType(), 1);
        QVERIFY(!page.saveButton()->isActive());
        QVERIFY(page.state().dvMarked());
        type(form->dvField(), "7");
        QVERIFY(page.saveButton()->isActive());
    }

    // A lookup that fails says so under the fields instead of leaving Save
    // disabled without a word; the empty menu still names its list.
    void failedLookupsSaySo()
    {
        // Replaced before the page is built, because the page asks for its groups as it opens.
        fake->server().route("GET", "/api/v1/models/C_BP_Group",
                             [](const FakeRequest &) { return FakeResponse::error(500, "x"); });
        BPartnerNewPage page(QStringLiteral("Ana"));
        page.show();
        BPartnerFormView *form = page.form();
        QTRY_VERIFY(form->lookupMessage()->isVisible());
        QCOMPARE(form->lookupMessage()->text(), tx(QStringLiteral("customerLookupFailed")));
        QVERIFY(!form->groupsShimmering());
        QVERIFY(!page.saveButton()->isActive());
        form->groupDropdown()->openMenu();
        QVERIFY(form->groupDropdown()->notFoundLabel()->isVisible());
        QCOMPARE(form->groupDropdown()->notFoundLabel()->text(), tx(QStringLiteral("groupReq")) + " no encontrado");
        form->groupDropdown()->closeMenu();

        // No identification types on the server: the form says why it cannot save.
        fake->server().route("GET", "/api/v1/models/C_BP_Group", [this](const FakeRequest &) {
            // Gives the groups back in the shape of a normal list answer, with the id from init(),
            // so that the second page lacks nothing but the identification types.
            return FakeResponse::json(
                Json{{"row-count", 1}, {"records", Json::array({Json{{"id", group}, {"Name", "Clientes"}}})}});
        });
        // An empty table is a successful read with no rows, so the message expected below differs
        // from the one for a failed read.
        fake->clearTable("LCO_TaxIdType");
        BPartnerNewPage second;
        second.show();
        QTRY_VERIFY(!second.form()->taxTypesShimmering());
        QTRY_VERIFY(second.form()->lookupMessage()->isVisible());
        QCOMPARE(second.form()->lookupMessage()->text(), tx(QStringLiteral("noTaxIdTypes")));
    }

    // Saves a customer of the third type from start to end and checks three places: the closed
    // signal, the record it carries and the request the server received.
    void newFormSavesAndCloses()
    {
        BPartnerNewPage page;
        page.show();
        // A spy records only what is emitted after it is built, so it has to exist before Save is
        // pressed.
        QSignalSpy closed(&page, &BPartnerNewPage::closed);
        BPartnerFormView *form = page.form();
        QTRY_VERIFY(!form->taxTypesShimmering() && !form->groupsShimmering());
        type(form->nameField(), "Gob Uno");
        type(form->addressField(), "Calle 2");
        form->typeDropdown()->openMenu();
        form->typeDropdown()->menuList()->setCurrentRow(2); // Gobierno
        QTest::keyClick(form->typeDropdown()->menuList(), Qt::Key_Return);
        for (SearchableDropdown *d : {form->groupDropdown(), form->taxTypeDropdown()}) {
            d->openMenu();
            d->menuList()->setCurrentRow(0);
            QTest::keyClick(d->menuList(), Qt::Key_Return);
        }
        QTRY_VERIFY(page.saveButton()->isActive());
        confirmWhenAsked();
        page.saveButton()->click();
        // With the short time scale the whole save may end between two polls, so a page that has
        // already closed counts as well as one still saving.
        QTRY_VERIFY(page.state().saving() || closed.size() == 1);
        QTRY_COMPARE(closed.size(), 1);
        const Json result = closed.first().first().value<Json>();
        QCOMPARE(result["created"], Json(true));
        QCOMPARE(json::text(result["bpartner"], "Name"), QStringLiteral("Gob Uno"));
        // Row 2 is the option with id 3, which goes to the server as the two-digit text "03".
        QCOMPARE(fake->server().requestsTo("POST", "/api/v1/models/C_BPartner").first().json()["TipoClienteFE"],
                 Json("03"));
    }

    // The customer create is committed and its answer dropped: the form says
    // the customer may exist and keeps its fields; the next Save finds it and
    // closes with it, creating none. A namesake from before is not taken. A
    // failed look-up creates nothing and says why; Save then looks again.
    void newFormAfterLostAnswer_data()
    {
        QTest::addColumn<QString>("taxId");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("lookUpFails");
        // Three kinds of customer, each with a working and a failing look-up, make six rows.
        for (const bool fails : {false, true}) {
            const QByteArray tail = fails ? ", look-up fails" : "";
            QTest::newRow("tax id" + tail) << "8-123-456"
                                           << "" << fails;
            QTest::newRow("no tax id" + tail) << ""
                                              << "" << fails;
            QTest::newRow("e-mail" + tail) << ""
                                           << "dup@example.com" << fails;
        }
    }
    void newFormAfterLostAnswer()
    {
        QFETCH(QString, taxId);
        QFETCH(QString, email);
        QFETCH(bool, lookUpFails);
        const QString name = QStringLiteral("Cliente Dup");
        // The namesake is ten minutes older by the server's own time. It has the same name and,
        // where one is given, the same tax id, so neither of the two can tell it from the new
        // customer.
        Json older{{"Name", name.toStdString()},
                   {"IsCustomer", true},
                   {"Created", fake->server().timeText(fake->server().now().addSecs(-600)).toStdString()}};
        if (!taxId.isEmpty())
            older["TaxID"] = taxId.toStdString();
        const qint64 namesake = fake->insert("C_BPartner", older);
        // Shared pointers, because the route handlers hold copies while the test body reads the
        // counter and switches the failure on and off.
        auto posts = std::make_shared<int>(0);
        auto lookUpFailing = std::make_shared<bool>(false);
        FakeIdempiere *f = fake.get();
        fake->server().routeRegex("POST", "/api/v1/models/(C_BPartner)", [f, posts](const FakeRequest &r) {
            // The record is stored first and the connection dropped afterwards, so the customer
            // exists while the page gets no answer. The counter is 0 only for the first request; a
            // second create would be answered normally and show in the count.
            FakeResponse committed = f->genericModelPost(r);
            if ((*posts)++ == 0)
                committed.fault = FakeResponse::Fault::DropConnection;
            return committed;
        });
        fake->server().routeRegex("GET", "/api/v1/models/(C_BPartner)", [f, lookUpFailing](const FakeRequest &r) {
            // The look-up is known by its filter on ids above a given one. Other reads of
            // customers still get their normal answer while it fails.
            if (*lookUpFailing && r.query("$filter").contains(QLatin1String("C_BPartner_ID gt")))
                return FakeResponse::error(500, QStringLiteral("Internal Server Error"), QStringLiteral("boom"));
            return f->genericModelsGet(r);
        });

        BPartnerNewPage page;
        page.show();
        QSignalSpy closed(&page, &BPartnerNewPage::closed);
        fillNewForm(page, name, taxId, email);
        Clock::setTimeScale(1.0); // the toasts stay long enough to be read
        confirmWhenAsked();
        page.saveButton()->click();
        // The message carries a time in place of {time}, which the test does not know, so only the
        // text before the placeholder is compared.
        const QString mayExist = tx(QStringLiteral("customerPossiblyCreated")).section(QStringLiteral("{time}"), 0, 0);
        QTRY_VERIFY(toasts(&page).join('\n').contains(mayExist));
        QTRY_VERIFY(page.saveButton()->isVisible());
        QVERIFY(page.createMayExistNotice()->isVisible());
        QCOMPARE(page.createMayExistNotice()->text(), tx(QStringLiteral("customerFieldsLocked")));
        QCOMPARE(page.form()->nameField()->text(), name);
        QCOMPARE(page.form()->taxIdField()->text(), taxId);
        QCOMPARE(page.form()->emailField()->text(), email);
        QCOMPARE(closed.size(), 0);
        QCOMPARE(*posts, 1);

        if (lookUpFails) {
            *lookUpFailing = true;
            // Two texts are nested: the status 500 goes into the cause, and the cause into the
            // message the toast must show.
            const QString checkFailed = tx(QStringLiteral("customerCheckFailed"))
                                            .replace(QStringLiteral("{cause}"),
                                                     tx(QStringLiteral("customerCheckRefused"))
                                                         .replace(QStringLiteral("{status}"), QStringLiteral("500")));
            confirmWhenAsked();
            page.saveButton()->click();
            QTRY_VERIFY(toasts(&page).contains(checkFailed));
            QTRY_VERIFY(page.saveButton()->isVisible());
            QCOMPARE(closed.size(), 0);
            QCOMPARE(*posts, 1);
            // Still one: the address stored by the first Save is not sent again when Save is
            // repeated.
            QCOMPARE(fake->server().countTo("POST", "/api/v1/models/C_Location"), 1);
            QVERIFY(page.createMayExistNotice()->isVisible());
            QCOMPARE(page.form()->nameField()->text(), name);
            *lookUpFailing = false;
        }

        confirmWhenAsked();
        page.saveButton()->click();
        QTRY_COMPARE(closed.size(), 1);
        const Json result = closed.first().first().value<Json>();
        // True although this last Save sent no create, because the customer it found is the one
        // this form's first Save made.
        QCOMPARE(result["created"], Json(true));
        const qint64 taken = json::integer(result["bpartner"], "id").value();
        QVERIFY(taken != namesake);
        QCOMPARE(json::text(result["bpartner"], "Name"), name);
        // One create reached the server; it is the customer the form took.
        QCOMPARE(*posts, 1);
        QCOMPARE(fake->server().countTo("POST", "/api/v1/models/C_Location"), 1);
        int named = 0;
        for (const Json &r : fake->records("C_BPartner"))
            named += json::text(r, "Name") == name ? 1 : 0;
        QCOMPARE(named, 2);
        // The namesake was inserted without a group, so this field shows that the record taken
        // came from the form.
        QVERIFY(fake->record("C_BPartner", taken).contains("C_BP_Group_ID"));
    }

    // A customer create answered 504 at once while the server commits it 20 s
    // later (on the test clock) or never. Save again at once and 10 s on sends
    // nothing and says until when; the fields stay as sent, and what is typed
    // into them is refused, not dropped. The record of the create is on disk:
    // the same form, a new one (which first shows the values sent when it holds
    // others), one after a restart or after the server dialog's confirm all
    // consult it. The late customer is taken; one never committed is created
    // once after the working time. The server holds one.
    void storedCreateDecidesTheNextSave_data()
    {
        // Four ways to reach the next Save, each with a late commit and with none, make eight
        // rows; two more leave out the tax id, so ten in all.
        QTest::addColumn<QString>("between");
        QTest::addColumn<bool>("commits");
        QTest::addColumn<QString>("taxId");
        for (const char *between : {"same form", "new form", "restart", "server dialog"})
            for (const bool commits : {true, false}) {
                const QByteArray tail = commits ? ", committed at 20 s" : ", never committed";
                QTest::newRow(QByteArray(between) + ", tax id" + tail) << between << commits << "8-777-1";
            }
        QTest::newRow("new form, no tax id, committed at 20 s") << "new form" << true << "";
        QTest::newRow("restart, no tax id, never committed") << "restart" << false << "";
    }
    void storedCreateDecidesTheNextSave()
    {
        QFETCH(QString, between);
        QFETCH(bool, commits);
        QFETCH(QString, taxId);
        Clock::setTimeScale(1.0);
        Clock::setNow(QDateTime::currentDateTime());
        keepWaitingRecordsOnServerChange();
        const QString name = QStringLiteral("Cliente Tarde");
        // Stays empty when the create is never committed; otherwise it is the delay between the
        // 504 and the commit.
        std::optional<std::chrono::milliseconds> commitAfter;
        if (commits)
            commitAfter = kLateCommitAfter;
        answerFirstCreate(*fake, QStringLiteral("C_BPartner"), FakeCreateAnswer::Gateway504ThenLateCommit, commitAfter);
        auto posts = [this] { return fake->server().countTo("POST", "/api/v1/models/C_BPartner"); };
        auto pressSave = [](BPartnerNewPage &page) {
            confirmWhenAsked();
            page.saveButton()->click();
        };
        const QString waitText = tx(QStringLiteral("customerMayStillAppear")).section(QStringLiteral("{time}"), 0, 0);

        auto page = std::make_unique<BPartnerNewPage>();
        page->show();
        fillNewForm(*page, name, taxId, QString());
        pressSave(*page);
        QTRY_VERIFY(
            toasts(page.get())
                .join('\n')
                .contains(tx(QStringLiteral("customerPossiblyCreated")).section(QStringLiteral("{time}"), 0, 0)));
        QCOMPARE(posts(), 1);
        // Locked as sent: typing changes neither the field nor the values.
        QVERIFY(page->createMayExistNotice()->isVisible());
        QVERIFY(!page->form()->addressField()->isEnabled());
        QTest::keyClicks(page->form()->addressField()->lineEdit(), "X");
        QCOMPARE(page->state().address(), QStringLiteral("Calle 50"));
        QCOMPARE(page->form()->addressField()->text(), QStringLiteral("Calle 50"));

        // Counts only the reads that look for the sent create, known by their filter on the id, so
        // other reads of the same table do not disturb the count.
        auto lookUps = [this] {
            int n = 0;
            for (const FakeRequest &r : fake->server().requestsTo("GET", "/api/v1/models/C_BPartner"))
                n += r.query("$filter").contains(QLatin1String("C_BPartner_ID gt")) ? 1 : 0;
            return n;
        };
        for (const int seconds : {0, 10}) {
            Clock::advance(std::chrono::seconds(seconds));
            const int looked = lookUps();
            pressSave(*page);
            // One more look-up shows that the press did ask the server, and the create count still
            // at 1 shows that it sent nothing new. Waiting for the save to end comes before the
            // checks, since the toast and the lock are its result.
            QTRY_COMPARE(lookUps(), looked + 1);
            QTRY_VERIFY(!page->state().saving());
            QTRY_VERIFY(toasts(page.get()).join('\n').contains(waitText));
            QCOMPARE(posts(), 1);
            QVERIFY(page->state().fieldsLocked());
        }

        if (between != QLatin1String("same form")) {
            // Destroying the page drops all it held in memory, so the next page can know of the
            // create only from what was stored outside it.
            page.reset();
            if (between == QLatin1String("restart")) {
                // Plays a restart inside one process: both clocks drop what they hold of the
                // present run, and the page built below starts without it.
                Clock::startNewRunForTests();
                ServerClock::forgetRunForTests();
            } else if (between == QLatin1String("server dialog")) {
                // The sign-in is set aside and put back after the dialog, so that the next page
                // saves as the same user and client.
                const std::optional<QString> token = Token::authorization;
                QVERIFY(steps::confirmServerDialogUnchanged().endsWith(tx(QStringLiteral("serverSavedKeptWaiting"))));
                Token::authorization = token;
                Token::clientId = 11;
            }
            page = std::make_unique<BPartnerNewPage>();
            page->show();
            fillNewForm(*page, name, taxId, QString());
            if (between == QLatin1String("new form")) {
                // Other values than the ones sent: the form shows what was sent.
                type(page->form()->addressField(), "Otra 9");
                // This press only brings back the values that were sent, "Calle 50" in place of
                // "Otra 9", and creates nothing. The press after the clock has moved is the one
                // that decides.
                pressSave(*page);
                QTRY_VERIFY(toasts(page.get()).contains(tx(QStringLiteral("customerSentEarlier"))));
                QTRY_VERIFY(!page->state().saving());
                QCOMPARE(page->form()->addressField()->text(), QStringLiteral("Calle 50"));
                QVERIFY(page->state().fieldsLocked());
                QCOMPARE(posts(), 1);
            }
        }

        QSignalSpy closed(page.get(), &BPartnerNewPage::closed);
        // The late customer lands at 20 s; one never committed is created
        // after the working time.
        if (commits)
            Clock::advance(kLateCommitAfter - std::chrono::seconds(10));
        else
            Clock::advance(api::serverWorkingTime());
        // The loop moved the clock by 0 + 10 s, so a further 20 - 10 = 10 s reach the late commit.
        // In the other rows the whole working time is added to those 10 s, after which a new
        // create is allowed.
        pressSave(*page);
        // The wait is longer than Qt's default of five seconds, because the time scale is 1.0 here
        // and pauses are not shortened.
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 20000);
        const Json result = closed.first().first().value<Json>();
        QCOMPARE(result["created"], Json(true));
        // A late customer is taken without a second create, so 1. When the first create came to
        // nothing a second one is sent, so 2, and the server holds one customer either way.
        QCOMPARE(posts(), commits ? 1 : 2);
        int named = 0;
        for (const Json &r : fake->records("C_BPartner"))
            named += json::text(r, "Name") == name ? 1 : 0;
        QCOMPARE(named, 1);
        QCOMPARE(json::text(result["bpartner"], "Name"), name);
        QCOMPARE(json::text(fake->record("C_BPartner", json::integer(result["bpartner"], "id").value()), "TaxID"),
                 taxId);
    }

    void detailFailureShowsToastAndStaysOpen()
    {
        const qint64 location = fake->insert("C_Location", {{"Address1", "Vieja"}});
        const qint64 id = fake->insert("C_BPartner", {{"Name", "Beto"}, {"IsCustomer", true}});
        const qint64 partnerLocation = fake->insert(
            "C_BPartner_Location", {{"Name", "Vieja"}, {"C_BPartner_ID", id}, {"C_Location_ID", location}});
        // Only the address update fails. The customer's own update is answered normally, which
        // leaves the save half done.
        fake->server().route("PUT", "/api/v1/models/C_Location/" + QString::number(location),
                             [](const FakeRequest &) { return FakeResponse::error(500, "x"); });
        BPartnerDetailPage page(Json{{"id", id},
                                     {"name", "Beto"},
                                     {"locationName", "Vieja"},
                                     {"TipoClienteFE", "01"},
                                     {"C_BP_Group_ID", group},
                                     {"LCO_TaxIdType_ID", idType},
                                     {"C_BPartner_Location_ID", partnerLocation}});
        page.show();
        QSignalSpy closed(&page, &BPartnerDetailPage::closed);
        // Valid once the groups have loaded, although type 1 has no check digit.
        QTRY_VERIFY(page.saveButton()->isVisible());
        // The missing digit is marked but does not hold Save back, since the edit form asks for no
        // check digit even for type 1.
        QVERIFY(page.state().dvMarked());
        type(page.form()->addressField(), "Nueva");
        Clock::setTimeScale(1.0); // the toast stays long enough to be seen
        confirmWhenAsked();
        page.saveButton()->click();
        QTRY_VERIFY(toasts(&page).contains(
            QStringLiteral("El cliente se actualizó, pero no se pudo actualizar la dirección.")));
        // The page stays open with the typed address still in its field, so the user can press
        // Save again without typing it anew.
        QCOMPARE(closed.size(), 0);
        QVERIFY(page.saveButton()->isVisible());
        QCOMPARE(page.form()->addressField()->text(), QStringLiteral("Nueva"));
        Clock::setTimeScale(0.001);
    }

    // A save whose form is closed by its back arrow before the answer: the
    // opener has its answer at the close, the late answer closes nothing,
    // and a toast over the screen then shown says the save succeeded. Signed
    // out meanwhile (another user signed in), the save goes on under its own
    // sign-in and says nothing over the next session's screens.
    void aSaveClosedByBackSaysItSucceeded_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("create") << false << false;
        QTest::newRow("edit") << true << false;
        QTest::newRow("create, signed out meanwhile") << false << true;
        QTest::newRow("edit, signed out meanwhile") << true << true;
    }
    void aSaveClosedByBackSaysItSucceeded()
    {
        QFETCH(bool, edit);
        QFETCH(bool, signedOut);
        QWidget window;
        window.resize(900, 700);
        auto *nav = new Navigator(&window);
        nav->setGeometry(window.rect());
        navigatorKey().attach(nav);
        auto *opener = new QWidget;
        nav->push(opener);
        window.show();
        // Reads the toasts of the window and not of the page, because the page is off the screen
        // by the time they matter.
        auto toastsOver = [&window] {
            QStringList out;
            for (ToastWidget *t : ToastHost::forWindow(&window)->toasts())
                out << t->message();
            return out;
        };
        Clock::setTimeScale(1.0); // the toast stays long enough to be seen
        // Restores the short scale on each way out, also when a failed check returns early.
        auto scale = qScopeGuard([] { Clock::setTimeScale(0.001); });

        // Turns null when the page is deleted, which the test uses further down as the sign that
        // the save has ended.
        QPointer<QWidget> page;
        QString toast;
        if (edit) {
            const qint64 id = fake->insert("C_BPartner", {{"Name", "Beto"}, {"IsCustomer", true}});
            // Set before Save is pressed, so that the answer is held back and the page can be left
            // while its save is still running.
            fake->server().holdAnswers("PUT", "/api/v1/models/C_BPartner/" + QString::number(id));
            auto *detail = new BPartnerDetailPage(Json{{"id", id},
                                                       {"name", "Beto"},
                                                       {"locationName", "X"},
                                                       {"C_BP_Group_ID", group},
                                                       {"LCO_TaxIdType_ID", idType}});
            page = detail;
            nav->push(detail);
            QTRY_VERIFY(detail->saveButton()->isVisible());
            type(detail->form()->nameField(), "Beto Ruiz");
            confirmWhenAsked();
            detail->saveButton()->click();
            toast = QStringLiteral("Se guardaron los cambios del cliente Beto Ruiz.");
        } else {
            fake->server().holdAnswers("POST", "/api/v1/models/C_BPartner");
            auto *created = new BPartnerNewPage;
            page = created;
            nav->push(created);
            fillNewForm(*created, QStringLiteral("Ana Diaz"), QString(), QString());
            confirmWhenAsked();
            created->saveButton()->click();
            toast = QStringLiteral("Se creó el cliente Ana Diaz.");
        }
        // The text form of the signal is needed because page is a plain QWidget pointer that may
        // hold either of two classes, each with its own closed signal.
        QSignalSpy closed(page.data(), SIGNAL(closed(QVariant)));
        // One held answer proves that the request has reached the server. Going back earlier would
        // test a save that had not been sent yet.
        QTRY_COMPARE(fake->server().heldAnswerCount(), 1);
        PageFrame *frame
            = edit ? qobject_cast<BPartnerDetailPage *>(page)->frame() : qobject_cast<BPartnerNewPage *>(page)->frame();
        QTest::mouseClick(frame->backButton(), Qt::LeftButton);
        QCOMPARE(nav->current(), opener);
        QCOMPARE(closed.size(), 1);
        // The opener is told that nothing was created, as no answer has come at that moment; the
        // later success reaches the user through the toast only.
        QCOMPARE(closed.first().first().value<Json>(), Json({{"created", false}}));
        QVERIFY(toastsOver().isEmpty());
        if (signedOut) {
            fake->addUser({101, "beto", "pw", {{11, "Shop", {{31, "Cashier", {{21, "Main", {{41, "Store"}}}}}}}}});
            SessionState::logOut();
            // Signs in the second user before the held answer is released, so the save ends while
            // another session is on the screen.
            Token::authorization = fake->signIn("beto");
            Token::clientId = 11;
        }

        QVERIFY(fake->server().releaseOldestAnswer());
        if (!signedOut)
            QTRY_VERIFY2(toastsOver().contains(toast), qPrintable(toastsOver().join(" | ")));
        // The page lives on after its close until its save is done. Only once it is gone does a
        // missing toast mean that none will come from this save.
        QTRY_VERIFY_WITH_TIMEOUT(!page, 20000);
        // One comparison covers both cases: with the same user signed in the toast must be there
        // (true != false), after a sign-out it must not (false != true).
        QVERIFY2(toastsOver().contains(toast) != signedOut, qPrintable(toastsOver().join(" | ")));
        // The save went on to its end all the same.
        const char *saved = edit ? "Beto Ruiz" : "Ana Diaz";
        // In the edit rows this is the old record under its new name, in the create rows the one
        // new record.
        QCOMPARE(fake->recordsWhere("C_BPartner", "Name", saved).size(), size_t(1));
        // Still one: the released answer did not emit closed a second time, and the opener is
        // still the page on show.
        QCOMPARE(closed.size(), 1);
        QCOMPARE(nav->current(), opener);
    }
};

QUENFOLD_TEST_MAIN(TestBPartnerPages)
#include "tst_bpartner_pages.moc"
