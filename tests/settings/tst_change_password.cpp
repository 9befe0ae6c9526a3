/*
 * Runs the password card in a real window against a fake server, and checks evaluatePassword() by
 * itself with a table of texts. The session lives in static values (Token, UserData,
 * LoginCredentials), so init() rebuilds them, the server, the window and the card before each test
 * and each data row. The widget tests type through enter(), click through press(), and then wait
 * for toasts, server requests or calls to the login screen. What must not happen is checked by
 * counts that stay at zero.
 */
#include "support/fake_idempiere.h"
#include "support/fake_settings.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "API/end_points.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "shared/localization/localization.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/textfield_theme.h"
#include "API/login_credentials.h"
#include "shared/app/navigator.h"
#include "shared/widgets/app_bar.h"
#include "views/Home/settings/change_password_card.h"
#include "views/Home/settings/settings_content_page.h"
#include "views/Home/settings/password_rules.h"

#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <memory>

// The password rules on the text that is sent, and the card's road from the
// press of the button to the login screen.
class TestChangePassword : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeIdempiere> fake;
    // Tests change this object after init() has installed the routes and expect the server to
    // follow, so the routes must go on seeing this very object. init() therefore assigns new
    // values into it and does not replace it.
    FakeSettingsKnobs knobs;
    // Parent of the card and of the navigator, so resetting it deletes them too.
    std::unique_ptr<QWidget> window;
    // Not owned here: init() makes the card a child of the window. One test points it at a card on
    // a pushed page, so that enter() and press() act on that one.
    ChangePasswordCard *card = nullptr;
    SessionUiCalls *calls = nullptr;
    // Counted by the question handler. Zero after a press shows that the card refused before it
    // asked anything.
    int questions = 0;
    QString questionTitle;
    // Read when the question is asked, not when the handler is set, so a test may still change it
    // after init().
    bool answer = true;

    // Sends key events and does not set the text, so the field reacts as it does to a user's
    // typing.
    void type(TextfieldTheme *field, const QString &text)
    {
        // keyClicks() adds to the text already there; without this a second enter() in the same
        // test would append to the first password.
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), text);
    }
    void enter(const QString &password, const QString &confirmation)
    {
        type(card->newPasswordField(), password);
        type(card->confirmField(), confirmation);
    }
    // Returns the texts of all toasts the window's host holds now. Tests compare the whole list,
    // so a second, unexpected toast fails them as well.
    QStringList toasts() const
    {
        QStringList out;
        for (ToastWidget *t : ToastHost::forWindow(window.get())->toasts())
            out << t->message();
        return out;
    }
    void press()
    {
        // A click on an inactive button would do nothing and the test would only time out later;
        // this check names the cause. When it fails it leaves press() alone, and the calling test
        // runs on with the failure recorded.
        QVERIFY(card->updateButton()->isActive());
        QTest::mouseClick(card->updateButton(), Qt::LeftButton);
    }
    // Counts requests that reached the server, whatever answer they got, so a lost or broken
    // answer still counts as one.
    int processCalls() const { return fake->server().countTo("POST", "/api/v1/processes/setuserpasswordprocesspos"); }

