// A terminal killed while its payment batch is out. A child process (this
// bundle, run as "invoice_payment_kill_child") chooses a customer's two
// invoices, presses Process and really sends its batch to the fake server;
// it is killed with SIGKILL after the batch is stored and before the fake
// has read a byte of it, or after the fake read it (and committed it or
// not). This process then reads the preferences the child wrote, as the
// next start of the application would: the customer's Process stays refused
// until the invoices are read after the working time, on the server's clock,
// and the invoices end up paid by exactly one batch.
#include "invoice_payment_fixture.h"
#include "API/write_answer.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/http_settings.h"
#include "platform/json_read.h"
#include "platform/preferences.h"
#include "platform/server_clock.h"
#include "shared/localization/localization.h"
#include "support/fake_idempiere.h"
#include "support/fake_invoice_payments.h"
#include "support/test_ca.h"
#include "support/test_environment.h"
#include "views/Home/invoice/invoice_payment_configuration.h"
#include "views/Home/invoice/invoice_payment_state.h"
#include "views/Home/order/history/order_history_repository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QtTest>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace invoicekill {

// What both processes know of the shop.
struct Shop : invoicefx::Shop
{
    QString preferencesFile;
    QString baseUrl;
    QString caFile;

    QStringList arguments() const
    {
        QStringList out{preferencesFile, baseUrl, caFile};
        for (qint64 id : {customer, bank, cash, card, pos, rep})
            out << QString::number(id);
        return out;
    }
    static Shop fromArguments(const QStringList &args)
    {
        Shop shop;
        shop.preferencesFile = args.value(0);
        shop.baseUrl = args.value(1);
        shop.caFile = args.value(2);
        qint64 *ids[] = {&shop.customer, &shop.bank, &shop.cash, &shop.card, &shop.pos, &shop.rep};
        for (int i = 0; i < 6; ++i)
            *ids[i] = args.value(3 + i).toLongLong();
        return shop;
    }

    // The signed-in terminal of the shop.
    void signIn() const { signInAt(baseUrl, QStringLiteral("Bearer kill-token")); }

    // The screen's state with the customer chosen, every listed invoice
    // paid in full: 60 in cash, the rest on card.
    std::unique_ptr<InvoicePaymentPageState> filledIn() const
    {
        std::unique_ptr<InvoicePaymentPageState> state
            = invoicefx::openedFor(source(), Json{{"id", customer}, {"name", "Ana Pérez"}});
        invoicefx::payEveryInvoiceInFull(*state, *this);
        return state;
    }
};

// The child: fills the screen in, says "ready", and presses Process when
// told to on its standard input; then waits to be killed.
int runChild(int argc, char *argv[])
{
    testenv::isolateProcess();
    QCoreApplication app(argc, argv);
    const Shop shop = Shop::fromArguments(app.arguments().mid(1));
    Preferences::setFilePath(shop.preferencesFile);
    HttpSettings::setExtraCaFile(shop.caFile);
    Localization::instance().setLanguage("es");
    shop.signIn();
    std::unique_ptr<InvoicePaymentPageState> state = shop.filledIn();
    // Read now, so that pressing sends nothing but the batch.
    async::waitFor(invoicepay::resolveInvoicePaymentConfiguration(shop.bank, nullptr, api::WriteSession::signedIn()));
    std::printf("%s\n", state->_canProcessPayments() ? "ready" : "not ready");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    async::spawn(state->processPayments(), QStringLiteral("invoice_payment_kill_child"));
    return app.exec();
}

[[maybe_unused]] const bool childRegistered = testenv::registerTest("invoice_payment_kill_child", runChild);

} // namespace invoicekill

class TestInvoicePaymentKill : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeIdempiere> fake;
    std::shared_ptr<FakeInvoicePaymentKnobs> knobs;
    invoicekill::Shop shop;
    qint64 invoiceA = 0, invoiceB = 0;
    const QString batchPath = QStringLiteral("/api/v1/batch");

    // The child's batch as this run finds it on disk.
    std::optional<invoicepay::PossiblySentBatch> storedBatch() const
    {
        Preferences::instance().reload();
        return invoicepay::PossiblySentBatches().of(shop.customer);
    }

