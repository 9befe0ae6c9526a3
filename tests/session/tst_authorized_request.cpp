// The server ends tokens after its own lifetime and answers a bare 401: one
// shared renewal, one repeat, and a second 401 stays the call's own failure.
#include "API/authorized_request.h"
#include "API/session_state.h"
#include "API/end_points.h"
#include "API/token.h"
#include "API/write_session.h"
#include "platform/async.h"
#include "platform/http_client.h"
#include "shared/current_log_message.h"
#include "support/demo_shop.h"
#include "support/fake_idempiere.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"
#include "API/login_credentials.h"
#include "views/Auth/sign_in.h"
#include "API/user_data.h"
#include "API/pos.h"
#include "support/fake_history.h"
#include "views/Home/bpartner/bpartner_service.h"
#include "views/Home/order/history/history_service.h"
#include "views/Home/order/sale/order_service.h"
#include "views/Home/product/product_service.h"
#include "views/Home/report/report_funtions.h"
#include "views/Home/settings/org_settings_service.h"

#include <QtTest>
#include <memory>

using namespace std::chrono_literals;

// QtTest runs init() and cleanup() around every test function and data row, so each starts with a
// new FakeIdempiere, a seeded shop and known credentials. A test usually puts Token::authorization
// in some state, calls a real service function and then reads what the fake server recorded. A
// renewal shows in two places that have to agree: the step in api::renewalCount() and the POSTs on
// the token path.
class TestAuthorizedRequest : public QObject
{
    Q_OBJECT
    std::unique_ptr<FakeIdempiere> fake;
    // Points at the fake that installFakeSessionUi() returns in init(). It is not owned here;
    // tests read its loginRequests to see that no sign-in screen was asked for.
    SessionUiCalls *ui = nullptr;

    // Signed in with a token that the server has already ended.
    void signInWithEndedToken()
    {
        // The lifetime has to be set before signIn(), because it applies to tokens issued after
        // it. The 150 ms wait then outlasts the 100 ms lifetime. It stays at 100 ms on return, so
        // a test that wants a lasting renewal must lift it itself.
        fake->setTokenLifetime(100ms);
        Token::authorization = fake->signIn(DemoShop::kCashierName);
        session::_saveLastTokenGeneratedAt();
        QTest::qWait(150);
        // From here tokenRequests() and reads() count from zero, so a test can state its numbers
        // without subtracting setup traffic.
        fake->server().clearRequests();
    }
    // Counts sign-in POSTs since the last clearRequests(). A silent renewal costs one of them,
    // while fake->signIn() adds none: a test below signs a user in with it and still expects 0.
    int tokenRequests() const { return fake->server().countTo("POST", "/api/v1/auth/tokens"); }
    int reads(const char *table) const
    {
        return fake->server().countTo("GET", QStringLiteral("/api/v1/models/") + table);
    }
    // Scans the fake's rows and returns the id of the first one whose Name matches. A row without
    // a Name compares as null and is passed over. With no match the result is 0, which goes on
    // into the caller's request instead of failing here.
    qint64 idByName(const char *table, const char *name) const
    {
        for (const Json &row : fake->records(QString::fromLatin1(table)))
            if (row.value("Name", Json()) == Json(name))
                return row["id"].get<qint64>();
        return 0;
    }
    int rows(const char *table) const { return int(fake->records(QString::fromLatin1(table)).size()); }

private slots:
    void init()
    {
        resetSessionState();
        ui = &installFakeSessionUi();
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
        DemoShopOptions options;
        options.products = 20;
        options.customers = 5;
        DemoShop::seed(*fake, options);
        EndPoints::baseURL = fake->baseUrl();
        // These two are what a renewal signs in with. Clearing the password alone is enough to
        // stop renewals, as noRenewalWithoutCredentials() shows.
        LoginCredentials::usuarioController = DemoShop::kCashierName;
        LoginCredentials::claveController = DemoShop::kCashierPassword;
        Token::clientId = DemoShop::kClientId;
        Token::roleId = DemoShop::kCashierRoleId;
        Token::organizationId = DemoShop::kOrgId;
        Token::warehouseId = DemoShop::kWarehouseId;
    }
    // The credentials are static and would outlive the test, so they are emptied here. Resetting
    // the pointer ends this test's server before init() builds the next one.
    void cleanup()
    {
        LoginCredentials::usuarioController.clear();
        LoginCredentials::claveController.clear();
        fake.reset();
    }

