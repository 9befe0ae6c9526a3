/*
 * Drives the http functions against an in-process FakeServer, and in places a bare QTcpServer, and
 * checks what comes back: a response whatever its status, or an exception when no usable answer
 * arrives. async::waitFor blocks on each request, so its result reads as a plain value and its
 * failure as a catchable exception. HttpSettings is set through static calls and outlives a single
 * test. The test CA is therefore put back before each test, and a test that lowers a limit sets it
 * back itself.
 */
#include "platform/async.h"
#include "platform/http_client.h"
#include "platform/query.h"
#include "support/fake_server.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QtTest>
#include <QCoro/QCoroTask>

// Qt Test calls the private slots by name: initTestCase once, init before each test and each data
// row, and a slot ending in _data to supply the rows of the test it is named after. The server
// member is shared by the tests, so a route added by one must not clash with a path another relies
// on.
class TestHttpClient : public QObject
{
    Q_OBJECT
    FakeServer server;

private slots:
    void initTestCase()
    {
        // When a check fails in initTestCase, Qt Test runs none of the tests, so they can take a
        // listening server for granted.
        QVERIFY(server.start());
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
    }
    // Two tests point the CA setting elsewhere, one of them at a folder that is deleted when it
    // ends. Setting it again here keeps the order of the tests from mattering. Clearing the
    // requests stops lastRequest() from answering with one left by an earlier test.
    void init()
    {
        server.clearRequests();
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
    }

    void getPostPutOverHttps()
    {
        server.route("GET", "/api/v1/models/C_Tax", [](const FakeRequest &) {
            return FakeResponse::json(Json::parse(R"({"records":[{"id":1,"Rate":7.0}]})"));
        });
        // The handler answers with the body it received plus an id, so the reply shows both what
        // went out and how the client reads it back.
        server.route("POST", "/api/v1/models/C_Order", [](const FakeRequest &req) {
            Json body = req.json();
            body["id"] = 55;
            return FakeResponse::json(body, 201);
        });
        server.route("PUT", "/api/v1/models/C_Order/55",
                     [](const FakeRequest &req) { return FakeResponse::json(req.json()); });

        const HttpResponse got = async::waitFor(
            http::get(QUrl(server.baseUrl() + "/api/v1/models/C_Tax"), {{"Authorization", "Bearer t"}}));
        QCOMPARE(got.status, 200);
        // Compared as text on purpose: as numbers 7.0 and 7 are equal, and a lost decimal would go
        // unseen.
        QCOMPARE(got.json()["records"][0]["Rate"].dump(), std::string("7.0"));
        QCOMPARE(server.lastRequest().header("authorization"), QByteArray("Bearer t"));

        // One double and one integer of the same value: the first must travel as 12.0 and the
        // second as 12, in the request and in the echo.
        Json order = Json::object();
        order["GrandTotal"] = 12.0;
        order["Qty"] = 12;
        const HttpResponse posted = async::waitFor(http::postJson(QUrl(server.baseUrl() + "/api/v1/models/C_Order"),
                                                                  {{"Content-Type", "application/json"}}, order));
        QCOMPARE(posted.status, 201);
        // Checks the raw bytes the server received, before any parser could hide a change in the
        // number format.
        QCOMPARE(server.lastRequest().body, QByteArray(R"({"GrandTotal":12.0,"Qty":12})"));
        QCOMPARE(json::dump(posted.json()), QByteArray(R"({"GrandTotal":12.0,"Qty":12,"id":55})"));

        const HttpResponse put = async::waitFor(http::putJson(QUrl(server.baseUrl() + "/api/v1/models/C_Order/55"),
                                                              {{"Content-Type", "application/json"}}, order));
        QCOMPARE(put.status, 200);
        QCOMPARE(server.lastRequest().method, QByteArray("PUT"));
    }

    // An error status is an answer, not an exception: callers have to look at status themselves.
    // Exceptions are left for exchanges that gave no usable answer.
    void httpErrorsAreResponses()
    {
        server.route("GET", "/err", [](const FakeRequest &) { return FakeResponse::error(500, "Boom", "detail"); });
        server.route("GET", "/401", [](const FakeRequest &) { return FakeResponse::unauthorized(); });
        auto r = async::waitFor(http::get(QUrl(server.baseUrl() + "/err")));
        QCOMPARE(r.status, 500);
        QCOMPARE(r.json()["detail"].get<std::string>(), std::string("detail"));
        auto u = async::waitFor(http::get(QUrl(server.baseUrl() + "/401")));
        QCOMPARE(u.status, 401);
        // A 401 may come without a body, so a caller must check the status before it calls json()
        // on the answer.
        QVERIFY(u.body.isEmpty());
    }

