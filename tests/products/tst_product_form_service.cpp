// The server calls of the product forms against the fake server: the exact
// request bodies, each failure text, and that writes which reached the server
// are never reported as failed.
#include "support/fake_idempiere.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "API/end_points.h"
#include "API/token.h"
#include "platform/async.h"
#include "platform/http_client.h"
#include "views/Home/product/product_form_service.h"

#include <QtTest>
#include <stdexcept>

class TestProductFormService : public QObject
{
    Q_OBJECT

    FakeIdempiere *fake = nullptr;
    int invalidations = 0;
    bool invalidationFails = false;

    QList<FakeRequest> sent(const QByteArray &method, const QString &path) const
    {
        return fake->server().requestsTo(method, path);
    }
    static QString bodyOf(const FakeRequest &r) { return QString::fromUtf8(r.body); }
    ActionResult create(QString sku, QString price = QStringLiteral("12"), QString upc = {})
    {
        return async::waitFor(postProduct(nullptr, QStringLiteral("Café"), sku, upc, price, QStringLiteral("I"), 5, 7));
    }
    ActionResult update(QString sku, QString upc, QString price = QStringLiteral("12"))
    {
        return async::waitFor(
            putProduct(nullptr, 900, QStringLiteral("Té verde"), sku, upc, price, QStringLiteral("S"), 5, 7));
    }
    void failRoute(const QByteArray &method, const QString &path)
    {
        fake->server().route(method, path, [](const FakeRequest &) { return FakeResponse::error(500, "boom"); });
    }

private slots:
    void initTestCase()
    {
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
        setProductInvalidatorForTests([this](qint64) -> QCoro::Task<> {
            ++invalidations;
            if (invalidationFails)
                throw std::runtime_error("caja no disponible");
            co_return;
        });
    }

    void init()
    {
        resetSessionState();
        fake = new FakeIdempiere(this);
        QVERIFY(fake->start());
        fake->setAuthRequired(false);
        EndPoints::baseURL = fake->baseUrl();
        Token::authorization = QStringLiteral("Bearer test-token");
        fake->insert("M_PriceList", {{"id", 101}, {"Name", "Ventas"}, {"IsSOPriceList", true}, {"IsDefault", true}});
        fake->insert("M_PriceList_Version", {{"id", 201}, {"M_PriceList_ID", 101}, {"Name", "2026"}});
        fake->insert("M_Product", {{"id", 900}, {"Name", "Té"}, {"SKU", "TE-1"}, {"Value", "TE-1"}});
        fake->insert("M_ProductPrice",
                     {{"id", 301}, {"M_Product_ID", 900}, {"M_PriceList_Version_ID", 201}, {"PriceStd", 3.5}});
        fake->insert("M_ProductPrice",
                     {{"id", 302}, {"M_Product_ID", 900}, {"M_PriceList_Version_ID", 202}, {"PriceStd", 4.0}});
        fake->declareTable("M_Product_Category");
        fake->declareTable("C_TaxCategory");
        invalidations = 0;
        invalidationFails = false;
    }

    void cleanup()
    {
        delete fake;
        fake = nullptr;
    }

