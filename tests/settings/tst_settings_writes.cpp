#include "support/demo_shop.h"
#include "support/fake_idempiere.h"
#include "support/fake_settings.h"
#include "support/session_meanwhile.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "API/authorized_request.h"
#include "API/end_points.h"
#include "API/login_credentials.h"
#include "API/pos.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "platform/http_settings.h"
#include "platform/json_read.h"
#include "shared/localization/localization.h"
#include "shared/session_ui.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/textfield_theme.h"
#include "views/Auth/sign_in.h"
#include "views/Home/settings/change_password_card.h"
#include "views/Home/settings/org_settings_save.h"

#include <QLineEdit>
#include <QtTest>
#include <memory>

namespace {

// Every toast the writes give through the application's toast.
class ToastRecorder : public SessionUi
{
public:
    explicit ToastRecorder(QStringList &toasts)
        : m_toasts(toasts)
    {}
    void showLoginAfterSessionEnd(const ScreenContext &) override { m_toasts << QStringLiteral("<login>"); }
    void showToast(const ScreenContext &, const QString &text, ToastKind) override { m_toasts << text; }

private:
    QStringList &m_toasts;
};

} // namespace

// The settings' writes (the organisation save with its logo and ticket lines,
// the password change through its card) against the fake server while the
// session changes under them.
class TestSettingsWrites : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeIdempiere> fake;
    FakeSettingsKnobs knobs;
    FakeOrgIds ids;
    QStringList toasts;
    const QString processPath = QStringLiteral("/api/v1/processes/setuserpasswordprocesspos");

    OrgSettingsSaveInput organisationInput() const
    {
        OrgSettingsSaveInput input;
        input.newLogo = QByteArrayLiteral("new logo bytes");
        input.changes.orgId = DemoShop::kOrgId;
        input.changes.name = QStringLiteral("Tienda Nueva");
        input.changes.taxId = QStringLiteral("155-1-2");
        input.changes.locationId = ids.locationId;
        input.changes.countryId = ids.countryId;
        input.changes.cityId = ids.cityId;
        input.changes.cityName = QStringLiteral("Bella Vista");
        input.changes.address1 = QStringLiteral("Calle 51");
        input.posId = DemoShop::kPosId;
        input.lines.headers[0] = QStringLiteral("Hola");
        input.linesRowId = ids.printerConfigId;
        return input;
    }

