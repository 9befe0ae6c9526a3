// The product list over the demo shop after the server forgot every session
// (a restart): the list renews the session and loads, or says it could not;
// either way no failure is left for the unhandled-error hook.
#include "API/authorized_request.h"
#include "API/end_points.h"
#include "API/login_credentials.h"
#include "API/pos.h"
#include "API/token.h"
#include "platform/async.h"
#include "platform/http_settings.h"
#include "platform/server_clock.h"
#include "shared/current_log_message.h"
#include "shared/localization/localization.h"
#include "support/demo_shop.h"
#include "support/fake_idempiere.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"
#include "views/Auth/sign_in.h"
#include "views/Home/product/product_list_page.h"
#include "views/Home/product/product_list_state.h"
#include "views/Home/product/product_repository.h"

#include <QLabel>
#include <QtTest>
#include <memory>

class TestProductListSession : public QObject
{
    Q_OBJECT
    std::unique_ptr<FakeIdempiere> fake;
    QStringList unhandled;

    int tokenRequests() const { return fake->server().countTo("POST", "/api/v1/auth/tokens"); }
    static bool logged(const QString &text)
    {
        for (const auto &entry : CurrentLogMessage::log)
            if (entry.message.contains(text))
                return true;
        return false;
    }

    static std::unique_ptr<ProductListPage> shownList()
    {
        auto list = std::make_unique<ProductListPage>();
        list->show();
        return list;
    }
    // The list on show before the server forgets, when the case re-reads it.
    static std::unique_ptr<ProductListPage> listBefore(bool opened)
    {
        if (opened)
            return nullptr;
        auto list = shownList();
        QTest::qWaitFor([&list] { return !list->state().firstLoading(); }, 5000);
        return list;
    }
    // Nothing kept: the page must come from the server, opened or re-read.
    static void readAgain(std::unique_ptr<ProductListPage> &list)
    {
        async::waitFor(ProductRepository::instance().clearCache());
        if (!list)
            list = shownList();
        else
            emit ProductRepository::instance().changed();
    }

private slots:
    void init()
    {
        resetSessionState();
        installFakeSessionUi();
        Localization::instance().setLanguage("es");
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
        DemoShopOptions options;
        options.products = 150;
        options.customers = 5;
        DemoShop::seed(*fake, options);
        EndPoints::baseURL = fake->baseUrl();
        POS::cPosID = DemoShop::kPosId;
        LoginCredentials::usuarioController = DemoShop::kAdminName;
        LoginCredentials::claveController = DemoShop::kAdminPassword;
        Token::clientId = DemoShop::kClientId;
        Token::roleId = DemoShop::kAdminRoleId;
        Token::organizationId = DemoShop::kOrgId;
        Token::warehouseId = DemoShop::kWarehouseId;
        QVERIFY(async::waitFor(usuarioAuth(nullptr, true)));
        unhandled.clear();
        async::setUnhandledErrorHandler(
            [this](std::exception_ptr e, const QString &) { unhandled << async::describe(e); });
    }
    void cleanup()
    {
        async::setUnhandledErrorHandler({});
        fake.reset();
        ServerClock::forgetRunForTests();
    }

    // Both roads to the server: the list opened after the restart, and a
    // re-read of the list on show when the catalogue changed (nobody awaits
    // that one but the list itself).
    void aForgottenSessionIsRenewedOnce_data()
    {
        QTest::addColumn<bool>("opened");
        QTest::newRow("the list opened") << true;
        QTest::newRow("the list on show re-read") << false;
    }
    void aForgottenSessionIsRenewedOnce()
    {
        QFETCH(bool, opened);
        std::unique_ptr<ProductListPage> list = listBefore(opened);
        QVERIFY(opened || list->cards().size() == 100);
        fake->revokeTokens();
        fake->server().clearRequests();
        readAgain(list);
        QTRY_VERIFY(fake->server().countTo("GET", "/api/v1/models/RV_POS_Product_Search") >= 2);
        QTRY_VERIFY(!list->state().firstLoading() && !list->state().rereadRunning());
        QCOMPARE(tokenRequests(), 1);
        QVERIFY(!list->state().lastLoadFailed());
        QCOMPARE(list->cards().size(), 100);
        QVERIFY(list->loadFailureLine()->isHidden());
        QCOMPARE(unhandled, QStringList());
    }

