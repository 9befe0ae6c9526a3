#include "sale_state_fixture.h"
#include "support/test_environment.h"
#include "views/Home/order/sale/sale_discounts.h"

#include <QtTest>

using namespace salefx;

class TestSaleDiscounts : public QObject
{
    Q_OBJECT

    static Json entryOf(const QList<Json> &lines, qint64 method)
    {
        for (const Json &l : lines)
            if (l["MethodId"] == method)
                return l;
        return Json();
    }

private slots:
    void init() { discountTerminal(true); }

    void retireDiscountOnTheExampleCart()
    {
        auto s = state(exampleCart());
        QCOMPARE(s->total(), 20.7);
        QCOMPARE(s->retireDiscountAmount(), 5.18);
        async::waitFor(s->_applyRetireDiscount(kRetire));
        QCOMPARE(s->paymentText(kRetire), QStringLiteral("5.18"));
        QVERIFY(s->lockedPayments().contains(kRetire));
        const QList<Json> lines = s->_buildDiscountLines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0]["Amount"].get<double>(), 4.84);
        QCOMPARE(lines[0]["TaxAmount"].get<double>(), 0.34);
        QCOMPARE(lines[0]["EffectiveAmount"].get<double>(), 5.18);
        QCOMPARE(lines[0]["C_Tax_ID"].get<qint64>(), kTax7);
        QCOMPARE(s->netTotalAmount(), 15.52);
        // Key order of an entry.
        QCOMPARE(QString::fromStdString(lines[0].begin().key()), QStringLiteral("Amount"));
    }

    void globalDiscountIsCorrectedToWhatCanBeReached()
    {
        auto s = state(exampleCart());
        // Not corrected while the cents are still being typed.
        s->onPaymentTyped(kGlobal, "5.1");
        QCOMPARE(s->paymentText(kGlobal), QStringLiteral("5.1"));
        s->onPaymentTyped(kGlobal, "5.12");
        QCOMPARE(s->paymentText(kGlobal), QStringLiteral("5.11"));
        const Json e = entryOf(s->_buildDiscountLines(), kGlobal);
        QCOMPARE(e["Amount"].get<double>(), 4.78);
        QCOMPARE(e["TaxAmount"].get<double>(), 0.33);
        QCOMPARE(e["EffectiveAmount"].get<double>(), 5.11);
    }

    void retireThenGlobal()
    {
        auto s = state(exampleCart());
        async::waitFor(s->_applyRetireDiscount(kRetire));
        s->onPaymentTyped(kGlobal, "2.00");
        const QList<Json> lines = s->_buildDiscountLines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0]["MethodId"].get<qint64>(), kRetire);
        QCOMPARE(lines[1]["Amount"].get<double>(), 1.87);
        QCOMPARE(lines[1]["TaxAmount"].get<double>(), 0.13);
        QCOMPARE(lines[1]["EffectiveAmount"].get<double>(), 2.0);
        QCOMPARE(s->netTotalAmount(), 13.52);
        const auto summary = s->specialDiscountSummary();
        QCOMPARE(summary.size(), 2);
        QCOMPARE(summary[0]["Name"], Json("Jubilado"));
        QCOMPARE(summary[1]["Amount"].get<double>(), 2.0);
    }

    void globalDiscountIsCutToTheRoomLeft()
    {
        auto s = state(exampleCart());
        async::waitFor(s->_applyRetireDiscount(kRetire));
        s->onPaymentTyped(kGlobal, "20.00");
        QCOMPARE(s->paymentText(kGlobal), QStringLiteral("15.52"));
        QCOMPARE(entryOf(s->_buildDiscountLines(), kGlobal)["Amount"].get<double>(), 14.51);
        QCOMPARE(s->netTotalAmount(), 0.0);
    }

    void smallRequestsThatCannotBeReached()
    {
        auto s = state({cartLine(1, 10.08, 1, kTax7)});
        QCOMPARE(s->total(), 10.79);
        s->onPaymentTyped(kGlobal, "0.01");
        QVERIFY(s->_buildDiscountLines().isEmpty());
        QCOMPARE(s->paymentText(kGlobal), QStringLiteral("0.00"));
        QCOMPARE(s->_baseDiscountForGross(0.02, 0), 0.01);
    }

    void retireOnACartWithoutTheDiscountTax()
    {
        auto s = state({cartLine(1, 10.0, 2, kTax0)});
        QCOMPARE(s->total(), 20.0);
        async::waitFor(s->_applyRetireDiscount(kRetire));
        const QList<Json> lines = s->_buildDiscountLines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0]["Amount"].get<double>(), 4.67);
        QCOMPARE(lines[0]["TaxAmount"].get<double>(), 0.33);
        QCOMPARE(s->paymentText(kRetire), QStringLiteral("5.00"));
        QCOMPARE(s->netTotalAmount(), 15.0);
    }

    void retireEmptiesPaymentsOnlyWhenTheyExceedWhatIsLeft()
    {
        {
            auto s = state(exampleCart());
            s->setPaymentText(kCard, "10.00");
            async::waitFor(s->_applyRetireDiscount(kRetire));
            QCOMPARE(s->paymentText(kCard), QStringLiteral("10.00"));
        }
        {
            auto s = state(exampleCart());
            s->setPaymentText(kCard, "20.70");
            s->setPaymentText(kGlobal, "18.00");
            async::waitFor(s->_applyRetireDiscount(kRetire));
            QCOMPARE(s->paymentText(kCard), QStringLiteral("0.00"));
            // The global discount is lowered to what the retire discount leaves.
            QCOMPARE(s->paymentText(kGlobal), QStringLiteral("15.52"));
        }
        {
            // An open QR payment that cannot be cancelled keeps everything.
            auto s = state(exampleCart(), true);
            s->setPaymentText(kYappy, "20.70");
            s->setYappyTransactionId(QStringLiteral("TX-1"));
            QStringList toasts;
            connect(s.get(), &OrderNewPageState::toastRequested, [&](const QString &t, ToastKind) { toasts << t; });
            s->setQrCancellation([](QString) -> QCoro::Task<bool> { co_return false; });
            async::waitFor(s->_applyRetireDiscount(kRetire));
            QCOMPARE(s->paymentText(kRetire), QString());
            QCOMPARE(s->paymentText(kYappy), QStringLiteral("20.70"));
            QCOMPARE(toasts, QStringList{"No se pudo anular el pago Yappy. El descuento no fue aplicado."});
            // Once it is cancelled the payments are emptied and the id forgotten.
            QString cancelled;
            s->setQrCancellation([&](QString id) -> QCoro::Task<bool> {
                cancelled = id;
                co_return true;
            });
            async::waitFor(s->_applyRetireDiscount(kRetire));
            QCOMPARE(cancelled, QStringLiteral("TX-1"));
            QCOMPARE(s->paymentText(kYappy), QStringLiteral("0.00"));
            QVERIFY(!s->yappyTransactionId());
        }
    }

    void removingADiscountUnlocksIt()
    {
        auto s = state(exampleCart());
        async::waitFor(s->_applyRetireDiscount(kRetire));
        s->_clearRetireDiscount(kRetire);
        QCOMPARE(s->paymentText(kRetire), QStringLiteral("0.00"));
        QVERIFY(!s->lockedPayments().contains(kRetire));
        QCOMPARE(s->netTotalAmount(), 20.7);
    }

    void withoutTheTerminalSettingsNothingIsDiscounted()
    {
        discountTerminal(false);
        auto s = state(exampleCart());
        s->setPaymentText(kGlobal, "5.00");
        QVERIFY(s->_buildDiscountLines().isEmpty());
        QCOMPARE(s->retireDiscountAmount(), 0.0);
        QCOMPARE(s->netTotalAmount(), 20.7);
    }

    void refusedRates()
    {
        // A rate of -100 % or less has no base; the search stays bounded.
        sale::TaxGroups groups{{1, {10.0, 7.0}}};
        sale::DiscountCalculator minus100(groups, 10.0, {500, 1, -100.0});
        QCOMPARE(minus100.baseForGross(5.0, 0), 0.0);
        sale::DiscountCalculator minus150(groups, 10.0, {500, 1, -150.0});
        QCOMPARE(minus150.baseForGross(5.0, 0), 0.0);
        sale::DiscountCalculator huge(groups, 10.0, {500, 1, 7.0});
        QCOMPARE(huge.baseForGross(1e300, 0), 0.0);
        QCOMPARE(sale::keepBetween(5, 0, -1), 0.0);
    }
};

QUENFOLD_TEST_MAIN(TestSaleDiscounts)
#include "tst_sale_discounts.moc"
