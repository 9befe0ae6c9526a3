/*
 * Tests how an order is found to have an active return, by running hasActiveReturnForOrder and its
 * helpers against the fake server. A return shows up either as a credit note whose
 * RelatedInvoice_ID names one of the order's invoices, or as a return order whose Ref_Order_ID
 * names the order; voided and reversed ones do not count. The tests insert rows with order() and
 * invoice(), run check(), then look at the answer or at the requests the fake recorded. The
 * fixture makes a new fake and resets the document type cache before each test, which the request
 * counts rely on.
 */
#include "order_fixture.h"
#include "support/test_environment.h"

#include <QtTest>

class TestActiveReturnCheck : public QObject
{
    Q_OBJECT
    OrderFixture fx;
    // Read again in init(), because the id belongs to the fake server made for that test.
    qint64 creditNoteType = 0;

    qint64 order(const Json &extra = Json::object())
    {
        Json columns{{"AD_Client_ID", DemoShop::kClientId},
                     {"C_BPartner_ID", DemoShop::kCashCustomerId},
                     {"DocStatus", "CO"},
                     {"C_DocTypeTarget_ID", fx.docTypeId("Orden POS")}};
        // Values in `extra` replace the defaults of the same name, so {"DocStatus", "VO"} turns
        // the completed order into a voided one, while Ref_Order_ID is simply added.
        columns.update(extra);
        return fx.fake->insert("C_Order", columns);
    }
    // An empty `status` leaves the DocStatus column out of the row altogether, which is how a note
    // of unknown status is made.
    qint64 invoice(qint64 orderId, qint64 docType, std::optional<qint64> related = std::nullopt,
                   std::optional<QString> status = QStringLiteral("CO"))
    {
        Json columns{{"AD_Client_ID", DemoShop::kClientId}, {"C_Order_ID", orderId}, {"C_DocType_ID", docType}};
        if (related)
            columns["RelatedInvoice_ID"] = *related;
        if (status)
            columns["DocStatus"] = status->toStdString();
        return fx.fake->insert("C_Invoice", columns);
    }
    int count(const char *table) { return fx.countTo("GET", QStringLiteral("/api/v1/models/") + table); }
    bool check(qint64 orderId) { return async::waitFor(hasActiveReturnForOrder(orderId)); }

private slots:
    void init()
    {
        fx.setUp();
        fx.fake->setListColumn(
            "DocStatus",
            {{"DR", "Drafted"}, {"CO", "Completed"}, {"VO", "Voided"}, {"RE", "Reversed"}, {"CL", "Closed"}});
        creditNoteType = fx.docTypeId("Nota de crédito");
    }
    void cleanup() { fx.tearDown(); }

    void nothingToAskWithoutIds()
    {
        // One record has an id that is not a number and the other has none, so no order is left to
        // ask about and no request may go out.
        const auto ids = async::waitFor(fetchActiveReturnOrderIds({Json{{"id", "abc"}}, Json{{"name", "x"}}}));
        QVERIFY(ids.isEmpty());
        QVERIFY(fx.fake->server().requests().isEmpty());
    }

    void creditNotesByStatus()
    {
        const qint64 invoiceType = fx.docTypeId("Factura");
        const struct
        {
            std::optional<QString> status;
            bool active;
        } cases[] = {
            {QStringLiteral("VO"), false}, {QStringLiteral("RE"), false}, {QStringLiteral("DR"), true},
            {QStringLiteral("CO"), true},  {std::nullopt, true},
        };
        for (const auto &c : cases) {
            const qint64 o = order();
            const qint64 inv = invoice(o, invoiceType);
            // The note belongs to a second, new order, so RelatedInvoice_ID is its only link to
            // `o`. With no status it still counts as active: only a known void or reversal rules a
            // note out.
            invoice(order(), creditNoteType, inv, c.status);
            QCOMPARE(check(o), c.active);
        }
        // The document types were read once for all of these checks.
        QCOMPARE(count("C_DocType"), 1);
    }

    void ordersWithoutOrWithOnlyCreditNoteInvoices()
    {
        const qint64 bare = order();
        QVERIFY(!check(bare));
        // Its invoices and the return orders were asked; no credit-note query.
        QCOMPARE(count("C_Invoice"), 1);
        QCOMPARE(count("C_Order"), 1);
        fx.fake->server().clearRequests();
        const qint64 note = order();
        const qint64 ownNote = invoice(note, creditNoteType);
        // Here the document type is an object with an id, the expanded form of the reference.
        const Json invoices = Json::array({Json{{"id", ownNote}, {"C_DocType_ID", Json{{"id", creditNoteType}}}}});
        QVERIFY(!async::waitFor(hasActiveReturnForOrder(note, invoices)));
        QCOMPARE(count("C_Invoice"), 0); // given invoices, and the only one is a credit note
    }