private slots:
    void initTestCase()
    {
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
        Localization::instance().setLanguage(QStringLiteral("es"));
    }

    void init()
    {
        resetSessionState();
        toasts.clear();
        SessionUi::setCurrent(std::make_unique<ToastRecorder>(toasts));
        knobs = FakeSettingsKnobs{};
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        DemoShop::addUsers(*fake);
        installSettingsRoutes(*fake, knobs);
        FakeOrgSeed seed;
        seed.orgId = DemoShop::kOrgId;
        seed.orgName = QStringLiteral("Tienda");
        seed.taxId = QStringLiteral("155-1-2");
        seed.address1 = QStringLiteral("Calle 50");
        seed.countryName = QStringLiteral("Panamá");
        seed.cityName = QStringLiteral("Bella Vista");
        seed.posId = DemoShop::kPosId;
        ids = seedOrganization(*fake, seed);
        signInDemoCashier(*fake);
        LoginCredentials::usuarioController = QString::fromLatin1(DemoShop::kCashierName);
        LoginCredentials::claveController = QString::fromLatin1(DemoShop::kCashierPassword);
        // The token is fresh: the writes reuse it.
        session::_saveLastTokenGeneratedAt();
        UserData::uu = QStringLiteral("cashier-uu");
        POS::isPOSMode = true;
        POS::cPosID = DemoShop::kPosId;
        POS::orgInfoUid = ids.orgInfoUid;
    }

    void cleanup()
    {
        SessionUi::setCurrent(nullptr);
        fake.reset();
    }

    // A write goes out under the sign-in it began with, whatever becomes of
    // the session while its first request is held: every request carries its
    // own token (a renewal of its own session followed) to its own server, the
    // next session's ticket data, organisation info id and typed password stay
    // its own. In its own session it says how it ended (the password changed:
    // then signs out); once that session has ended it says nothing at all,
    // over the login screen or the next user's screens, its own user's
    // included. A token refused after its session ended ends it there,
    // without a renewal.
    void aWriteKeepsTheSignInItBeganWith_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<int>("meanwhile");
        QList<QPair<QString, Meanwhile>> cases = meanwhileCases();
        cases.append({QStringLiteral("the same user again"), Meanwhile::sameUserAgain});
        for (const char *write : {"organisation save", "password change"})
            for (const auto &[name, meanwhile] : cases)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(write), name)))
                    << QString::fromLatin1(write) << int(meanwhile);
    }
    void aWriteKeepsTheSignInItBeganWith()
    {
        QFETCH(QString, write);
        QFETCH(int, meanwhile);
        const Meanwhile what = Meanwhile(meanwhile);
        FakeIdempiere other;
        QVERIFY(other.start());
        DemoShop::addUsers(other);
        const bool saving = write == QLatin1String("organisation save");
        const QString began = *Token::authorization;
        const int renewals = api::renewalCount();
        const QString logoPath = QStringLiteral("/api/v1/models/AD_OrgInfo/") + ids.orgInfoUid;
        fake->server().clearRequests();

        std::optional<QCoro::Task<OrgSettingsSaveOutcome>> saved;
        std::optional<QCoro::Task<>> changed;
        QWidget window;
        window.resize(600, 700);
        auto *card = new ChangePasswordCard(&window);
        card->setQuestionHandler([](QWidget *, YesNoQuestion) -> QCoro::Task<bool> { co_return true; });
        window.show();
        if (saving) {
            fake->server().holdRequests("PUT", logoPath);
            const OrgSettingsSave *save = OrgSettingsSave::start(ScreenContext(), organisationInput());
            saved = save->ended();
        } else {
            fake->server().holdRequests("POST", processPath);
            QTest::keyClicks(card->newPasswordField()->lineEdit(), QStringLiteral("Nueva.2025"));
            QTest::keyClicks(card->confirmField()->lineEdit(), QStringLiteral("Nueva.2025"));
            changed = card->submit();
        }
        QTRY_COMPARE(fake->server().heldRequestCount(), 1);

        const std::optional<QString> now = playMeanwhile(what, *fake, other);
        const bool ended = what != Meanwhile::tokenRenewed;
        const bool refused = what == Meanwhile::tokenEndedAnotherUser;
        // What the next session holds of its own.
        const QString theirPassword = LoginCredentials::claveController;
        if (ended) {
            POS::printerName = QStringLiteral("Su tienda");
            POS::printerHeader1 = QStringLiteral("Su encabezado");
            POS::printerLogo = QByteArrayLiteral("their logo");
            POS::printerLogoIsCustom = false;
            POS::orgInfoUid = QStringLiteral("their-info");
        }
        fake->server().holdNothing();
        QVERIFY(fake->server().releaseOldestRequest());

        // The window's toasts, then the application's (the login screen last).
        const auto shown = [&] {
            QStringList all;
            for (const ToastWidget *toast : ToastHost::forWindow(&window)->toasts())
                all << toast->message();
            return all + toasts;
        };
        if (saving) {
            const OrgSettingsSaveOutcome outcome = async::waitFor(std::move(*saved));
            QCOMPARE(outcome.success, !refused);
            QVERIFY(!outcome.answerLost);
            QCOMPARE(outcome.sessionEnded, ended);
            const QStringList told{tx("settingsSavedSuccess")};
            QCOMPARE(shown(), ended ? QStringList() : told);
            QCOMPARE(json::text(fake->record("AD_Org", DemoShop::kOrgId), "Name"),
                     refused ? QStringLiteral("Tienda") : QStringLiteral("Tienda Nueva"));
            QCOMPARE(knobs.lastLogo, refused ? QByteArray() : QByteArrayLiteral("new logo bytes"));
            if (ended) {
                QCOMPARE(POS::printerName, std::optional<QString>(QStringLiteral("Su tienda")));
                QCOMPARE(POS::printerHeader1, std::optional<QString>(QStringLiteral("Su encabezado")));
                QCOMPARE(POS::printerLogo, std::optional<QByteArray>(QByteArrayLiteral("their logo")));
                QVERIFY(!POS::printerLogoIsCustom);
                QCOMPARE(POS::orgInfoUid, std::optional<QString>(QStringLiteral("their-info")));
            } else {
                QCOMPARE(POS::printerName, std::optional<QString>(QStringLiteral("Tienda Nueva")));
                QCOMPARE(POS::printerHeader1, std::optional<QString>(QStringLiteral("Hola")));
                QCOMPARE(POS::printerLogo, std::optional<QByteArray>(QByteArrayLiteral("new logo bytes")));
            }
        } else {
            // The whole press, to the sign-out that follows a change in its own session.
            async::waitFor(std::move(*changed));
            QVERIFY(!card->isLoading());
            QCOMPARE(knobs.passwordChanges, refused ? 0 : 1);
            const QStringList told{tx("passwordUpdated"), QStringLiteral("<login>")};
            QCOMPARE(shown(), ended ? QStringList() : told);
            // Changed in its own session: the old password goes; a sign-in
            // made since keeps what its user typed.
            QCOMPARE(LoginCredentials::claveController, ended ? theirPassword : QString());
        }

        const QList<FakeRequest> sent = fake->server().requests();
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.first().header("authorization"), began.toUtf8());
        for (const FakeRequest &request : sent.mid(1))
            QCOMPARE(request.header("authorization"), (ended ? began : *now).toUtf8());
        // A refusal of its token after its session ended: nothing more went out.
        if (refused)
            QCOMPARE(sent.size(), 1);
        else if (saving)
            QCOMPARE(fake->server()
                         .requestsTo("PUT",
                                     QStringLiteral("/api/v1/models/QVR_POSPrinterConfig/")
                                         + QString::number(ids.printerConfigId))
                         .size(),
                     1);
        QCOMPARE(other.server().requests().size(), 0);
        QCOMPARE(api::renewalCount(), renewals);
        QCOMPARE(fake->server().countTo("POST", QStringLiteral("/api/v1/auth/tokens")), 0);
    }
};

QUENFOLD_TEST_MAIN(TestSettingsWrites)
#include "tst_settings_writes.moc"
