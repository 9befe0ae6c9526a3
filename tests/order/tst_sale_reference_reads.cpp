/*
 * Checks the reads that fill a sale's choices and defaults against a fake server: the request that
 * goes out, the rows made from the answer, and what a failure leaves behind. A test replaces a
 * table's GET route where it needs a special answer, runs the coroutine to its end with
 * async::waitFor, then looks at the result, the recorded requests and the log. Most reads hand
 * back rows with a failed flag, but the document actions go into the global POS::documentActions,
 * so those tests set that list first and compare it afterwards.
 */
#include "order_fixture.h"
#include "support/test_environment.h"
#include "views/Home/order/sale/sale_reference_reads.h"

#include "shared/localization/localization.h"

#include <QtTest>

// Qt Test runs init before and cleanup after each test function, and again for each data row, so
// every row works on a fixture set up for it.
class TestSaleReferenceReads : public QObject
{
    Q_OBJECT
    OrderFixture fx;

    // The count comes from the JSON value's own size, so records need not be an array: Json("x")
    // has size 1 and goes out as a string under "records", which taxes() uses as a malformed
    // answer.
    void answer(const QString &table, const Json &records)
    {
        // The handler runs when a request arrives, after this method has returned, so it must hold
        // the records by value.
        fx.fake->server().route("GET", QStringLiteral("/api/v1/models/") + table, [records](const FakeRequest &) {
            return FakeResponse::json(Json{{"row-count", records.size()}, {"records", records}});
        });
    }
    void refuse(const QString &table, int status)
    {
        fx.fake->server().route("GET", QStringLiteral("/api/v1/models/") + table,
                                [status](const FakeRequest &) { return FakeResponse::error(status, "Error"); });
    }

private slots:
    void init() { fx.setUp(); }
    void cleanup() { fx.tearDown(); }

    void tenderTypes()
    {
        const QList<Json> methods = async::waitFor(fetchPaymentMethods()).rows;
        QCOMPARE(methods.size(), 5);
        const FakeRequest r = fx.requestsTo("GET", "/api/v1/models/C_POSTenderType").first();
        QCOMPARE(r.query("$select"), QStringLiteral("Name,TenderType,Value"));
        QCOMPARE(r.query("$orderby"), QStringLiteral("Value"));
        QCOMPARE(r.header("content-type"), QByteArray("application/json; charset=UTF-8"));
        // Comparing the dumped text fixes the order of the keys and rules out extra ones, which
        // single lookups would miss.
        QCOMPARE(
            QString::fromStdString(methods[0].dump()),
            QStringLiteral(R"({"id":%1,"name":"Efectivo","tenderType":"Efectivo","tenderTypeID":"X","isCash":true,)"
                           R"("isRetireDiscount":false,"isGlobalDiscount":false,"isDiscount":false})")
                .arg(fx.tenderId("Efectivo")));
        // The positions rest on the fixture's five tenders and their order. Row 3 carries two
        // flags at once: a retiree discount also counts as a discount.
        QCOMPARE(methods[3]["isRetireDiscount"], Json(true));
        QCOMPARE(methods[3]["isDiscount"], Json(true));
        QCOMPARE(methods[4]["isGlobalDiscount"], Json(true));
        QCOMPARE(methods[1]["isCash"], Json(false));

        // A record without TenderType still becomes a row: the type text falls back to
        // "Desconocido", its id is null and the discount flag stays false.
        answer("C_POSTenderType", Json::array({Json{{"id", 1}, {"Name", "Vale"}}}));
        const QList<Json> bare = async::waitFor(fetchPaymentMethods()).rows;
        QCOMPARE(bare[0]["tenderType"], Json("Desconocido"));
        QVERIFY(bare[0]["tenderTypeID"].is_null());
        QCOMPARE(bare[0]["isDiscount"], Json(false));

        // The status is 200 here, so only the unreadable body can make the read fail.
        fx.fake->server().route("GET", "/api/v1/models/C_POSTenderType",
                                [](const FakeRequest &) { return FakeResponse::raw(200, "no es json"); });
        QVERIFY(async::waitFor(fetchPaymentMethods()).failed);
        QVERIFY(fx.logged("Excepción al obtener métodos de pago: ", "fetchPaymentMethods", "ERROR"));
    }