    void returnOrders()
    {
        const qint64 source = order();
        const qint64 returnType = fx.docTypeId("Devolución POS");
        // The voided return comes first and must leave the source free; the draft added next is
        // enough to make it active, so a return need not be completed to count.
        order({{"Ref_Order_ID", source}, {"C_DocTypeTarget_ID", returnType}, {"DocStatus", "VO"}});
        QVERIFY(!check(source));
        order({{"Ref_Order_ID", source}, {"C_DocTypeTarget_ID", returnType}, {"DocStatus", "DR"}});
        QVERIFY(check(source));

        // Another subtype counts only as the terminal's return type.
        const Json standard = Json::parse(R"({"C_DocTypeTarget_ID":{"id":77,"DocSubTypeSO":{"id":"SO"}}})");
        // Type 77 with subtype SO matches while the terminal's return type is 77 and stops
        // matching at 78. Subtype RM, given here as plain text, matches whatever the type's id.
        POS::refundDocTypeID = 77;
        QVERIFY(_isReturnOrderRecord(standard));
        POS::refundDocTypeID = 78;
        QVERIFY(!_isReturnOrderRecord(standard));
        QVERIFY(_isReturnOrderRecord(Json::parse(R"({"C_DocTypeTarget_ID":{"id":1,"DocSubTypeSO":"RM"}})")));
        QVERIFY(!_isReturnOrderRecord(Json::parse(R"({"C_DocTypeTarget_ID":77})")));
        QVERIFY(!_isActiveReturnStatus(Json::parse(R"({"id":"RE"})")));
        QVERIFY(_isActiveReturnStatus(Json()));
    }

    void returnOrdersArePaged()
    {
        const qint64 source = order();
        const qint64 returnType = fx.docTypeId("Devolución POS");
        // All 250 are voided, so none can settle the answer early and every page has to be read:
        // 100, 100 and then 50, a short page that ends the reading after $skip 200.
        for (int i = 0; i < 250; ++i)
            order({{"Ref_Order_ID", source}, {"C_DocTypeTarget_ID", returnType}, {"DocStatus", "VO"}});
        QVERIFY(!check(source));
        QStringList skips;
        for (const FakeRequest &r : fx.requestsTo("GET", "/api/v1/models/C_Order"))
            skips << r.query("$skip");
        QCOMPARE(skips, QStringList({"0", "100", "200"}));
        const FakeRequest first = fx.requestsTo("GET", "/api/v1/models/C_Order").first();
        QCOMPARE(first.query("$filter"), QStringLiteral("(Ref_Order_ID eq %1)").arg(source));
        QCOMPARE(first.query("$top"), QStringLiteral("100"));
        QCOMPARE(first.query("$expand"), QStringLiteral("C_DocTypeTarget_ID"));
    }

    void documentTypesCachedPerScope()
    {
        const qint64 o = order();
        check(o);
        check(o);
        QCOMPARE(count("C_DocType"), 1);
        const FakeRequest read = fx.requestsTo("GET", "/api/v1/models/C_DocType").first();
        QCOMPARE(read.query("$filter"), QStringLiteral("DocBaseType eq 'ARC' and IsSOTrx eq true"));
        QCOMPARE(read.query("$select"), QStringLiteral("C_DocType_ID,DocBaseType"));
        QVERIFY(async::waitFor(fetchReturnInvoiceDocTypeIds()).contains(creditNoteType));
        // The cached types belong to the role they were read under, so changing it forces a second
        // read although the order is the same.
        Token::roleId = DemoShop::kAdminRoleId;
        check(o);
        QCOMPARE(count("C_DocType"), 2);
    }

    void refusals()
    {
        const qint64 o = order();
        invoice(o, fx.docTypeId("Factura"));
        // Reads of C_Invoice share one path, so the filter tells them apart: one that opens with a
        // parenthesis fails with 500, any other gets invoice 5 of type 1.
        fx.fake->server().routeRegex("GET", "/api/v1/models/C_Invoice", [](const FakeRequest &r) {
            if (r.query("$filter").startsWith("("))
                return FakeResponse::error(500, "Server", "caído");
            return FakeResponse::json(Json{{"records", Json::array({Json{{"id", 5}, {"C_DocType_ID", 1}}})}});
        });
        bool raised = false;
        try {
            check(o);
        } catch (const std::exception &e) {
            // Caught by hand because the text matters too: it must carry the server's status, and
            // a failed read must raise instead of passing for an order without returns.
            raised = QString::fromUtf8(e.what()).contains("No se pudo validar si la factura tiene devoluciones (500).");
        }
        QVERIFY(raised);
        QVERIFY(fx.logged("Validación de devoluciones 500: ", "fetchActiveReturnOrderIds", "ERROR"));
        fx.fake->server().route("GET", "/api/v1/models/C_Order",
                                [](const FakeRequest &) { return FakeResponse::raw(200, "[]"); });
        QVERIFY_THROWS_EXCEPTION(std::exception, check(o));
    }
};

QUENFOLD_TEST_MAIN(TestActiveReturnCheck)
#include "tst_active_return_check.moc"
