// The QR payment against the fake payment service: the three requests with
// their headers and bodies, the countdown, the dialog's endings (paid,
// expired, cancelled, paid although the cancellation was not confirmed),
// the row's cancellation and a cart change after a paid code; on the sale
// screen, a sale's QR payment booked with its transaction and a return that
// asks for none.
#include "completion_fixture.h"
#include "sale_state_fixture.h"
#include "platform/clock.h"
#include "shared/localization/localization.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/textfield_theme.h"
#include "support/fake_yappy.h"
#include "support/test_ca.h"
#include "support/test_environment.h"
#include "views/Home/order/sale/sale_payments_card.h"
#include "views/Home/order/sale/sale_summary_card.h"
#include "views/Home/order/sale/yappy_qr_payment.h"
#include "views/Home/order/sale/yappy_service.h"

#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

using namespace completionfx;

class TestYappyPayment : public QObject
{
    Q_OBJECT
    std::unique_ptr<FakeServer> server;
    std::unique_ptr<FakeYappy> yappy;
    QPointer<QWidget> window;
    std::unique_ptr<OrderNewPageState> state;
    YappyPayment *payment = nullptr;

    void signInToTheService()
    {
        POS::yappyApiKey = yappy->apiKey;
        POS::yappySecretKey = yappy->secretKey;
        POS::yappyGroup = QStringLiteral("LAESQUINA");
        POS::yappyReceiptUnit = QStringLiteral("CAJA-01");
        POS::yappyToken.reset();
        EndPoints::yappyBaseURL = yappy->baseUrl();
    }
    // A sale of 20.70 with 12.50 in the QR tender's field.
    void openSale()
    {
        window = new QWidget;
        window->resize(1000, 720);
        window->show();
        state = salefx::state(salefx::exampleCart(), true);
        // As its opening finds the service's keys set.
        state->setYappyEnabled(true);
        state->setExpectedDocumentNo(QStringLiteral("1005"));
        state->setPaymentText(salefx::kYappy, QStringLiteral("12.50"));
        payment = new YappyPayment(*state, window);
        state->setQrCancellation([](QString id) { return YappyPayment::cancelTransaction(std::move(id)); });
    }
    // Starts the QR button's flow; gives a flag set when it ends.
    bool *pressQr()
    {
        auto *done = new bool(false);
        async::spawn([](YappyPayment *p, bool *d) -> QCoro::Task<> {
            co_await p->requestQrPayment(salefx::kYappy);
            *d = true;
        }(payment, done));
        return done;
    }

private slots:
    void initTestCase()
    {
        Localization::instance().setLanguage("es");
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
        server = std::make_unique<FakeServer>();
        QVERIFY(server->start());
    }
    void init()
    {
        Clock::setTimeScale(0.001);
        yappy = std::make_unique<FakeYappy>(*server);
        server->clearRequests();
        signInToTheService();
    }
    void cleanup()
    {
        state.reset();
        delete window.data();
    }

    void requestsCarryKeysTokenAndBody()
    {
        const YappyQrResult result = async::waitFor(showYappyQR(QStringLiteral("1005"), 12.5, 12.5, 0.0));
        QCOMPARE(result["success"], Json(true));
        const FakeRequest device = server->requestsTo("POST", "/yappy/session/device").last();
        QCOMPARE(device.header("api-key"), QByteArray("demo-yappy-api-key"));
        QCOMPARE(device.header("secret-key"), QByteArray("demo-yappy-secret-key"));
        QCOMPARE(device.header("content-type"), QByteArray("application/json"));
        QCOMPARE(device.json(),
                 (Json{{"body",
                        {{"device", {{"id", "CAJA-01"}, {"name", "CAJA-01"}, {"user", "CAJA-01"}}},
                         {"group_id", "LAESQUINA"}}}}));
        const FakeRequest qr = server->requestsTo("POST", "/yappy/qr/generate/DYN").last();
        QCOMPARE(
            qr.body,
            QByteArray(
                R"({"body":{"charge_amount":{"sub_total":12.5,"tax":0.0,"tip":0,"discount":0,"total":12.5},"order_id":"1005"}})"));
        QCOMPARE(qr.header("authorization"), QByteArray("device-token-1"));
        QVERIFY(!json::dump(yappyQrBody(std::nullopt, 12.5, 12.5, 0)).contains("order_id"));
        QVERIFY(!json::dump(yappyQrBody(QString(), 12.5, 12.5, 0)).contains("order_id"));

        // The id is one path segment, whatever it holds.
        QVERIFY(!async::waitFor(checkYappyStatus(QStringLiteral("TX#1?x/y"))));
        QCOMPARE(yappy->lastTransactionPath(), QStringLiteral("TX#1?x/y"));
        const FakeRequest status = server->requests().last();
        QCOMPARE(status.header("content-type"), QByteArray("application/json; charset=UTF-8"));
        QCOMPARE(status.header("authorization"), QByteArray("device-token-1"));

        // Without keys nothing is sent.
        const int before = int(server->requests().size());
        POS::yappySecretKey.reset();
        const YappyQrResult refused = async::waitFor(showYappyQR(QStringLiteral("1"), 1, 1, 0));
        QCOMPARE(refused["success"], Json(false));
        QVERIFY(QString::fromStdString(refused["message"].get<std::string>()).startsWith("Excepción inesperada: "));
        QCOMPARE(int(server->requests().size()), before);
    }

