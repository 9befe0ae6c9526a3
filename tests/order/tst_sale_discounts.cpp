/*
 * Runs sale discounts end to end on a small cart: a discount is applied or typed into a fresh
 * order state, then the payment texts, the built discount lines and the net total are compared to
 * the cent. A discount line splits a gross amount into a base and its tax, and what counts is how
 * far the order's rounded total really drops. The later cases carry the discounts of an earlier
 * order onto a return's cart, and feed the calculator rates and amounts it has to refuse.
 */
#include "sale_state_fixture.h"
#include "support/json_metatype.h"
#include "support/test_environment.h"
#include "views/Home/order/sale/sale_discounts.h"
#include "views/Home/order/sale/sale_returned_discount.h"

#include <QtTest>
#include <cmath>

using namespace salefx;

// QtTest runs the private slots as tests, apart from init() and the slot ending in _data, which
// supplies the rows for the test of the same name.
class TestSaleDiscounts : public QObject
{
    Q_OBJECT

    static Json entryOf(const QList<Json> &lines, qint64 method)
    {
        // The first match wins. With no match the result is a null Json, and reading a number from
        // that throws, so a missing discount line cannot pass as 0.
        for (const Json &l : lines)
            if (l["MethodId"] == method)
                return l;
        return Json();
    }

private slots:
    // QtTest calls this before every test function and every data row, so the test that switches
    // the terminal settings off does not affect those after it.
    void init() { discountTerminal(true); }

    void retireDiscountOnTheExampleCart()
    {
        auto s = state(exampleCart());
        QCOMPARE(s->total(), 20.7);
        // Matches a quarter of the total: 20.70 * 0.25 = 5.175, rounded up to 5.18.
        QCOMPARE(s->retireDiscountAmount(), 5.18);
        async::waitFor(s->_applyRetireDiscount(kRetire));
        QCOMPARE(s->paymentText(kRetire), QStringLiteral("5.18"));
        QVERIFY(s->lockedPayments().contains(kRetire));
        const QList<Json> lines = s->_buildDiscountLines();
        QCOMPARE(lines.size(), 1);
        // 4.84 at 7 % carries 0.3388 of tax, rounded to 0.34, and 4.84 + 0.34 gives the 5.18 asked
        // for.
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
        // 5.12 falls between two bases: 4.78 + 0.33 gives 5.11 and 4.79 + 0.34 gives 5.13. The
        // field takes the lower one, so the text shown equals what the line really takes off.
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
        // The retire line comes first and the global one after it. The global base is worked out
        // on top of the retire discount: 1.87 + 0.13 = 2.00, leaving 15.52 - 2.00 = 13.52.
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
        // The retire discount leaves 20.70 - 5.18 = 15.52, which caps the request for 20.00. Taken
        // alone, 14.51 at 7 % would round to 15.53, but the effect is measured on the order's
        // total, which ends at exactly 0.
        s->onPaymentTyped(kGlobal, "20.00");
        QCOMPARE(s->paymentText(kGlobal), QStringLiteral("15.52"));
        QCOMPARE(entryOf(s->_buildDiscountLines(), kGlobal)["Amount"].get<double>(), 14.51);
        QCOMPARE(s->netTotalAmount(), 0.0);
    }

    void smallRequestsThatCannotBeReached()
    {
        auto s = state({cartLine(1, 10.08, 1, kTax7)});
        QCOMPARE(s->total(), 10.79);
        // The tax is rounded on what remains, so one cent of base can move the total by two. 10.08
        // carries 0.71 of tax (10.79), while 10.07 carries 0.70 (10.77). No base takes off just
        // 0.01, so the request drops to 0.00 without a line, whereas 0.02 is reached with a base
        // of 0.01.
        s->onPaymentTyped(kGlobal, "0.01");
        QVERIFY(s->_buildDiscountLines().isEmpty());
        QCOMPARE(s->paymentText(kGlobal), QStringLiteral("0.00"));
        QCOMPARE(s->_baseDiscountForGross(0.02, 0), 0.01);
    }