    void createSendsBodiesInOrder_data()
    {
        QTest::addColumn<QString>("sku");
        QTest::addColumn<QString>("upc");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("productBody");
        QTest::newRow("no codes") << ""
                                  << ""
                                  << "SKU eq ''"
                                  << R"({"Name":"Café","C_UOM_ID":100,"M_Product_Category_ID":5,"C_TaxCategory_ID":7,)"
                                     R"("Value":"Café","IsSold":true,"ProductType":"I"})";
        QTest::newRow("quoted sku")
            << "O'B-1"
            << "7501"
            << "contains(SKU,'O_B-1')"
            << R"({"Name":"Café","C_UOM_ID":100,"M_Product_Category_ID":5,"C_TaxCategory_ID":7,)"
               R"("SKU":"O'B-1","UPC":"7501","Value":"O'B-1","IsSold":true,"ProductType":"I"})";
    }
    void createSendsBodiesInOrder()
    {
        QFETCH(QString, sku);
        QFETCH(QString, upc);
        QFETCH(QString, filter);
        QFETCH(QString, productBody);
        const ActionResult result = create(sku, QStringLiteral("12"), upc);
        QVERIFY2(json::boolean(result, "success"), json::dump(result).constData());
        QCOMPARE(json::text(result, "message"), QStringLiteral("Producto creado con éxito."));
        const qint64 id = json::integer(result["product"], "id").value_or(-1);
        QVERIFY(id > 0);

        const auto checks = sent("GET", "/api/v1/models/M_Product");
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks[0].query("$filter"), filter);
        const auto posts = sent("POST", "/api/v1/models/M_Product");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(bodyOf(posts[0]), productBody);
        QCOMPARE(posts[0].header("content-type"), QByteArray("application/json"));
        const auto prices = sent("POST", "/api/v1/models/M_ProductPrice");
        QCOMPARE(prices.size(), 1);
        QCOMPARE(bodyOf(prices[0]),
                 QStringLiteral(R"({"M_Product_ID":%1,"M_PriceList_Version_ID":201,)"
                                R"("PriceStd":12.0,"PriceLimit":12.0,"PriceList":12.0})")
                     .arg(id));
        QCOMPARE(invalidations, 1);
    }

    void createFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("productPosts");
        QTest::newRow("sku exists") << "sku"
                                    << "Ya existe un producto con este SKU." << 0;
        QTest::newRow("product refused") << "product"
                                         << "Error al crear el producto." << 1;
        QTest::newRow("no price list") << "version"
                                       << "Error al obtener el ID de M_PriceList_Version_ID." << 1;
        QTest::newRow("price refused") << "price"
                                       << "Error al crear el precio." << 1;
        QTest::newRow("price not a number") << "dot"
                                            << "Error inesperado al crear el producto." << 1;
        QTest::newRow("no token") << "token"
                                  << "Error inesperado al crear el producto." << 0;
    }
    void createFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(int, productPosts);
        QString sku = QStringLiteral("NEW-1");
        QString price = QStringLiteral("12");
        if (fault == "sku")
            sku = QStringLiteral("TE-1");
        else if (fault == "product")
            failRoute("POST", "/api/v1/models/M_Product");
        else if (fault == "version")
            fake->clearTable("M_PriceList_Version");
        else if (fault == "price")
            failRoute("POST", "/api/v1/models/M_ProductPrice");
        else if (fault == "dot")
            price = QStringLiteral(".");
        else if (fault == "token")
            Token::authorization.reset();
        const ActionResult result = create(sku, price);
        QCOMPARE(json::boolean(result, "success", true), false);
        QCOMPARE(json::text(result, "message"), message);
        QCOMPARE(int(sent("POST", "/api/v1/models/M_Product").size()), productPosts);
        QCOMPARE(invalidations, 0);
    }

    // Both writes are on the server: a cache that cannot follow must not make
    // the user retry and create the product twice.
    void cacheFailureAfterWritesStillSucceeds()
    {
        invalidationFails = true;
        const ActionResult created = create(QStringLiteral("NEW-2"));
        QVERIFY(json::boolean(created, "success"));
        const ActionResult updated = update(QStringLiteral("TE-2"), QString());
        QVERIFY(json::boolean(updated, "success"));
        QCOMPARE(invalidations, 2);
    }

    void updateSendsBodiesInOrder_data()
    {
        QTest::addColumn<QString>("sku");
        QTest::addColumn<QString>("upc");
        QTest::addColumn<QString>("body");
        QTest::newRow("codes cleared") << ""
                                       << ""
                                       << R"({"Name":"Té verde","C_TaxCategory_ID":{"id":7},)"
                                          R"("M_Product_Category_ID":{"id":5},"ProductType":"S"})";
        QTest::newRow("codes typed") << "TE-2"
                                     << "7502"
                                     << R"({"Name":"Té verde","SKU":"TE-2","UPC":"7502","C_TaxCategory_ID":{"id":7},)"
                                        R"("M_Product_Category_ID":{"id":5},"ProductType":"S"})";
    }
    void updateSendsBodiesInOrder()
    {
        QFETCH(QString, sku);
        QFETCH(QString, upc);
        QFETCH(QString, body);
        const ActionResult result = update(sku, upc);
        QCOMPARE(json::dump(result), QByteArray(R"({"success":true})"));
        const auto puts = sent("PUT", "/api/v1/models/M_Product/900");
        QCOMPARE(puts.size(), 1);
        QCOMPARE(bodyOf(puts[0]), body);
        QCOMPARE(puts[0].header("content-type"), QByteArray("application/json; charset=UTF-8"));
        QCOMPARE(sent("GET", "/api/v1/models/M_ProductPrice").at(0).query("$filter"),
                 QStringLiteral("M_Product_ID eq 900"));
        // Only the first price record the server lists.
        const auto prices = sent("PUT", "/api/v1/models/M_ProductPrice/301");
        QCOMPARE(prices.size(), 1);
        QCOMPARE(bodyOf(prices[0]), QStringLiteral(R"({"PriceStd":12.0,"PriceLimit":12.0,"PriceList":12.0})"));
        QVERIFY(sent("PUT", "/api/v1/models/M_ProductPrice/302").isEmpty());
        QCOMPARE(invalidations, 1);
    }

    void updateFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("productPuts");
        QTest::newRow("product refused") << "product"
                                         << "Error al actualizar producto." << 1;
        QTest::newRow("no price record") << "noprice"
                                         << "No se encontró M_ProductPrice para este producto." << 1;
        QTest::newRow("price refused") << "price"
                                       << "Error al actualizar precio." << 1;
        // A price that is not a number would zero the product's price.
        QTest::newRow("price is a dot") << "dot"
                                        << "Precio no válido." << 0;
        QTest::newRow("price is text") << "text"
                                       << "Precio no válido." << 0;
    }
    void updateFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(int, productPuts);
        QString price = QStringLiteral("12");
        if (fault == "product")
            failRoute("PUT", "/api/v1/models/M_Product/900");
        else if (fault == "noprice")
            fake->clearTable("M_ProductPrice");
        else if (fault == "price")
            failRoute("PUT", "/api/v1/models/M_ProductPrice/301");
        else if (fault == "dot")
            price = QStringLiteral(".");
        else if (fault == "text")
            price = QStringLiteral("abc");
        const ActionResult result = update(QString(), QString(), price);
        QCOMPARE(json::boolean(result, "success", true), false);
        QCOMPARE(json::text(result, "message"), message);
        QCOMPARE(int(sent("PUT", "/api/v1/models/M_Product/900").size()), productPuts);
        QCOMPARE(invalidations, 0);
    }

    void updateWithoutTokenReportsTheException()
    {
        Token::authorization.reset();
        const ActionResult result = update(QString(), QString());
        QVERIFY(json::text(result, "message").startsWith(QStringLiteral("Excepción: ")));
    }

    void categoryCreateAndLookups()
    {
        const ActionResult created = async::waitFor(postProductCategory(nullptr, QStringLiteral(" Bebidas ")));
        QVERIFY(json::boolean(created, "success"));
        QCOMPARE(bodyOf(sent("POST", "/api/v1/models/M_Product_Category").at(0)),
                 QStringLiteral(R"({"Name":" Bebidas ","Value":" Bebidas "})"));
        fake->insert("C_TaxCategory", {{"id", 7}, {"Name", "ITBMS"}});
        const auto taxes = async::waitFor(getCTaxCategoryID(nullptr));
        QVERIFY(taxes);
        QCOMPARE(taxes->size(), size_t(1));
        QCOMPARE(json::dump(taxes->front()), QByteArray(R"({"id":7,"name":"ITBMS"})"));
        const auto categories = async::waitFor(getMProductCategoryID(nullptr));
        QVERIFY(categories && categories->size() == 1);
        QCOMPARE(json::text(categories->front(), "name"), QStringLiteral(" Bebidas "));

        fake->server().route("GET", "/api/v1/models/C_TaxCategory", [](const FakeRequest &) {
            return FakeResponse::json(Json{{"rows", 1}});
        });
        QVERIFY(!async::waitFor(getCTaxCategoryID(nullptr)));
        failRoute("POST", "/api/v1/models/M_Product_Category");
        QCOMPARE(json::text(async::waitFor(postProductCategory(nullptr, QStringLiteral("X"))), "message"),
                 QStringLiteral("Error al crear la categoría."));
    }

    void priceRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("value");
        QTest::newRow("integer") << "12" << true << 12.0;
        QTest::newRow("comma") << " 3,50 " << true << 3.5;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        QTest::newRow("dot") << "." << false << 0.0;
        QTest::newRow("empty") << "  " << false << 0.0;
        QTest::newRow("text") << "abc" << false << 0.0;
        QTest::newRow("two points") << "1.2.3" << false << 0.0;
    }
    void priceRule()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, value);
        const auto parsed = parseProductPrice(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(*parsed, value);
    }
};

QUENFOLD_TEST_MAIN(TestProductFormService)
#include "tst_product_form_service.moc"