    void taxes()
    {
        const QList<Json> taxes = async::waitFor(fetchTax()).rows;
        QCOMPARE(taxes.size(), 3);
        QStringList keys;
        // Iterating keeps the keys in the order the row holds them, so the comparison checks order
        // as well as names.
        for (auto it = taxes[0].begin(); it != taxes[0].end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys, QStringList({"id", "name", "rate", "istaxexempt", "issalestax", "isdefault"}));
        refuse("C_Tax", 404);
        QVERIFY(async::waitFor(fetchTax()).failed);
        QVERIFY(fx.logged("Excepción al obtener impuesto: Exception: Error al cargar los impuestos: 404", "fetchTax",
                          "ERROR"));
        // Valid JSON of the wrong shape, a string where the list belongs, has to count as a failed
        // read too.
        answer("C_Tax", Json("x"));
        QVERIFY(async::waitFor(fetchTax()).failed);
    }

    void documentActions()
    {
        const qint64 docType = fx.docTypeId("Orden POS");
        auto row = [](const char *identifier) {
            return Json{{"AD_Ref_List_ID", Json{{"id", 1}, {"identifier", identifier}}}};
        };
        // Six rows become four codes: the repeated Complete appears once, the lower-case spelling
        // adds no entry of its own, and DR stands where "<None>" was.
        answer("AD_Document_Action_Access",
               Json::array({row("Complete"), row("Complete"), row("complete"), row("Void"), row("<None>"),
                            row("ApprovePromotion")}));
        // The stale XX entry shows that a successful read replaces the list: it is missing from
        // the codes expected below.
        POS::documentActions = {{{"code", "XX"}}};
        QVERIFY(async::waitFor(fetchDocumentActions(docType)));
        QStringList codes;
        for (const auto &a : POS::documentActions)
            codes << a.value("code");
        QCOMPARE(codes, QStringList({"CO", "VO", "DR", "APr"}));
        QCOMPARE(POS::documentActions[2].value("name"), QStringLiteral("Borrador"));
        // The screen names draft, prepare and complete in its own language.
        const QString language = Localization::instance().language();
        // Each row gives code, stored name, Spanish text and English text. VO is the contrast: its
        // stored name is shown unchanged in both languages.
        const QList<std::tuple<const char *, const char *, QString, QString>> shown = {
            {"DR", "Borrador", "Borrador", "Draft"},
            {"PR", "Preparar", "Preparar", "Prepare"},
            {"CO", "Completar", "Completar", "Complete"},
            {"VO", "Anular", "Anular", "Anular"},
        };
        for (const auto &[code, name, spanish, english] : shown) {
            const QMap<QString, QString> action{{"code", code}, {"name", QString::fromUtf8(name)}};
            Localization::instance().setLanguage("es");
            QCOMPARE(documentActionText(action), spanish);
            Localization::instance().setLanguage("en");
            QCOMPARE(documentActionText(action), english);
        }
        // The language belongs to the shared Localization instance, so it is put back for whatever
        // runs next.
        Localization::instance().setLanguage(language);
        const FakeRequest r = fx.requestsTo("GET", "/api/v1/models/AD_Document_Action_Access").first();
        QCOMPARE(r.query("$filter"),
                 QStringLiteral("AD_Role_ID eq %1 AND C_DocType_ID eq %2").arg(DemoShop::kCashierRoleId).arg(docType));
        QCOMPARE(r.header("content-type"), QByteArray("application/json"));

        // A failed read leaves the list it had: a refusal, no answer, no role.
        refuse("AD_Document_Action_Access", 500);
        QVERIFY(!async::waitFor(fetchDocumentActions(docType)));
        // Four is what the successful read above left: CO, VO, DR and APr.
        QCOMPARE(POS::documentActions.size(), 4);
        QVERIFY(fx.logged("Error al obtener acciones de documento: 500", "fetchDocumentActions", "ERROR"));
        fx.fake->server().route("GET", "/api/v1/models/AD_Document_Action_Access",
                                [](const FakeRequest &) { return FakeResponse::dropConnection(); });
        QVERIFY(!async::waitFor(fetchDocumentActions(docType)));
        // The request filters on the session's role, so without one the read must report failure
        // and leave the list alone.
        Token::roleId.reset();
        QVERIFY(!async::waitFor(fetchDocumentActions(docType)));
        QCOMPARE(POS::documentActions.size(), 4);
    }

