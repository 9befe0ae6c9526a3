/*
 * Exercises the open sale's life around holding: the sale is serialised to a ticket, stored,
 * cleared, and later restored into a new state, with the lists of taxes, sales reps and document
 * actions arriving at other moments than the restore. The asynchronous methods are run to their
 * end with async::waitFor, so each assertion sees a finished step. Tests share process-wide state
 * (the held ticket store, the clock, the user and the POS flags), which init() or the test itself
 * puts back. Further tests cover line changes refused by an uncancellable QR payment and the
 * merging of product suggestions.
 */
#include "sale_state_fixture.h"
#include "support/json_metatype.h"
#include "support/test_environment.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "shared/localization/localization.h"
#include "views/Home/order/held/held_ticket_store.h"

#include <QtTest>

using namespace std::chrono_literals;
using namespace salefx;

namespace {
// These ids tie the tax tests together: taxesAnswer maps kCategory10 to the tax kTax10, while
// kCategoryWithout gets no mapping, so a line in it has to fall back to the default tax.
constexpr qint64 kTax10 = 3;
constexpr qint64 kCategory10 = 71;
constexpr qint64 kCategoryWithout = 72;
} // namespace

// Hold and restore of the open sale, the line changes of the editor and the
// picker, and the suggestions' two reads, on a state without a server.
class TestSaleHoldRestore : public QObject
{
    Q_OBJECT

    QList<Json> stored() { return async::waitFor(HeldTicketStore::instance().load()); }

    // Returns the keys in iteration order, so comparing the result checks the order of the
    // ticket's fields as well as their presence. This needs a Json type that keeps insertion
    // order; a sorting one would give an alphabetical list.
    static QStringList keysOf(const Json &object)
    {
        QStringList keys;
        for (auto it = object.begin(); it != object.end(); ++it)
            keys << QString::fromStdString(it.key());
        return keys;
    }

private slots:
    // QtTest runs this before each test function and before each data row, so a row starts with no
    // tickets from the row before it.
    void init()
    {
        // One test compares an English toast text, so the language is fixed here.
        Localization::instance().setLanguage("en");
        // The stored key goes first and the refresh follows; the other way round the store would
        // be refreshed while the previous test's tickets were still in the preferences.
        Preferences::instance().remove(HeldTicketStore::_key());
        async::waitFor(HeldTicketStore::instance().refresh());
        // This id comes back as the expected sales rep when a ticket holds a null one.
        UserData::id = 100;
        POS::cPosID = 1;
        // Undoes the fixed time that resumedSaleKeepsItsTicket sets.
        Clock::reset();
    }

    void heldDataKeepsOrderAndTheQrPayment()
    {
        auto s = state(exampleCart(), true);
        s->setPaymentText(kCash, "10,00");
        // A payment of zero is typed on purpose: it must add no entry to paymentDetails, which
        // therefore has one element, the cash.
        s->setPaymentText(kCard, "0");
        s->setYappyTransactionId(QStringLiteral("TX-9"));
        s->lockPayment(kYappy);
        s->setCustomerText(QStringLiteral("Ana"));
        const Json data = s->_heldTicketData();
        // The whole key list is compared at once, so adding, dropping or moving a field in the
        // ticket data fails here and the list has to be changed with it.
        QCOMPARE(keysOf(data),
                 (QStringList{"isRefund",
                              "doctypeID",
                              "orderName",
                              "sourceOrderId",
                              "docSubTypeSO",
                              "customerId",
                              "customerName",
                              "hasLocationBPartner",
                              "bpartnerPriceListID",
                              "salesRepID",
                              "docActionCode",
                              "invoiceLines",
                              "selectedCategories",
                              "selectedTax",
                              "payments",
                              "paymentDetails",
                              "lockedPayments",
                              "subtotal",
                              "iva",
                              "total",
                              "yappyTransactionId"}));
        QCOMPARE(data["payments"][std::to_string(kCash)], Json("10,00"));
        QCOMPARE(data["paymentDetails"].size(), std::size_t(1));
        QCOMPARE(data["paymentDetails"][0]["name"], Json("Efectivo"));
        QCOMPARE(data["yappyTransactionId"], Json("TX-9"));

        // Restored in a fresh sale: the payment and its transaction come back.
        auto resumed = state({}, true);
        // The target state has no lines and no payments of its own, so what the checks below find
        // can come from the ticket data alone.
        resumed->_applyHeldTicketData(data);
        QCOMPARE(resumed->yappyTransactionId(), std::optional<QString>("TX-9"));
        QCOMPARE(resumed->paymentText(kCash), QString("10,00"));
        QVERIFY(resumed->lockedPayments().contains(kYappy));
        QCOMPARE(resumed->invoiceLines().size(), 2);
        // A ticket stored without the key restores without a transaction.
        Json old = data;
        old.erase("yappyTransactionId");
        auto older = state({}, true);
        older->_applyHeldTicketData(old);
        QVERIFY(!older->yappyTransactionId());
    }