    void answersOfTheService()
    {
        yappy->statuses = {"PENDING", "COMPLETED", "DECLINED"};
        async::waitFor(showYappyQR(std::nullopt, 1, 1, 0));
        const QString tx = yappy->transactions().last();
        QCOMPARE(async::waitFor(checkYappyStatus(tx)), false);
        QCOMPARE(async::waitFor(checkYappyStatus(tx)), true);
        QCOMPARE(async::waitFor(checkYappyStatus(tx)), false);
        for (const auto &[code, confirmed] : {std::pair{"YP-0000", true}, {"YP-0016", true}, {"YP-9999", false}}) {
            yappy->cancelCode = code;
            QCOMPARE(async::waitFor(cancelYappyTransaction(tx)), confirmed);
        }
        yappy->deviceStatus = 500;
        QCOMPARE(async::waitFor(showYappyQR(std::nullopt, 1, 1, 0))["message"],
                 Json("Error al abrir la caja de yappi."));
        yappy->deviceStatus = 200;
        yappy->qrStatus = 409;
        QCOMPARE(async::waitFor(showYappyQR(std::nullopt, 1, 1, 0))["message"],
                 Json("Error al generar el QR de yappy."));
        yappy->qrStatus = 200;
        yappy->qrAnswer = Json{{"body", {{"hash", "H"}}}}; // no transaction
        QCOMPARE(async::waitFor(showYappyQR(std::nullopt, 1, 1, 0))["message"], Json("No se pudo generar el QR"));
    }

    void countdownText()
    {
        QCOMPARE(yappyCountdownText(300), QStringLiteral("05:00"));
        QCOMPARE(yappyCountdownText(299), QStringLiteral("04:59"));
        QCOMPARE(yappyCountdownText(61), QStringLiteral("01:01"));
        QCOMPARE(yappyCountdownText(0), QStringLiteral("00:00"));
    }

    void paidOnTheThirdTick()
    {
        yappy->statuses = {"PENDING", "PENDING", "COMPLETED"};
        openSale();
        bool *done = pressQr();
        YappyQrCard *card = nextDialog<YappyQrCard>(window);
        QVERIFY(card);
        QVERIFY(waitUntil([done] { return *done; }));
        QVERIFY(yappy->statusRequests() >= 3); // later ticks may have asked meanwhile
        QVERIFY(state->lockedPayments().contains(salefx::kYappy));
        QCOMPARE(state->yappyTransactionId(), std::optional<QString>(yappy->transactions().last()));
        QVERIFY(hasToast(window, QStringLiteral("Pago recibido correctamente")));
        QCOMPARE(yappy->cancelRequests(), 0);
        // The order carries the transaction with the QR payment.
        bool routed = false;
        for (const Json &entry : state->paymentEntries())
            routed = routed || entry.value("RoutingNo", Json()) == Json(yappy->transactions().last().toStdString());
        QVERIFY(routed);
        delete done;
    }