    // The sign-in that would renew it is refused (the password was changed
    // meanwhile): the 401 stays, the list says it could not load and keeps
    // what it showed, and the cause is in the log, not in the hook. The list
    // opened sends two reads with the dead token (the categories and the
    // first page); the server holds their answers and the sign-in's so that
    // both orders are met: a second 401 while the refused sign-in runs shares
    // it, one after it ended signs in again, as any call after a failed
    // sign-in does.
    void aRefusedRenewalIsToldByTheList_data()
    {
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("secondWhileTheSignInRuns");
        QTest::addColumn<int>("signIns");
        QTest::newRow("the list opened, the second 401 while the sign-in runs") << true << true << 1;
        QTest::newRow("the list opened, the second 401 after it ended") << true << false << 2;
        QTest::newRow("the list on show re-read") << false << false << 1;
    }
    void aRefusedRenewalIsToldByTheList()
    {
        QFETCH(bool, opened);
        QFETCH(bool, secondWhileTheSignInRuns);
        QFETCH(int, signIns);
        std::unique_ptr<ProductListPage> list = listBefore(opened);
        fake->revokeTokens();
        fake->server().clearRequests();
        LoginCredentials::claveController = QStringLiteral("otra.clave");
        CurrentLogMessage::log.clear();
        FakeServer &server = fake->server();
        const QString categories = QStringLiteral("/api/v1/models/M_Product_Category");
        const QString firstPage = QStringLiteral("/api/v1/models/RV_POS_Product_Search");
        if (opened) {
            server.holdAnswers("GET", categories);
            server.holdAnswers("GET", firstPage);
            if (secondWhileTheSignInRuns)
                server.holdAnswers("POST", QStringLiteral("/api/v1/auth/tokens"));
        }
        readAgain(list);
        if (opened) {
            QTRY_COMPARE(server.heldAnswerCount(), 2);
            const QString second = server.oldestHeldPath() == categories ? firstPage : categories;
            QVERIFY(server.releaseOldestAnswer()); // the first 401 starts the sign-in
            QTRY_COMPARE(tokenRequests(), 1);
            if (secondWhileTheSignInRuns) {
                QCOMPARE(server.oldestHeldPath(), second);
                // The client reads the second 401's Date (the server's clock
                // an hour ahead from now on) in the same step in which it
                // joins the running sign-in: once its clock moved, the
                // sign-in's refusal may go.
                ServerClock::forgetRunForTests();
                server.setClockSkew(std::chrono::hours(1));
                QVERIFY(server.releaseOldestAnswer());
                QTRY_VERIFY(ServerClock::offset() > std::chrono::minutes(30));
                QVERIFY(server.releaseOldestAnswer());
            } else {
                QTRY_VERIFY(logged(QStringLiteral("usuarioAuth Error: 401")));
                QVERIFY(server.releaseOldestAnswer());
            }
            QCOMPARE(server.heldAnswerCount(), 0);
        }
        QTRY_VERIFY(list->state().lastLoadFailed());
        QTRY_VERIFY(!list->state().firstLoading() && !list->state().rereadRunning());
        QTRY_COMPARE(tokenRequests(), signIns);
        if (opened) {
            QCOMPARE(list->emptyLabel()->text(),
                     QStringLiteral("No se pudo cargar la lista. Revise la conexión e intente de nuevo."));
            QVERIFY(list->cards().isEmpty());
        } else {
            QCOMPARE(list->cards().size(), 100);
            QVERIFY(list->loadFailureLine()->isVisible());
        }
        QVERIFY(logged(QStringLiteral("(401)")));
        QCOMPARE(unhandled, QStringList());
    }
};

QUENFOLD_TEST_MAIN(TestProductListSession)
#include "tst_product_list_session.moc"
