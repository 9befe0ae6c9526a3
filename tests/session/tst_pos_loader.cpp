// Loading of the point-of-sale configuration in both modes.
#include "support/idempiere_shapes.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "API/end_points.h"
#include "API/pos.h"
#include "API/token.h"
#include "platform/async.h"
#include "shared/current_log_message.h"
#include "views/Auth/pos_loader.h"

using namespace shapes;

namespace {
// Searches from the newest entry back, because other parts of a load may log after the one of
// interest. An unknown tag gives an empty string.
QString lastMessage(const QString &tag)
{
    for (qsizetype i = CurrentLogMessage::log.size() - 1; i >= 0; --i)
        if (CurrentLogMessage::log[i].tag == tag)
            return CurrentLogMessage::log[i].message;
    return {};
}
} // namespace

// All tests share one server, and init() restores state, scenario and routes before each of them.
// The load reads the terminal first; POS::cPosID decides the mode, and later reads depend on what
// the terminal row contains. Tests shape that row or single routes and then check the POS values,
// the log and the requests sent.
class TestPosLoader : public QObject
{
    Q_OBJECT
    FakeServer server;
    // Read by the routes at the time of a request, so changes made after init() show in the next
    // load.
    SessionScenario scenario;

    void load() { async::waitFor(session::_loadPOSData(nullptr)); }

private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
    }

    void init()
    {
        resetSessionState();
        scenario = SessionScenario::shop();
        installSessionRoutes(server, scenario);
        server.clearRequests();
        EndPoints::baseURL = server.baseUrl();
        Token::authorization = QStringLiteral("Bearer ") + scenario.accessToken;
        // A terminal id puts the load in point-of-sale mode; backOfficeMode() clears it again to
        // get the other one.
        POS::cPosID = scenario.terminalId;
    }

    void pointOfSaleMode()
    {
        load();
        QVERIFY(POS::isPOSMode);
        QVERIFY(POS::isModifyPrice);
        QCOMPARE(*POS::priceListID, 101);
        QCOMPARE(*POS::priceListVersionID, 1001);
        QCOMPARE(*POS::docTypeID, 135);
        QCOMPARE(*POS::docTypeName, QStringLiteral("POS Order"));
        QCOMPARE(*POS::docTypeFE, QStringLiteral("Factura"));
        QCOMPARE(*POS::docSubTypeSO, QStringLiteral("WR"));
        QCOMPARE(*POS::refundDocTypeID, 136);
        QCOMPARE(*POS::refundDocSubTypeSO, QStringLiteral("RM"));
        QCOMPARE(*POS::defaultCustomerID, 117);
        QCOMPARE(*POS::defaultCustomerName, QStringLiteral("Consumidor Final"));
        QCOMPARE(*POS::warehouseID, 103);
        QCOMPARE(*POS::bankAccountID, 200);
        QCOMPARE(*POS::discountChargeID, 300);
        // Taken from the first tax in the list of the charge's category, unlike principalTaxs
        // below, where a later tax replaces an earlier one.
        QCOMPARE(*POS::discountTaxID, 105);
        QCOMPARE(*POS::discountTaxRate, 7.0);
        // Payment terms belong to the back-office mode; the zero count further down confirms that
        // they were not even requested.
        QVERIFY(!POS::paymentTermID);
        // The last tax of a category wins.
        QCOMPARE(POS::principalTaxs.size(), 2);
        QCOMPARE(POS::principalTaxs[107].at("id").get<qint64>(), 105);
        QCOMPARE(POS::principalTaxs[107].at("isdefault").get<bool>(), true);
        QCOMPARE(*POS::printerHeader1, QStringLiteral("Bienvenido"));
        QVERIFY(!POS::printerHeader3);
        QCOMPARE(*POS::printerFooter1, QStringLiteral("Gracias"));
        QCOMPARE(*EndPoints::yappyBaseURL, QStringLiteral("https://yappy.example"));
        QCOMPARE(*POS::yappyApiKey, scenario.yappyApiKey);
        QCOMPARE(*POS::yappySecretKey, scenario.yappySecretKey);
        QCOMPARE(*POS::yappyGroup, QStringLiteral("GRUPO-1"));
        QCOMPARE(*POS::yappyReceiptUnit, QStringLiteral("CAJA-1"));
        // One entry for the order type and one for the refund type. Both come out of the expanded
        // terminal row, so C_DocType needs no read of its own here.
        QCOMPARE(POS::docTypesComplete.size(), 2);
        // Compared as text, so the order of the keys and the id being a string are part of what is
        // checked.
        QCOMPARE(QString::fromStdString(POS::docTypesComplete[0].dump()),
                 QStringLiteral(R"({"id":"135","name":"POS Order","DocSubTypeSO":"WR","FE_tipoDocumento":"Factura"})"));

        const FakeRequest terminal = server.requestsTo("GET", "/api/v1/models/C_POS").first();
        QCOMPARE(terminal.query("$filter"), QStringLiteral("C_POS_ID eq 1000001"));
        QCOMPARE(terminal.query("$expand"), QStringLiteral("C_DocType_ID,C_DocTypeRefund_ID,C_BankAccount_ID"));
        QCOMPARE(terminal.header("content-type"), QByteArray("application/json; charset=UTF-8"));
        QCOMPARE(terminal.header("authorization"), ("Bearer " + scenario.accessToken).toUtf8());
        QCOMPARE(server.requestsTo("GET", "/api/v1/models/C_TaxCategory").first().query("$expand"),
                 QStringLiteral("C_Tax($select=Name,Rate)"));
        QCOMPARE(server.requestsTo("GET", "/api/v1/models/M_PriceList").first().header("content-type"),
                 QByteArray("application/json"));
        QCOMPARE(server.countTo("GET", "/api/v1/models/C_PaymentTerm"), 0);
        QCOMPARE(server.countTo("GET", "/api/v1/models/C_DocType"), 0);
        for (const LogEntry &e : CurrentLogMessage::log)
            QVERIFY2(e.level != "ERROR", qPrintable(e.message));
    }

    void backOfficeMode()
    {
        POS::cPosID.reset();
        // A stale entry under a key that the server does not send. The size of 2 below shows that
        // the load replaces the table and does not add to it.
        POS::principalTaxs.insert(1, Json::object());
        load();
        QVERIFY(!POS::isPOSMode);
        // With no terminal chosen the query still goes out, with null in place of the id. No
        // terminal comes back, and the load goes on in back-office mode.
        QCOMPARE(server.requestsTo("GET", "/api/v1/models/C_POS").first().query("$filter"),
                 QStringLiteral("C_POS_ID eq null"));
        QCOMPARE(*POS::priceListID, 101);
        QCOMPARE(*POS::priceListVersionID, 1001);
        QCOMPARE(*POS::paymentTermID, 105);
        QCOMPARE(POS::principalTaxs.size(), 2);
        // In this mode the types come from a C_DocType query, which also finds one without
        // FE_tipoDocumento. That type is kept, with null as its value.
        QCOMPARE(POS::docTypesComplete.size(), 3);
        QVERIFY(POS::docTypesComplete[2].at("FE_tipoDocumento").is_null());
        QCOMPARE(POS::docTypesComplete[2].at("DocSubTypeSO").get<std::string>(), "SO");
        // The raw query is compared, so the encoding of spaces, quotes and commas and the order of
        // the parameters are fixed as well.
        QCOMPARE(server.requestsTo("GET", "/api/v1/models/C_DocType").first().rawQuery,
                 QStringLiteral(
                     "$filter=DocBaseType%20eq%20%27SOO%27&$orderby=Name&$select=Name%2CDocSubTypeSO%2CFE_tipoDocumento"
                     "&$top=100&$skip=0"));
        QCOMPARE(server.countTo("GET", "/api/v1/models/QVR_POSPrinterConfig"), 0);

        // A later silent sign-in keeps the price list found before.
        server.clearRequests();
        // The price list id is already set from the first load, so the search for the default list
        // is not made again. The loop also passes if no price list request is sent at all.
        load();
        for (const FakeRequest &r : server.requestsTo("GET", "/api/v1/models/M_PriceList"))
            QVERIFY(!r.query("$filter").contains("IsDefault"));
    }

    void discountTaxFailures_data()
    {
        // Each change breaks one link in the chain from charge to category to first tax to rate.
        // The messages name charge 300 and category 107, the ids used in the scenario.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("charge without tax category") << "noCategory"
                                                     << "Configuración fiscal del descuento no disponible: Exception: "
                                                        "El charge 300 no tiene C_TaxCategory_ID configurado.";
        QTest::newRow("category without taxes") << "noTaxes"
                                                << "Configuración fiscal del descuento no disponible: Exception: La "
                                                   "categoría 107 no tiene impuestos configurados.";
        QTest::newRow("tax without rate") << "noRate"
                                          << "Configuración fiscal del descuento no disponible: Exception: El primer "
                                             "impuesto de la categoría 107 no tiene ID o Rate válido.";
        QTest::newRow("charge read fails")
            << "chargeError"
            << R"(Configuración fiscal del descuento no disponible: Exception: No se pudo consultar C_Charge: 500 {"title":"Error","status":500})";
    }

    void discountTaxFailures()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        // A value left from an earlier load; a failure has to clear it, or a discount would go on
        // using the old tax.
        POS::discountTaxID = 1;
        if (change == "noCategory")
            scenario.charge.erase("C_TaxCategory_ID");
        if (change == "noTaxes")
            scenario.taxCategory.erase("C_Tax");
        // Text that cannot be read as a number counts as a missing rate.
        if (change == "noRate")
            scenario.taxCategory["C_Tax"][0]["Rate"] = "siete";
        if (change == "chargeError")
            server.route("GET", "/api/v1/models/C_Charge",
                         [](const FakeRequest &) { return FakeResponse::error(500, "Error"); });
        load();
        QCOMPARE(lastMessage("_loadDiscountTaxConfig"), message);
        QVERIFY(!POS::discountTaxID);
        QVERIFY(!POS::discountTaxRate);
        // Only the tax values are lost. The charge id stays, and the rest of the point-of-sale
        // setup has gone through.
        QCOMPARE(*POS::discountChargeID, 300);
        QVERIFY(POS::isPOSMode);
    }

    void terminalVariants()
    {
        // No discount charge, no refund type, bank account as text, Yappy without receipt unit.
        scenario.terminal["POS_Discount_Charge_ID"]["id"] = 0;
        scenario.terminal.erase("C_DocTypeRefund_ID");
        // The bank account arrives as bare text instead of a reference object; "4711" is still
        // read as the number 4711.
        scenario.terminal["C_BankAccount_ID"] = "4711";
        scenario.terminal.erase("QVR_YappyReceiptUnit_ID");
        POS::yappyApiKey = QStringLiteral("earlier");
        load();
        // An id of 0 means that no charge is set, so neither the charge nor its tax is looked up.
        QCOMPARE(server.countTo("GET", "/api/v1/models/C_Charge"), 0);
        QVERIFY(!POS::discountChargeID);
        QCOMPARE(POS::docTypesComplete.size(), 1);
        QCOMPARE(*POS::bankAccountID, 4711);
        // Without a receipt unit none of the Yappy tables is read, and a key set earlier is left
        // as it was.
        QCOMPARE(server.countTo("GET", "/api/v1/models/QVR_YappyConf"), 0);
        QCOMPARE(server.countTo("GET", "/api/v1/models/QVR_YappyGroup"), 0);
        QCOMPARE(*POS::yappyApiKey, QStringLiteral("earlier"));
        QVERIFY(!POS::yappyReceiptUnit);

        // Text that is no number gives no id, and the 4711 of the load before must not remain.
        scenario.terminal["C_BankAccount_ID"] = "caja";
        load();
        QVERIFY(!POS::bankAccountID);
    }

    void terminalReadFailures()
    {
        auto &ui = installFakeSessionUi();
        // One entry from before, to show that a failed terminal read leaves the document types
        // alone.
        POS::docTypesComplete = {Json{{"id", "1"}}};
        server.route("GET", "/api/v1/models/C_POS",
                     [](const FakeRequest &) { return FakeResponse::error(500, "Error", "x"); });
        load();
        QCOMPARE(
            lastMessage("_loadPOSData"),
            QStringLiteral(
                R"(Error al cargar loadPOSData, código: 500, detalle: {"title":"Error","status":500,"detail":"x"})"));
        QCOMPARE(POS::docTypesComplete.size(), 1);
        // The load stops at the failed terminal read and sends none of the reads that would
        // follow. An HTTP status is only logged; the session goes on.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(ui.loginRequests, 0);

        // A dropped connection ends the session.
        server.route("GET", "/api/v1/models/C_POS", [](const FakeRequest &) { return FakeResponse::dropConnection(); });
        load();
        QVERIFY(lastMessage("_loadPOSData").startsWith("Excepción en loadPOSData: "));
        // Unlike the 500 above, a connection that breaks raises an exception in the load, which
        // removes the token and asks for a new sign-in.
        QCOMPARE(ui.loginRequests, 1);
        QVERIFY(!Token::authorization);
        // Takes the fake interface out again, so that later tests do not run with it.
        SessionUi::setCurrent(nullptr);
    }

    void taxTableFailureKeepsTaxes()
    {
        // An entry from before that both failures below have to leave in place.
        POS::principalTaxs.insert(9, Json{{"id", 9}});
        server.route("GET", "/api/v1/models/C_Tax",
                     [](const FakeRequest &) { return FakeResponse::error(503, "Unavailable"); });
        async::waitFor(fetchTaxs());
        QCOMPARE(lastMessage("fetchTaxs"),
                 QStringLiteral("Excepción al obtener impuesto: Error al cargar los impuestos: 503"));
        QCOMPARE(POS::principalTaxs.size(), 1);
        // A 200 whose body has a row count but no list of rows. It is treated like a failed read:
        // the taxes already held are kept and not replaced by an empty table.
        server.route("GET", "/api/v1/models/C_Tax",
                     [](const FakeRequest &) { return FakeResponse::raw(200, R"({"row-count":1})"); });
        async::waitFor(fetchTaxs());
        QCOMPARE(POS::principalTaxs.size(), 1);
    }
};

QUENFOLD_TEST_MAIN(TestPosLoader)
#include "tst_pos_loader.moc"