    // Traces the plain case: the first GET gets 401, one POST fetches a token, and the second GET
    // succeeds. That makes two reads and one token request for a single call of
    // fetchProductCategory().
    void readAfterTheServersLifetimeRenewsOnce()
    {
        signInWithEndedToken();
        // Taken as a copy, because the renewal replaces the value in Token::authorization and the
        // old one is needed for the comparison below.
        const QString ended = *Token::authorization;
        // Tokens issued from now on outlive the test.
        fake->setTokenLifetime(std::nullopt);
        // The counter is compared by difference, so renewals made by earlier tests in the same
        // process do not matter.
        const int renewals = api::renewalCount();

        const QList<Json> categories = async::waitFor(fetchProductCategory());
        QCOMPARE(categories.size(), DemoShop::categoryNames().size());
        QCOMPARE(api::renewalCount(), renewals + 1);
        QCOMPARE(tokenRequests(), 1);
        QCOMPARE(reads("M_Product_Category"), 2);
        QVERIFY(Token::authorization && *Token::authorization != ended);
        QVERIFY(session::_getLastTokenGeneratedAt().has_value());
        // The renewal was silent: the user was not sent to the sign-in screen.
        QCOMPARE(ui->loginRequests, 0);
    }

    void concurrentReadsShareOneRenewal()
    {
        signInWithEndedToken();
        fake->setTokenLifetime(std::nullopt);
        const int renewals = api::renewalCount();
        // Both start before either meets its 401.
        auto both = []() -> QCoro::Task<std::pair<QList<Json>, HttpResponse>> {
            // A QCoro task runs as soon as it is created, up to its first suspension, so both
            // requests are under way before the first co_await. Awaiting each call where it is
            // made would run them in turn, and the second would simply use the token the first had
            // renewed.
            auto categories = fetchProductCategory();
            auto customers = bpartner::fetchCustomerPage(0, QString());
            QList<Json> c = co_await std::move(categories);
            HttpResponse r = co_await std::move(customers);
            co_return std::make_pair(c, r);
        };
        const auto [categories, customers] = async::waitFor(both());
        QCOMPARE(categories.size(), DemoShop::categoryNames().size());
        QCOMPARE(customers.status, 200);
        QCOMPARE(api::renewalCount(), renewals + 1);
        // Two reads were refused, yet one POST served both: the read that met its 401 later used
        // the renewal already made or under way.
        QCOMPARE(tokenRequests(), 1);
    }

    void secondUnauthorizedIsTheCallsOwnFailure()
    {
        // Every token the server issues has already ended.
        fake->setTokenLifetime(0ms);
        // With a lifetime of zero both this token and the one the renewal fetches are refused, so
        // the repeated request meets a second 401.
        Token::authorization = fake->signIn(DemoShop::kCashierName);
        session::_saveLastTokenGeneratedAt();
        fake->server().clearRequests();
        const int renewals = api::renewalCount();
        const ProductQuery q{{}, 0, {}, DemoShop::kPriceListVersionId, DemoShop::kWarehouseId, {}};
        try {
            // This service reports a failed read by throwing, with the status in the text. The 401
            // in the message is that of the repeat, after the renewal has been used up.
            async::waitFor(product::fetchViewPage(q));
            QFAIL("expected the read to fail");
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Product view query failed (401)"));
        }
        // One renewal and two reads, and then it stops: a server that refuses every token must not
        // draw the client into a loop. These counts have to be checked before the next read, which
        // makes a renewal of its own.
        QCOMPARE(api::renewalCount(), renewals + 1);
        QCOMPARE(tokenRequests(), 1);
        QCOMPARE(reads("RV_POS_Product_Search"), 2);

        // A read that logs and gives an empty value does so, once renewed.
        QVERIFY(async::waitFor(fetchProductCategory()).isEmpty());
        // fetchProductCategory() catches its failure, so the caller gets an empty list and the
        // status can only be found in the log.
        QCOMPARE(CurrentLogMessage::log.last().tag, QStringLiteral("fetchProductCategory"));
        QVERIFY(CurrentLogMessage::log.last().message.contains(QStringLiteral("401")));
        // No status ends the session.
        QCOMPARE(ui->loginRequests, 0);
        // Token and password are both still there after two failed calls, so a later call can try
        // a renewal again.
        QVERIFY(Token::authorization.has_value());
        QCOMPARE(LoginCredentials::claveController, QString::fromLatin1(DemoShop::kCashierPassword));
    }

