// The payment screen's state paying on the fake server, without a window:
// one batch for a double press, the screen locked until it is reset after a
// success, a failed batch that saved nothing and unlocks it with every entry
// kept, and a batch whose answer was lost, after which Process waits until the
// customer's invoices were read again after the server's working time.
#include "invoice_payment_fixture.h"
#include "API/authorized_request.h"
#include "API/end_points.h"
#include "API/possibly_done_write.h"
#include "API/token.h"
#include "API/write_answer.h"
#include "API/write_session.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/http_settings.h"
#include "platform/json_read.h"
#include "platform/server_clock.h"
#include "shared/localization/localization.h"
#include "support/demo_shop.h"
#include "support/fake_idempiere.h"
#include "support/fake_invoice_payments.h"
#include "support/session_meanwhile.h"
#include "support/test_ca.h"
#include "support/test_environment.h"
#include "views/Home/invoice/invoice_payment_state.h"
#include "views/Home/order/history/order_history_repository.h"

#include <QtTest>
#include <memory>

class TestInvoicePaymentProcess : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeIdempiere> fake;
    std::shared_ptr<FakeInvoicePaymentKnobs> knobs;
    invoicefx::Shop shop;
    const QString batchPath = QStringLiteral("/api/v1/batch");

    // The screen opened with the customer chosen and its invoices read.
    std::unique_ptr<InvoicePaymentPageState> opened(const InvoicePaymentSource &s) const
    {
        return invoicefx::openedFor(
            s,
            Json{{"id", shop.customer}, {"name", "Ana Pérez"}, {"TaxID", "8-700-123"}, {"locationName", "Calle 50"}});
    }

    std::unique_ptr<InvoicePaymentPageState> ready()
    {
        std::unique_ptr<InvoicePaymentPageState> state = opened(shop.source());
        if (state->invoices().size() != 2)
            return nullptr;
        invoicefx::payEveryInvoiceInFull(*state, shop);
        return state;
    }

    int stored(const char *table) const
    {
        int n = 0;
        for (const Json &r : fake->records(QString::fromLatin1(table)))
            n += r.value("IsActive", true) != false;
        return n;
    }

    // How much sooner than the working time a read counts as too early: the
    // steady clock also runs in real time meanwhile.
    static constexpr std::chrono::seconds kEarly{5};

    // The refusal names the moment from which a read lets Process run: about
    // `expected` (real time passed since shifts it a little earlier).
    static bool showsTheWaitUntil(const InvoicePaymentPageState &state, const QDateTime &expected)
    {
        const std::optional<QDateTime> shown = state.possiblySentSettlesAt();
        if (!shown || *shown > expected || *shown < expected.addSecs(-2))
            return false;
        const QString warning = state.warningText();
        return warning.contains(shown->toString(QStringLiteral("HH:mm:ss")))
            || warning.contains(shown->addSecs(-1).toString(QStringLiteral("HH:mm:ss")));
    }

    // Process pressed on the two invoices, and the batch may be on the
    // server: the failure says to check the history, everything entered
    // stays, and Process is refused, saying why.
    static void processAndExpectPossiblySent(InvoicePaymentPageState &state)
    {
        const std::optional<invoicepay::InvoicePaymentBatchResult> result = async::waitFor(state.processPayments());
        QVERIFY(result);
        QVERIFY(!result->success);
        QVERIFY(result->possiblySent);
        QVERIFY2(result->message.endsWith(tx("invoicePaymentCheckHistory")), qPrintable(result->message));
        QVERIFY(!state.processing());
        QCOMPARE(state.selectedInvoices().size(), qsizetype(2));
        QVERIFY(!state._canProcessPayments());
        QCOMPARE(state.warningKey(), std::optional<QString>("invoicePaymentAwaitingServer"));
    }

    // The whole balance of the one invoice listed, paid in cash.
    static void chooseTheOnlyInvoice(InvoicePaymentPageState &state, const QString &cash, qint64 cashId)
    {
        const Json invoice = state.invoices().first();
        invoicefx::chooseInFull(state, invoice);
        state.setAmountText(cashId, cash);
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
        shop.insertInto(*fake);
        invoicefx::addInvoice(*fake, shop.customer, 100.0, "F-A");
        invoicefx::addInvoice(*fake, shop.customer, 30.0, "F-B");
        shop.signInAt(fake->baseUrl(), QStringLiteral("Bearer pay-token"));
        async::waitFor(OrderHistoryRepository::instance().writePage(HistorySearchCriteria(), {}, 0, {}, 0));
    }

    void cleanup()
    {
        Clock::reset();
        ServerClock::reset();
        fake.reset();
    }

    void aDoublePressPaysOnceAndStaysLockedUntilReset()
    {
        std::unique_ptr<InvoicePaymentPageState> state = ready();
        QVERIFY(state);
        QVERIFY(state->_canProcessPayments());
        auto first = state->processPayments();
        QVERIFY(state->processing());
        QVERIFY(!async::waitFor(state->processPayments()));
        const std::optional<invoicepay::InvoicePaymentBatchResult> result = async::waitFor(std::move(first));
        QVERIFY(result);
        QVERIFY2(result->success, qPrintable(result->message));
        QVERIFY(result->receipt);
        QCOMPARE(fake->server().requestsTo("POST", batchPath).size(), 1);
        QCOMPARE(knobs->committedBatches, 1);
        // Locked while the cashier answers the print question.
        QVERIFY(state->processing());
        state->setAmountText(shop.cash, QStringLiteral("1"));
        QCOMPARE(state->amountText(shop.cash), QStringLiteral("60"));
        state->resetAfterPayment();
        QVERIFY(!state->processing());
        QVERIFY(!state->selectedCustomerId());
    }

    // A batch whose failure is the server's own answer saved nothing: every
    // entry stays and Process may be pressed again at once, and that second
    // press pays.
    void aBatchThatSavedNothingMayBeSentAgainAtOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("batchesSent");
        QTest::newRow("refused operation") << "refused"
                                           << "Falló el pago 2: Operación rechazada" << 2;
        QTest::newRow("server error object") << "server"
                                             << "El servidor no devolvió una respuesta batch válida" << 2;
        // Nothing reached the server: the only batch is the second.
        QTest::newRow("server unreachable") << "down"
                                            << "" << 1;
    }
    void aBatchThatSavedNothingMayBeSentAgainAtOnce()
    {
        QFETCH(QString, how);
        QFETCH(QString, message);
        QFETCH(int, batchesSent);
        std::unique_ptr<InvoicePaymentPageState> state = ready();
        QVERIFY(state);
        const std::optional<QString> server = EndPoints::baseURL;
        auto serverError = std::make_shared<bool>(how == "server");
        FakeIdempiere *f = fake.get();
        std::shared_ptr<FakeInvoicePaymentKnobs> k = knobs;
        fake->server().route("POST", batchPath, [f, k, serverError](const FakeRequest &request) {
            if (*serverError) {
                *serverError = false;
                return FakeResponse::error(500, QStringLiteral("Internal Server Error"), QStringLiteral("Timeout"));
            }
            const FakeBatchOutcome outcome = runFakeInvoicePaymentBatch(*f, *k, request.json());
            return FakeResponse::json(outcome.entries, outcome.status);
        });
        if (how == "refused")
            knobs->failAt = 2;
        if (how == "down")
            EndPoints::baseURL = QStringLiteral("https://127.0.0.1:1");

        const std::optional<invoicepay::InvoicePaymentBatchResult> result = async::waitFor(state->processPayments());
        QVERIFY(result);
        QVERIFY(!result->success);
        QVERIFY(!result->possiblySent);
        QVERIFY2(result->message.contains(message), qPrintable(result->message));
        QVERIFY(!result->message.contains(tx("invoicePaymentCheckHistory")));
        QCOMPARE(knobs->committedBatches, 0);
        QVERIFY(!state->processing());
        QCOMPARE(state->selectedInvoices().size(), qsizetype(2));
        QCOMPARE(state->amountText(shop.cash), QStringLiteral("60"));
        QVERIFY(state->_canProcessPayments());
        QCOMPARE(state->warningKey(), std::nullopt);

        knobs->failAt.reset();
        EndPoints::baseURL = server;
        const std::optional<invoicepay::InvoicePaymentBatchResult> again = async::waitFor(state->processPayments());
        QVERIFY(again && again->success);
        QCOMPARE(fake->server().countTo("POST", batchPath), batchesSent);
        QCOMPARE(knobs->committedBatches, 1);
        QCOMPARE(stored("C_Payment"), 2);
    }

    // The server committed the batch and a proxy answered in its place. The
    // failure says to check the history, and Process stays refused for the
    // customer until its invoices were read again after the server's working
    // time, counted from when the failure arrived (the proxy waited 30 s):
    // the read shows what the batch paid, so nothing is paid twice.
    void aPossiblySentBatchWaitsForAReadAfterTheWorkingTime_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("504 page") << 504 << QByteArray("<html><body>504 Gateway Time-out</body></html>");
        QTest::newRow("504 empty") << 504 << QByteArray();
        QTest::newRow("502 page") << 502 << QByteArray("<html><body>502 Bad Gateway</body></html>");
    }
    void aPossiblySentBatchWaitsForAReadAfterTheWorkingTime()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        Clock::setTimeScale(0.1);
        Clock::setNow(QDateTime::currentDateTime());
        std::unique_ptr<InvoicePaymentPageState> state = ready();
        QVERIFY(state);
        // An invoice the batch does not pay.
        const qint64 invoiceC = invoicefx::addInvoice(*fake, shop.customer, 50.0, "F-C");
        FakeIdempiere *f = fake.get();
        std::shared_ptr<FakeInvoicePaymentKnobs> k = knobs;
        fake->server().route("POST", batchPath, [f, k, status, body](const FakeRequest &request) {
            runFakeInvoicePaymentBatch(*f, *k, request.json());
            Clock::advance(std::chrono::seconds(30));
            return FakeResponse::raw(status, body, "text/html");
        });

        processAndExpectPossiblySent(*state);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(showsTheWaitUntil(*state, Clock::now().addMSecs(api::serverWorkingTime().count())));
        QVERIFY(!async::waitFor(state->processPayments()));

        // Read again too early: what the batch paid is gone, yet the server
        // may still be at work on something; the refusal stays. (Real time
        // passes on the steady clock as well: the early read leaves room.)
        Clock::advance(api::serverWorkingTime() - kEarly);
        async::waitFor(state->reloadInvoices());
        QCOMPARE(invoicefx::idsOf(state->invoices()), QList<qint64>{invoiceC});
        chooseTheOnlyInvoice(*state, QStringLiteral("50"), shop.cash);
        QVERIFY(!state->_canProcessPayments());
        QCOMPARE(state->warningKey(), std::optional<QString>("invoicePaymentAwaitingServer"));

        // Another customer's payment is no part of it.
        const qint64 other = fake->insert("C_BPartner", {{"Name", "Beto Ruiz"}});
        invoicefx::addInvoice(*fake, other, 20.0, "F-D");
        async::waitFor(state->_selectCustomer(Json{{"id", other}, {"name", "Beto Ruiz"}}));
        chooseTheOnlyInvoice(*state, QStringLiteral("20"), shop.cash);
        QVERIFY(state->_canProcessPayments());

        // Read after the working time: Process runs again for what is open.
        Clock::advance(kEarly);
        async::waitFor(state->_selectCustomer(Json{{"id", shop.customer}, {"name", "Ana Pérez"}}));
        QCOMPARE(invoicefx::idsOf(state->invoices()), QList<qint64>{invoiceC});
        chooseTheOnlyInvoice(*state, QStringLiteral("50"), shop.cash);
        QVERIFY(state->_canProcessPayments());
        QCOMPARE(state->warningKey(), std::nullopt);
        QCOMPARE(fake->server().countTo("POST", batchPath), 1);
        QCOMPARE(knobs->committedBatches, 1);
        QCOMPARE(stored("C_Payment"), 2);
        QCOMPARE(stored("C_AllocationHdr"), 1);
    }

    // The server committed the batch and answered 200 with less than one
    // readable entry per operation: nothing says which of them ran, so the
    // batch may be on the server. Process is refused, saying why, and a
    // second press sends nothing.
    void aBatchAnsweredWithoutEveryEntryIsPossiblySent_data()
    {
        QTest::addColumn<int>("reply");
        using Reply = FakeInvoicePaymentKnobs::CommittedReply;
        QTest::newRow("[]") << int(Reply::EmptyList);
        QTest::newRow("[{}]") << int(Reply::EmptyEntry);
        QTest::newRow("one answer missing") << int(Reply::LastMissing);
        QTest::newRow("an answer without its status") << int(Reply::WithoutStatus);
    }
    void aBatchAnsweredWithoutEveryEntryIsPossiblySent()
    {
        QFETCH(int, reply);
        std::unique_ptr<InvoicePaymentPageState> state = ready();
        QVERIFY(state);
        knobs->committedReply = FakeInvoicePaymentKnobs::CommittedReply(reply);
        processAndExpectPossiblySent(*state);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!async::waitFor(state->processPayments()));
        QCOMPARE(fake->server().countTo("POST", batchPath), 1);
        QCOMPARE(knobs->committedBatches, 1);
    }

    // The batch answered by a gateway after the server committed it, an
    // invoice it does not pay still open. The screen left and opened again,
    // then the application restarted with the terminal's clock an hour
    // behind (a new state of another run; the server's clock as it was):
    // Process stays refused for the customer until the invoices are read
    // after the working time, counted then on the server's clock. The batch
    // went out once.
    void aPossiblySentBatchOutlivesTheScreenAndARestart()
    {
        Clock::setTimeScale(0.1);
        Clock::setNow(QDateTime::currentDateTime());
        std::unique_ptr<InvoicePaymentPageState> state = ready();
        QVERIFY(state);
        const qint64 invoiceC = invoicefx::addInvoice(*fake, shop.customer, 50.0, "F-C");
        fake->server().route("POST", batchPath, invoicefx::gatewayPageAfterCommitting(*fake, knobs));
        QVERIFY(async::waitFor(state->processPayments())->possiblySent);
        state.reset();

        std::unique_ptr<InvoicePaymentPageState> again = opened(shop.source());
        QCOMPARE(invoicefx::idsOf(again->invoices()), QList<qint64>{invoiceC});
        chooseTheOnlyInvoice(*again, QStringLiteral("50"), shop.cash);
        QVERIFY(!again->_canProcessPayments());
        QCOMPARE(again->warningKey(), std::optional<QString>("invoicePaymentAwaitingServer"));
        QVERIFY(!async::waitFor(again->processPayments()));
        again.reset();

        const std::chrono::hours behind(1);
        Clock::correctWallClock(-behind);
        fake->server().setClockSkew(behind);
        ServerClock::forgetRunForTests();
        InvoicePaymentSource restarted = shop.source();
        restarted.batchesOut = invoicepay::PossiblySentBatches(QStringLiteral("the run after a restart"));
        std::unique_ptr<InvoicePaymentPageState> afterRestart = opened(restarted);
        chooseTheOnlyInvoice(*afterRestart, QStringLiteral("50"), shop.cash);
        QVERIFY(!afterRestart->_canProcessPayments());
        // The moment shown is on the terminal's clock, an hour off or not.
        const std::optional<QDateTime> shown = afterRestart->possiblySentSettlesAt();
        QVERIFY(shown && *shown > Clock::now().addMSecs(api::serverWorkingTime().count()));
        QVERIFY(*shown < Clock::now().addMSecs(api::serverWorkingTime().count()).addSecs(4));

        Clock::advance(api::serverWorkingTime() - kEarly);
        async::waitFor(afterRestart->reloadInvoices());
        chooseTheOnlyInvoice(*afterRestart, QStringLiteral("50"), shop.cash);
        QVERIFY(!afterRestart->_canProcessPayments());

        // The server's Date has whole seconds: past the working time by more.
        Clock::advance(kEarly + std::chrono::seconds(3));
        async::waitFor(afterRestart->reloadInvoices());
        QCOMPARE(invoicefx::idsOf(afterRestart->invoices()), QList<qint64>{invoiceC});
        chooseTheOnlyInvoice(*afterRestart, QStringLiteral("50"), shop.cash);
        QVERIFY(afterRestart->_canProcessPayments());
        QCOMPARE(afterRestart->warningKey(), std::nullopt);
        QCOMPARE(fake->server().countTo("POST", batchPath), 1);
        QCOMPARE(knobs->committedBatches, 1);
    }

    // The terminal's clock is set right after the gateway's answer (the
    // server's stays): a jump ahead does not lift the refusal early, a jump
    // back does not hold it past the working time, and the moment shown
    // follows real time.
    void aWallClockCorrectionNeitherLiftsNorProlongsTheRefusal_data()
    {
        QTest::addColumn<int>("correctionSeconds");
        QTest::newRow("+600 s") << 600;
        QTest::newRow("-3600 s") << -3600;
    }
    void aWallClockCorrectionNeitherLiftsNorProlongsTheRefusal()
    {
        QFETCH(int, correctionSeconds);
        Clock::setTimeScale(0.1);
        Clock::setNow(QDateTime::currentDateTime());
        std::unique_ptr<InvoicePaymentPageState> state = ready();
        QVERIFY(state);
        invoicefx::addInvoice(*fake, shop.customer, 50.0, "F-C");
        fake->server().route("POST", batchPath, invoicefx::gatewayPageAfterCommitting(*fake, knobs));
        QVERIFY(async::waitFor(state->processPayments())->possiblySent);

        const std::chrono::seconds correction(correctionSeconds);
        Clock::correctWallClock(correction);
        fake->server().setClockSkew(-correction);
        QVERIFY(showsTheWaitUntil(*state, Clock::now().addMSecs(api::serverWorkingTime().count())));

        Clock::advance(api::serverWorkingTime() - kEarly);
        async::waitFor(state->reloadInvoices());
        chooseTheOnlyInvoice(*state, QStringLiteral("50"), shop.cash);
        QVERIFY(!state->_canProcessPayments());
        QVERIFY(showsTheWaitUntil(*state, Clock::now().addMSecs(std::chrono::milliseconds(kEarly).count())));

        Clock::advance(kEarly);
        async::waitFor(state->reloadInvoices());
        chooseTheOnlyInvoice(*state, QStringLiteral("50"), shop.cash);
        QVERIFY(state->_canProcessPayments());
        QCOMPARE(fake->server().countTo("POST", batchPath), 1);
    }

    // A payment goes out under the sign-in it began with, whatever becomes of
    // the session while its first read is held: every request carries its own
    // token (a renewal of its own session followed) to its own server, its
    // record stays in its own list, its receipt goes only into the history of
    // the client signed in with it, and its token refused after its session
    // ended ends it there, unsent and without a renewal.
    void aPaymentKeepsTheSignInItBeganWith_data()
    {
        QTest::addColumn<int>("meanwhile");
        QTest::addColumn<bool>("answerLost");
        for (const auto &[name, meanwhile] : meanwhileCases()) {
            // A token refused after its session ended sends no batch at all.
            if (meanwhile == Meanwhile::tokenEndedAnotherUser) {
                QTest::newRow(qPrintable(name)) << int(meanwhile) << false;
                continue;
            }
            for (const bool lost : {false, true})
                QTest::newRow(
                    qPrintable(name + (lost ? QStringLiteral(", its answer lost") : QStringLiteral(", paid"))))
                    << int(meanwhile) << lost;
        }
    }
    void aPaymentKeepsTheSignInItBeganWith()
    {
        QFETCH(int, meanwhile);
        QFETCH(bool, answerLost);
        const Meanwhile what = Meanwhile(meanwhile);
        FakeIdempiere other;
        QVERIFY(other.start());
        DemoShop::addUsers(*fake);
        DemoShop::addUsers(other);
        fake->setAuthRequired(true);
        const QString began = signInDemoCashier(*fake);
        shop.signInAt(fake->baseUrl(), began);
        const api::WriteListOwner own = api::WriteListOwner::signedIn();
        std::unique_ptr<InvoicePaymentPageState> state = ready();
        QVERIFY(state);
        // The server commits the batch; a lost answer is a gateway's page.
        FakeIdempiere *f = fake.get();
        std::shared_ptr<FakeInvoicePaymentKnobs> k = knobs;
        fake->server().route("POST", batchPath, [f, k, answerLost](const FakeRequest &request) {
            const std::optional<FakeSession> session = f->sessionOf(request);
            if (!session)
                return FakeResponse::unauthorized();
            const FakeBatchOutcome outcome = runFakeInvoicePaymentBatch(*f, *k, request.json(), session);
            return answerLost ? FakeResponse::htmlPage(504) : FakeResponse::json(outcome.entries, outcome.status);
        });
        const auto batchesIn = [](const api::WriteListOwner &list) {
            return api::PossiblyDoneWriteList(QStringLiteral("invoicePaymentsPossiblySent "), list)
                .records<invoicepay::PossiblySentBatch>();
        };
        const int renewals = api::renewalCount();
        fake->server().clearRequests();
        fake->server().holdRequests("GET", QStringLiteral("/api/v1/models/C_DocType"));
        QCoro::Task<std::optional<invoicepay::InvoicePaymentBatchResult>> paying = state->processPayments();
        QTRY_COMPARE(fake->server().heldRequestCount(), 1);

        const std::optional<QString> now = playMeanwhile(what, *fake, other);
        const api::WriteListOwner next = api::WriteListOwner::signedIn();
        // The next session shows its history, and its own list holds a batch
        // of the same customer.
        async::waitFor(OrderHistoryRepository::instance().writePage(HistorySearchCriteria(), {}, 0, {}, 0));
        QList<invoicepay::PossiblySentBatch> theirs;
        if (next != own) {
            const invoicepay::PossiblySentBatches batches;
            invoicepay::PossiblySentBatch batch = batches.sending(shop.customer, {1}, next);
            batch.run = QStringLiteral("an earlier run");
            QVERIFY(batches.store(batch));
            theirs = batchesIn(next);
        }
        fake->server().holdNothing();
        QVERIFY(fake->server().releaseOldestRequest());
        const std::optional<invoicepay::InvoicePaymentBatchResult> result = async::waitFor(std::move(paying));
        QVERIFY(result);

        const QList<FakeRequest> sent = fake->server().requests();
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.first().header("authorization"), began.toUtf8());
        for (const FakeRequest &request : sent.mid(1))
            QCOMPARE(request.header("authorization"), (what == Meanwhile::tokenRenewed ? *now : began).toUtf8());
        QCOMPARE(other.server().requests().size(), 0);
        QCOMPARE(api::renewalCount(), renewals);
        QCOMPARE(fake->server().countTo("POST", QStringLiteral("/api/v1/auth/tokens")), 0);
        if (next != own)
            QCOMPARE(batchesIn(next), theirs);
        const std::optional<CachedOrderHistoryPage> shown
            = async::waitFor(OrderHistoryRepository::instance().readPage(HistorySearchCriteria(), 0));
        QVERIFY(shown);

        if (what == Meanwhile::tokenEndedAnotherUser) {
            // Its token refused after its session ended: nothing more went out.
            QCOMPARE(sent.size(), 1);
            QVERIFY(!result->success && !result->possiblySent);
            QVERIFY2(result->message.contains(QStringLiteral("(401)")), qPrintable(result->message));
            QCOMPARE(knobs->committedBatches, 0);
            QVERIFY(batchesIn(own).isEmpty());
            return;
        }
        QCOMPARE(knobs->committedBatches, 1);
        QCOMPARE(result->success, !answerLost);
        QCOMPARE(result->possiblySent, answerLost);
        const QList<invoicepay::PossiblySentBatch> kept = batchesIn(own);
        QCOMPARE(kept.size(), qsizetype(answerLost ? 1 : 0));
        if (answerLost)
            QVERIFY(kept.first().customerId == shop.customer && kept.first().failedServerAt);
        // The store holds the signed-in client's history: the receipt joins it
        // only when that is the payment's own server and client.
        QCOMPARE(shown->receipts.size(), qsizetype(!answerLost && next == own ? 1 : 0));
    }

    void withoutOrganisationNothingIsSent()
    {
        std::unique_ptr<InvoicePaymentPageState> state = ready();
        QVERIFY(state);
        Token::organizationId.reset();
        QVERIFY(!async::waitFor(state->processPayments()));
        QVERIFY(!state->processing());
        QCOMPARE(fake->server().requestsTo("POST", batchPath).size(), 0);
    }
};

QUENFOLD_TEST_MAIN(TestInvoicePaymentProcess)
#include "tst_invoice_payment_process.moc"