    // Follows one state through several holds, because what a hold leaves behind decides what the
    // next one does. The button and the leaving path differ in what they accept and in what their
    // result means.
    void holdByButtonAndOnLeaving()
    {
        auto s = state({});
        QStringList toasts;
        connect(s.get(), &OrderNewPageState::toastRequested, [&](const QString &t, ToastKind) { toasts << t; });
        QVERIFY(!s->_hasMeaningfulContent());
        // With no lines and no payment there is nothing to hold, and the result is false.
        QVERIFY(!async::waitFor(s->_putOnHold()));
        // A typed payment alone is enough for the button's hold, while the automatic hold below
        // leaves the store at 0 tickets.
        s->setPaymentText(kCard, "5,00");
        QVERIFY(s->_hasMeaningfulContent());
        // Leaving holds only a sale with lines.
        async::waitFor(s->_autoPutOnHold());
        QCOMPARE(stored().size(), 0);
        QVERIFY(async::waitFor(s->_putOnHold()));
        QCOMPARE(stored().size(), 1);
        // Exactly one toast is expected so far, so neither the refused hold nor the automatic pass
        // may have announced anything.
        QCOMPARE(toasts, QStringList{"The ticket was placed on hold."});
        // A successful hold clears the sale, the typed payment included.
        QCOMPARE(s->paymentText(kCard), QString());

        // A second new sale is a second ticket.
        s->setLines(exampleCart());
        async::waitFor(s->_autoPutOnHold());
        QCOMPARE(stored().size(), 2);

        // Nothing is held once the press has started the send: its mark keeps it.
        s->setLines(exampleCart());
        // The order matters: the press begins with setSubmitting(true), and the mark that the send
        // has started is put on that press.
        s->setSubmitting(true);
        s->markSendStarted();
        QVERIFY(!async::waitFor(s->_putOnHold()));
        // The automatic hold answers true although the store still has 2 tickets, so its result
        // must not be read as "a ticket was written". The button's hold answers false in the same
        // situation.
        QVERIFY(async::waitFor(s->_autoPutOnHold()));
        QCOMPARE(stored().size(), 2);
        QVERIFY(!s->pressHeld());
        // Before the send the press's sale is held, and the press ends.
        s->setSubmitting(false);
        // Going through false and back to true begins a new press, without the send mark of the
        // last one. That is why the sale can be held now and the count goes from 2 to 3.
        s->setSubmitting(true);
        QVERIFY(async::waitFor(s->_autoPutOnHold()));
        QCOMPARE(stored().size(), 3);
        QVERIFY(s->pressHeld());
    }

