/*
 * Feeds hand-built JSON orders to the functions behind the history cards, the convert sheet and
 * the order detail, and compares what they return; nothing here opens a window or sends a request.
 * Most cases start from order(), whose arguments set the status, the invoices, the subtype and the
 * active return. The functions also read the global refund type and document type list in POS,
 * which tests change, so init() puts both back before each test function and each data row.
 */
#include "support/test_environment.h"

#include "API/pos.h"
#include "views/Home/order/history/order_card_logic.h"
#include "views/Home/order/history/order_detail_logic.h"

// What the history cards, their menus and the order detail read from a
// record, including records missing members.
class TestOrderCardLogic : public QObject
{
    Q_OBJECT

    static Json order(const QString &status, bool invoiced, const Json &subtype = "SO", bool activeReturn = false)
    {
        // The target type is 7 while init() makes 8 the refund type, so an order built here is a
        // return only if its subtype says so, unless a test changes the id.
        Json o{{"id", 42},
               {"DocumentNo", "FAC-42"},
               {"DocStatus", status.toStdString()},
               {"doctypetarget", {{"id", 7}, {"name", "Orden POS"}, {"subtype", subtype}}},
               {"hasActiveReturn", activeReturn}};
        // An order without invoices carries an empty array, not a missing member. The id 900 is a
        // number, which firstInvoiceId() needs.
        o["C_Invoice"] = invoiced ? Json::array({Json{{"id", 900}}}) : Json::array();
        return o;
    }

private slots:
    void init()
    {
        // One test resets this id and another fills the list below; without both lines those
        // values would leak into whatever runs next.
        POS::refundDocTypeID = 8;
        POS::docTypesComplete.clear();
    }

    void theMenuFollowsStatusInvoicesReturnsAndMode_data()
    {
        // Orders travel through the table as dumped text and are parsed again in the test, so a
        // plain QString column is enough.
        QTest::addColumn<QString>("orderJson");
        QTest::addColumn<bool>("posMode");
        QTest::addColumn<QStringList>("values");
        const QString completed = QString::fromStdString(order("CO", true).dump());
        // The comparison covers the order of the entries too. The mode changes just the last one:
        // "refund" at the point of sale, "arc" in the back office.
        QTest::newRow("completed, invoiced, point of sale")
            << completed << true << QStringList{"printTicket", "printGiftInvoice", "duplicate", "convert", "refund"};
        QTest::newRow("completed, invoiced, back office")
            << completed << false << QStringList{"printTicket", "printGiftInvoice", "duplicate", "convert", "arc"};
        // A return loses the gift invoice along with the return entry, although it is completed
        // and invoiced.
        QTest::newRow("a completed return") << QString::fromStdString(order("CO", true, "RM").dump()) << true
                                            << QStringList{"printTicket", "duplicate", "convert"};
        // The subtype may also come as an object holding the code in its "id"; it must give the
        // same menu as the plain text.
        QTest::newRow("a return by its map subtype")
            << QString::fromStdString(order("CO", true, Json{{"id", "RM"}}).dump()) << false
            << QStringList{"printTicket", "duplicate", "convert"};
        QTest::newRow("draft") << QString::fromStdString(order("DR", false).dump()) << true
                               << QStringList{"printTicket", "duplicate", "convert", "docComplete"};
        // The gift invoice stays without any invoice; just the return entry depends on one.
        QTest::newRow("no invoices: no return entry")
            << QString::fromStdString(order("CO", false).dump()) << false
            << QStringList{"printTicket", "printGiftInvoice", "duplicate", "convert"};
        QTest::newRow("already returned") << QString::fromStdString(order("CO", true, "SO", true).dump()) << true
                                          << QStringList{"printTicket", "duplicate", "convert"};
    }
    void theMenuFollowsStatusInvoicesReturnsAndMode()
    {
        QFETCH(QString, orderJson);
        QFETCH(bool, posMode);
        QFETCH(QStringList, values);
        QCOMPARE(orderMenuValues(json::parse(orderJson.toUtf8()), posMode), values);
    }

    void theDetailOffersTheSameReturnRules()
    {
        // The detail's list opens with "share" and has no gift invoice entry.
        QCOMPARE(detailActionValues(order("CO", true), true),
                 (QStringList{"share", "printTicket", "duplicate", "convert", "refund"}));
        QCOMPARE(detailActionValues(order("CO", true), false),
                 (QStringList{"share", "printTicket", "duplicate", "convert", "arc"}));
        // This draft has an invoice and still gets no "arc": the status outweighs the invoice.
        // Completing is called "complete" here, but "docComplete" in the card's menu.
        QCOMPARE(detailActionValues(order("DR", true), false),
                 (QStringList{"share", "printTicket", "duplicate", "convert", "complete"}));
        QCOMPARE(detailActionValues(order("CO", true, "SO", true), false),
                 (QStringList{"share", "printTicket", "duplicate", "convert"}));
    }