    void untrustedCertificateFailsTheHandshake()
    {
        FakeServer other; // a fresh peer: no connection to it was trusted before
        QVERIFY(other.start());
        // Drops the path that init() set; init() sets it again before the next test.
        HttpSettings::setExtraCaFile(QString());
        QVERIFY_THROWS_EXCEPTION(HttpConnectionError, async::waitFor(http::get(QUrl(other.baseUrl() + "/x"))));
        // The handshake fails before any HTTP is written, so the peer never learns the path or the
        // headers.
        QCOMPARE(other.requests().size(), 0);
    }

    // A demo server restarted on its state folder keeps the CA its clients
    // trust; a peer that comes back with a new CA is trusted once the CA
    // file holds it, without restarting the client.
    void aRestartedPeerIsTrustedWithoutRestartingTheClient()
    {
        QTemporaryDir state;
        const QString folder = state.filePath(QStringLiteral("ca"));
        const std::shared_ptr<TestCa> first = TestCa::load(folder);
        HttpSettings::setExtraCaFile(first->caFile);
        FakeServer peer;
        QVERIFY(peer.startWith(first->serverCertFile, first->serverKeyFile));
        // The port is kept for the later restarts, so the same URL reaches the peer each time and
        // only its certificate can differ.
        const quint16 port = peer.port();
        const QUrl url(peer.baseUrl() + QStringLiteral("/x"));
        peer.route("GET", "/x", [](const FakeRequest &) { return FakeResponse::json(Json::object()); });
        QCOMPARE(async::waitFor(http::get(url)).status, 200);

        // Restarted on the same folder: the same CA.
        peer.stop();
        const std::shared_ptr<TestCa> kept = TestCa::load(folder);
        // Guards the premise of this step: if load() made a new CA here, the request below would
        // test renewal instead of a plain restart.
        QCOMPARE(kept->caCertificates, first->caCertificates);
        QVERIFY(peer.startWith(kept->serverCertFile, kept->serverKeyFile, port));
        QCOMPARE(async::waitFor(http::get(url)).status, 200);

        // Back with a new CA: the first handshake fails, the file is read
        // again and the request goes through, once.
        peer.stop();
        // The CA is renewed in the same folder and setExtraCaFile is not called again, so the
        // client has to notice the new contents by itself.
        const std::shared_ptr<TestCa> renewed = TestCa::renew(folder);
        QVERIFY(renewed->caCertificates != first->caCertificates);
        QVERIFY(peer.startWith(renewed->serverCertFile, renewed->serverKeyFile, port));
        // Forgets the earlier requests, so that the count below covers only what arrives after the
        // renewal.
        peer.clearRequests();
        QCOMPARE(async::waitFor(http::get(url)).status, 200);
        // Exactly one: the failed handshake carried no request, and the retry after reading the
        // file did not send it twice.
        QCOMPARE(peer.requests().size(), 1);
    }