    void pendingUntilTheEndIsCancelled()
    {
        openSale();
        QElapsedTimer clock;
        clock.start();
        bool *done = pressQr();
        YappyQrCard *card = nextDialog<YappyQrCard>(window);
        QVERIFY(card);
        QStringList shown{card->countdownLabel()->text()};
        // On the card's life: a tick after the card went must not read it.
        connect(payment->openSession(), &YappyQrSession::secondsLeftChanged, card,
                [&shown, card] { shown << card->countdownLabel()->text(); });
        // 300 status requests: slow under the sanitizers.
        const auto allTicks = testenv::stretched(std::chrono::milliseconds(60000));
        QVERIFY(waitUntil([done] { return *done; }, int(allTicks.count())));
        QCOMPARE(shown.first(), QStringLiteral("Tiempo restante: 05:00"));
        QCOMPARE(shown.value(1), QStringLiteral("Tiempo restante: 04:59"));
        QCOMPARE(shown.last(), QStringLiteral("Tiempo restante: 00:00"));
        QCOMPARE(shown.size(), 301);
        QCOMPARE(yappy->cancelRequests(), 1);
        QVERIFY(!state->yappyTransactionId());
        QVERIFY(!state->lockedPayments().contains(salefx::kYappy));
        QVERIFY(hasToast(window, QStringLiteral("Pago cancelado o tiempo agotado")));
        QCOMPARE(state->paymentText(salefx::kYappy), QStringLiteral("12.50")); // stays, editable
        qInfo() << "300 ticks with their status requests took" << clock.elapsed() << "ms";
        delete done;
    }

    // Cancelled from the dialog while the customer had already paid: the
    // service does not confirm the cancellation and its status says paid.
    void cancelledButPaidMeanwhileStaysPaid()
    {
        yappy->cancelCode = QStringLiteral("YP-9999");
        Clock::setTimeScale(0.01);
        openSale();
        bool *done = pressQr();
        YappyQrCard *card = nextDialog<YappyQrCard>(window);
        QVERIFY(card);
        QTest::mouseClick(card->cancelButton(), Qt::LeftButton);
        yappy->statuses = {"COMPLETED"}; // paid just before the click reached the service
        QVERIFY(waitUntil([done] { return *done; }));
        QCOMPARE(yappy->cancelRequests(), 1);
        QVERIFY(state->yappyTransactionId());
        QVERIFY(state->lockedPayments().contains(salefx::kYappy));
        QVERIFY(hasToast(window, QStringLiteral("Pago recibido correctamente")));
        QVERIFY(!hasToast(window, QStringLiteral("Pago cancelado")));
        delete done;
    }

    void failedCodeLeavesNoTransaction()
    {
        yappy->qrAnswer = Json{{"body", {{"transactionId", "TX-9"}}}};
        openSale();
        bool *done = pressQr();
        QVERIFY(waitUntil([done] { return *done; }));
        QVERIFY(!state->yappyTransactionId());
        QVERIFY(!state->isRequestingQr());
        QVERIFY(hasToast(window, QStringLiteral("No se pudo generar el QR")));
        QVERIFY(ModalOverlay::openOn(window).isEmpty());
        delete done;
    }

    // The row's cancellation of a paid code, then a cart change after a paid
    // code whose cancellation the service refuses.
    void cancellingAPaidCode()
    {
        yappy->statuses = {"COMPLETED"};
        openSale();
        bool *done = pressQr();
        QVERIFY(waitUntil([done] { return *done; }));
        QVERIFY(state->lockedPayments().contains(salefx::kYappy));

        *done = false;
        async::spawn([](YappyPayment *p, bool *d) -> QCoro::Task<> {
            co_await p->cancelFromRow(salefx::kYappy);
            *d = true;
        }(payment, done));
        QuestionCard *confirm = nextQuestion(window);
        QCOMPARE(confirm->findChild<QLabel *>("questionTitle")->text(), QStringLiteral("¿Cancelar Transacción Yappy?"));
        QTest::mouseClick(confirm->yesButton(), Qt::LeftButton);
        QVERIFY(waitUntil([done] { return *done; }));
        QCOMPARE(state->paymentText(salefx::kYappy), QStringLiteral("0.0"));
        QVERIFY(!state->yappyTransactionId());
        QVERIFY(!state->lockedPayments().contains(salefx::kYappy)); // usable again
        QVERIFY(hasToast(window, QStringLiteral("Pago anulado correctamente")));

        // Paid again; then a line is deleted and the service refuses to cancel.
        state->setPaymentText(salefx::kYappy, QStringLiteral("12.50"));
        *done = false;
        delete done;
        done = pressQr();
        QVERIFY(waitUntil([done] { return *done; }));
        QVERIFY(state->yappyTransactionId());
        yappy->cancelCode = QStringLiteral("YP-9999");
        QSignalSpy toasts(state.get(), &OrderNewPageState::toastRequested);
        const int cancels = yappy->cancelRequests();
        QVERIFY(!async::waitFor(state->_resetPaymentsForProductChange()));
        QCOMPARE(yappy->cancelRequests(), cancels + 1);
        QVERIFY(state->yappyTransactionId());
        QCOMPARE(state->paymentText(salefx::kYappy), QStringLiteral("12.50"));
        QCOMPARE(toasts.last().first().toString(),
                 QStringLiteral("No se pudo anular el pago Yappy. Los productos no fueron modificados."));
        yappy->cancelCode = QStringLiteral("YP-0016");
        QVERIFY(async::waitFor(state->_resetPaymentsForProductChange()));
        QVERIFY(!state->yappyTransactionId());
        delete done;
    }