    void aReturnIsKnownBySubtypeOrRefundType()
    {
        QVERIFY(isReturnOrder(order("CO", true, "RM")));
        QVERIFY(isReturnOrder(order("CO", true, Json{{"id", "RM"}})));
        Json byType = order("CO", true);
        // The subtype stays "SO", so just the match with refund type 8 makes this a return. Once
        // that id is reset, the same order is no longer one.
        byType["doctypetarget"]["id"] = 8;
        QVERIFY(isReturnOrder(byType));
        POS::refundDocTypeID.reset();
        QVERIFY(!isReturnOrder(byType));
        QVERIFY(!isReturnOrder(Json()));
    }

    void amountsAndMissingMembersFallBack()
    {
        // An amount sent as text is read as a number, and what is missing becomes zero, an empty
        // list or an empty id.
        const OrderFacts none = orderFacts(Json{{"GrandTotal", "12.50"}});
        QCOMPARE(none.net, 0.0);
        QCOMPARE(none.total, 12.5);
        QVERIFY(none.invoices.empty());
        QVERIFY(!none.id);
        const OrderFacts texts = orderFacts(Json{{"id", "17"}, {"TotalLines", "abc"}, {"GrandTotal", nullptr}});
        QCOMPARE(*texts.id, 17);
        QCOMPARE(texts.total, 0.0);
        // A flag that is not exactly true does not count.
        QVERIFY(!orderFacts(Json{{"hasActiveReturn", "true"}}).activeReturn);
        // A status outside the table keeps its code and a flag.
        const DocStatusStyle unknown = docStatusStyle("XX");
        QCOMPARE(unknown.labelKey, QStringLiteral("XX"));
        QVERIFY(unknown.glyph == StatusGlyph::Unknown);
        // A status added to the table must raise this count, and "DR" must stay first.
        QCOMPARE(docStatusStyles().size(), 9);
        QCOMPARE(docStatusStyles().first().code, QStringLiteral("DR"));
    }

    void theConvertSheetHidesOwnRefundAndReturnTypes()
    {
        // Text and number ids count alike: "7" is dropped as the order's own type 7, 8 as the
        // refund type, and "9" for its subtype "RM". That leaves "10", named through the
        // capitalised "Name", and "x", which is offered without an id under the fallback name.
        POS::docTypesComplete = {Json{{"id", "7"}, {"name", "Orden POS"}, {"DocSubTypeSO", "WR"}},
                                 Json{{"id", 8}, {"name", "Devolución"}, {"DocSubTypeSO", "WR"}},
                                 Json{{"id", "9"}, {"name", "Nota"}, {"DocSubTypeSO", "RM"}},
                                 Json{{"id", "10"}, {"Name", "Cotización"}, {"DocSubTypeSO", "ON"}},
                                 Json{{"id", "x"}, {"DocSubTypeSO", "SO"}}};
        const QList<ConvertTarget> targets = convertTargets(order("CO", true), "Documento");
        QCOMPARE(targets.size(), 2);
        QCOMPARE(*targets[0].id, 10);
        QCOMPARE(targets[0].name, QStringLiteral("Cotización"));
        QVERIFY(!targets[1].id);
        QCOMPARE(targets[1].name, QStringLiteral("Documento"));
        // Only the own and refund types offered: a sheet with no row.
        POS::docTypesComplete = {POS::docTypesComplete[0], POS::docTypesComplete[1]};
        QVERIFY(convertTargets(order("CO", true), "Documento").isEmpty());
    }

    void refundIdsAndFirstInvoices()
    {
        QCOMPARE(*refundOrderId(Json{{"C_Order_ID", "55"}}), 55);
        QCOMPARE(*refundOrderId(Json{{"record_id", 56}}), 56);
        QVERIFY(!refundOrderId(Json{{"id", "abc"}}));
        QCOMPARE(*firstInvoiceId(order("CO", true)), 900);
        // An invoice id sent as text is not accepted, whereas refundOrderId() above reads "55" as
        // 55.
        QVERIFY(!firstInvoiceId(Json{{"C_Invoice", Json::array({Json{{"id", "900"}}})}}));
    }

    // ---- The detail's figures ----

