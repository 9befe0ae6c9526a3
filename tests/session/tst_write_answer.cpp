// What a write's answer says: only the server's own readable answer settles
// it; a proxy's page, a cut body or a process answer without a boolean
// "isError" leaves it possibly done.
#include "API/write_answer.h"
#include "support/test_environment.h"

#include <QtTest>

// Lets Qt store the two enums in a QVariant, which the typed data columns and QFETCH below rely
// on.
Q_DECLARE_METATYPE(api::WriteVerdict)
Q_DECLARE_METATYPE(api::ProcessVerdict)

class TestWriteAnswer : public QObject
{
    Q_OBJECT
private slots:
    // Done needs a success status and a complete JSON object. NotSaved needs the server's own
    // error object or a bare 401. Whatever fits neither is PossiblyDone, because the write may
    // have gone through before the answer was lost or replaced.
    void verdicts_data()
    {
        using api::WriteVerdict;
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<WriteVerdict>("verdict");
        QTest::newRow("201 record") << 201 << QByteArray("{\"id\":5}") << WriteVerdict::Done;
        QTest::newRow("200 record") << 200 << QByteArray("{\"id\":5}") << WriteVerdict::Done;
        QTest::newRow("201 cut") << 201 << QByteArray("{\"id\":5,\"Docu") << WriteVerdict::PossiblyDone;
        QTest::newRow("201 empty") << 201 << QByteArray() << WriteVerdict::PossiblyDone;
        // Valid JSON, but not an object, so it does not confirm a record.
        QTest::newRow("200 list") << 200 << QByteArray("[]") << WriteVerdict::PossiblyDone;
        QTest::newRow("200 html") << 200 << QByteArray("<html></html>") << WriteVerdict::PossiblyDone;
        QTest::newRow("500 server error") << 500
                                          << QByteArray("{\"title\":\"Error\",\"status\":500,\"detail\":\"x\"}")
                                          << WriteVerdict::NotSaved;
        // A title of null still counts as the server's error shape; the key and the numeric status
        // are enough.
        QTest::newRow("400 null title") << 400 << QByteArray("{\"title\":null,\"status\":400}")
                                        << WriteVerdict::NotSaved;
        QTest::newRow("bare 401") << 401 << QByteArray() << WriteVerdict::NotSaved;
        QTest::newRow("502 html") << 502 << QByteArray("<html>Bad Gateway</html>") << WriteVerdict::PossiblyDone;
        QTest::newRow("504 empty") << 504 << QByteArray() << WriteVerdict::PossiblyDone;
        // The body has the error shape, yet 504 stays undecided: the status wins over the body
        // here.
        QTest::newRow("504 json error shape") << 504 << QByteArray("{\"title\":\"t\",\"status\":504}")
                                              << WriteVerdict::PossiblyDone;
        QTest::newRow("503 html") << 503 << QByteArray("<html>busy</html>") << WriteVerdict::PossiblyDone;
        QTest::newRow("500 other json") << 500 << QByteArray("{\"message\":\"x\"}") << WriteVerdict::PossiblyDone;
        // The same shape with the status as text is not recognised, so the type of that field
        // matters as well as its presence.
        QTest::newRow("500 status as text") << 500 << QByteArray("{\"title\":\"t\",\"status\":\"500\"}")
                                            << WriteVerdict::PossiblyDone;
    }
    // Builds the response by hand from status and body, so no server or session is involved and
    // the verdict rests on those two fields.
    void verdicts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(api::WriteVerdict, verdict);
        HttpResponse response;
        response.status = status;
        response.body = body;
        QCOMPARE(api::writeVerdict(response), verdict);
    }

    // A process reports its own failure inside a 200 answer, so "isError" decides and not the
    // status alone. It must be a real JSON boolean: the texts "true" and "false" are both
    // Unreadable, as is a missing field or a cut body.
    void processVerdicts_data()
    {
        using api::ProcessVerdict;
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<ProcessVerdict>("verdict");
        QTest::newRow("ran") << 200 << QByteArray("{\"isError\":false,\"summary\":\"ok\"}") << ProcessVerdict::Succeeded;
        QTest::newRow("failed") << 200 << QByteArray("{\"isError\":true,\"summary\":\"no\"}") << ProcessVerdict::Failed;
        QTest::newRow("text true") << 200 << QByteArray("{\"isError\":\"true\"}") << ProcessVerdict::Unreadable;
        QTest::newRow("text false") << 200 << QByteArray("{\"isError\":\"false\"}") << ProcessVerdict::Unreadable;
        QTest::newRow("no isError") << 200 << QByteArray("{\"summary\":\"ok\"}") << ProcessVerdict::Unreadable;
        QTest::newRow("list") << 200 << QByteArray("[]") << ProcessVerdict::Unreadable;
        QTest::newRow("cut") << 200 << QByteArray("{\"isError\":fa") << ProcessVerdict::Unreadable;
        QTest::newRow("html") << 200 << QByteArray("<html/>") << ProcessVerdict::Unreadable;
        // Even a well-formed "isError": false does not count under a gateway status, so the status
        // has to be checked as well as the body.
        QTest::newRow("gateway") << 504 << QByteArray("{\"isError\":false}") << ProcessVerdict::Unreadable;
    }
    // Works like verdicts(), with the same hand-made response but the process rules applied to it.
    void processVerdicts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(api::ProcessVerdict, verdict);
        HttpResponse response;
        response.status = status;
        response.body = body;
        QCOMPARE(api::processVerdict(response), verdict);
    }
};

QUENFOLD_TEST_MAIN(TestWriteAnswer)
#include "tst_write_answer.moc"
