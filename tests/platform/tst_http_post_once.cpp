// A write that must reach the server at most once: Qt sends a request again
// by itself when its connection drops before any answer byte; no write may
// be, and each must say that the request went out without an answer.
#include "platform/async.h"
#include "platform/http_client.h"
#include "support/fake_server.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include <QtTest>
#include <optional>

class TestHttpPostOnce : public QObject
{
    Q_OBJECT
    FakeServer server;
    int received = 0;

private slots:
    void initTestCase()
    {
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
        QVERIFY(server.start());
        server.route("POST", "/drop", [this](const FakeRequest &) {
            ++received;
            return FakeResponse::dropConnection();
        });
        server.route("POST", "/ok", [this](const FakeRequest &r) {
            ++received;
            return FakeResponse::json(Json{{"echo", QString::fromUtf8(r.body).toStdString()}}, 201);
        });
    }
    void init() { received = 0; }

    void droppedAfterTheRequestIsNotSentAgain()
    {
        bool noAnswer = false;
        try {
            async::waitFor(http::postOnce(QUrl(server.baseUrl() + "/drop"), {}, "{\"a\":1}"));
        } catch (const HttpNoAnswerError &) {
            noAnswer = true;
        }
        QVERIFY(noAnswer);
        QTest::qWait(200);
        QCOMPARE(received, 1);
    }

    // Whoever sends it, a write goes out once, with a body or without.
    void everyWriteGoesOutOnce_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("POST") << QByteArray("POST") << QByteArray("{\"a\":1}");
        QTest::newRow("PUT") << QByteArray("PUT") << QByteArray("{\"a\":1}");
        QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray("{\"a\":1}");
        // A body that is never read must not let the request go out again.
        QTest::newRow("PUT without a body") << QByteArray("PUT") << QByteArray();
        QTest::newRow("POST without a body") << QByteArray("POST") << QByteArray();
    }
    void everyWriteGoesOutOnce()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, body);
        server.route(method, "/drop", [this](const FakeRequest &) {
            ++received;
            return FakeResponse::dropConnection();
        });
        bool noAnswer = false;
        try {
            async::waitFor(http::send(method, QUrl(server.baseUrl() + "/drop"), {}, body));
        } catch (const HttpNoAnswerError &) {
            noAnswer = true;
        }
        QTest::qWait(200);
        QCOMPARE(received, 1);
        QVERIFY(noAnswer);
    }

    // A status is the server's answer however its body ends. A 2xx whose
    // body a closed connection cut comes back with the part that arrived (the
    // write was done; its record cannot be read); any other status cut so
    // leaves the write without an answer. Neither goes out again.
    void aBodyCutAfterItsStatus_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::newRow("201, half a body, then closed") << QByteArray("POST") << 201;
        QTest::newRow("200 to a PUT, half a body, then closed") << QByteArray("PUT") << 200;
        QTest::newRow("500, half a body, then closed") << QByteArray("POST") << 500;
    }
    void aBodyCutAfterItsStatus()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        const Json record{{"id", 1000123}, {"DocumentNo", "POS-0042"}, {"GrandTotal", 15.5}};
        server.route(method, "/half", [this, record, status](const FakeRequest &) {
            ++received;
            return FakeResponse::halfAnswer(record, status);
        });
        const QByteArray whole = json::dump(record);
        std::optional<HttpResponse> answer;
        bool noAnswer = false;
        try {
            answer = async::waitFor(http::send(method, QUrl(server.baseUrl() + "/half"), {}, "{\"a\":1}"));
        } catch (const HttpNoAnswerError &) {
            noAnswer = true;
        }
        QTest::qWait(200);
        QCOMPARE(received, 1);
        const bool success = status < 300;
        QCOMPARE(noAnswer, !success);
        QCOMPARE(answer.has_value(), success);
        if (!answer)
            return;
        QCOMPARE(answer->status, status);
        QVERIFY(!answer->body.isEmpty() && answer->body.size() < whole.size());
        QVERIFY(whole.startsWith(answer->body));
        QVERIFY(!json::tryParse(answer->body));
    }

    void answeredAndRefusedRequests()
    {
        const HttpResponse r = async::waitFor(http::postOnce(QUrl(server.baseUrl() + "/ok"), {}, "body-1"));
        QCOMPARE(r.status, 201);
        QCOMPARE(r.json()["echo"], Json("body-1"));
        QCOMPARE(received, 1);
        // A body-less write that is answered comes back as any other.
        server.route("PUT", "/ok", [this](const FakeRequest &request) {
            ++received;
            return FakeResponse::json(Json{{"bodyBytes", request.body.size()}});
        });
        const HttpResponse put = async::waitFor(http::put(QUrl(server.baseUrl() + "/ok"), {}, QByteArray()));
        QCOMPARE(put.status, 200);
        QCOMPARE(put.json()["bodyBytes"], Json(0));
        QCOMPARE(received, 2);

        // Nobody listening: nothing went out, so it is no "possibly sent".
        FakeServer gone;
        QVERIFY(gone.start());
        const QString address = gone.baseUrl();
        gone.stop();
        bool connection = false;
        bool noAnswer = false;
        try {
            async::waitFor(http::postOnce(QUrl(address + "/ok"), {}, "x"));
        } catch (const HttpNoAnswerError &) {
            noAnswer = true;
        } catch (const HttpConnectionError &) {
            connection = true;
        }
        QVERIFY(connection && !noAnswer);
    }
};

QUENFOLD_TEST_MAIN(TestHttpPostOnce)
#include "tst_http_post_once.moc"