    void taxKeysRoundTheRateToWholePercent_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("key");
        QTest::newRow("7") << 7.0 << "ITBMS (7%)";
        QTest::newRow("7.4") << 7.4 << "ITBMS (7%)";
        QTest::newRow("7.5") << 7.5 << "ITBMS (8%)";
        QTest::newRow("8") << 8.0 << "ITBMS (8%)";
        // Halves go up: 10.5 gives 11, where rounding to the even number would give 10.
        QTest::newRow("10.5") << 10.5 << "ITBMS (11%)";
    }
    void taxKeysRoundTheRateToWholePercent()
    {
        QFETCH(double, rate);
        QFETCH(QString, key);
        // The same line goes through the label and the summary, which must agree on the key.
        const Json line{{"LineNetAmt", 10}, {"C_Tax_ID", {{"Name", "ITBMS"}, {"Rate", rate}}}};
        QCOMPARE(detailLineTaxLabel(line), key);
        const TaxSummary summary = detailTaxSummary(Json{{"C_OrderLine", Json::array({line})}});
        QCOMPARE(summary.size(), size_t(1));
        QCOMPARE(summary[0].first, key);
    }

    void theSummaryRoundsEachLinesTaxAndGroupsByKey()
    {
        // The first tax is 0.70035, rounded to 0.70; the second is 5 at 7.4%, or 0.37. The rounded
        // rate serves the key alone, since 7% would give 0.35. Both lines fall under "ITBMS (7%)"
        // and add up to 1.07.
        const Json lines = Json::array({Json{{"LineNetAmt", 10.005}, {"C_Tax_ID", {{"Name", "ITBMS"}, {"Rate", 7}}}},
                                        Json{{"LineNetAmt", 5}, {"C_Tax_ID", {{"Name", "ITBMS"}, {"Rate", 7.4}}}}});
        const TaxSummary summary = detailTaxSummary(Json{{"C_OrderLine", lines}});
        QCOMPARE(summary.size(), size_t(1));
        QCOMPARE(summary[0].second.tax, 0.70 + 0.37);
        // No lines, or lines of the wrong shape: an empty summary, no failure.
        QVERIFY(detailTaxSummary(Json{{"id", 1}}).empty());
        QVERIFY(detailTaxSummary(Json{{"C_OrderLine", "x"}}).empty());
    }

    void lineDiscountsQuantitiesAndPayments()
    {
        // 2.5 off a list price of 12.5 is 20%. A list price of zero gives no discount instead of a
        // division by zero, and a "Discount" in the record wins over the computed 20.
        QCOMPARE(detailLineDiscount(Json{{"PriceList", 12.5}, {"PriceActual", 10}}), 20.0);
        QCOMPARE(detailLineDiscount(Json{{"PriceList", 0}, {"PriceActual", 10}}), 0.0);
        QCOMPARE(detailLineDiscount(Json{{"Discount", 15}, {"PriceList", 12.5}, {"PriceActual", 10}}), 15.0);
        QCOMPARE(detailQuantityText(2), QStringLiteral("2"));
        QCOMPARE(detailQuantityText(1.5), QStringLiteral("1.50"));
        QCOMPARE(detailTenderName(Json{{"C_POSTenderType_ID", {{"id", 3}, {"identifier", "Efectivo"}}}}),
                 QStringLiteral("Efectivo"));
        QCOMPARE(detailTenderName(Json{{"C_POSTenderType_ID", 3}}), QStringLiteral("3"));
        QCOMPARE(detailTenderName(Json::object()), QStringLiteral("---"));
        QCOMPARE(detailPaymentAmount(Json{{"Amount", 4.5}}), 4.5);
        // A payment without members still counts as an entry.
        QCOMPARE(detailPayments(Json{{"payments", Json::array({Json::object()})}}).size(), size_t(1));
        QVERIFY(detailPayments(Json()).empty());
    }

    void theElectronicInvoiceBlockFollowsTheAnswer_data()
    {
        QTest::addColumn<QString>("info");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("retry");
        QTest::newRow("accepted")
            << R"({"url":"https://fe/q","responseCode":"200","responseMessage":"ok","cInvoiceID":5})" << true << false;
        QTest::newRow("refused, empty message")
            << R"({"url":"https://fe/q","responseCode":"500","responseMessage":"","cInvoiceID":5})" << true << true;
        // An empty code is no failure, so nothing is offered to retry.
        QTest::newRow("no code") << R"({"url":"https://fe/q","responseCode":""})" << true << false;
        // The two flags are independent: without a url the block is hidden, yet code 500 still
        // marks it as failed.
        QTest::newRow("empty url") << R"({"url":"","responseCode":"500"})" << false << true;
    }
    void theElectronicInvoiceBlockFollowsTheAnswer()
    {
        QFETCH(QString, info);
        QFETCH(bool, shown);
        QFETCH(bool, retry);
        const ElectronicInvoiceBlock block = electronicInvoiceBlock(json::parse(info.toUtf8()));
        QCOMPARE(block.shown, shown);
        QCOMPARE(block.failed, retry);
        QVERIFY(!electronicInvoiceBlock(std::nullopt).shown);
    }
};

QUENFOLD_TEST_MAIN(TestOrderCardLogic)
#include "tst_order_card_logic.moc"