    // Holding a resumed sale again must update its ticket, not add one: the id and the creation
    // time are carried through the hold.
    void resumedSaleKeepsItsTicket()
    {
        // The clock stands on the day after the ticket's createdAt, so a hold that stamped a new
        // creation time would be noticed.
        Clock::setNow(QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
        OrderNewPageArgs args;
        args.heldTicket = Json{{"id", "t-1"}, {"createdAt", "2024-04-30T08:00:00.000"}, {"data", Json::object()}};
        OrderNewPageState s(
            nullptr, [] { return true; }, args);
        s.open();
        s.setLines(exampleCart());
        QVERIFY(async::waitFor(s._putOnHold()));
        const QList<Json> tickets = stored();
        QCOMPARE(tickets.size(), 1);
        QCOMPARE(tickets[0]["id"], Json("t-1"));
        QCOMPARE(tickets[0]["createdAt"], Json("2024-04-30T08:00:00.000"));
        // Once held, the state forgets the ticket's id; otherwise the next sale in the same state
        // would be tied to t-1.
        QVERIFY(!s.activeHeldTicketId());
    }

    // A write that throws must end as a false result, not as an exception reaching the caller. The
    // sale keeps its two lines and no toast claims that it was held.
    void failedWriteKeepsTheSale()
    {
        auto s = state(exampleCart());
        QStringList toasts;
        connect(s.get(), &OrderNewPageState::toastRequested, [&](const QString &t, ToastKind) { toasts << t; });
        s->setHeldTicketWriter([](Json) -> QCoro::Task<> {
            throw std::runtime_error("disk full");
            // This is not reached, but the keyword makes the lambda a coroutine. The exception is
            // then kept in the task and raised where the task is awaited, as with a failing
            // asynchronous write, instead of escaping from the call itself.
            co_return;
        });
        QVERIFY(!async::waitFor(s->_putOnHold()));
        QCOMPARE(s->invoiceLines().size(), 2);
        QVERIFY(toasts.isEmpty());
    }

    // The restore takes what the ticket holds at once, before any list is
    // read; the lists read after keep it.
    void restoreIsAtOnceAndReadsLeniently()
    {
        POS::multiplePayments = false;
        OrderNewPageState s(nullptr, [] { return true; });
        // None of the three lists has been read yet, so the restore below runs with nothing to
        // check its values against.
        QVERIFY(s.isLoadingTaxes() && s.isLoadingSalesReps() && s.isLoadingDocumentActions());
        const Json pending{{"id", 42},
                           {"name", "P"},
                           {"price", 2.0},
                           {"quantity", 1},
                           {"C_Tax_ID", kTax7},
                           {"fromCache", true},
                           {"priceSyncState", "pending"}};
        // The ticket mixes good and unusable values. Of the three invoice lines, 7 and "x" are not
        // objects and are dropped, which leaves one; "bad" is dropped from the categories, which
        // leaves 3.
        const Json ticket{{"id", "t"},
                          {"data",
                           {{"customerId", 5},
                            {"customerName", "Ana"},
                            {"salesRepID", nullptr},
                            {"invoiceLines", Json::array({pending, 7, "x"})},
                            {"selectedCategories", Json::array({3, "bad"})},
                            {"selectedTax", {{"id", 99}, {"name", "Old"}, {"rate", 5}}},
                            {"payments", {{std::to_string(kCash), "4.00"}}},
                            {"lockedPayments", Json::array({kCash})}}}};
        async::waitFor(s._restoreHeldTicket(ticket));
        QCOMPARE(s.customerId(), std::optional<qint64>(5));
        QCOMPARE(s.invoiceLines().size(), 1);
        s.applyTaxes({Json{{"id", kTax7}, {"name", "ITBMS"}, {"rate", 7}}});
        // The answers after the restore must not undo it: the sales reps come back empty, and the
        // customer and the line still have to be there.
        s.applySalesReps({});
        s.applyDocumentActions();
        QCOMPARE(s.customerId(), std::optional<qint64>(5));
        // The ticket holds a null sales rep, so the signed-in user's id, 100 from init(), takes
        // its place.
        QCOMPARE(s.salesRepID(), std::optional<qint64>(100));
        QCOMPARE(s.invoiceLines().size(), 1);
        QCOMPARE(s.selectedCategories(), QSet<qint64>{3});
        // Tax 99 is not in the list just applied, yet the ticket's choice stays selected.
        QCOMPARE(s.selectedTax()->value("name", Json()), Json("Old"));
        // With multiplePayments off, the cash text and the lock in the ticket leave no payment
        // controller behind.
        QVERIFY(s.paymentControllers().isEmpty());
        // The pending line got its check again (here it fails: no server).
        QTRY_VERIFY(sale::priceSyncState(s.invoiceLines()[0]) != QLatin1String("pending"));
        // init() does not set this flag, so it is put back here for the tests that follow.
        POS::multiplePayments = true;
    }

    // A line's tax is given once and kept: a held line without one takes
    // its category's tax (else the default) whether the taxes answer before
    // or after its resume; a tax it carries (chosen in the line editor, a
    // returned order's) stays through the resume, a read, an empty read and
    // the next hold.
    void aLineKeepsTheTaxItIsGiven_data()
    {
        // The line in each row costs 10.0 with quantity 1, so the expected total shows the tax
        // used: 11.0 at 10%, 10.7 at 7% and 10.0 when exempt.
        QTest::addColumn<Json>("tax");
        QTest::addColumn<Json>("category");
        QTest::addColumn<bool>("taxesBefore");
        QTest::addColumn<qint64>("kept");
        QTest::addColumn<double>("total");
        // A default Json is null, so these rows hold the tax key with a null value rather than
        // leaving the key out.
        const Json none;
        QTest::newRow("untaxed, the taxes answer after the resume")
            << none << Json(kCategory10) << false << kTax10 << 11.0;
        QTest::newRow("untaxed, the taxes answered before the resume")
            << none << Json(kCategory10) << true << kTax10 << 11.0;
        QTest::newRow("untaxed, its category without a tax: the default")
            << none << Json(kCategoryWithout) << false << kTax7 << 10.7;
        // The category would give 10% here; the total of 10.0 proves that the line's own exempt
        // tax wins over it.
        QTest::newRow("chosen in the line editor") << Json(kTax0) << Json(kCategory10) << false << kTax0 << 10.0;
        QTest::newRow("a returned order's line") << Json(kTax7) << Json(kCategory10) << true << kTax7 << 10.7;
    }
    void aLineKeepsTheTaxItIsGiven()
    {
        QFETCH(Json, tax);
        QFETCH(Json, category);
        QFETCH(bool, taxesBefore);
        QFETCH(qint64, kept);
        QFETCH(double, total);
        POS::multiplePayments = false;
        POS::principalTaxs.clear(); // the sign-in's read of the taxes failed
        const TaxRecord tax10{{"id", kTax10}, {"name", "ITBMS 10%"}, {"rate", 10}};
        const QList<TaxRecord> taxes{Json{{"id", kTax7}, {"name", "ITBMS"}, {"rate", 7}, {"isdefault", true}},
                                     Json{{"id", kTax0}, {"name", "Exento"}, {"rate", 0}}, tax10};
        // The screen's read: its taxes by category join the session's, then
        // the list is applied.
        const auto taxesAnswer = [&](OrderNewPageState &s) {
            // The category mapping must be in place before applyTaxes, which gives the waiting
            // lines their tax; without it a kCategory10 line would find just the default 7%.
            sale::keepTaxesByCategory({{kCategory10, tax10}});
            s.applyTaxes(taxes);
        };
        OrderNewPageState s(nullptr, [] { return true; });
        // Puts the state in the position of a screen whose tax read has failed, so that the
        // restore does not depend on a finished read.
        s.referenceReadFailed(OrderNewPageState::ReferenceList::Taxes);
        if (taxesBefore)
            taxesAnswer(s);
        Json line = cartLine(1, 10.0, 1, 0);
        // The row's values replace those of the fixture line, null included, so the restore sees
        // exactly the case under test.
        line["C_Tax_ID"] = tax;
        line["C_TaxCategory_ID"] = category;
        async::waitFor(s._restoreHeldTicket(Json{{"id", "t-tax"}, {"data", {{"invoiceLines", Json::array({line})}}}}));
        QCOMPARE(s.invoiceLines().size(), 1);
        if (!taxesBefore) {
            // Unknown until the taxes answer: no total.
            QCOMPARE(s.invoiceLines()[0]["C_Tax_ID"], tax);
            // This holds also for the rows whose line carries a tax id: without the list its rate
            // is unknown, so a total would be a guess.
            QVERIFY(!s.isTotalKnown());
            taxesAnswer(s);
        }
        QCOMPARE(s.invoiceLines()[0]["C_Tax_ID"], Json(kept));
        QVERIFY(s.isTotalKnown());
        QCOMPARE(s.netTotalAmount(), total);
        // A later read that answers empty takes nothing away.
        s.applyTaxes({});
        QCOMPARE(s.invoiceLines()[0]["C_Tax_ID"], Json(kept));
        QVERIFY(s.isTotalKnown());
        QCOMPARE(s.netTotalAmount(), total);
        QVERIFY(async::waitFor(s._putOnHold(false)));
        // The restored ticket was handed over directly and not written to the store, so the one
        // ticket found here comes from this hold. Its line must carry the settled tax id, so that
        // the next resume need not choose again.
        const QList<Json> tickets = stored();
        QCOMPARE(tickets.size(), 1);
        QCOMPARE(tickets[0]["data"]["invoiceLines"][0]["C_Tax_ID"], Json(kept));
        // Both globals outlive the test and init() sets neither, so they are put back for the next
        // row and the next test.
        POS::principalTaxs.clear();
        POS::multiplePayments = true;
    }

    void lineChangesWaitForThePaymentsReset()
    {
        QList<Json> five;
        for (int i = 1; i <= 5; ++i)
            five << cartLine(i, i, 1, kTax7);
        auto s = state(five, true);
        // Position 2 is the line with id 3. The edit has to replace it in place, so the index and
        // the id are both checked afterwards.
        Json third = five[2];
        third["quantity"] = 4;
        QVERIFY(async::waitFor(s->_submitLine(third, 2)));
        QCOMPARE(s->invoiceLines()[2]["id"], Json(3));
        QCOMPARE(s->invoiceLines()[2]["quantity"], Json(4));
        QVERIFY(async::waitFor(s->_addProductFromSuggestion(Json{{"id", 9}, {"price", 15}, {"PriceList", 20}})));
        // Adding the same product twice makes two lines of quantity 1, not one line of quantity 2:
        // 5 + 2 = 7. The discount follows from the prices, (20 - 15) / 20 = 25%.
        QVERIFY(async::waitFor(s->_addProductFromSuggestion(Json{{"id", 9}, {"price", 15}, {"PriceList", 20}})));
        QCOMPARE(s->invoiceLines().size(), 7);
        QCOMPARE(s->invoiceLines()[6]["Discount"], Json(25.0));
        QCOMPARE(s->invoiceLines()[6]["quantity"], Json(1));

        // A QR payment the service will not cancel blocks every change.
        QStringList toasts;
        connect(s.get(), &OrderNewPageState::toastRequested, [&](const QString &t, ToastKind) { toasts << t; });
        s->setYappyTransactionId(QStringLiteral("TX"));
        // The canceller answers false, meaning that the QR payment still stands. Changing the
        // lines now would leave it paying for a different sale.
        s->setQrCancellation([](QString) -> QCoro::Task<bool> { co_return false; });
        QVERIFY(!async::waitFor(s->_deleteLine(0)));
        QVERIFY(!async::waitFor(s->_addProductFromSuggestion(Json{{"id", 10}, {"price", 1}})));
        picker::ProductSelectionResult result{{}, {{1, 0}}, {8}};
        // The picker's result is refused as a whole for the lines, but its categories are still
        // taken: the selection becomes {8} while the line count stays 7.
        QVERIFY(!async::waitFor(s->_applyProductSelection(result)));
        QCOMPARE(s->invoiceLines().size(), 7);
        QCOMPARE(s->selectedCategories(), QSet<qint64>{8});
        // One toast for each of the three refused changes.
        QCOMPARE(toasts.size(), 3);
        QCOMPARE(s->yappyTransactionId(), std::optional<QString>("TX"));
    }

    // The typed term leads to two reads: one by text, and one over the categories whose name
    // matches it.
    void suggestionsMergeTheMatchedCategories()
    {
        auto s = state({});
        s->applyCategories({Json{{"id", 4}, {"name", "Café"}}});
        QList<ProductPageOptions> asked;
        s->setProductPageReader([&asked](ProductPageOptions o) -> QCoro::Task<ProductPage> {
            asked << o;
            ProductPage page;
            // An empty search term marks the read by category. Its answer repeats id 1 on purpose,
            // so that the merge has a duplicate to remove.
            if (o.searchTerm.isEmpty())
                page.records = {Json{{"id", 2}, {"name", "Molido"}}, Json{{"id", 1}, {"name", "Cafe"}}};
            else
                page.records = {Json{{"id", 1}, {"name", "Cafe"}}};
            co_return page;
        });
        // The term is trimmed and matched without regard to the accent, so " cafe " finds the
        // category "Café" with id 4.
        const QList<Json> found = async::waitFor(s->_searchProductSuggestions(" cafe "));
        QCOMPARE(found.size(), 2);
        // Id 1 is found by both reads; it appears once and comes first, ahead of id 2, which the
        // category read alone brings.
        QCOMPARE(found[0]["id"], Json(1));
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[1].categoryID, QList<qint64>{4});
        QVERIFY(!asked[0].preferCache && asked[0].waitForStock);
        // A term of blanks gives an empty list.
        QVERIFY(async::waitFor(s->_searchProductSuggestions("  ")).isEmpty());
    }
};

QUENFOLD_TEST_MAIN(TestSaleHoldRestore)
#include "tst_sale_hold_restore.moc"
