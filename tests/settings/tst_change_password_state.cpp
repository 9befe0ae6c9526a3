/*
 * Tests ChangePasswordState against the fake server, with no widgets at all. Each test hands both
 * texts to setPasswords() and runs submit() to its end with async::waitFor(). An empty result
 * means that nothing was sent; otherwise the outcome tells whether the password changed and which
 * message to show. init() signs in anew each time, because the token, the user and the typed
 * sign-in password are static values that a successful change clears or uses.
 */
#include "support/fake_idempiere.h"
#include "support/fake_settings.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "API/end_points.h"
#include "API/login_credentials.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "platform/http_settings.h"
#include "shared/localization/localization.h"
#include "views/Home/settings/change_password_state.h"

#include <memory>

// The password change without a window: what a press sends, what the server's
// answers leave behind, and one change at a time.
class TestChangePasswordState : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeIdempiere> fake;
    // Chooses the server's answer and counts the changes it made. It is assigned in place, as the
    // installed routes go on using it.
    FakeSettingsKnobs knobs;

    int processCalls() const { return fake->server().countTo("POST", "/api/v1/processes/setuserpasswordprocesspos"); }

private slots:
    void initTestCase()
    {
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
        Localization::instance().setLanguage(QStringLiteral("es"));
    }

    void init()
    {
        resetSessionState();
        knobs = FakeSettingsKnobs{};
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        // Has to precede signIn("admin"); its password is also stored in claveController below,
        // where the state looks for the old one.
        fake->addUser({100, "admin", "Viejo.1", {{11, "Shop", {{31, "Admin", {{21, "Main", {{41, "Store"}}}}}}}}});
        installSettingsRoutes(*fake, knobs);
        EndPoints::baseURL = fake->baseUrl();
        Token::authorization = fake->signIn("admin");
        UserData::uu = QStringLiteral("user-uu-1");
        LoginCredentials::usuarioController = QStringLiteral("admin");
        LoginCredentials::claveController = QStringLiteral("Viejo.1");
    }

    void cleanup() { fake.reset(); }

    void answers_data()
    {
        QTest::addColumn<int>("answer");
        // True stops the server before the submit, so the answer kind in that row plays no part.
        QTest::addColumn<bool>("away");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("message");
        using A = FakeSettingsKnobs::PasswordAnswer;
        QTest::newRow("changed") << int(A::Ok) << false << true << "Contraseña actualizada.";
        QTest::newRow("refused") << int(A::IsError) << false << false << "La clave no cumple la política";
        QTest::newRow("500") << int(A::ServerError) << false << false << "Error del servidor";
        QTest::newRow("server away") << int(A::Ok) << true << false << "Error de conexión";
    }
    void answers()
    {
        QFETCH(int, answer);
        QFETCH(bool, away);
        QFETCH(bool, changed);
        QFETCH(QString, message);
        knobs.passwordAnswer = FakeSettingsKnobs::PasswordAnswer(answer);
        // Stopped only now, after init() has signed in: the token is there, so the failure comes
        // from the connection.
        if (away)
            fake->server().stop();
        // Passes the sending step in explicitly, forwarding to the real postChangePassword(). The
        // other test leaves it to the default constructor.
        ChangePasswordState state([](std::optional<QString> userUu, QString typed, api::WriteSession write) {
            return postChangePassword(std::move(userUu), std::move(typed), std::move(write));
        });
        state.setPasswords(QStringLiteral(" Nueva.2 "), QStringLiteral("Nueva.2"));
        // Length, upper case and lower case are all met by "Nueva.2", which makes 3. The blanks
        // around it and the plain confirmation do not matter after trimming.
        QCOMPARE(state.strength(), 3);
        const std::optional<ChangePasswordState::Outcome> outcome = async::waitFor(state.submit());
        QVERIFY(outcome);
        QCOMPARE(outcome->changed, changed);
        QCOMPARE(outcome->message, message);
        QVERIFY(!state.isSending());
        // A stopped server has no request to look at, and first() on an empty list is not allowed.
        if (!away)
            QCOMPARE(fake->server().requestsTo("POST", "/api/v1/processes/setuserpasswordprocesspos").first().body,
                     QByteArray(R"({"AD_User_UU":"user-uu-1","Password":"Nueva.2"})"));
        // After a change no password is left; after a failure the user may try again.
        if (changed)
            QCOMPARE(LoginCredentials::claveController, QString());
        else
            QCOMPARE(LoginCredentials::claveController, QStringLiteral("Viejo.1"));
        // A change empties both texts, so the rules fail and the strength falls to 0; a failure
        // keeps them, ready to be sent again.
        QCOMPARE(state.rules().canSubmit(), !changed);
        QCOMPARE(state.strength(), changed ? 0 : 3);
    }

    void sendsOnceAndNeverARefusedPassword()
    {
        ChangePasswordState state;
        // The user name and the sign-in password are refused before anything is sent.
        LoginCredentials::usuarioController = QStringLiteral("Admin");
        state.setPasswords(QStringLiteral("Admin"), QStringLiteral("Admin"));
        QCOMPARE(state.refusal(), std::optional<QString>(QStringLiteral("La contraseña no puede ser igual al usuario")));
        // An empty result, unlike an outcome with changed == false, which stands for a request
        // that was tried.
        QVERIFY(!async::waitFor(state.submit()));
        state.setPasswords(QStringLiteral("Viejo.1 "), QStringLiteral("Viejo.1"));
        QCOMPARE(state.refusal(),
                 std::optional<QString>(QStringLiteral("La contraseña no puede ser igual a la anterior")));
        QVERIFY(!async::waitFor(state.submit()));
        QCOMPARE(processCalls(), 0);
        // A second press while the first change is out sends nothing.
        state.setPasswords(QStringLiteral("Nueva.2"), QStringLiteral("Nueva.2"));
        // A QCoro task starts at once and runs to its first wait, so isSending() is already true
        // on the next line without any event loop.
        QCoro::Task<std::optional<ChangePasswordState::Outcome>> first = state.submit();
        QVERIFY(state.isSending());
        QVERIFY(!async::waitFor(state.submit()));
        // Tasks can only be moved. The first change must still end with an outcome, untouched by
        // the refused second press.
        QVERIFY(async::waitFor(std::move(first)));
        QCOMPARE(processCalls(), 1);
        QCOMPARE(knobs.passwordChanges, 1);
    }
};

QUENFOLD_TEST_MAIN(TestChangePasswordState)
#include "tst_change_password_state.moc"
