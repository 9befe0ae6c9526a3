// The application's writes against a faulty server. One that reads the
// request and then drops the kept-alive connection: Qt's stack would send
// the request again by itself, and the server would run the write again (a
// second credit note, cash close, QR charge); each write must reach the
// server once and come back as a failure that says it may have been done.
// One that echoes the request headers into its error bodies: no logged text
// may hold the access token or a key of the payment service.
#include "support/fake_server.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "API/end_points.h"
#include "API/pos.h"
#include "API/token.h"
#include "platform/async.h"
#include "platform/http_client.h"
#include "shared/current_log_message.h"
#include "views/Home/order/history/history_service.h"
#include "views/Home/order/sale/yappy_service.h"
#include "views/Home/report/report_funtions.h"
#include "views/Home/settings/org_settings_service.h"
#include "views/Home/settings/password_service.h"
#include "views/Home/settings/pos_printer_service.h"

#include <QTemporaryFile>
#include <QtTest>
#include <functional>

#include <cstdio>
#include <unistd.h>

namespace {

// Runs one write; true when its caller is told it failed in the way its
// screen expects ("sent, no answer" where the result can say so).
using Write = std::function<bool()>;

bool possiblySent(const ActionResult &result)
{
    return !json::boolean(result, "success") && json::boolean(result, "possiblySent");
}

} // namespace

Q_DECLARE_METATYPE(Write)