    // A write answered 401 ran nothing on the server: after one new sign-in
    // it goes once more and runs once.
    void writeAfterTheServersLifetimeRunsOnceAfterOneSignIn_data()
    {
        // The first column picks the branch that performs the write. Method and path name the
        // request that the server must have received twice, whichever branch ran.
        QTest::addColumn<QString>("write");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("order") << "order" << QByteArray("POST") << "/api/v1/windows/sales-order";
        QTest::newRow("history: complete")
            << "complete" << QByteArray("POST") << "/api/v1/processes/orderexecutedocaction";
        QTest::newRow("cash close") << "close" << QByteArray("POST") << "/api/v1/models/QVR_CloseCash";
        // The settings are saved onto an existing record, so the path carries the organisation's
        // id and the method is PUT where the other rows use POST.
        QTest::newRow("settings") << "settings" << QByteArray("PUT")
                                  << QStringLiteral("/api/v1/models/AD_Org/%1").arg(DemoShop::kOrgId);
    }
    void writeAfterTheServersLifetimeRunsOnceAfterOneSignIn()
    {
        QFETCH(QString, write);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        FakeHistory history(*fake);
        UserData::id = DemoShop::kCashierUserId;
        POS::priceListID = DemoShop::kPriceListId;
        POS::warehouseID = DemoShop::kWarehouseId;
        FakeHistoryOrder draft;
        draft.customerId = DemoShop::kCashCustomerId;
        draft.organizationId = DemoShop::kOrgId;
        draft.salesRepUserId = DemoShop::kCashierUserId;
        draft.docTypeId = idByName("C_DocType", "Orden POS");
        draft.docStatus = QStringLiteral("DR");
        draft.created = QStringLiteral("2026-12-01T10:00:00Z");
        // Stored for the "complete" row, which needs a draft (DR) to act on. The other rows leave
        // it alone.
        const qint64 draftId = history.addOrder(draft);
        // Counted after the draft has been added, so a difference later can only come from the
        // write under test.
        const int orders = rows("C_Order");
        const int closes = rows("QVR_CloseCash");

        // Comes after the whole setup, since it clears the recorded requests and the token starts
        // to run out at once.
        signInWithEndedToken();
        const QString ended = *Token::authorization;
        // Has to come before the write; otherwise the renewed token would also last just 100 ms
        // and the repeat might be refused on a slow machine.
        fake->setTokenLifetime(std::nullopt);

        if (write == QLatin1String("order")) {
            SalesOrderInput in;
            in.customerId = DemoShop::kCashCustomerId;
            in.docAction = QStringLiteral("CO");
            in.doctypeId = idByName("C_DocType", "Orden POS");
            in.salesRepId = DemoShop::kCashierUserId;
            const qint64 product = fake->records(QStringLiteral("M_Product")).front()["id"].get<qint64>();
            in.productLines = {Json{{"M_Product_ID", product},
                                    {"Quantity", 1},
                                    {"Price", 10.0},
                                    {"C_Tax_ID", idByName("C_Tax", "ITBMS 7%")}}};
            // The payment matches the order's total: 1 x 10.00 plus 7 % tax is 10.70. Price, tax
            // and payment need to be changed together.
            in.payments = {Json{{"PayAmt", 10.7}, {"C_POSTenderType_ID", idByName("C_POSTenderType", "Efectivo")}}};
            const ActionResult r = async::waitFor(postInvoice(nullptr, in));
            QCOMPARE(r["success"], Json(true));
            // Exactly one more row: the refused attempt stored nothing, and the repeat did not
            // store the order twice.
            QCOMPARE(rows("C_Order"), orders + 1);
        } else if (write == QLatin1String("complete")) {
            // The WriteSession is made when the stored token has already ended, so the write
            // begins with a token that is refused and must follow the renewal.
            QCOMPARE(async::waitFor(docComplete(draftId, api::WriteSession::signedIn()))["success"], Json(true));
        } else if (write == QLatin1String("close")) {
            const ActionResult r = async::waitFor(postNewCloseCash(nullptr, QStringLiteral("2026-12-14 18:00:00"),
                                                                   DemoShop::kCashierUserId, DemoShop::kPosId));
            QCOMPARE(r["success"], Json(true));
            QCOMPARE(rows("QVR_CloseCash"), closes + 1);
        } else {
            OrgSettingsChanges changes;
            changes.orgId = DemoShop::kOrgId;
            changes.name = QStringLiteral("Tienda Renovada");
            changes.taxId = QStringLiteral("8-1-2");
            QVERIFY(async::waitFor(saveOrganizationSettings(nullptr, changes, OrgWriteTarget::signedIn())));
            // Read from the fake's own table rather than from the reply, so it proves that the
            // repeated PUT changed the record.
            QCOMPARE(fake->record(QStringLiteral("AD_Org"), DemoShop::kOrgId)["Name"], Json("Tienda Renovada"));
        }
        QCOMPARE(tokenRequests(), 1);
        // The refused one with the ended token and the one that ran.
        const QList<FakeRequest> sent = fake->server().requestsTo(method, path);
        // The order of the two matters: the first carries the ended token, the second the token
        // that is now in Token::authorization.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].header("authorization"), ended.toUtf8());
        QCOMPARE(sent[1].header("authorization"), Token::authorization->toUtf8());
        QVERIFY(*Token::authorization != ended);
        QCOMPARE(ui->loginRequests, 0);
    }

