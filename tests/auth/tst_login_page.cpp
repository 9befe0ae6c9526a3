// The login screen: remembered user and language, the server dialog, the
// registration link and the sign-in failures.
#include "API/end_points.h"
#include "API/pos.h"
#include "auth_test_helpers.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "shared/app/app_info.h"
#include "shared/app/app_wiring.h"
#include "platform/http_client.h"
#include "platform/preferences.h"
#include "shared/localization/localization.h"
#include "shared/url_opener.h"
#include "shared/widgets/glass_switch.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/textfield_theme.h"
#include "support/blocked_preferences_folder.h"
#include "support/fake_server.h"
#include "support/sign_in_steps.h"
#include "support/test_ca.h"
#include "support/test_environment.h"
#include "views/Auth/login_page.h"
#include "views/Auth/login_page_state.h"
#include "views/Home/invoice/possibly_sent_batch.h"
#include "views/Home/order/held/held_ticket.h"
#include "views/Home/order/history/waiting_order_actions.h"
#include "shared/widgets/modal_overlay.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include "shared/widgets/outlined_field_frame.h"
#include <QToolButton>
#include <QtTest>
#include <memory>

using namespace authtest;

// Each test fills the preferences first and then builds its own LoginPage, because the page reads
// the remembered user, language and server while it is constructed. It then acts through the
// widgets, the page's state or the server dialog, and compares the preferences, the statics
// EndPoints::baseURL and POS::cPosID, and the toasts. For the server dialog these must agree: a
// confirmed address changes store and memory together, a refused, cancelled or unwritable one
// changes neither.
class TestLoginPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
        keepWaitingRecordsOnServerChange(); // as the program composes it
    }

    // Runs before each data row as well. The time scale is set after the shared sign-out step so
    // that real time is what holds in the test, and the empty handler removes one left by the
    // registration link test.
    void init()
    {
        steps::startSignedOut();
        Clock::setTimeScale(1.0); // toasts are read while they show
        UrlOpener::setHandler({});
    }

    // The same values are stored in both rows; only the switch differs.
    void rememberedUserAndLanguage_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::newRow("remember on") << true;
        QTest::newRow("remember off") << false;
    }

    void rememberedUserAndLanguage()
    {
        QFETCH(bool, remember);
        Preferences &prefs = Preferences::instance();
        // Stored before the page exists, since its constructor is what reads them.
        prefs.setBool("rememberUser", remember);
        prefs.setString("usuario", "cajero");
        prefs.setString("languageCode", "en");
        LoginPage page;
        QCOMPARE(page.userField()->text(), remember ? QString("cajero") : QString());
        QCOMPARE(page.rememberSwitch()->value(), remember);
        // With the switch off, the stored "en" is ignored and the language stays Spanish, although
        // the key is still in the store.
        QCOMPARE(Localization::instance().language(), remember ? QString("en") : QString("es"));
        // Checks that the language reached the fields too and not just Localization.
        QCOMPARE(page.passwordField()->frame()->label(), remember ? QString("Password") : QString("Contraseña"));
    }

    // Starts from an empty store, then tells apart what is written at once from what waits for a
    // sign-in: the language goes to the store as soon as the switch is on, the switch itself does
    // not.
    void firstStartAndLanguageChoice()
    {
        LoginPage page;
        page.resize(1366, 768);
        page.show();
        QCOMPARE(page.state()->serverAddress(), BuildSettings::defaultServer());
        QCOMPARE(page.state()->terminal(), QString());
        // No terminal is an empty optional, not 0, while the state shows it as empty text.
        QVERIFY(!POS::cPosID);
        QVERIFY(page.registrationBlock()->isVisible());
        QVERIFY(!page.rememberSwitch()->value());
        QVERIFY(page.versionLabel()->text().startsWith("Versión "));

        // Off: the language changes at once and no "languageCode" is written.
        page.state()->chooseLanguage("en");
        QCOMPARE(page.passwordField()->frame()->label(), QString("Password"));
        // Polled, unlike the field label above, since the version text may follow a little later
        // than the language change.
        QTRY_VERIFY(page.versionLabel()->text().startsWith("Version "));
        QCOMPARE(page.languageChoice()->shownText(), QString("English"));
        QVERIFY(!Preferences::instance().containsKey("languageCode"));
        // On: it is stored as well.
        QTest::mouseClick(page.rememberSwitch(), Qt::LeftButton);
        QVERIFY(page.state()->remember());
        QVERIFY(!Preferences::instance().containsKey("rememberUser")); // only at the next sign-in
        // The same call that wrote nothing with the switch off now writes "es", before any
        // sign-in.
        page.state()->chooseLanguage("es");
        QCOMPARE(Preferences::instance().getString("languageCode"), std::optional<QString>("es"));
    }

    // Confirming the dialog does not just add two values: the remembered user, the remembered role
    // and an empty list of held tickets all go, and exactly the address and the terminal remain.
    void serverDialogStoresTrimmedValuesAndClearsTheStore()
    {
        Preferences &prefs = Preferences::instance();
        prefs.setBool("rememberUser", true);
        prefs.setString("usuario", "cajero");
        prefs.setString("held_tickets_v1_x", "[]");
        prefs.setInt("roleId_cajero", 5);
        LoginPage page;
        page.resize(1366, 768);
        page.show();
        ModalOverlay *dialog = page._showBaseURLDialog();
        auto *url = dialog->findChild<TextfieldTheme *>("serverAddressField");
        auto *terminal = dialog->findChild<TextfieldTheme *>("terminalField");
        QVERIFY(url && terminal);
        // The field opens with the address in force, so typed text would otherwise be added to it.
        url->lineEdit()->clear();
        QTest::keyClicks(url->lineEdit(), "  https://erp.example.com/  ");
        // The letter is dropped while typing, so "12a3" becomes "123".
        QTest::keyClicks(terminal->lineEdit(), "12a3"); // digits only
        QCOMPARE(terminal->text(), QString("123"));
        QTest::mouseClick(dialog->findChild<QToolButton *>("serverConfirm"), Qt::LeftButton);

        // Comparing the whole key list, rather than looking for single keys, also catches a
        // leftover that nobody thought of.
        QCOMPARE(prefs.keys(), (QStringList{"baseURL", "cPosID"}));
        // Only the blanks around the address are cut; the final slash stays as typed.
        QCOMPARE(prefs.getString("baseURL"), std::optional<QString>("https://erp.example.com/"));
        QCOMPARE(prefs.getString("cPosID"), std::optional<QString>("123"));
        QCOMPARE(EndPoints::baseURL, std::optional<QString>("https://erp.example.com/"));
        // The terminal is stored as text but held in memory as a number: "123" becomes 123.
        QCOMPARE(POS::cPosID, std::optional<qint64>(123));
        QTRY_VERIFY(!page.registrationBlock()->isVisible());
        // The confirmation follows; the screen keeps what it showed.
        QTRY_VERIFY(page.findChild<ModalOverlay *>("serverSavedDialog"));
        // The store no longer holds the user, so these values can only come from the open screen,
        // which must not reload itself from the emptied store.
        QCOMPARE(page.userField()->text(), QString("cajero"));
        QVERIFY(page.rememberSwitch()->value());
    }

    // Confirmed unchanged over a store that holds, besides the usual, held
    // tickets of two namespaces (one with an unreadable text set aside), the
    // orders this till booked, the working time and the server's time
    // convention. With nothing waiting all of it goes. A sale that may be
    // booked stays alone in its list (the other tickets go), and a payment
    // batch or a credit note of the history awaiting its answer stays, each
    // with what deciding it needs; the
    // confirmation then says so. When the file cannot be written, the
    // failure is said and nothing changes, in memory or on disk, also after
    // a later write.
    void serverDialogKeepsOnlyWhatMayBeBooked_data()
    {
        // The first three columns say which kind of record awaits an answer; fileTakesIt says
        // whether the preferences can be written when the dialog is confirmed.
        QTest::addColumn<bool>("saleWaits");
        QTest::addColumn<bool>("batchWaits");
        QTest::addColumn<bool>("actionWaits");
        QTest::addColumn<bool>("fileTakesIt");
        QTest::newRow("nothing waits") << false << false << false << true;
        QTest::newRow("a sale waits") << true << false << false << true;
        QTest::newRow("a payment batch waits") << false << true << false << true;
        QTest::newRow("a credit note of the history waits") << false << false << true << true;
        QTest::newRow("all wait") << true << true << true << true;
        // The failure is tried with nothing to keep and with everything to keep, since both must
        // leave the same full store behind.
        QTest::newRow("nothing waits, the file cannot be written") << false << false << false << false;
        QTest::newRow("all wait, the file cannot be written") << true << true << true << false;
    }
    // Fills the store by the row's flags, confirms the dialog and compares the exact set of keys
    // left. The rows whose file cannot be written take their own branch and return early, because
    // there the expected store is the one from before.
    void serverDialogKeepsOnlyWhatMayBeBooked()
    {
        QFETCH(bool, saleWaits);
        QFETCH(bool, batchWaits);
        QFETCH(bool, actionWaits);
        QFETCH(bool, fileTakesIt);
        const QString server = QStringLiteral("https://erp.example.com");
        const QString heldKey = QStringLiteral("held_tickets_v1_own");
        const QString batchKey = QStringLiteral("invoicePaymentsPossiblySent https://erp.example.com 11");
        const QString actionsKey = QStringLiteral("orderActionsPossiblySent https://erp.example.com 11");
        WaitingOrderAction creditNote;
        creditNote.orderId = 1000120;
        creditNote.kind = OrderActionKind::creditMemo;
        creditNote.sentServerAt = QDateTime::currentDateTimeUtc();
        creditNote.run = QStringLiteral("earlier");
        const Json actions = Json::array({creditNote.toJson()});
        // Builds a stored ticket. The entry under kPossiblySentKey is the sole difference between
        // a ticket that must survive and a plain one that may go.
        const auto ticket = [](const char *id, bool sent) {
            Json data = Json{{"lines", Json::array()}};
            if (sent)
                data[kPossiblySentKey] = Json{{"out", false}, {"run", "earlier"}};
            const HeldTime at = heldTimeNow();
            return HeldTicket(QString::fromLatin1(id), at, at, data).toJson();
        };
        // The plain ticket is in the list in every row. When a sale waits the list holds two, and
        // one must come out, so keeping or dropping the list as a whole would both fail.
        Json ownList = Json::array({ticket("plain", false)});
        if (saleWaits)
            ownList.push_back(ticket("sent", true));
        invoicepay::PossiblySentBatch batch;
        batch.customerId = 40;
        batch.invoiceIds = {7};
        batch.sentServerAt = QDateTime::currentDateTimeUtc();
        batch.run = QStringLiteral("earlier");
        // Without a waiting batch an empty list is still stored under its key, so the test also
        // shows that an empty list does not count as something waiting. The actions key is left
        // out altogether in that case.
        const Json batches = batchWaits ? Json::array({batch.toJson()}) : Json::array();

        Preferences &prefs = Preferences::instance();
        prefs.setString("baseURL", server);
        prefs.setString("cPosID", "1000000");
        prefs.setBool("rememberUser", true);
        prefs.setString("usuario", "cajero");
        prefs.setString(heldKey, QString::fromUtf8(json::dump(ownList)));
        // Not valid JSON, so it cannot be searched for waiting sales. It is expected to stay only
        // when the list it belongs to keeps a sale.
        prefs.setString(heldKey + "_unreadable", "{cut");
        // A second namespace with only a plain ticket: its key goes in every row that can be
        // written, even when the first namespace keeps a sale.
        prefs.setString("held_tickets_v1_other", QString::fromUtf8(json::dump(Json::array({ticket("other", false)}))));
        prefs.setString(batchKey, QString::fromUtf8(json::dump(batches)));
        if (actionWaits)
            prefs.setString(actionsKey, QString::fromUtf8(json::dump(actions)));
        // These three values belong to no single record. They are expected to stay as soon as any
        // of the three kinds waits, and to go when none does.
        prefs.setStringList("bookedOrderIds " + server, {"1000150"});
        prefs.setInt("serverWorkingSeconds", 300);
        prefs.setString("serverTimeConvention https://erp.example.com", "utc");
        LoginPage page;
        page.resize(1366, 768);
        page.show();
        ModalOverlay *dialog = page._showBaseURLDialog();
        if (!fileTakesIt) {
            // Taken before the folder is blocked; both the values in memory and the bytes on disk
            // are later compared with it.
            const Json before = prefs.allValues();
            // Held by pointer so that the block can be lifted in the middle of the test, before
            // the later write.
            auto blocked = std::make_unique<BlockedPreferencesFolder>();
            // Without this check, a folder that could still be written would make the test prove
            // nothing about a failed write.
            QVERIFY(blocked->blocked());
            // A new terminal, which must not come into force.
            QTest::keyClicks(dialog->findChild<TextfieldTheme *>("terminalField")->lineEdit(), "77");
            QTest::mouseClick(dialog->findChild<QToolButton *>("serverConfirm"), Qt::LeftButton);
            QTRY_VERIFY(toastTexts(&page).contains(tx("serverNotSaved")));
            // The dialog stays open, so the user can try again with what was typed.
            QVERIFY(!dialog->isDismissed());
            QVERIFY(!page.findChild<ModalOverlay *>("serverSavedDialog"));
            QCOMPARE(POS::cPosID, std::optional<qint64>(1000000));
            QCOMPARE(EndPoints::baseURL, std::optional<QString>(server));
            QCOMPARE(prefs.allValues(), before);
            // Read from the file itself: equal values in memory alone would not show that the old
            // file is still whole.
            QCOMPARE(json::parse(blocked->fileBytes()), before);
            // A later write (a window moved) keeps the plain tickets and the user.
            blocked.reset();
            // If the failed clearing had stayed pending in memory, this write would now carry it
            // to disk and the tickets would be lost without a message.
            QVERIFY(prefs.setString("windowGeometry", "AdnQywADAAA="));
            // Reads the file again, so the comparison is with what was really written.
            prefs.reload();
            // The old values plus one key: nothing else may have been added or removed.
            Json expectedValues = before;
            expectedValues["windowGeometry"] = "AdnQywADAAA=";
            QCOMPARE(prefs.allValues(), expectedValues);
            QCOMPARE(prefs.getString("usuario"), std::optional<QString>("cajero"));
            QCOMPARE(json::parse(prefs.getString(heldKey)->toUtf8()), ownList);
            return;
        }
        QTest::mouseClick(dialog->findChild<QToolButton *>("serverConfirm"), Qt::LeftButton);

        // From here on the checks look at the file's content, not at what memory still holds.
        prefs.reload();
        QStringList expected{"baseURL", "cPosID"};
        if (saleWaits)
            expected << heldKey << heldKey + "_unreadable";
        if (batchWaits)
            expected << batchKey;
        if (actionWaits)
            expected << actionsKey;
        // One waiting record of any kind is enough. With a batch alone, for example, the expected
        // keys are the address, the terminal, the batch key and these three.
        if (saleWaits || batchWaits || actionWaits)
            expected << "bookedOrderIds " + server << "serverWorkingSeconds"
                     << "serverTimeConvention https://erp.example.com";
        QStringList kept = prefs.keys();
        // Both lists are sorted because the expected one was put together in the order of the
        // conditions above, not in the order of the store.
        kept.sort();
        expected.sort();
        QCOMPARE(kept, expected);
        QCOMPARE(prefs.getString("baseURL"), std::optional<QString>(server));
        QCOMPARE(prefs.getString("cPosID"), std::optional<QString>("1000000"));
        if (saleWaits) {
            // Of "plain" and "sent" only "sent" is left, and it still counts as possibly sent
            // after the rewrite.
            const Json list = json::parse(prefs.getString(heldKey)->toUtf8());
            QCOMPARE(list.size(), size_t(1));
            QCOMPARE(HeldTicket::fromJson(list[0])->id(), QStringLiteral("sent"));
            QVERIFY(HeldTicket::fromJson(list[0])->isPossiblySent());
        }
        // Compared as a whole, so the record must come through the clearing unchanged, its
        // customer, invoices and time included.
        if (batchWaits)
            QCOMPARE(json::parse(prefs.getString(batchKey)->toUtf8()), batches);
        if (actionWaits)
            QCOMPARE(json::parse(prefs.getString(actionsKey)->toUtf8()), actions);
        QTRY_VERIFY(page.findChild<ModalOverlay *>("serverSavedDialog"));
        QLabel *saidLabel = page.findChild<QLabel *>("serverSavedText");
        const QString said = saidLabel->text();
        QVERIFY(said.startsWith(tx("serverSaved")));
        // The extra sentence must appear exactly when something was kept, so its absence is
        // checked too.
        QCOMPARE(said.contains(tx("serverSavedKeptWaiting")), saleWaits || batchWaits || actionWaits);
        // Every line of it shows.
        QTRY_VERIFY(saidLabel->isVisible());
        // For wrapped text, heightForWidth() gives the height that all lines need at the present
        // width. A smaller label would cut off the last lines, which here say that records were
        // kept.
        QVERIFY2(saidLabel->height() >= saidLabel->heightForWidth(saidLabel->width()),
                 qPrintable(QStringLiteral("%1 < %2").arg(saidLabel->height()).arg(saidLabel->heightForWidth(saidLabel->width()))));
    }

    // The address is a well-formed URL but is refused for its scheme. The same open dialog then
    // accepts plain http to the loopback address.
    void serverDialogRefusesPlainHttp()
    {
        LoginPage page;
        page.resize(1366, 768);
        page.show();
        ModalOverlay *dialog = page._showBaseURLDialog();
        auto *url = dialog->findChild<TextfieldTheme *>("serverAddressField");
        url->lineEdit()->clear();
        QTest::keyClicks(url->lineEdit(), "http://erp.example.com");
        QTest::mouseClick(dialog->findChild<QToolButton *>("serverConfirm"), Qt::LeftButton);
        // The password would travel in clear: nothing is stored, the dialog stays.
        QVERIFY(!Preferences::instance().containsKey("baseURL"));
        QVERIFY(!dialog->isDismissed());
        QVERIFY(toastTexts(&page).contains(
            "La dirección del servidor debe empezar por https:// (http:// solo se admite hacia este equipo)."));
        // This computer may be reached by http, for local testing.
        url->lineEdit()->clear();
        // Typed into the dialog that has just refused an address, which shows that a refusal does
        // not block a later valid one.
        QTest::keyClicks(url->lineEdit(), "http://127.0.0.1:8080");
        QTest::mouseClick(dialog->findChild<QToolButton *>("serverConfirm"), Qt::LeftButton);
        QCOMPARE(Preferences::instance().getString("baseURL"), std::optional<QString>("http://127.0.0.1:8080"));
    }

    // Cancel (the button or Escape) drops what was typed, a refused address
    // and its message included: the dialog opens again on the settings in
    // force, and nothing was stored.
    void serverDialogCancelReopensWithTheSettingsInForce_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("cancel button") << false;
        QTest::newRow("escape") << true;
    }
    // First confirms an invalid address, so that there is typed text and an error message to
    // discard, then cancels and opens the dialog again.
    void serverDialogCancelReopensWithTheSettingsInForce()
    {
        QFETCH(bool, byEscape);
        // Stored before the page is built, so this is the address in force that the reopened
        // dialog must show.
        Preferences::instance().setString("baseURL", "https://erp.example.com");
        LoginPage page;
        page.resize(1366, 768);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        ModalOverlay *dialog = page._showBaseURLDialog();
        auto *url = dialog->findChild<TextfieldTheme *>("serverAddressField");
        url->lineEdit()->clear();
        // Has no scheme, so confirming leaves the dialog open with its error label visible.
        QTest::keyClicks(url->lineEdit(), "servidor mal");
        QTest::keyClicks(dialog->findChild<TextfieldTheme *>("terminalField")->lineEdit(), "77");
        QTest::mouseClick(dialog->findChild<QToolButton *>("serverConfirm"), Qt::LeftButton);
        QVERIFY(dialog->findChild<QLabel *>("serverAddressError")->isVisible());
        if (byEscape)
            QTest::keyClick(url->lineEdit(), Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->findChild<QToolButton *>("serverCancel"), Qt::LeftButton);
        // A QPointer turns null when its object is destroyed, so the wait asks for more than a
        // hidden dialog: the old one must be gone before the next is opened.
        QPointer<ModalOverlay> cancelled(dialog);
        QTRY_VERIFY(!cancelled);
        QCOMPARE(Preferences::instance().getString("baseURL"), std::optional<QString>("https://erp.example.com"));
        QVERIFY(!Preferences::instance().containsKey("cPosID"));
        QVERIFY(!POS::cPosID);
        QCOMPARE(EndPoints::baseURL, std::optional<QString>("https://erp.example.com"));

        ModalOverlay *again = page._showBaseURLDialog();
        QCOMPARE(again->findChild<TextfieldTheme *>("serverAddressField")->text(), QString("https://erp.example.com"));
        QCOMPARE(again->findChild<TextfieldTheme *>("terminalField")->text(), QString());
        // isHidden() looks at the label's own state. isVisible() would also be false if merely a
        // parent were not shown yet, and would prove less.
        QVERIFY(again->findChild<QLabel *>("serverAddressError")->isHidden());
        // A sign-in after the cancel stores the settings in force, not the cancelled ones.
        page.state()->_saveConfig();
        QCOMPARE(Preferences::instance().getString("baseURL"), std::optional<QString>("https://erp.example.com"));
        // Saving writes the terminal key even when no terminal is set, as empty text; before the
        // save the key did not exist.
        QCOMPARE(Preferences::instance().getString("cPosID"), std::optional<QString>(""));
    }

    // Blanks around an address are allowed. "demo.local:8443" is the subtle row: a URL parser can
    // take "demo.local" for the scheme, so asking whether the text parses is not enough.
    void serverDialogRefusesAnAddressThatIsNoUrl_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://erp.example.com" << true;
        QTest::newRow("with port and path") << " https://10.0.0.5:8443/ " << true;
        QTest::newRow("no scheme") << "erp.example.com" << false;
        QTest::newRow("host and port") << "demo.local:8443" << false;
        QTest::newRow("empty") << "   " << false;
        QTest::newRow("free text") << "esto no es una url" << false;
    }
    // Puts each address first to isServerAddress() and then through the dialog, so that the rule
    // and the screen using it cannot drift apart.
    void serverDialogRefusesAnAddressThatIsNoUrl()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        QCOMPARE(LoginPageState::isServerAddress(address), accepted);
        // Serves as a marker: a confirmed address clears the store and removes this key, a refused
        // one leaves it in place.
        Preferences::instance().setString("usuario", "cajero");
        LoginPage page;
        page.resize(1366, 768);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        ModalOverlay *dialog = page._showBaseURLDialog();
        QTest::qWait(30);
        auto *url = dialog->findChild<TextfieldTheme *>("serverAddressField");
        url->lineEdit()->clear();
        QTest::keyClicks(url->lineEdit(), address);
        QTest::mouseClick(dialog->findChild<QToolButton *>("serverConfirm"), Qt::LeftButton);
        QCOMPARE(dialog->findChild<QLabel *>("serverAddressError")->isVisible(), !accepted);
        // An accepted address closes the dialog; a refused one leaves it open with the error label
        // showing.
        QCOMPARE(dialog->isDismissed(), accepted);
        if (!accepted) {
            // The card grows with the message: neither field is squeezed.
            auto *terminal = dialog->findChild<TextfieldTheme *>("terminalField");
            QTest::qWait(50);
            // A field lower than its size hint has been squeezed by the layout to make room for
            // the message.
            QVERIFY2(url->height() >= url->sizeHint().height() && terminal->height() >= terminal->sizeHint().height(),
                     qPrintable(QStringLiteral("%1/%2").arg(url->height()).arg(url->sizeHint().height())));
        }
        // A refused address clears and stores nothing.
        QCOMPARE(Preferences::instance().containsKey("usuario"), !accepted);
        QCOMPARE(Preferences::instance().containsKey("baseURL"), accepted);
    }

    // The server would accept the blank user, so that row can fail only because nothing was sent.
    // The blanks around "cajero" check that the name is trimmed before it is stored.
    void signInOutcomes_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("serverAccepts");
        QTest::addColumn<bool>("remember");
        QTest::newRow("blank user sends nothing") << "   " << true << false;
        QTest::newRow("refused") << "cajero" << false << false;
        QTest::newRow("accepted, switch off") << " cajero " << true << false;
        QTest::newRow("accepted, switch on") << " cajero " << true << true;
    }

    // Calls the sign-in directly on the state and checks three things together: how many requests
    // were sent, whether clients came back and what the preferences hold afterwards.
    void signInOutcomes()
    {
        QFETCH(QString, user);
        QFETCH(bool, serverAccepts);
        QFETCH(bool, remember);
        // A server of its own for each row, so the request count starts at zero.
        FakeServer server;
        QVERIFY(server.start());
        server.route("POST", "/api/v1/auth/tokens", [serverAccepts](const FakeRequest &) {
            return serverAccepts ? FakeResponse::json(
                       Json{{"token", "pre"}, {"clients", Json::array({Json{{"id", 11}, {"name", "Uno"}}})}})
                                 : FakeResponse::error(401, "Invalid user name and/or password");
        });
        Preferences::instance().setString("baseURL", server.baseUrl());
        // An older name makes all outcomes distinguishable: a failed sign-in leaves "stale", an
        // accepted one replaces it with "cajero" when the switch is on and removes it when it is
        // off.
        Preferences::instance().setString("usuario", "stale");
        LoginPage page;
        page.state()->setRemember(remember);
        // The trailing blanks must be gone from the stored address, which is compared with the
        // plain one below.
        page.state()->setServerAddress(server.baseUrl() + "  ");
        const auto clients = async::waitFor(page.state()->_funcionLogin(user, "secret"));

        // "   " trims to nothing, so 0 requests are expected; every other row expects exactly 1,
        // also when the server refuses.
        const bool requested = !user.trimmed().isEmpty();
        QCOMPARE(server.requests().size(), requested ? 1 : 0);
        QCOMPARE(clients.has_value(), requested && serverAccepts);
        QVERIFY(!page.state()->signingIn());
        if (clients) {
            QCOMPARE(clients->size(), 1);
            // The switch is stored in both positions: off is written as false, not left out.
            QCOMPARE(Preferences::instance().getBool("rememberUser"), std::optional<bool>(remember));
            QCOMPARE(Preferences::instance().getString("usuario"),
                     remember ? std::optional<QString>("cajero") : std::nullopt);
            QCOMPARE(Preferences::instance().getString("baseURL"), std::optional<QString>(server.baseUrl()));
        } else {
            // Neither a refused nor an unsent sign-in writes the switch, so the settings of the
            // last successful one stay.
            QVERIFY(!Preferences::instance().containsKey("rememberUser"));
            QCOMPARE(Preferences::instance().getString("usuario"), std::optional<QString>("stale"));
        }
    }

    // Goes through the fields of the page, where signInOutcomes() calls the state directly: this
    // checks that the empty result reaches the user as a message. The counting of requests is left
    // to that other test.
    void blankUserShowsInvalidCredentialsWithoutARequest()
    {
        LoginPage page;
        page.show();
        steps::typeCredentials(&page, "   ", "x");
        QTRY_VERIFY(toastTexts(&page).contains("Credenciales incorrectas"));
    }

    // Goes through three results of the handler: opened, refused and thrown. The last two must end
    // in the same message, and an exception must not leave _openExternal().
    void registrationLinkOpensTheBuildsPage()
    {
        QList<QUrl> opened;
        bool works = true;
        // Captures by reference, so changing works below turns the same handler from success to
        // failure. It must not be called once this test has ended.
        UrlOpener::setHandler([&](const QUrl &url) {
            opened << url;
            return works;
        });
        LoginPage page;
        page.show();
        page._openExternal();
        QCOMPARE(opened.size(), 1);
        QVERIFY(opened.first().isValid());
        QVERIFY(toastTexts(&page).isEmpty());
        works = false;
        page._openExternal();
        QVERIFY(toastTexts(&page).contains("No se pudo abrir el navegador."));
        // The return type is written out because a body that only throws would be deduced as void,
        // which does not fit a handler that returns bool.
        UrlOpener::setHandler([](const QUrl &) -> bool { throw std::runtime_error("no browser"); });
        page._openExternal();
        // The same message again: the toast already shown, not a second one over it.
        QCOMPARE(toastTexts(&page).count("No se pudo abrir el navegador."), 1);
    }

    // Tab has to go from the user to the password and on to the language, with no other widget
    // taking the focus in between.
    void tabMovesFieldByFieldAndBackIsRefused()
    {
        LoginPage page;
        page.resize(1366, 768);
        page.show();
        // QApplication::focusWidget() reports a widget only while a window of the program is
        // active, so the focus checks need this wait.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        page.userField()->lineEdit()->setFocus();
        QTest::keyClick(page.userField()->lineEdit(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), page.passwordField()->lineEdit());
        QTest::keyClick(page.passwordField()->lineEdit(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), page.languageChoice());
        // Sent to the page itself, which as the first screen has nothing to go back to and must
        // stay open.
        QTest::keyClick(&page, Qt::Key_Escape);
        QVERIFY(page.isVisible());
    }
};

QUENFOLD_TEST_MAIN(TestLoginPage)
#include "tst_login_page.moc"