// What the process writes on its standard output while it lives.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        m_file.open();
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
    }
    ~StdoutCapture() { restore(); }
    QString text()
    {
        restore();
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

class TestServerFaults : public QObject
{
    Q_OBJECT
    FakeServer server;

private slots:
    void initTestCase()
    {
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
        QVERIFY(server.start());
        // Reads answer; every write is read and then dropped, except the QR
        // service's device session, which must open for the charge to go.
        server.route("GET", "/api/v1/models/C_DocType",
                     [](const FakeRequest &) { return FakeResponse::json(Json::parse(R"({"records":[{"id":5}]})")); });
        server.route("POST", "/yappy/session/device", [](const FakeRequest &) {
            return FakeResponse::json(Json::parse(R"({"body":{"token":"device-session-token"}})"));
        });
    }

    void init()
    {
        resetSessionState();
        EndPoints::baseURL = server.baseUrl();
        EndPoints::yappyBaseURL = server.baseUrl() + QStringLiteral("/yappy");
        Token::authorization = QStringLiteral("Bearer access-token-of-the-shift");
        Token::organizationId = 21;
        POS::yappyApiKey = QStringLiteral("service-api-key");
        POS::yappySecretKey = QStringLiteral("service-secret-key");
        POS::orgInfoUid = QStringLiteral("org-info-uid");
        server.setFallback([](const FakeRequest &) { return FakeResponse::dropConnection(); });
        // A kept-alive connection to the server: the one Qt would send a
        // write on again after the drop.
        async::waitFor(http::get(QUrl(server.baseUrl() + QStringLiteral("/api/v1/models/C_DocType"))));
        server.clearRequests();
    }

    void everyWriteReachesTheServerOnce_data()
    {
        QTest::addColumn<Write>("write");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");

        const QString processes = QStringLiteral("/api/v1/processes/");
        const QString models = QStringLiteral("/api/v1/models/");
        QTest::newRow("credit memo") << Write([] {
            return async::waitFor(createCreditMemo(3, api::WriteSession::signedIn())).sentNoAnswer;
        }) << QByteArray("POST") << processes + "qvr-invoicecreatecreditmemo";
        QTest::newRow("completion") << Write([] {
            return possiblySent(async::waitFor(docComplete(4, api::WriteSession::signedIn())));
        }) << QByteArray("POST") << processes + "orderexecutedocaction";
        QTest::newRow("electronic invoice resent")
            << Write([] { return possiblySent(async::waitFor(syncFEProcess(3, api::WriteSession::signedIn()))); })
            << QByteArray("POST") << processes + "factelecsyncinvoice";
        QTest::newRow("new cash close") << Write([] {
            const ActionResult r
                = async::waitFor(postNewCloseCash(nullptr, QStringLiteral("2026-12-15 10:00:00"), 100, 7));
            return possiblySent(r);
        }) << QByteArray("POST") << models + "QVR_CloseCash";
        QTest::newRow("cash close process") << Write([] { return possiblySent(async::waitFor(refreshCloseCash(9))); })
                                            << QByteArray("POST") << processes + "qvr_closecash_process";
        QTest::newRow("cash close date") << Write([] {
            return possiblySent(async::waitFor(updateCloseCashDateTrx(9)));
        }) << QByteArray("PUT") << models + "QVR_CloseCash/9";
        QTest::newRow("cash close status")
            << Write([] { return possiblySent(async::waitFor(updateCloseCashStatus(9))); }) << QByteArray("PUT")
            << models + "QVR_CloseCash/9";
        QTest::newRow("password change") << Write([] {
            const PasswordChangeResult r = async::waitFor(postChangePassword(
                QStringLiteral("uu-1"), QStringLiteral("nueva-clave"), api::WriteSession::signedIn()));
            return r.outcome == PasswordChangeResult::Outcome::ConnectionError && r.possiblyChanged;
        }) << QByteArray("POST") << processes + "setuserpasswordprocesspos";
        QTest::newRow("QR charge") << Write([] {
            const YappyQrResult r = async::waitFor(showYappyQR(QStringLiteral("A-1"), 12.5, 12.5, 0.0));
            return !json::boolean(r, "success") && json::text(r, "message").contains(QStringLiteral("no respondió"));
        }) << QByteArray("POST") << QStringLiteral("/yappy/qr/generate/DYN");
        // A PUT without a body: nothing to read twice, and still once.
        QTest::newRow("QR cancel") << Write([] {
            POS::yappyToken = QStringLiteral("device-session-token");
            return !async::waitFor(cancelYappyTransaction(QStringLiteral("T-1")));
        }) << QByteArray("PUT") << QStringLiteral("/yappy/transaction/T-1");
        QTest::newRow("ticket lines created") << Write([] {
            return !async::waitFor(
                        savePOSPrinterConfig(nullptr, std::nullopt, 7, TicketLines{}, api::WriteSession::signedIn()))
                        .success;
        }) << QByteArray("POST") << models + "QVR_POSPrinterConfig";
        QTest::newRow("ticket lines updated") << Write([] {
            return !async::waitFor(savePOSPrinterConfig(nullptr, 12, 7, TicketLines{}, api::WriteSession::signedIn()))
                        .success;
        }) << QByteArray("PUT") << models + "QVR_POSPrinterConfig/12";
        QTest::newRow("organisation") << Write([] {
            OrgSettingsChanges changes;
            changes.orgId = 21;
            changes.name = QStringLiteral("Tienda");
            return !async::waitFor(saveOrganizationSettings(nullptr, changes, OrgWriteTarget::signedIn()));
        }) << QByteArray("PUT") << models + "AD_Org/21";
    }

    void everyWriteReachesTheServerOnce()
    {
        QFETCH(Write, write);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        const bool toldSo = write();
        // A copy sent again by the network layer would arrive about now.
        QTest::qWait(200);
        QCOMPARE(server.countTo(method, path), 1);
        QVERIFY(toldSo);
    }

    void noLoggedTextHoldsTheTokenOrAKey()
    {
        // A gateway that writes the request back into its error page.
        server.setFallback([](const FakeRequest &request) {
            QStringList echoed;
            for (auto it = request.headers.begin(); it != request.headers.end(); ++it)
                echoed << QString::fromUtf8(it.key() + ": " + it.value());
            return FakeResponse::error(500, QStringLiteral("Bad request"), echoed.join(QLatin1Char('\n')));
        });
        CurrentLogMessage::log.clear();
        StdoutCapture console;
        async::waitFor(postNewCloseCash(nullptr, QStringLiteral("2026-12-15 10:00:00"), 100, 7));
        QVERIFY_THROWS_EXCEPTION(CloseCashLookupError, async::waitFor(currentCloseCash()));
        async::waitFor(savePOSPrinterConfig(nullptr, std::nullopt, 7, TicketLines{}, api::WriteSession::signedIn()));
        async::waitFor(showYappyQR(QStringLiteral("A-1"), 1.0, 1.0, 0.0));
        const QString printed = console.text();

        QStringList logged{printed};
        for (const LogEntry &entry : CurrentLogMessage::log)
            logged << entry.message;
        const QString all = logged.join(QLatin1Char('\n'));
        // The echo did reach the log: the headers are there, their values not.
        QVERIFY2(all.contains(QStringLiteral("secret-key: ***")), qPrintable(all));
        QVERIFY(all.contains(QStringLiteral("authorization: ***")));
        for (const char *secret :
             {"access-token-of-the-shift", "service-api-key", "service-secret-key", "device-session-token"})
            QVERIFY2(!all.contains(QLatin1String(secret)), secret);
    }
};

QUENFOLD_TEST_MAIN(TestServerFaults)
#include "tst_server_faults.moc"