    // 15.50 typed on the QR tender of the sale screen, the service's keys
    // set, then processed. A sale offers the QR button, its code is paid and
    // the order carries the payment with its transaction. A return offers no
    // QR button and asks the service for nothing, whatever road would start a
    // code (the button's click, as its keys give it; the card's request; the
    // screen's own): its refund is made in the service's app, and the order
    // books the typed amount as the QR tender's payment, with no transaction.
    void aReturnAsksNoQrPayment_data()
    {
        QTest::addColumn<bool>("isReturn");
        QTest::newRow("sale") << false;
        QTest::newRow("return") << true;
    }
    void aReturnAsksNoQrPayment()
    {
        QFETCH(bool, isReturn);
        OrderFixture fx;
        fx.setUpWithEmptyCaches();
        const auto tearDown = qScopeGuard([&fx] { fx.tearDown(); });
        Clock::setTimeScale(0.01);
        signInToTheService();
        yappy->statuses = {"COMPLETED"};
        OrderNewPageArgs args;
        args.isRefund = isReturn;
        args.doctypeID = fx.docTypeId(isReturn ? QStringLiteral("Devolución POS") : QStringLiteral("Orden POS"));
        ScreenOnNavigator screen;
        OrderNewPage *page = screen.open(args);
        QVERIFY(page);
        QWidget *shown = screen.window.get();
        OrderNewPageState &s = page->state();
        const qint64 qrTender = fx.tenderId(QStringLiteral("Yappy"));
        s._addCartLine(productLine(fx.anyProduct(), "Arroz", 15.5, 1, fx.taxId(QStringLiteral("Exento"))));
        SalePaymentsCard *payments = page->paymentsCard();
        const SalePaymentsCard::Row *row = payments->row(qrTender);
        QVERIFY(row && row->qr);
        QVERIFY(row->qr->isHidden()); // no amount yet
        QTest::mouseClick(row->field->lineEdit(), Qt::LeftButton);
        QTest::keyClicks(row->field->lineEdit(), "15.50");
        QCOMPARE(s.paymentText(qrTender), QStringLiteral("15.50"));

        if (isReturn) {
            QVERIFY(row->qr->isHidden());
            QVERIFY(row->qrSpinner->isHidden());
            row->qr->click();
            emit payments->qrRequested(qrTender);
            async::waitFor(s.requestQrPayment(qrTender));
            QVERIFY(!s.isRequestingQr());
        } else {
            QVERIFY(row->qr->isVisible());
            QTest::mouseClick(row->qr, Qt::LeftButton);
            QVERIFY(waitUntil([&s, qrTender] { return s.lockedPayments().contains(qrTender); }));
            QVERIFY(hasToast(shown, QStringLiteral("Pago recibido correctamente")));
            QCOMPARE(server->requestsTo("POST", "/yappy/qr/generate/DYN").size(), 1);
        }

        QVERIFY(s.isFormValid());
        QTest::mouseClick(page->summaryCard()->processButton(), Qt::LeftButton);
        QPointer<QuestionCard> confirm = nextQuestion(shown);
        QVERIFY(confirm);
        QTest::mouseClick(confirm->yesButton(), Qt::LeftButton);
        QuestionCard *print = nextQuestion(shown, confirm);
        QVERIFY(print);
        QTest::mouseClick(print->noButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&fx, &s] {
            return fx.countTo("POST", "/api/v1/windows/sales-order") == 1 && !s.isSubmitting();
        }));
        const Json paid = fx.requestsTo("POST", "/api/v1/windows/sales-order").first().json()["pos-payment"];
        QCOMPARE(paid.size(), size_t(1));
        QCOMPARE(paid[0]["C_POSTenderType_ID"]["id"], Json(qrTender));
        QCOMPARE(paid[0]["PayAmt"], Json(15.5));
        if (isReturn) {
            QVERIFY(!paid[0].contains("RoutingNo"));
            QVERIFY2(server->requests().isEmpty(), "a return asked the payment service");
        } else {
            QCOMPARE(paid[0]["RoutingNo"], Json(yappy->transactions().last().toStdString()));
        }
    }
};

QUENFOLD_TEST_MAIN(TestYappyPayment)
#include "tst_yappy_payment.moc"