private slots:
    void initTestCase()
    {
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
        Localization::instance().setLanguage("es");
    }

    void init()
    {
        fake = std::make_unique<FakeIdempiere>();
        knobs = invoicefx::startAfresh(*fake);
        QVERIFY(knobs);
        shop.preferencesFile = Preferences::filePath();
        shop.baseUrl = fake->baseUrl();
        shop.caFile = TestCa::shared().caFile;
        shop.insertInto(*fake);
        invoiceA = invoicefx::addInvoice(*fake, shop.customer, 100.0, "F-A");
        invoiceB = invoicefx::addInvoice(*fake, shop.customer, 30.0, "F-B");
        shop.signIn();
        async::waitFor(OrderHistoryRepository::instance().writePage(HistorySearchCriteria(), {}, 0, {}, 0));
    }

    void cleanup()
    {
        Clock::reset();
        ServerClock::reset();
        fake.reset();
    }

    void killedWhileTheBatchIsOutStaysRefusedUntilTheReadAfterTheWorkingTime_data()
    {
        QTest::addColumn<QString>("killPoint");
        QTest::newRow("stored, nothing sent") << "stored";
        QTest::newRow("read by the server, which commits") << "commits";
        QTest::newRow("read by the server, which never commits") << "never commits";
    }
    void killedWhileTheBatchIsOutStaysRefusedUntilTheReadAfterTheWorkingTime()
    {
        QFETCH(QString, killPoint);
        Clock::setTimeScale(0.25);
        // The fake reads the child's batch, holds its answer and commits it
        // or not; it notes whether the batch was on disk when it came.
        bool batchRead = false, storedWhenRead = false;
        FakeIdempiere *f = fake.get();
        std::shared_ptr<FakeInvoicePaymentKnobs> k = knobs;
        const bool commits = killPoint == QLatin1String("commits");
        fake->server().route("POST", batchPath, [&, f, k, commits](const FakeRequest &request) {
            storedWhenRead = storedBatch().has_value();
            batchRead = true;
            const FakeBatchOutcome outcome
                = commits ? runFakeInvoicePaymentBatch(*f, *k, request.json()) : FakeBatchOutcome{};
            return FakeResponse::json(outcome.entries, 200).after(60000);
        });

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    QStringList{QStringLiteral("invoice_payment_kill_child")} + shop.arguments());
        QVERIFY(child.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine(), 60000);
        QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
        child.write("press\n");
        QVERIFY(child.waitForBytesWritten());
        if (killPoint == QLatin1String("stored")) {
            // This process, and with it the fake, stands still: the batch
            // cannot reach the server. Killed once it is on disk.
            QElapsedTimer waited;
            waited.start();
            while (!storedBatch() && waited.elapsed() < 60000)
                QThread::msleep(5);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(batchRead, 60000);
        }
        child.kill();
        QVERIFY(child.waitForFinished());
        QTest::qWait(50);
        QCOMPARE(batchRead, killPoint != QLatin1String("stored"));
        QVERIFY(storedWhenRead || !batchRead);
        const std::optional<invoicepay::PossiblySentBatch> stored = storedBatch();
        QVERIFY(stored);
        QCOMPARE(stored->invoiceIds, (QList<qint64>{invoiceA, invoiceB}));
        QCOMPARE(knobs->committedBatches, commits ? 1 : 0);

        // The next start on this terminal: the fake answers normally again.
        fake->server().route("POST", batchPath, [f, k](const FakeRequest &request) {
            const FakeBatchOutcome outcome = runFakeInvoicePaymentBatch(*f, *k, request.json());
            return FakeResponse::json(outcome.entries, outcome.status);
        });
        std::unique_ptr<InvoicePaymentPageState> state = shop.filledIn();
        QCOMPARE(state->warningKey(), std::optional<QString>("invoicePaymentAwaitingServer"));
        QVERIFY(!state->_canProcessPayments());
        QVERIFY(!async::waitFor(state->processPayments()));

        // After the working time on the server's clock (its Date has whole
        // seconds: a little more).
        Clock::advance(api::serverWorkingTime() + std::chrono::seconds(3));
        state = shop.filledIn();
        QVERIFY(!state->possiblySentSettlesAt());
        QVERIFY(!storedBatch());
        if (commits) {
            // The child's batch paid them: nothing is left to pay.
            QVERIFY(state->invoices().isEmpty());
        } else {
            QCOMPARE(invoicefx::idsOf(state->invoices()), (QList<qint64>{invoiceA, invoiceB}));
            QVERIFY(state->_canProcessPayments());
            const auto paid = async::waitFor(state->processPayments());
            QVERIFY(paid && paid->success);
        }
        QCOMPARE(knobs->committedBatches, 1);
        QCOMPARE(fake->server().countTo("POST", batchPath), killPoint == QLatin1String("never commits") ? 2 : 1);
    }
};

QUENFOLD_TEST_MAIN(TestInvoicePaymentKill)
#include "tst_invoice_payment_kill.moc"