    void closedPortIsConnectionLevel()
    {
        // Listening on port 0 lets the system pick a free port. Closing the probe then leaves a
        // port number where nobody is expected to listen, without hard-coding one.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        QVERIFY_THROWS_EXCEPTION(HttpConnectionError,
                                 async::waitFor(http::get(QUrl(QString("https://127.0.0.1:%1/").arg(port)))));
    }

    void droppedAndHalfAnswersThrow()
    {
        server.route("GET", "/drop", [](const FakeRequest &) { return FakeResponse::dropConnection(); });
        server.route("GET", "/half", [](const FakeRequest &) {
            return FakeResponse::halfAnswer(Json::parse(R"({"records":[1,2,3,4,5,6,7,8,9]})"));
        });
        QVERIFY_THROWS_EXCEPTION(HttpConnectionError, async::waitFor(http::get(QUrl(server.baseUrl() + "/drop"))));
        // Asks only for a std::runtime_error, a wider type than for the dropped connection: what
        // matters is that a cut GET answer is never returned as if it were whole.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, async::waitFor(http::get(QUrl(server.baseUrl() + "/half"))));
    }

    void charsetDecoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("expected");
        // The bytes C3 A9 are é in UTF-8. Read as Latin-1 they would give two characters, so this
        // row fails if the fallback is tried first.
        QTest::newRow("utf8 undeclared") << QByteArray("Jos\xc3\xa9") << QByteArray("application/json")
                                         << QString::fromUtf8("José");
        // E9 alone is not valid UTF-8: it opens a three-byte sequence that never follows. With no
        // charset declared, the decoder has to fall back to Latin-1, where E9 is é.
        QTest::newRow("latin1 undeclared")
            << QByteArray("Jos\xe9") << QByteArray("application/json") << QString::fromUtf8("José");
        QTest::newRow("latin1 declared") << QByteArray("Jos\xe9") << QByteArray("text/plain; charset=ISO-8859-1")
                                         << QString::fromUtf8("José");
        QTest::newRow("utf8 declared") << QByteArray("Jos\xc3\xa9") << QByteArray("application/json; charset=UTF-8")
                                       << QString::fromUtf8("José");
    }
    void charsetDecoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, expected);
        QCOMPARE(http::decodeByCharset(bytes, contentType), expected);
    }

    void typedTextReachesTheFilterIntact()
    {
        server.route("GET", "/api/v1/models/C_BPartner",
                     [](const FakeRequest &) { return FakeResponse::json(Json::parse(R"({"records":[]})")); });
        // Each special character here can break the request in its own way: the quote ends the
        // filter's text, & starts another query item, # starts the fragment, + may be read as a
        // space and % opens an escape.
        const QString typed = QString::fromUtf8("  O'Neil & Co #1 +50% ñ ");
        const QString filter = "contains(Name,'" + query::quoteText(typed) + "')";
        const QUrl url = query::Url(server.baseUrl() + "/api/v1/models/C_BPartner").filter(filter).top(100).url();
        auto r = async::waitFor(http::get(url));
        QCOMPARE(r.status, 200);
        const FakeRequest req = server.lastRequest();
        // Two items, $filter and $top. An unescaped & would have split the filter and made a
        // third.
        QCOMPARE(req.queryItems.size(), 2);
        // What the server decodes: the outer spaces are gone, the quote is doubled as the filter
        // syntax wants, and the rest is as typed.
        QCOMPARE(req.query("$filter"), QString::fromUtf8("contains(Name,'O''Neil & Co #1 +50% ñ')"));
        QCOMPARE(req.query("$top"), QString("100"));
    }

    void onlyHttpsOrLoopbackHttp_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://erp.example.com/api" << true;
        // Schemes are case-insensitive, and QUrl stores them in lower case.
        QTest::newRow("HTTPS upper-case") << "HTTPS://erp.example.com" << true;
        QTest::newRow("http to a host") << "http://erp.example.com" << false;
        QTest::newRow("http to an address") << "http://192.168.1.10:8080" << false;
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8080" << true;
        QTest::newRow("http to 127.0.0.2") << "http://127.0.0.2" << true;
        QTest::newRow("http to ::1") << "http://[::1]:8080" << true;
        QTest::newRow("http to localhost") << "http://localhost:8080" << true;
        // A DNS name that merely begins like the loopback address. A test on the text's prefix
        // would let it through, so the host has to be judged as a whole.
        QTest::newRow("look-alike host") << "http://127.0.0.1.example.com" << false;
        QTest::newRow("other scheme") << "ftp://erp.example.com" << false;
        // Without a scheme QUrl reads the text as a relative path, so there is neither a scheme
        // nor a host to accept.
        QTest::newRow("no scheme") << "erp.example.com" << false;
        QTest::newRow("empty") << "" << false;
    }
    void onlyHttpsOrLoopbackHttp()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QCOMPARE(http::isSecureServerAddress(QUrl(address)), allowed);
    }

    // Expecting this exact exception tells a refusal of the address from a failed lookup, which
    // the reserved .invalid name would otherwise produce.
    void plainHttpIsRefusedBeforeSending()
    {
        // The password must never leave in clear: nothing is even looked up.
        QVERIFY_THROWS_EXCEPTION(HttpInsecureAddressError,
                                 async::waitFor(http::postJson(QUrl("http://erp.example.invalid/api/v1/auth/tokens"),
                                                               {{"Content-Type", "application/json"}},
                                                               Json{{"userName", "u"}, {"password", "p"}})));
    }

    void silentServerTimesOut()
    {
        // Accepts connections and never answers; loopback http is allowed.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        // Counts the accepted connections. The sockets belong to the listening server and stay
        // open until it goes, so the client sees silence rather than a close.
        QList<QTcpSocket *> held;
        connect(&silent, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *socket = silent.nextPendingConnection())
                held.append(socket);
        });
        // Short enough to keep the test quick, and passed through stretched() so that the value
        // can be adapted to the environment.
        HttpSettings::setTransferTimeout(testenv::stretched(std::chrono::milliseconds(300)));
        const QString base = QString("http://127.0.0.1:%1").arg(silent.serverPort());
        try {
            async::waitFor(http::postJson(QUrl(base + "/api/v1/models/C_Order"), {{"Content-Type", "application/json"}},
                                          Json{{"DocumentNo", "A-1"}}));
            QFAIL("expected a time-out");
        } catch (const HttpTimeoutError &e) {
            // The order went out whole: it may exist on the server.
            QVERIFY(e.requestSent());
        }
        // One connection only: the timed-out POST was not tried again on a second one.
        QCOMPARE(held.size(), 1);

        // A TLS peer that never shakes hands: nothing was sent. Still a
        // connection failure for the callers that look for one.
        const QString tls = QString("https://127.0.0.1:%1").arg(silent.serverPort());
        try {
            async::waitFor(http::get(QUrl(tls + "/api/v1/models/C_Tax")));
            QFAIL("expected a time-out");
        } catch (const HttpConnectionError &e) {
            // Caught as the base type and then cast, which proves both halves: a handler for
            // HttpConnectionError sees the time-out, and the details are still there for code that
            // asks.
            const auto *timeout = dynamic_cast<const HttpTimeoutError *>(&e);
            QVERIFY(timeout);
            QVERIFY(!timeout->requestSent());
        }
        // init() does not touch the time-out, so it is raised again here for the tests that
        // follow.
        HttpSettings::setTransferTimeout(std::chrono::seconds(60));
    }

    // Every byte restarts the idle time-out; the deadline ends the request
    // all the same. The write had gone out: it may have been done.
    void aTricklingAnswerEndsAtTheDeadline()
    {
        server.route("POST", "/trickle", [](const FakeRequest &) {
            return FakeResponse::json(Json{{"records", std::string(400, 'x')}}, 201).trickled(10);
        });
        HttpSettings::setRequestDeadline(std::chrono::milliseconds(300));
        // A scope guard, because QFAIL and a failed QVERIFY return from the function early and the
        // short deadline must not reach later tests.
        auto cleanup = qScopeGuard([] { HttpSettings::setRequestDeadline(std::chrono::minutes(5)); });
        try {
            async::waitFor(http::postJson(QUrl(server.baseUrl() + "/trickle"), {}, Json{{"a", 1}}));
            QFAIL("expected the deadline to end the request");
        } catch (const HttpTimeoutError &e) {
            QVERIFY(e.requestSent());
            // Bytes had been arriving, yet the answer never completed, so the write counts as sent
            // with its outcome unknown.
            QVERIFY(http::sentWithoutAnswer(e));
        }
        // Reaching the deadline must not make the client send the write again.
        QCOMPARE(server.countTo("POST", "/trickle"), 1);
    }

    void redirectsStayWithinTheOrigin()
    {
        FakeServer elsewhere;
        QVERIFY(elsewhere.start());
        // A 307 asks for the same method and body at the new address, so following it would hand
        // the user name and password to the other server.
        server.route("POST", "/api/v1/auth/tokens", [&](const FakeRequest &) {
            FakeResponse r = FakeResponse::raw(307, "");
            r.headers.append({"Location", (elsewhere.baseUrl() + "/api/v1/auth/tokens").toUtf8()});
            return r;
        });
        server.route("GET", "/moved", [&](const FakeRequest &) {
            FakeResponse r = FakeResponse::raw(302, "");
            r.headers.append({"Location", (server.baseUrl() + "/here").toUtf8()});
            return r;
        });
        server.route("GET", "/here", [](const FakeRequest &) { return FakeResponse::json(Json{{"ok", true}}); });

        // The redirect comes back as the answer or as a refusal; never followed.
        try {
            const HttpResponse signIn = async::waitFor(http::postJson(QUrl(server.baseUrl() + "/api/v1/auth/tokens"),
                                                                      {{"Content-Type", "application/json"}},
                                                                      Json{{"userName", "u"}, {"password", "p"}}));
            QVERIFY(signIn.status != 200);
        } catch (const HttpTransportError &) {}
        // Leaves time for a wrongly followed request to arrive; without the wait the zero below
        // could simply be too early.
        QTest::qWait(100);
        QCOMPARE(elsewhere.requests().size(), 0);
        // Within the same server a redirect is still followed.
        const HttpResponse moved
            = async::waitFor(http::get(QUrl(server.baseUrl() + "/moved"), {{"Authorization", "Bearer t"}}));
        QCOMPARE(moved.status, 200);
        QCOMPARE(server.lastRequest().path, QString("/here"));
    }

    void oversizedAndNestedAnswersFail()
    {
        // Leading spaces are valid in JSON, so this answer is fine but for its size: 2 MiB and two
        // bytes, above the 1 MiB limit set below.
        server.route("GET", "/big", [](const FakeRequest &) {
            return FakeResponse::raw(200, QByteArray(2 * 1024 * 1024, ' ') + "{}");
        });
        server.route("GET", "/deep", [](const FakeRequest &) {
            return FakeResponse::raw(200, QByteArray(30000, '[') + QByteArray(30000, ']'));
        });
        HttpSettings::setMaxAnswerBytes(1024 * 1024);
        QVERIFY_THROWS_EXCEPTION(HttpAnswerTooLargeError, async::waitFor(http::get(QUrl(server.baseUrl() + "/big"))));
        HttpSettings::setMaxAnswerBytes(HttpSettings::kDefaultMaxAnswerBytes);
        // The same answer passes under the default limit, which shows that the size alone caused
        // the refusal.
        QCOMPARE(async::waitFor(http::get(QUrl(server.baseUrl() + "/big"))).status, 200);

        // Only 60,000 bytes, so the size limit lets it through. The depth is checked when json()
        // parses the body, not while it is received.
        const HttpResponse deep = async::waitFor(http::get(QUrl(server.baseUrl() + "/deep")));
        QVERIFY_THROWS_EXCEPTION(json::DepthError, deep.json());
    }

    void logLinesCutLongBodies()
    {
        const QString page = QString(5000, QLatin1Char('x'));
        const QString cut = http::bodyForLog(page);
        QVERIFY(cut.startsWith(QString(http::kLogBodyChars, QLatin1Char('x'))));
        // Leaves fewer than 40 characters for the note added after the cut.
        QVERIFY(cut.size() < http::kLogBodyChars + 40);
        // The number of characters left out: 5000 - 2048 = 2952. It is tied to a kLogBodyChars of
        // 2048, so changing that constant means changing this number.
        QVERIFY(cut.contains(QStringLiteral("2952")));
        QCOMPARE(http::bodyForLog(QStringLiteral("short")), QStringLiteral("short"));
    }

    // An address that is no server (typed without "https://", empty, free
    // text) is refused before any connection, by every method, and never
    // brings the process down (a reply that failed at once used to be
    // deleted while its events were still queued).
    void addressesThatAreNoUrlAreRefused_data()
    {
        QTest::addColumn<QString>("address");
        // By URL syntax the text before the colon reads as a scheme, so a check that merely looks
        // for some scheme would miss this one.
        QTest::newRow("no scheme") << "demo.local:8443/api/v1/auth/tokens";
        QTest::newRow("host and path only") << "erp.example.com/api/v1/auth/tokens";
        // What is left when an API path is appended to an empty server address.
        QTest::newRow("empty base") << "/api/v1/auth/tokens";
        QTest::newRow("nothing") << "";
        QTest::newRow("free text") << "esto no es una url/api/v1/auth/tokens";
    }

    void addressesThatAreNoUrlAreRefused()
    {
        QFETCH(QString, address);
        const QUrl url = query::strictUrl(address);
        // urlRefusal gives the reason as text; an empty text means that the address is accepted.
        QVERIFY(!http::urlRefusal(url).isEmpty());
        for (const QByteArray &method : {QByteArray("GET"), QByteArray("POST"), QByteArray("PUT")}) {
            QVERIFY_THROWS_EXCEPTION(
                HttpTransportError,
                async::waitFor(http::send(method, url, {{"Content-Type", "application/json"}}, "{}")));
        }
        // The event loop goes on without touching a released reply.
        QTest::qWait(50);
        // The counter-check: a good address gets no refusal, so the test cannot pass by refusing
        // everything.
        QVERIFY(http::urlRefusal(QUrl(server.baseUrl() + "/x")).isEmpty());
    }

    void aReplyThatFailsAtOnceIsReleasedSafely()
    {
        // A scheme no transport serves fails inside the network layer at
        // once; the reply must outlive the events it still has queued.
        for (int i = 0; i < 3; ++i) {
            QVERIFY_THROWS_EXCEPTION(HttpTransportError,
                                     async::waitFor(http::post(QUrl("nada://erp.example.com/api"), {}, "{}")));
            // Runs the event loop so that events queued for the failed reply are delivered now;
            // one that reached a deleted reply could crash here.
            QTest::qWait(20);
        }
    }
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file.
QUENFOLD_TEST_MAIN(TestHttpClient)
#include "tst_http_client.moc"