    // A read left running by a screen of an ended session (a dashboard left at
    // a log-out or a change of role) meets its 401 in the next one: it signs
    // nobody in and does not go out again under the next session's token.
    void aReadOfAnEndedSessionKeepsItsUnauthorized_data()
    {
        QTest::addColumn<bool>("nextUserSignedIn");
        QTest::newRow("another role chosen, not yet signed in") << false;
        QTest::newRow("the next user signed in") << true;
    }
    void aReadOfAnEndedSessionKeepsItsUnauthorized()
    {
        QFETCH(bool, nextUserSignedIn);
        signInWithEndedToken();
        fake->setTokenLifetime(std::nullopt);
        const QString path = QStringLiteral("/api/v1/models/M_Product_Category");
        // The server keeps its answer back, which opens a gap between sending the request and
        // receiving the 401. The session is changed inside that gap.
        fake->server().holdAnswers("GET", path);
        const int renewals = api::renewalCount();
        // Empty means the read has not finished; an empty list inside means it finished and gave
        // nothing. Both states are needed, because the expected result is itself an empty list.
        std::optional<QList<Json>> categories;
        // The target is passed as an argument and not captured. Arguments are copied into the
        // coroutine's frame, while captures live in the lambda object, which is gone once this
        // statement ends and before the read resumes.
        async::spawn([](std::optional<QList<Json>> *out) -> QCoro::Task<> {
            QList<Json> read = co_await fetchProductCategory();
            *out = read;
        }(&categories));
        // Waits until the request has reached the server, so it surely left under the old
        // session's token before the choice below changes anything.
        QTRY_COMPARE_WITH_TIMEOUT(fake->server().heldAnswerCount(), 1, 10000);

        SessionState::continueChoice(DemoShop::kClientId, DemoShop::kCashierRoleId, DemoShop::kOrgId);
        // In this row a valid token is present when the old read gets its 401. A repeat that
        // merely took the current token would succeed, which is what the test rules out.
        if (nextUserSignedIn)
            Token::authorization = fake->signIn(DemoShop::kCashierName);
        // Either no token or the next user's. The last check compares with it to show that the
        // late 401 neither removed nor replaced it.
        const std::optional<QString> current = Token::authorization;
        // Called again on each poll, so it also lets go of answers held after the first round.
        // Should the read be repeated by mistake, the test then fails on the counts below and does
        // not hang until the time limit.
        const auto releaseAll = [this, &categories] {
            while (fake->server().releaseOldestAnswer()) {
            }
            return categories.has_value();
        };
        QTRY_VERIFY_WITH_TIMEOUT(releaseAll(), 10000);
        QVERIFY(categories->isEmpty());
        // No renewal, no sign-in and one read only: the 401 ended the old call and touched nothing
        // else.
        QCOMPARE(api::renewalCount(), renewals);
        QCOMPARE(tokenRequests(), 0);
        QCOMPARE(reads("M_Product_Category"), 1);
        QCOMPARE(Token::authorization, current);
    }