    void retireOnACartWithoutTheDiscountTax()
    {
        // The only line is taxed at 0 %, yet the discount still carries its own 7 %: 4.67 + 0.33 =
        // 5.00, a quarter of 20.00.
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
            // 10.00 still fits in the 15.52 left after the discount, so the card amount stays; the
            // 20.70 of the next block does not.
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
            // The open payment has to be cancelled before the discount goes in. When the callback
            // answers false, the retire field stays empty, the Yappy amount and its id are kept,
            // and a toast tells the cashier why.
            s->setQrCancellation([](QString) -> QCoro::Task<bool> { co_return false; });
            async::waitFor(s->_applyRetireDiscount(kRetire));
            QCOMPARE(s->paymentText(kRetire), QString());
            QCOMPARE(s->paymentText(kYappy), QStringLiteral("20.70"));
            QCOMPARE(toasts, QStringList{"No se pudo anular el pago Yappy. El descuento no fue aplicado."});
            // Once it is cancelled the payments are emptied and the id forgotten.
            QString cancelled;
            // The id is taken by value because a coroutine keeps its own copy of such a parameter,
            // while a reference could outlive the string it points to.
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
        // Clearing writes "0.00" rather than an empty text, takes the method out of the locked
        // payments and brings the net total back to the full 20.70.
        s->_clearRetireDiscount(kRetire);
        QCOMPARE(s->paymentText(kRetire), QStringLiteral("0.00"));
        QVERIFY(!s->lockedPayments().contains(kRetire));
        QCOMPARE(s->netTotalAmount(), 20.7);
    }

    void withoutTheTerminalSettingsNothingIsDiscounted()
    {
        discountTerminal(false);
        auto s = state(exampleCart());
        // The amount stays in the field's text but yields no discount line, so the net total is
        // still the full 20.70.
        s->setPaymentText(kGlobal, "5.00");
        QVERIFY(s->_buildDiscountLines().isEmpty());
        QCOMPARE(s->retireDiscountAmount(), 0.0);
        QCOMPARE(s->netTotalAmount(), 20.7);
    }