    void salesRepresentatives()
    {
        // Only the second partner yields a row: the first has no user and the third has no Name.
        // The row takes its id from the partner's first user, so 21 rather than 2 or 22, and its
        // name from the partner.
        answer("C_BPartner",
               Json::array({
                   Json{{"id", 1}, {"Name", "Sin usuario"}},
                   Json{{"id", 2},
                        {"Name", "Dos usuarios"},
                        {"AD_User", Json::array({Json{{"id", 21}}, Json{{"id", 22}}})}},
                   Json{{"id", 3}, {"AD_User", Json::array({Json{{"id", 31}}})}},
               }));
        const QList<Json> reps = async::waitFor(fetctSalesRep()).rows;
        QCOMPARE(reps.size(), 1);
        QCOMPARE(QString::fromStdString(reps[0].dump()), QStringLiteral(R"({"id":21,"name":"Dos usuarios"})"));
        const FakeRequest r = fx.requestsTo("GET", "/api/v1/models/C_BPartner").first();
        QCOMPARE(r.query("$expand"), QStringLiteral("AD_User($select=Name)"));
        QCOMPARE(r.query("$filter"), QStringLiteral("IsSalesRep eq true"));
        // A partner without AD_User is merely skipped, but one whose AD_User is not a list fails
        // the whole read.
        answer("C_BPartner", Json::array({Json{{"id", 2}, {"Name", "x"}, {"AD_User", "no"}}}));
        QVERIFY(async::waitFor(fetctSalesRep()).failed);
        QVERIFY(fx.logged("Excepción al obtener los representantes comerciales: ", "fetctSalesRep"));
    }