    // A write's steps go out with the server and token it began with: a
    // silent renewal of its own session is followed, a session's end is not.
    void aWriteKeepsTheSignInItBeganWith_data()
    {
        // What happens between taking the WriteSession and its first request, the status that
        // request returns, and whether a silent renewal is expected. The test reads the first text
        // by its beginning and its end, so one row can combine two events.
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("renewed");
        QTest::newRow("its token ended, the session goes on") << "token ended" << 200 << true;
        QTest::newRow("another user signed in") << "another user" << 200 << false;
        // The only row that ends in 401: the write's token is no longer accepted, and the session
        // that could have renewed it has been replaced by another user's.
        QTest::newRow("its token ended, another user signed in") << "token ended, another user" << 401 << false;
        // Still 200, since the server accepts the write's own token although the application no
        // longer holds one.
        QTest::newRow("logged out, nobody signed in") << "logged out" << 200 << false;
        QTest::newRow("another server set") << "another server" << 200 << false;
        // Matches none of the branches in the test, so token, server and session stay as they
        // were.
        QTest::newRow("the choice screen left by Back") << "nothing" << 200 << false;
    }
    void aWriteKeepsTheSignInItBeganWith()
    {
        QFETCH(QString, meanwhile);
        QFETCH(int, status);
        QFETCH(bool, renewed);
        // "token ended, another user" passes this test and also the endsWith() below, so the wait
        // and the change of user both take place.
        const bool tokenEnds = meanwhile.startsWith(QLatin1String("token ended"));
        if (tokenEnds)
            fake->setTokenLifetime(100ms);
        Token::authorization = fake->signIn(DemoShop::kCashierName);
        session::_saveLastTokenGeneratedAt();
        // Lifted right after the sign-in: the write's token keeps its short life, while a renewed
        // token or the other user's lasts.
        fake->setTokenLifetime(std::nullopt);
        const QString began = *Token::authorization;
        // Fixes the server and token the write belongs to. It has to be taken before any of the
        // changes below, since those are what it must withstand.
        const api::WriteSession write = api::WriteSession::signedIn();
        const QString path = QStringLiteral("/api/v1/models/M_Product_Category");
        const int renewals = api::renewalCount();

        if (tokenEnds)
            QTest::qWait(150);
        if (meanwhile.endsWith(QLatin1String("another user"))) {
            SessionState::logOut();
            Token::authorization = fake->signIn(DemoShop::kAdminName);
        } else if (meanwhile == QLatin1String("logged out")) {
            SessionState::logOut();
            Token::authorization.reset();
        } else if (meanwhile == QLatin1String("another server")) {
            SessionState::logOut();
            EndPoints::baseURL = QStringLiteral("https://127.0.0.1:9");
        }
        // Taken after the change of session, as the value that a write of the old session must
        // leave alone.
        const std::optional<QString> current = Token::authorization;
        fake->server().clearRequests();

        // The URL is built from the address in force now. In the "another server" row that is not
        // the fake, so the 200 and the recorded request show that the write was put back on its
        // own server.
        const HttpResponse first = async::waitFor(write.get(QUrl(EndPoints::mProductCategory()), "application/json"));
        QCOMPARE(first.status, status);
        QCOMPARE(api::renewalCount(), renewals + (renewed ? 1 : 0));
        const QList<FakeRequest> sent = fake->server().requestsTo("GET", path);
        // A renewal brings exactly one repeat; in the other rows the single answer stands, whether
        // 200 or 401.
        QCOMPARE(sent.size(), renewed ? 2 : 1);
        // Holds in every row: the first attempt carries the token the write began with, even when
        // another user's token is current.
        QCOMPARE(sent.front().header("authorization"), began.toUtf8());
        if (renewed) {
            // The renewed token is the write's from then on.
            QCOMPARE(sent.back().header("authorization"), Token::authorization->toUtf8());
            const HttpResponse next = async::waitFor(write.get(QUrl(EndPoints::mProductCategory()), "application/json"));
            QCOMPARE(next.status, 200);
            QCOMPARE(fake->server().requestsTo("GET", path).back().header("authorization"),
                     Token::authorization->toUtf8());
        } else {
            QCOMPARE(Token::authorization, current);
        }
        QCOMPARE(ui->loginRequests, 0);

        // An address on neither its server nor the one set now is never sent to.
        fake->server().clearRequests();
        // The refusal has to come as an exception before anything is sent. The zero count below
        // shows that the request was not redirected to the write's own server either.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 async::waitFor(write.get(QUrl(QStringLiteral("https://127.0.0.2:9/api/v1/models/AD_Org")),
                                                          "application/json")));
        QCOMPARE(fake->server().requests().size(), 0);
    }

    // A write's request is on its server when the two addresses are one
    // server as the network reaches it, however each is spelled; it goes
    // as built, path and query whole. On the server in force after another
    // was set, it is put on its own, its path beyond the address's and its
    // query whole; on neither, it is refused unsent.
    void aWriteIsOnItsServerWhateverTheAddressSpelling_data()
    {
        QTest::addColumn<QString>("began"); // the address the write began under
        QTest::addColumn<QString>("now"); // the address in force when the request is built
        QTest::addColumn<QString>("url"); // the request as built
        QTest::addColumn<QString>("expected"); // where it goes; empty: refused
        // Carries an encoded space, an encoded accented letter and a query with "$" and "&". A
        // step that decoded the address and encoded it again, or dropped the query, would change
        // this text.
        const QString rest = QStringLiteral("/api/v1/models/M_Product?$filter=Name%20eq%20'T%C3%A9'&$top=100");
        const QString erp = QStringLiteral("https://erp.example.com");
        // Builds rows in which both spellings mean one server. The request is spelled like the
        // address now in force, and the expected result is that address in its normal form
        // followed by the unchanged path and query.
        const auto same = [&](const char *name, const QString &began, const QString &now, const QString &expected) {
            QTest::newRow(name) << began << now << now + rest << expected + rest;
        };
        same("a capital in the host", "https://Erp.Example.com", "https://Erp.Example.com", erp);
        same("a capital in the scheme", "HTTPS://erp.example.com", "HTTPS://erp.example.com", erp);
        same("a capital in the host, typed otherwise since", "https://ERP.example.com", erp, erp);
        // The ASCII form is the one used on the network, so the two spellings of the host must
        // compare equal in both directions.
        same("a non-ASCII host against its ASCII form", QStringLiteral("https://café.example"),
             "https://xn--caf-dma.example", "https://xn--caf-dma.example");
        same("its ASCII form against the non-ASCII host", "https://xn--caf-dma.example",
             QStringLiteral("https://Café.example"), "https://xn--caf-dma.example");
        same("an IPv4 address with leading zeros", "https://127.000.000.001:8443", "https://127.000.000.001:8443",
             "https://127.0.0.1:8443");
        same("its default port against none", "https://erp.example.com:443", erp, erp);
        // Port 443 counts as equal to none for https, but it is not removed: the request goes as
        // built, with the port still in it.
        same("none against its default port", erp, "https://erp.example.com:443", "https://erp.example.com:443");
        same("a trailing slash", "https://erp.example.com/", erp, erp);
        same("a trailing slash after its path", "https://Erp.example.com/idempiere/",
             "https://erp.example.com/idempiere", "https://erp.example.com/idempiere");
        // The two addresses differ in length on purpose. What is cut off is the address now in
        // force, here without a path, and the write's own address with its /erp goes in front of
        // the rest.
        QTest::newRow("another server now, a shorter address")
            << "https://Tienda-Grande.Example.com:8443/erp"
            << "https://b.example"
            << "https://b.example" + rest << "https://tienda-grande.example.com:8443/erp" + rest;
        QTest::newRow("another server now, a longer address")
            << "HTTPS://A.example"
            << "https://much-longer-name.example.com:8443/idempiere"
            << "https://much-longer-name.example.com:8443/idempiere" + rest << "https://a.example" + rest;
        // The slash on one side only must leave exactly one between /erp and /api, neither doubled
        // nor lost. The next row has it on the other side.
        QTest::newRow("another server now, a trailing slash on the first only")
            << "https://A.example/erp/" << "https://b.example/erp" << "https://b.example/erp" + rest
            << "https://a.example/erp" + rest;
        QTest::newRow("another server now, a trailing slash on the second only")
            << "https://A.example/erp" << "https://b.example/erp/" << "https://b.example/erp" + rest
            << "https://a.example/erp" + rest;
        QTest::newRow("another host") << erp << erp << "https://erp.example.org" + rest << QString();
        QTest::newRow("another port") << erp << erp << "https://erp.example.com:8443" + rest << QString();
        QTest::newRow("http against https") << erp << erp << "http://erp.example.com" + rest << QString();
        // The request's text begins with the server's address, yet /idempiere2 is a different
        // path. The comparison has to stop at a whole path segment; a plain prefix test would let
        // this through.
        QTest::newRow("another path of the host") << "https://erp.example.com/idempiere"
                                                  << "https://erp.example.com/idempiere"
                                                  << "https://erp.example.com/idempiere2" + rest << QString();
    }
    void aWriteIsOnItsServerWhateverTheAddressSpelling()
    {
        QFETCH(QString, began);
        QFETCH(QString, now);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        EndPoints::baseURL = began;
        // Taken between the two assignments, so the write belongs to the first address while the
        // request is built on the second. The test sends nothing; it looks only at the address
        // that comes back.
        const api::WriteSession write = api::WriteSession::signedIn();
        EndPoints::baseURL = now;
        // Strict parsing keeps Qt from repairing a mistyped row, and isValid() then reports it
        // before the real check.
        const QUrl request(url, QUrl::StrictMode);
        QVERIFY(request.isValid());
        if (expected.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, write.onItsServer(request));
            return;
        }
        // Compared in fully encoded form, so that percent signs and the ASCII host are part of the
        // check and a decoded character cannot pass unseen.
        QCOMPARE(write.onItsServer(request).toString(QUrl::FullyEncoded), expected);
    }

    // The user name remains and only the password is missing. The 401 is then final: no POST goes
    // out, the read is not repeated, and the caller gets its usual empty list.
    void noRenewalWithoutCredentials()
    {
        signInWithEndedToken();
        LoginCredentials::claveController.clear();
        const QList<Json> categories = async::waitFor(fetchProductCategory());
        QVERIFY(categories.isEmpty());
        QCOMPARE(tokenRequests(), 0);
        QCOMPARE(reads("M_Product_Category"), 1);
    }
};

QUENFOLD_TEST_MAIN(TestAuthorizedRequest)
#include "tst_authorized_request.moc"