    // The example cart sold with the retire discount (base 4.84) and a global
    // one (1.87): a return's cart gives back the order's bases while it keeps
    // every line whole (more than was sold counts as sold, a held return's
    // copy alike), the nearest share of them when it keeps part (split as the
    // order's were), and nothing for lines that are not the order's.
    void returnedDiscountFollowsTheCart_data()
    {
        QTest::addColumn<Json>("cart"); // [sold line or null, quantity] per line
        // A null here and an empty array mean different things: null has the test compute the
        // expected share, an empty array expects no discount lines at all.
        QTest::addColumn<Json>("bases"); // null: the share's
        QTest::addColumn<bool>("held");
        const Json wholeBases = Json::array({4.84, 1.87});
        QTest::newRow("returned whole") << Json::array({{0, 1}, {1, 2}}) << wholeBases << false;
        QTest::newRow("more than was sold") << Json::array({{0, 1}, {1, 5}}) << wholeBases << false;
        QTest::newRow("whole, read back from its held ticket") << Json::array({{0, 1}, {1, 2}}) << wholeBases
                                                                << true;
        QTest::newRow("the taxed line only") << Json::array({{0, 1}}) << Json() << false;
        QTest::newRow("one of two, read back from its held ticket") << Json::array({{0, 1}, {1, 1}}) << Json()
                                                                     << true;
        QTest::newRow("lines not from the order") << Json::array({{nullptr, 1}, {nullptr, 2}}) << Json::array()
                                                   << false;
    }
    void returnedDiscountFollowsTheCart()
    {
        QFETCH(Json, cart);
        QFETCH(Json, bases);
        QFETCH(bool, held);
        const QList<Json> sold = exampleCart();
        sale::ReturnedDiscount order;
        order.addSoldLine(sold[0], 7);
        order.addSoldLine(sold[1], 0);
        // The order's discounts are given as order lines with quantity -1 and the base as price,
        // so their tax has to be worked out from the 7 % rate.
        for (const double base : {4.84, 1.87})
            order.addDiscountLine(Json{{"C_Charge_ID", {{"id", 500}}},
                                       {"C_Tax_ID", {{"id", kTax7}, {"Rate", 7}}},
                                       {"QtyOrdered", -1},
                                       {"PriceActual", base}});
        // Sends the order through its JSON form and carries on with the copy, so whatever toJson()
        // or fromJson() lost would show up in the amounts below.
        if (held) {
            const std::optional<sale::ReturnedDiscount> back = sale::ReturnedDiscount::fromJson(order.toJson());
            QVERIFY(back);
            order = *back;
        }
        QList<Json> lines;
        for (const Json &entry : cart) {
            // A null entry borrows the first sold line's content but gets no kSoldLineKey. Such a
            // line looks just like a sold one and still must earn no discount, so the link is the
            // key and not the content.
            Json line = sold[entry[0].is_null() ? 0 : entry[0].get<int>()];
            line["quantity"] = entry[1];
            if (!entry[0].is_null())
                line[sale::kSoldLineKey] = entry[0];
            lines << line;
        }
        auto s = state(lines);
        s->carryOrderDiscount(order);
        const QList<Json> given = s->_buildDiscountLines();
        Json givenBases = Json::array();
        double effect = 0;
        for (const Json &entry : given) {
            givenBases.push_back(entry["Amount"]);
            QCOMPARE(entry["C_Charge_ID"], Json(500));
            effect += entry["EffectiveAmount"].get<double>();
        }
        if (!bases.is_null()) {
            QCOMPARE(givenBases, bases);
        } else {
            // 7.18 off 20.70: the share of the lines kept, split 4.84 : 1.87.
            const double share = order.shareFor(lines, 7);
            QCOMPARE(share, 7.18 * s->total() / 20.7);
            QVERIFY2(std::fabs(effect - share) <= 0.01, qPrintable(QString::number(effect)));
            QCOMPARE(givenBases.size(), std::size_t(2));
            QVERIFY(std::fabs(givenBases[0].get<double>() / givenBases[1].get<double>() - 4.84 / 1.87) < 0.05);
        }
        // The effect is a sum of doubles, so it is rounded before the subtraction and the result
        // once more, to keep binary noise out of the comparison.
        QCOMPARE(s->netTotalAmount(), sale::r2(s->total() - sale::r2(effect)));
        // Its own discount fields take nothing meanwhile.
        s->onPaymentTyped(kGlobal, "1.00");
        // This holds for the row without discount lines too: carrying an order is enough to shut
        // both fields, even when it gives nothing back.
        async::waitFor(s->_applyRetireDiscount(kRetire));
        QCOMPARE(s->_controllerAmount(kGlobal), 0.0);
        QCOMPARE(s->_controllerAmount(kRetire), 0.0);
        QCOMPARE(s->_buildDiscountLines(), given);
    }

    void refusedRates()
    {
        // A rate of -100 % or less has no base; the search stays bounded.
        sale::TaxGroups groups{{1, {10.0, 7.0}}};
        // The gross is the base times 1 + rate / 100. At -100 % that factor is 0, and at -150 % it
        // is -0.5, so a larger base would lower the gross; both answer 0.
        sale::DiscountCalculator minus100(groups, 10.0, {500, 1, -100.0});
        QCOMPARE(minus100.baseForGross(5.0, 0), 0.0);
        sale::DiscountCalculator minus150(groups, 10.0, {500, 1, -150.0});
        QCOMPARE(minus150.baseForGross(5.0, 0), 0.0);
        sale::DiscountCalculator huge(groups, 10.0, {500, 1, 7.0});
        // The rate is ordinary here, but the amount is far beyond the 10.00 of the order; the
        // answer is 0 instead of an endless climb towards it.
        QCOMPARE(huge.baseForGross(1e300, 0), 0.0);
        // The upper limit lies below the lower one, a case std::clamp leaves undefined; here the
        // result is fixed at 0.
        QCOMPARE(sale::keepBetween(5, 0, -1), 0.0);
    }
};

// The class has Q_OBJECT inside a .cpp, so the moc output must be included at the end of this same
// file, after the class definition it refers to.
QUENFOLD_TEST_MAIN(TestSaleDiscounts)
#include "tst_sale_discounts.moc"