private slots:
    void initTestCase()
    {
        // Toasts must stay long enough to be read (8 s scaled to 0.8 s).
        Clock::setTimeScale(0.1);
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
        // The expected toasts and titles below are literal Spanish texts.
        Localization::instance().setLanguage(QStringLiteral("es"));
    }

    void init()
    {
        // Must come before the session values are filled in below, or it would undo them.
        resetSessionState();
        calls = &installFakeSessionUi();
        knobs = FakeSettingsKnobs{};
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        // The user must exist before signIn("admin"), and the password here is the one put into
        // claveController below.
        fake->addUser({100, "admin", "Viejo.1", {{11, "Shop", {{31, "Admin", {{21, "Main", {{41, "Store"}}}}}}}}});
        installSettingsRoutes(*fake, knobs);
        EndPoints::baseURL = fake->baseUrl();
        Token::authorization = fake->signIn("admin");
        UserData::uu = QStringLiteral("user-uu-1");
        UserData::name = QStringLiteral("Admin");
        LoginCredentials::usuarioController = QStringLiteral("admin");
        // The card compares a new password with this value to refuse the old one again, and a
        // successful change empties it.
        LoginCredentials::claveController = QStringLiteral("Viejo.1");
        window = std::make_unique<QWidget>();
        window->resize(600, 700);
        card = new ChangePasswordCard(window.get());
        questions = 0;
        answer = true;
        // Stands in for the yes/no dialog, which would otherwise wait for a user. It notes the
        // title and answers at once.
        card->setQuestionHandler([this](QWidget *, YesNoQuestion q) -> QCoro::Task<bool> {
            ++questions;
            questionTitle = q.title;
            co_return answer;
        });
        window->show();
    }

    void cleanup()
    {
        // The window goes first, and the card with it, while the server they talk to still exists.
        // `card` dangles from here until the next init().
        window.reset();
        fake.reset();
    }

    void rulesLookAtTheTrimmedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QList<bool>>("rules"); // length, upper, lower, differs, matches
        QTest::addColumn<bool>("canSubmit");
        // Four letters fail the length rule and the five of the next row pass it, which fixes the
        // minimum at five.
        QTest::newRow("four characters") << "Abcd"
                                         << "Abcd"
                                         << "u" << QList<bool>{false, true, true, true, true} << false;
        QTest::newRow("five with both cases") << "Abcde"
                                              << "Abcde"
                                              << "u" << QList<bool>{true, true, true, true, true} << true;
        // Six characters satisfy the length, yet the accented letters count neither as upper nor
        // as lower case, so both case rules fail.
        QTest::newRow("accents count for no case") << "ÁÉÍÓÚñ"
                                                   << "ÁÉÍÓÚñ"
                                                   << "u" << QList<bool>{true, false, false, true, true} << false;
        // Six characters are typed, but "Ab1" is what remains after trimming: three, too short.
        QTest::newRow("blanks do not make the length") << "  Ab1 "
                                                       << "  Ab1 "
                                                       << "u" << QList<bool>{false, true, true, true, true} << false;
        // Trimmed to "admin" this equals the user name, so the blank does not hide the match.
        // Submitting fails for the missing capital.
        QTest::newRow("user name with a blank") << "admin "
                                                << "admin "
                                                << "admin" << QList<bool>{true, false, true, false, true} << false;
        // canSubmit() leaves the user name rule out: differsFromUser is false here and the button
        // may still be pressed. The refusal comes after the press, see refusalsSendNothing().
        QTest::newRow("user name, rules met") << "Admin"
                                              << "Admin"
                                              << "Admin" << QList<bool>{true, true, true, false, true} << true;
        QTest::newRow("confirmation differs") << "Abcde"
                                              << "Abcdf"
                                              << "u" << QList<bool>{true, true, true, true, false} << false;
        QTest::newRow("confirmation with blanks") << "Abcde"
                                                  << " Abcde "
                                                  << "u" << QList<bool>{true, true, true, true, true} << true;
        // An empty password meets no rule at all: even the two equal empty texts do not count as
        // matching.
        QTest::newRow("empty") << ""
                               << ""
                               << "" << QList<bool>{false, false, false, false, false} << false;
    }
    void rulesLookAtTheTrimmedText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, confirmation);
        QFETCH(QString, user);
        QFETCH(QList<bool>, rules);
        QFETCH(bool, canSubmit);
        const PasswordRules r = evaluatePassword(typed, confirmation, user);
        // The order must be that of the "rules" column. The outer parentheses keep the commas
        // inside the braces from splitting the macro's arguments.
        QCOMPARE((QList<bool>{r.minLength, r.upperCase, r.lowerCase, r.differsFromUser, r.matches}), rules);
        QCOMPARE(r.canSubmit(), canSubmit);
    }

    void rowsAndBarShowTheSentText()
    {
        // Trimmed to "ab1", which has only the lower case: one row of three is met, and the bar
        // stands at 1.
        enter(QStringLiteral("  ab1 "), QString());
        QCOMPARE(card->shownRules(), (QList<bool>{false, false, true}));
        QCOMPARE(card->strengthBar()->value(), 1);
        enter(QStringLiteral("Abcdef"), QStringLiteral("Abcdef"));
        QCOMPARE(card->shownRules(), (QList<bool>{true, true, true}));
        QCOMPARE(card->strengthBar()->value(), 3);
        QVERIFY(card->updateButton()->isActive());
        // Blanks alone trim to nothing, so the bar falls from 3 back to 0 and the button goes
        // inactive again.
        enter(QStringLiteral("   "), QString());
        QCOMPARE(card->strengthBar()->value(), 0);
        QVERIFY(!card->updateButton()->isActive());
    }

    void refusalsSendNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("toast");
        QTest::newRow("the user name") << "Admin"
                                       << "La contraseña no puede ser igual al usuario";
        // Trimmed this is "Viejo.1", the sign-in password init() stored. It meets all the rules on
        // its text, so only the comparison after the press can stop it.
        QTest::newRow("old password with blanks") << " Viejo.1 "
                                                  << "La contraseña no puede ser igual a la anterior";
    }
    void refusalsSendNothing()
    {
        QFETCH(QString, typed);
        QFETCH(QString, toast);
        // The name must itself pass the rules: the "admin" from init() has no capital, so typing
        // it would leave the button inactive and press() would fail.
        LoginCredentials::usuarioController = QStringLiteral("Admin");
        enter(typed, typed);
        press();
        QTRY_COMPARE(toasts(), QStringList{toast});
        // The refusal comes before the question, so the user is never asked to confirm a password
        // that cannot be sent.
        QCOMPARE(questions, 0);
        QCOMPARE(processCalls(), 0);
    }

    void noToTheQuestionChangesNothing()
    {
        answer = false;
        enter(QStringLiteral("Nueva.2"), QStringLiteral("Nueva.2"));
        press();
        QTRY_COMPARE(questions, 1);
        QCOMPARE(questionTitle, QStringLiteral("¿Actualizar clave?"));
        // Gives a wrongly sent request time to arrive; a count of zero taken at once would prove
        // little.
        QTest::qWait(20);
        QCOMPARE(processCalls(), 0);
        QCOMPARE(card->newPasswordField()->text(), QStringLiteral("Nueva.2"));
    }

    void successSendsTrimmedAndReturnsToLoginWithNoSecretLeft()
    {
        // Only one of the two texts has blanks, so this passes only if both are trimmed before
        // they are compared and sent.
        enter(QStringLiteral(" Nueva.2 "), QStringLiteral("Nueva.2"));
        press();
        QTRY_COMPARE(processCalls(), 1);
        const FakeRequest r = fake->server().requestsTo("POST", "/api/v1/processes/setuserpasswordprocesspos").first();
        // Compared byte for byte: the order of the keys and the absence of blanks are part of the
        // check.
        QCOMPARE(r.body, QByteArray(R"({"AD_User_UU":"user-uu-1","Password":"Nueva.2"})"));
        QCOMPARE(r.header("content-type"), QByteArray("application/json"));
        QTRY_COMPARE(toasts(), QStringList{"Contraseña actualizada."});
        // The fields and the typed sign-in password are emptied at once.
        QCOMPARE(card->newPasswordField()->text(), QString());
        QCOMPARE(card->confirmField()->text(), QString());
        QCOMPARE(LoginCredentials::claveController, QString());
        // Only the password is forgotten; the user name stays for the next sign-in.
        QCOMPARE(LoginCredentials::usuarioController, QStringLiteral("admin"));
        // The login screen is asked for some time after the toast, so this waits. The token and
        // user checks follow it because the sign-out belongs to the same step.
        QTRY_COMPARE(calls->loginRequests, 1);
        QVERIFY(!Token::authorization);
        QVERIFY(!UserData::uu);
        QCOMPARE(knobs.passwordChanges, 1);
    }

    // The page closed by its back action while the change is on its way:
    // it lives on, hidden, until the change has said how it ended over the
    // screen beneath and, changed, signed the user out; it goes then.
    void aChangeWhosePageWasClosedStillSignsOut()
    {
        auto *nav = new Navigator(window.get());
        // The window has no layout and is already shown, so the navigator must be given its size
        // and shown by hand.
        nav->setGeometry(window->rect());
        nav->show();
        QWidget *home = new QWidget;
        nav->push(home);
        auto *onPage = new ChangePasswordCard;
        // The handler from init() belongs to the other card, so this one needs its own, and
        // `questions` is not counted here.
        onPage->setQuestionHandler([](QWidget *, YesNoQuestion) -> QCoro::Task<bool> { co_return true; });
        // The QPointer turns null when the page is deleted, which lets the test tell a hidden page
        // from one that is gone.
        QPointer<SettingsContentPage> page = new SettingsContentPage(QStringLiteral("Contraseña"), onPage);
        nav->push(page);
        card = onPage;
        // Must be set before the press; otherwise the answer could arrive before the page is
        // closed.
        fake->server().holdAnswers("POST", "/api/v1/processes/setuserpasswordprocesspos");
        enter(QStringLiteral("Nueva.2"), QStringLiteral("Nueva.2"));
        press();
        // Waits until the request is at the server, so that the back button is pressed in the
        // middle of the change.
        QTRY_COMPARE(fake->server().heldAnswerCount(), 1);
        QTest::mouseClick(page->appBar()->backButton(), Qt::LeftButton);
        QTRY_COMPARE(nav->current(), home);
        QVERIFY(page && !page->isVisible());

        QVERIFY(fake->server().releaseOldestAnswer());
        // Read from the window's toast host, since the page itself is no longer visible.
        QTRY_COMPARE(toasts(), QStringList{"Contraseña actualizada."});
        QTRY_COMPARE(calls->loginRequests, 1);
        QVERIFY(!Token::authorization);
        QCOMPARE(LoginCredentials::claveController, QString());
        QTRY_VERIFY(!page);
        QCOMPARE(knobs.passwordChanges, 1);
    }

    // Only "isError" exactly false is a change. An answer that cannot be read
    // after the request went out leaves the new password possibly in force,
    // and nothing can be read back to tell: the failure says so.
    void serverAnswers_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<FakeDelivery>("delivery");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("signsOut");
        using A = FakeSettingsKnobs::PasswordAnswer;
        // For the rows where the kind of answer alone makes the case. The other rows pass a lambda
        // that alters or replaces the good answer.
        const FakeDelivery asWritten;
        const QString mayBeInForce = QStringLiteral(". La nueva contraseña puede estar ya en vigor.");
        QTest::newRow("isError with summary") << int(A::IsError) << asWritten << "La clave no cumple la política"
                                              << false;
        // An error the server reports itself gives its plain message. The 502 page further down is
        // also a server error, but gets the warning added because its body says nothing about the
        // change.
        QTest::newRow("the server's own 500") << int(A::ServerError) << asWritten << "Error del servidor" << false;
        QTest::newRow("201 without isError")
            << int(A::CreatedWithoutIsError) << asWritten << "Error de conexión" + mayBeInForce << false;
        QTest::newRow("200 without isError") << int(A::Ok) << FakeDelivery([](Json a) {
            a.erase("isError");
            return FakeResponse::json(a);
        }) << "Error de conexión" + mayBeInForce << false;
        // Text is not a boolean, so this counts as an unreadable answer and not as a refusal by
        // the server.
        QTest::newRow("isError as text") << int(A::Ok) << FakeDelivery([](Json a) {
            a["isError"] = "true";
            return FakeResponse::json(a);
        }) << "Error de conexión" + mayBeInForce << false;
        QTest::newRow("cut body") << int(A::Ok) << FakeDelivery([](const Json &a) { return FakeResponse::cutBody(a); })
                                  << "Error de conexión" + mayBeInForce << false;
        QTest::newRow("a page in place of JSON")
            << int(A::NotJson) << asWritten << "Error de conexión" + mayBeInForce << false;
        QTest::newRow("gateway 502 page") << int(A::Ok)
                                          << FakeDelivery([](const Json &) { return FakeResponse::htmlPage(502); })
                                          << "Error del servidor" + mayBeInForce << false;
        QTest::newRow("answer lost") << int(A::Ok)
                                     << FakeDelivery([](const Json &) { return FakeResponse::dropConnection(); })
                                     << "Error de conexión" + mayBeInForce << false;
    }
    void serverAnswers()
    {
        QFETCH(int, answer);
        QFETCH(FakeDelivery, delivery);
        QFETCH(QString, toast);
        QFETCH(bool, signsOut);
        knobs.passwordAnswer = FakeSettingsKnobs::PasswordAnswer(answer);
        knobs.passwordDelivery = delivery;
        enter(QStringLiteral("Nueva.2"), QStringLiteral("Nueva.2"));
        press();
        QTRY_COMPARE(toasts(), QStringList{toast});
        // The toast can show before the card has finished; the checks on the button below need it
        // idle.
        QTRY_VERIFY(!card->isLoading());
        // Exactly one, also where the answer was lost: the change is not sent a second time by
        // itself.
        QCOMPARE(processCalls(), 1);
        if (signsOut) {
            QTRY_COMPARE(calls->loginRequests, 1);
        } else {
            QTest::qWait(300); // twice the scaled wait before the login screen
            QCOMPARE(calls->loginRequests, 0);
            // The card stays as it was, ready to send again.
            QCOMPARE(card->newPasswordField()->text(), QStringLiteral("Nueva.2"));
            QVERIFY(card->updateButton()->isActive());
            QCOMPARE(LoginCredentials::claveController, QStringLiteral("Viejo.1"));
        }
    }

    void noTokenIsAConnectionError()
    {
        // Removed only after init() has signed in. The button stays active, since it depends on
        // the typed texts and not on the session.
        Token::authorization.reset();
        enter(QStringLiteral("Nueva.2"), QStringLiteral("Nueva.2"));
        press();
        // No warning that the password may be in force is added, because no request went out.
        QTRY_COMPARE(toasts(), QStringList{"Error de conexión"});
        QCOMPARE(processCalls(), 0);
    }
};

QUENFOLD_TEST_MAIN(TestChangePassword)
#include "tst_change_password.moc"
