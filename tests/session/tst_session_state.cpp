// Path tables, start values, the cached user record, request headers and the in-app log.
#include "support/test_environment.h"

#include "API/end_points.h"
#include "API/pos.h"
#include "API/request_headers.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/preferences.h"
#include "shared/current_log_message.h"

#include <QTemporaryFile>
#include <unistd.h>

// Checks session state that lives in static fields, without a server: start values, addresses
// built from the base URLs, the user record kept in Preferences, the request headers and the log.
// There is no init() or cleanup(), so what one test sets is still there for the next. Qt Test runs
// the slots in the order they are declared, and the tests depend on it.
class TestSessionState : public QObject
{
    Q_OBJECT

private slots:
    // Has to stay the first slot: requestHeaders() leaves Token::authorization set, and the check
    // for an empty one would then fail.
    void startValues()
    {
        QCOMPARE(Token::tokenType, QStringLiteral("Bearer"));
        QCOMPARE(POS::currencySymbol, QStringLiteral("$"));
        QVERIFY(!Token::authorization);
        QVERIFY(POS::docTypesComplete.isEmpty());
        QVERIFY(!POS::isPOSMode);
    }

    void endpointPaths()
    {
        // Base and path are simply joined, so a base that ends in a slash gives a double slash.
        EndPoints::baseURL = QStringLiteral("https://erp.example/");
        QCOMPARE(EndPoints::cPos(), QStringLiteral("https://erp.example//api/v1/models/C_POS"));
        EndPoints::baseURL = QStringLiteral("https://erp.example");
        QCOMPARE(EndPoints::cPaymentTermID(), QStringLiteral("https://erp.example/api/v1/models/C_PaymentTerm"));
        QCOMPARE(EndPoints::cBPGroup(), QStringLiteral("https://erp.example/api/v1/models/C_BP_Group"));
        QCOMPARE(EndPoints::batch(), QStringLiteral("https://erp.example/api/v1/batch?transaction=true"));
        QCOMPARE(Processes::createCreditMemo(),
                 QStringLiteral("https://erp.example/api/v1/processes/qvr-invoicecreatecreditmemo"));
        QCOMPARE((GetWarehouse{11, 102, 11001}.endPoint()).toString(QUrl::FullyEncoded),
                 QStringLiteral("https://erp.example/api/v1/auth/warehouses?client=11&role=102&organization=11001"));
        // Spaces in the filter become %20 while $ and = stay as they are. The expected text is
        // split inside an escape: "eq%" and "20135" join to "eq%20135", a space and then the id
        // 135.
        QCOMPARE((GetDocumentActions{102, 135}.endPoint()).toString(QUrl::FullyEncoded),
                 QStringLiteral("https://erp.example/api/v1/models/"
                                "AD_Document_Action_Access?$filter=AD_Role_ID%20eq%20102%20AND%20C_DocType_ID%20eq%"
                                "20135&$select=AD_Ref_List_ID"));
        // There is no address until the chart's id is set, so a caller has to test the result
        // before dereferencing it.
        QVERIFY(!Charts::salesYTDBySalesRep());
        Charts::salesYTDBySalesRepID = 50001;
        QCOMPARE(*Charts::salesYTDBySalesRep(), QStringLiteral("https://erp.example/api/v1/charts/50001/data"));
        // These paths hang on a base of their own, which already holds its version part, so no
        // api/v1 is added.
        EndPoints::yappyBaseURL = QStringLiteral("https://pay.example/v1");
        QCOMPARE(EndPoints::yappyTransaction(), QStringLiteral("https://pay.example/v1/transaction"));
        QCOMPARE(EndPoints::yappyDevice(), QStringLiteral("https://pay.example/v1/session/device"));
        // No path is kept: a new server applies at once.
        EndPoints::baseURL = QStringLiteral("https://other.example");
        QCOMPARE(*Charts::salesYTDBySalesRep(), QStringLiteral("https://other.example/api/v1/charts/50001/data"));
    }