    // The lists a sale is booked with tell a failed read from an empty list:
    // only an empty list the server sent is one.
    void aFailedReadIsNoEmptyList_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("failed");
        for (const char *table : {"C_Tax", "C_POSTenderType", "C_BPartner", "AD_Document_Action_Access"}) {
            // Qt Test stores these plain C strings as QString, which matches the column types
            // declared above.
            QTest::addRow("%s, an empty list", table) << table << "empty" << false;
            QTest::addRow("%s, 500", table) << table << "500" << true;
            QTest::addRow("%s, no answer", table) << table << "none" << true;
            QTest::addRow("%s, a page in place of JSON", table) << table << "page" << true;
        }
    }
    void aFailedReadIsNoEmptyList()
    {
        QFETCH(QString, table);
        // This local hides the member function of the same name, so the route below is set
        // directly.
        QFETCH(QString, answer);
        QFETCH(bool, failed);
        fx.fake->server().route("GET", QStringLiteral("/api/v1/models/") + table, [answer](const FakeRequest &) {
            if (answer == QLatin1String("500"))
                return FakeResponse::error(500, "Error");
            if (answer == QLatin1String("none"))
                return FakeResponse::dropConnection();
            // A success status with a web page as its body: the status alone must not decide that
            // the read worked.
            if (answer == QLatin1String("page"))
                return FakeResponse::htmlPage(200);
            return FakeResponse::json(Json{{"row-count", 0}, {"records", Json::array()}});
        });
        const QList<QMap<QString, QString>> before{{{"code", "CO"}, {"name", "Completar"}}};
        // One entry beforehand makes both outcomes visible: it is gone after an empty answer and
        // still there after a failure.
        POS::documentActions = before;
        ReferenceRead read;
        if (table == QLatin1String("C_Tax")) {
            read = async::waitFor(fetchTax());
        } else if (table == QLatin1String("C_POSTenderType")) {
            read = async::waitFor(fetchPaymentMethods());
        } else if (table == QLatin1String("C_BPartner")) {
            read = async::waitFor(fetctSalesRep());
        } else {
            // This read returns success and keeps its rows in the global list, so its result is
            // turned round to fit the shared check, and read.rows stays empty.
            read.failed = !async::waitFor(fetchDocumentActions(fx.docTypeId("Orden POS")));
            // A failed read keeps the list; an empty answer empties it.
            QCOMPARE(POS::documentActions.isEmpty(), !failed);
        }
        QCOMPARE(read.failed, failed);
        // The rows are empty in all cases, so the failed flag is all that tells a failure from an
        // empty list.
        QVERIFY(read.rows.isEmpty());
    }

    void customerAddressFlag()
    {
        // With neither an argument nor a default customer there is nobody to look up: the answer
        // is no, and no request may go out. This has to run before the reads below add requests.
        POS::defaultCustomerID.reset();
        QVERIFY(!async::waitFor(fetchBPartnerHasLocation(nullptr, std::nullopt)));
        QVERIFY(fx.fake->server().requests().isEmpty());
        // Not stored yet: read from the server.
        std::optional<qint64> withAddress;
        // Takes the first customer that has a location from the fake's own records, so no id is
        // fixed here.
        for (const Json &location : fx.fake->records("C_BPartner_Location")) {
            const auto partner = json::refId(location, "C_BPartner_ID");
            if (partner && fx.fake->record("C_BPartner", *partner).value("IsCustomer", false) == true) {
                withAddress = partner;
                break;
            }
        }
        // An empty value would only repeat the case without a customer above.
        QVERIFY(withAddress);
        QVERIFY(async::waitFor(fetchBPartnerHasLocation(nullptr, withAddress)));
        QVERIFY(async::waitFor(fetchBPartnerHasLocation(nullptr, DemoShop::kCashCustomerId)));
        // Inserted without any C_BPartner_Location record, so the expected answer is no.
        const qint64 withoutAddress = fx.fake->insert(
            "C_BPartner", Json{{"Value", "SD"}, {"Name", "Sin Dirección"}, {"IsCustomer", true}, {"IsActive", true}});
        QVERIFY(!async::waitFor(fetchBPartnerHasLocation(nullptr, withoutAddress)));
    }

    void expectedDocumentNumber()
    {
        const qint64 docType = fx.docTypeId("Orden POS");
        // The number takes two reads: the document type gives the id of its sequence, and that id
        // gives the number as text.
        const auto sequence = async::waitFor(getDocNoSequenceID(docType));
        QVERIFY(sequence);
        QCOMPARE(async::waitFor(getDocNoSequence(*sequence)), std::optional<QString>("1000"));
        // A document type without a sequence has none; an unknown one is a failure.
        QVERIFY(!async::waitFor(getDocNoSequenceID(fx.docTypeId("Factura"))));
        QVERIFY(!async::waitFor(getDocNoSequenceID(999999)));
        QVERIFY(fx.logged("Error en getDocNoSequenceID: ", "getDocNoSequenceID"));
        refuse("AD_Sequence", 500);
        // The sequence id is still the good one from the start, so this failure belongs to the
        // second read alone.
        QVERIFY(!async::waitFor(getDocNoSequence(*sequence)));
        // The log names this function with a leading underscore, unlike the function called here.
        QVERIFY(fx.logged("Error en _getDocNoSequence: 500, ", "_getDocNoSequence"));
    }
};

// Q_OBJECT in a .cpp file needs its generated .moc included after the class; Qt Test finds the
// private slots through that meta-object data.
QUENFOLD_TEST_MAIN(TestSaleReferenceReads)
#include "tst_sale_reference_reads.moc"