    void userRecordCache()
    {
        Preferences &store = Preferences::instance();
        // These two keys lie outside the UserData_ prefix and are there to show, at the end, that
        // clearCache() leaves them alone.
        store.setString("usuario", "maria");
        store.setString("roleId_maria", "102");
        UserData::id = 100;
        UserData::email = QStringLiteral("old@example.com");
        UserData::name = QStringLiteral("María");
        UserData::organizations = {Json{{"id", 11001}, {"name", "Centro"}}};
        UserData::saveToCache();
        UserData::email.reset();
        UserData::saveToCache();
        // Emptied in memory, so the values compared after the load can only come from the store.
        UserData::id.reset();
        UserData::organizations.clear();
        UserData::loadFromCache();
        QCOMPARE(*UserData::id, 100);
        QCOMPARE(*UserData::email, QStringLiteral("old@example.com"));
        QCOMPARE(UserData::organizations.size(), 1);

        // A damaged value changes nothing.
        store.setString("UserData_organizations", "{not json");
        UserData::name = QStringLiteral("kept");
        // The store still holds the name saved earlier, so "kept" shows that the load throws
        // before it assigns the name.
        QVERIFY_THROWS_EXCEPTION(std::exception, UserData::loadFromCache());
        QCOMPARE(*UserData::name, QStringLiteral("kept"));

        // A missing key is not an error, unlike a damaged one: the load succeeds and empties the
        // list, which held one organization until now.
        store.remove("UserData_organizations");
        UserData::loadFromCache();
        QVERIFY(UserData::organizations.isEmpty());

        UserData::clearCache();
        for (const QString &k : store.keys())
            QVERIFY(!k.startsWith("UserData_"));
        QVERIFY(store.containsKey("usuario"));
        QVERIFY(store.containsKey("roleId_maria"));
    }

    void requestHeaders()
    {
        // Without a token the call throws instead of returning headers that lack Authorization.
        Token::authorization.reset();
        QVERIFY_THROWS_EXCEPTION(std::exception, api::_headers());
        Token::authorization = QStringLiteral("Bearer abc");
        const HttpHeaders h = api::_headers();
        QCOMPARE(h.size(), 2);
        QCOMPARE(h[0], (QPair<QByteArray, QByteArray>("Content-Type", "application/json; charset=UTF-8")));
        // The token is sent as stored, with its Bearer prefix already in it; nothing is put in
        // front.
        QCOMPARE(h[1], (QPair<QByteArray, QByteArray>("Authorization", "Bearer abc")));
    }

    void logCapAndLevels()
    {
        CurrentLogMessage::log.clear();
        // Messages "0" to "1000" are one more than the log holds, so the oldest, "0", is dropped
        // and "1" becomes the first.
        for (int i = 0; i < 1001; ++i)
            CurrentLogMessage::add(QString::number(i), QStringLiteral("t"));
        QCOMPARE(CurrentLogMessage::log.size(), 1000);
        QCOMPARE(CurrentLogMessage::log.first().message, QStringLiteral("1"));
        QCOMPARE(CurrentLogMessage::log.last().message, QStringLiteral("1000"));
        QCOMPARE(CurrentLogMessage::log.last().level, QStringLiteral("INFO"));
        QVERIFY(QDateTime::fromString(CurrentLogMessage::log.last().ts, "yyyy-MM-ddTHH:mm:ss.zzz").isValid());
        CurrentLogMessage::log.clear();
        CurrentLogMessage::add("x", "getRoles", "ERROR");
        QCOMPARE(CurrentLogMessage::log.size(), 1);
        const auto map = CurrentLogMessage::log.first().toMap();
        QCOMPARE(map.keys(), (QList<QString>{"level", "message", "tag", "ts"}));
        QCOMPARE(map["level"], QStringLiteral("ERROR"));
    }

    void consoleLineIsTheMessage()
    {
        QTemporaryFile file;
        QVERIFY(file.open());
        // Output buffered so far must reach the real stdout before descriptor 1 is pointed at the
        // file, or it would end up in the text compared below.
        fflush(stdout);
        const int saved = dup(1);
        dup2(file.handle(), 1);
        // No check stands between the two dup2 calls: a failing one returns at once and would
        // leave stdout pointing at the file.
        CurrentLogMessage::add(QStringLiteral("Error en getWarehouse: 500, {}"), QStringLiteral("getWarehouse"),
                               QStringLiteral("ERROR"));
        CurrentLogMessage::add(QString(), QStringLiteral("tag"));
        // Must come before stdout is restored, or lines still in the buffer would miss the file.
        fflush(stdout);
        dup2(saved, 1);
        ::close(saved);
        // Opened anew by name to read from the start, since the writes moved the position that the
        // first handle shares with descriptor 1.
        QFile read(file.fileName());
        QVERIFY(read.open(QIODevice::ReadOnly));
        // Only the message is printed, without tag or level, and the empty message still gives its
        // own line, hence the second newline.
        QCOMPARE(read.readAll(), QByteArray("Error en getWarehouse: 500, {}\n\n"));
    }
};

QUENFOLD_TEST_MAIN(TestSessionState)
#include "tst_session_state.moc"
