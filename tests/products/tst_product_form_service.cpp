// The server calls of the product forms against the fake server: the exact
// request bodies, each failure text, that writes which reached the server
// are never reported as failed, that a create whose answer was lost or whose
// price failed is finished by the next try without a second record, and
// that a price edit writes the version the catalogue shows.
#include "support/fake_create_answer.h"
#include "support/server_dialog_steps.h"
#include "shared/app/app_wiring.h"
#include "support/fake_idempiere.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "API/authorized_request.h"
#include "API/end_points.h"
#include "API/pending_catalogue_write.h"
#include "API/write_answer.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/server_clock.h"
#include "API/pos.h"
#include "API/session_state.h"
#include "API/token.h"
#include "platform/async.h"
#include "platform/http_client.h"
#include "shared/localization/localization.h"
#include "shared/format/notice_text.h"
#include "views/Home/product/product_form_service.h"
#include "views/Home/product/product_form_state.h"

#include <QtTest>
#include <chrono>
#include <stdexcept>
#include <time.h>

using namespace std::chrono_literals;

// The terminal's zone is UTC-5 while one lives (Qt reads the zone from the
// system at each conversion once tzset has run).
class TerminalAtUtcMinusFive
{
public:
    TerminalAtUtcMinusFive()
        : m_was(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", "EST5");
        tzset();
    }
    ~TerminalAtUtcMinusFive()
    {
        if (m_had)
            qputenv("TZ", m_was);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_was;
    bool m_had;
};

Q_DECLARE_METATYPE(api::CatalogueOutcome::End)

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
    api::CatalogueOutcome createWith(QString sku, QString price = QStringLiteral("12"), QString upc = {},
                                     qint64 categoryId = 5)
    {
        return async::waitFor(
            postProduct(nullptr, QStringLiteral("Café"), sku, upc, price, QStringLiteral("I"), categoryId, 7));
    }
    ActionResult create(QString sku, QString price = QStringLiteral("12"), QString upc = {})
    {
        return createWith(sku, price, upc).result;
    }
    api::CatalogueOutcome updateWith(QString sku, QString upc, QString price = QStringLiteral("12"))
    {
        return async::waitFor(
            putProduct(nullptr, 900, QStringLiteral("Té verde"), sku, upc, price, QStringLiteral("S"), 5, 7));
    }
    ActionResult update(QString sku, QString upc, QString price = QStringLiteral("12"))
    {
        return updateWith(sku, upc, price).result;
    }
    int writesSent() const
    {
        return int(sent("POST", "/api/v1/models/M_Product").size() + sent("POST", "/api/v1/models/M_ProductPrice").size()
                   + sent("POST", "/api/v1/models/M_Product_Category").size());
    }
    static void pastTheWorkingTime() { Clock::advance(api::serverWorkingTime() + 1s); }
    // Between two tries: nothing (a new form), a restart, or the server
    // dialog confirmed unchanged.
    static void passBetweenTries(const QString &between)
    {
        if (between == QLatin1String("restart")) {
            ServerClock::forgetRunForTests();
            Clock::startNewRunForTests();
            Preferences::instance().reload();
        } else if (between == QLatin1String("server dialog")) {
            QVERIFY(!steps::confirmServerDialogUnchanged().isEmpty());
        }
    }
    void failRoute(const QByteArray &method, const QString &path)
    {
        fake->server().route(method, path, [](const FakeRequest &) { return FakeResponse::error(500, "boom"); });
    }

private slots:
    void initTestCase()
    {
        keepWaitingRecordsOnServerChange(); // as the program composes it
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
        // The catalogue shows version 202; the server lists 201's record first.
        POS::priceListVersionID = 202;
        invalidations = 0;
        invalidationFails = false;
    }

    void cleanup()
    {
        Preferences::instance().replaceAll(Json::object());
        Clock::reset();
        ServerClock::reset();
        delete fake;
        fake = nullptr;
    }

    void createSendsBodiesInOrder_data()
    {
        QTest::addColumn<QString>("sku");
        QTest::addColumn<QString>("upc");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("productBody");
        QTest::addColumn<QString>("address"); // as typed in the server dialog; empty: the fake's own
        QTest::newRow("no codes") << ""
                                  << ""
                                  << "Value eq 'Café'"
                                  << R"({"Name":"Café","C_UOM_ID":100,"M_Product_Category_ID":5,"C_TaxCategory_ID":7,)"
                                     R"("Value":"Café","IsSold":true,"ProductType":"I"})"
                                  << "";
        const QString quotedSkuBody = R"({"Name":"Café","C_UOM_ID":100,"M_Product_Category_ID":5,"C_TaxCategory_ID":7,)"
                                      R"("SKU":"O'B-1","UPC":"7501","Value":"O'B-1","IsSold":true,"ProductType":"I"})";
        QTest::newRow("quoted sku") << "O'B-1"
                                    << "7501"
                                    << "contains(SKU,'O_B-1')" << quotedSkuBody << "";
        QTest::newRow("quoted sku, the address with a capital in the host")
            << "O'B-1"
            << "7501"
            << "contains(SKU,'O_B-1')" << quotedSkuBody << "https://Localhost:%1";
        QTest::newRow("quoted sku, the address's scheme in capitals")
            << "O'B-1"
            << "7501"
            << "contains(SKU,'O_B-1')" << quotedSkuBody << "HTTPS://localhost:%1";
    }
    void createSendsBodiesInOrder()
    {
        QFETCH(QString, sku);
        QFETCH(QString, upc);
        QFETCH(QString, filter);
        QFETCH(QString, productBody);
        QFETCH(QString, address);
        EndPoints::baseURL = fake->baseUrlSpelled(address);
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
        QTest::addColumn<api::CatalogueOutcome::End>("end");
        QTest::newRow("sku exists") << "sku"
                                    << "Ya existe un producto con este SKU." << 0
                                    << api::CatalogueOutcome::End::NotDone;
        QTest::newRow("product refused") << "product"
                                         << "Error al crear el producto." << 1 << api::CatalogueOutcome::End::NotDone;
        QTest::newRow("no price list") << "version"
                                       << "Error al obtener el ID de M_PriceList_Version_ID." << 1
                                       << api::CatalogueOutcome::End::PartlyDone;
        QTest::newRow("price refused") << "price"
                                       << "Error al crear el precio." << 1 << api::CatalogueOutcome::End::PartlyDone;
        QTest::newRow("price not a number")
            << "dot"
            << "Error inesperado al crear el producto." << 1 << api::CatalogueOutcome::End::PartlyDone;
        QTest::newRow("no token") << "token"
                                  << "Error inesperado al crear el producto." << 0
                                  << api::CatalogueOutcome::End::NotDone;
    }
    void createFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(int, productPosts);
        QFETCH(api::CatalogueOutcome::End, end);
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
        const api::CatalogueOutcome outcome = createWith(sku, price);
        const ActionResult &result = outcome.result;
        QCOMPARE(json::boolean(result, "success", true), false);
        QCOMPARE(json::text(result, "message"), message);
        QCOMPARE(int(sent("POST", "/api/v1/models/M_Product").size()), productPosts);
        QCOMPARE(outcome.end, end);
        // A product on the server stays known, to be finished, not created again.
        QCOMPARE(outcome.recorded.has_value(), end == api::CatalogueOutcome::End::PartlyDone);
        QCOMPARE(invalidations, 0);
    }

    // A create whose answer was not the server's own, or whose price was not
    // written, is recorded on disk and finished by the next try, from a new
    // form, after a restart or the server dialog: one product, one price.
    // Until the server's working time has passed, a try that finds nothing
    // sends nothing and says from when it checks again. A product of the same
    // name created two hours before the first send is another's, with the
    // terminal at UTC-5 and the server's time convention unknown.
    void nextTryFinishesWithoutASecondRecord_data()
    {
        QTest::addColumn<QString>("sku");
        QTest::addColumn<FakeCreateAnswer>("productAnswer");
        QTest::addColumn<FakeCreateAnswer>("priceAnswer");
        QTest::addColumn<int>("lateCommit"); // seconds after the send; -1: never
        QTest::addColumn<bool>("lookUpFails");
        QTest::addColumn<api::CatalogueOutcome::End>("firstEnd");
        QTest::addColumn<bool>("waits"); // the next try at once finds nothing
        QTest::addColumn<QString>("between");
        QTest::addColumn<int>("productPosts");
        QTest::addColumn<int>("pricePosts");
        using A = FakeCreateAnswer;
        using E = api::CatalogueOutcome::End;
        const QString none;
        QTest::newRow("no sku, answer dropped")
            << "" << A::CommitThenDrop << A::Commit << 0 << false << E::PossiblyDone << false << none << 1 << 1;
        QTest::newRow("sku, answer dropped, restart") << "NEW-9" << A::CommitThenDrop << A::Commit << 0 << false
                                                      << E::PossiblyDone << false << "restart" << 1 << 1;
        QTest::newRow("no sku, gateway page, server dialog") << "" << A::CommitThen504Page << A::Commit << 0 << false
                                                             << E::PossiblyDone << false << "server dialog" << 1 << 1;
        QTest::newRow("sku, 201 cut short")
            << "NEW-9" << A::CommitThenCut201 << A::Commit << 0 << false << E::PossiblyDone << false << none << 1 << 1;
        QTest::newRow("no sku, lost before the write: created again once")
            << "" << A::DropWithoutCommit << A::Commit << 0 << false << E::PossiblyDone << true << none << 2 << 1;
        QTest::newRow("sku, 504, committed 20 s later") << "NEW-9" << A::Gateway504ThenLateCommit << A::Commit << 20
                                                        << false << E::PossiblyDone << true << none << 1 << 1;
        QTest::newRow("no sku, 504, committed 20 s later, restart")
            << "" << A::Gateway504ThenLateCommit << A::Commit << 20 << false << E::PossiblyDone << true << "restart"
            << 1 << 1;
        QTest::newRow("sku, 504, never committed, server dialog")
            << "NEW-9" << A::Gateway504ThenLateCommit << A::Commit << -1 << false << E::PossiblyDone << true
            << "server dialog" << 2 << 1;
        QTest::newRow("no sku, 504, never committed") << "" << A::Gateway504ThenLateCommit << A::Commit << -1 << false
                                                      << E::PossiblyDone << true << none << 2 << 1;
        QTest::newRow("no sku, look-up fails")
            << "" << A::CommitThenDrop << A::Commit << 0 << true << E::PossiblyDone << false << none << 1 << 1;
        QTest::newRow("sku, look-up fails")
            << "NEW-9" << A::CommitThenDrop << A::Commit << 0 << true << E::PossiblyDone << false << none << 1 << 1;
        QTest::newRow("price refused, restart")
            << "NEW-9" << A::Commit << A::Refuse500 << 0 << false << E::PartlyDone << false << "restart" << 1 << 2;
        QTest::newRow("price answer dropped after the write")
            << "NEW-9" << A::Commit << A::CommitThenDrop << 0 << false << E::PartlyDone << false << none << 1 << 1;
        QTest::newRow("no sku, price answer dropped after the write, server dialog")
            << "" << A::Commit << A::CommitThenDrop << 0 << false << E::PartlyDone << false << "server dialog" << 1
            << 1;
        QTest::newRow("price 504, committed 20 s later") << "NEW-9" << A::Commit << A::Gateway504ThenLateCommit << 20
                                                         << false << E::PartlyDone << true << none << 1 << 1;
        QTest::newRow("no sku, price 504, never committed, restart")
            << "" << A::Commit << A::Gateway504ThenLateCommit << -1 << false << E::PartlyDone << true << "restart" << 1
            << 2;
        QTest::newRow("price refused, its look-up fails")
            << "NEW-9" << A::Commit << A::Refuse500 << 0 << true << E::PartlyDone << false << none << 1 << 2;
    }
    void nextTryFinishesWithoutASecondRecord()
    {
        QFETCH(QString, sku);
        QFETCH(FakeCreateAnswer, productAnswer);
        QFETCH(FakeCreateAnswer, priceAnswer);
        QFETCH(int, lateCommit);
        QFETCH(bool, lookUpFails);
        QFETCH(api::CatalogueOutcome::End, firstEnd);
        QFETCH(bool, waits);
        QFETCH(QString, between);
        QFETCH(int, productPosts);
        QFETCH(int, pricePosts);
        const TerminalAtUtcMinusFive zone;
        QCOMPARE(ServerClock::convention(), ServerClock::Convention::Unknown);
        const QString old = fake->server().timeText(fake->server().now().addSecs(-2 * 3600));
        const qint64 olderNamesake
            = fake->insert("M_Product", {{"Name", "Café"}, {"Value", "Café"}, {"Created", old.toStdString()}});
        std::optional<std::chrono::milliseconds> commitAfter;
        if (lateCommit > 0)
            commitAfter = std::chrono::seconds(lateCommit);
        const auto productCreates = answerFirstCreate(*fake, "M_Product", productAnswer, commitAfter);
        const auto priceCreates = answerFirstCreate(*fake, "M_ProductPrice", priceAnswer, commitAfter);
        auto failing = std::make_shared<bool>(false);
        const QString lookedUp = firstEnd == api::CatalogueOutcome::End::PossiblyDone ? "M_Product" : "M_ProductPrice";
        if (lookUpFails)
            failReadsWhile(*fake, lookedUp, failing);

        const api::CatalogueOutcome first = createWith(sku);
        QCOMPARE(json::boolean(first.result, "success", true), false);
        QCOMPARE(first.end, firstEnd);
        QCOMPARE(first.recorded.has_value(), true);
        passBetweenTries(between);

        if (lookUpFails) {
            *failing = true;
            const int writes = writesSent();
            const api::CatalogueOutcome refused = createWith(sku);
            QCOMPARE(refused.end, api::CatalogueOutcome::End::CheckFailed);
            QCOMPARE(json::boolean(refused.result, "success", true), false);
            QCOMPARE(refused.notice, QStringLiteral("productLookUpFailed"));
            QCOMPARE(writesSent(), writes);
            QVERIFY(refused.recorded.has_value());
            *failing = false;
        }

        if (waits) {
            // At once and 10 s later the first may still land: nothing goes out.
            for (const int seconds : {0, 10}) {
                Clock::advance(std::chrono::seconds(seconds));
                const int writes = writesSent();
                const api::CatalogueOutcome waited = createWith(sku);
                QCOMPARE(waited.end, api::CatalogueOutcome::End::Waiting);
                QCOMPARE(writesSent(), writes);
                QVERIFY(waited.checksAgainAt > Clock::now());
                const QString said = catalogueOutcomeText(waited, QStringLiteral("errorCreatingProduct"));
                QVERIFY2(said.contains(noticeTimeText(waited.checksAgainAt)), qPrintable(said));
            }
            if (lateCommit > 0)
                Clock::advance(std::chrono::seconds(lateCommit));
            else
                pastTheWorkingTime();
        }

        fake->server().clearRequests();
        const api::CatalogueOutcome last = createWith(sku);
        QVERIFY2(json::boolean(last.result, "success"), json::dump(last.result).constData());
        QCOMPARE(last.end, api::CatalogueOutcome::End::Done);
        QCOMPARE(json::text(last.result, "message"), QStringLiteral("Producto creado con éxito."));
        QVERIFY(!last.recorded);
        QVERIFY(!recordedProductCreate(QStringLiteral("Café"), sku));
        // The look-up went by what the create sent, with no clock in it.
        const QList<FakeRequest> reads = fake->server().requests();
        QVERIFY(!reads.isEmpty());
        QCOMPARE(reads.first().method, QByteArray("GET"));
        if (firstEnd == api::CatalogueOutcome::End::PossiblyDone) {
            QCOMPARE(reads.first().path, QStringLiteral("/api/v1/models/M_Product"));
            QCOMPARE(reads.first().query("$filter"), sku.isEmpty() ? QStringLiteral("Value eq 'Café'")
                                                                   : QStringLiteral("SKU eq 'NEW-9'"));
        }

        const qint64 id = json::integer(last.result["product"], "id").value_or(-1);
        QVERIFY(id > 0 && id != olderNamesake);
        const QString value = sku.isEmpty() ? QStringLiteral("Café") : sku;
        std::vector<Json> ours = fake->recordsWhere("M_Product", "Value", value.toStdString());
        ours.erase(std::remove_if(ours.begin(), ours.end(),
                                  [&](const Json &p) { return json::integer(p, "id") == olderNamesake; }),
                   ours.end());
        QCOMPARE(ours.size(), size_t(1));
        QCOMPARE(json::integer(ours.front(), "id"), std::optional<qint64>(id));
        const std::vector<Json> prices = fake->recordsWhere("M_ProductPrice", "M_Product_ID", id);
        QCOMPARE(prices.size(), size_t(1));
        QCOMPARE(prices.front().value("PriceStd", Json()), Json(12.0));
        QCOMPARE(prices.front().value("M_PriceList_Version_ID", Json()).value("id", Json()), Json(201));
        QVERIFY(fake->recordsWhere("M_ProductPrice", "M_Product_ID", olderNamesake).empty());

        QCOMPARE(*productCreates, productPosts);
        QCOMPARE(*priceCreates, pricePosts);
        QCOMPARE(invalidations, 1);
    }

    // Two forms of one product at once. The first's product is committed but
    // its 201 held while a second form takes that product and writes its
    // price; the first's answer then arrives after the second has finished,
    // or while the second's price is still on its way (the first then ends
    // waiting, and its next save finishes the product it knows made, though
    // the second has settled every record by then). Or the first's request
    // is still on its way: the second finds nothing and waits, the first
    // then ends, and the second saved again before its time takes that
    // product. Or the first's send is refused: the second, saved again at
    // once, sends once (with its own values, when it has others); the first,
    // saved again while that send is out, waits and then takes it. One
    // product, one price, and each form's end is true.
    void twoCreatesInFlightLeaveOnePrice_data()
    {
        QTest::addColumn<QString>("sku");
        QTest::addColumn<bool>("secondPriceOut");
        QTest::addColumn<bool>("firstNotYetCommitted");
        QTest::addColumn<bool>("firstRefused");
        QTest::addColumn<QString>("secondName");
        const QString same = QStringLiteral("Café");
        QTest::newRow("sku, the second finishes first") << "NEW-5" << false << false << false << same;
        QTest::newRow("no sku, the second finishes first") << "" << false << false << false << same;
        QTest::newRow("sku, the first's 201 while the second's price is out")
            << "NEW-5" << true << false << false << same;
        QTest::newRow("no sku, the first's 201 while the second's price is out")
            << "" << true << false << false << same;
        QTest::newRow("sku, the second waits on the first, which ends") << "NEW-5" << false << true << false << same;
        QTest::newRow("no sku, the second waits on the first, which ends") << "" << false << true << false << same;
        QTest::newRow("sku, the second waits on the first, which is refused")
            << "NEW-5" << false << true << true << same;
        QTest::newRow("no sku, the second waits on the first, which is refused")
            << "" << false << true << true << same;
        QTest::newRow("sku, the second of another name waits on the first, which is refused")
            << "NEW-5" << false << true << true << "Café molido";
    }
    void twoCreatesInFlightLeaveOnePrice()
    {
        QFETCH(QString, sku);
        QFETCH(bool, secondPriceOut);
        QFETCH(bool, firstNotYetCommitted);
        QFETCH(bool, firstRefused);
        QFETCH(QString, secondName);
        const auto newForm
            = [&sku](std::optional<qint64> made, std::optional<api::PendingCatalogueWrite> awaited = std::nullopt,
                     QString name = QStringLiteral("Café")) {
                  return postProduct(nullptr, name, sku, {}, QStringLiteral("12"), QStringLiteral("I"), 5, 7, made,
                                     awaited);
              };
        if (firstRefused) {
            // The server's own JSON 500: nothing of the first is on it.
            const auto creates = answerFirstCreate(*fake, "M_Product", FakeCreateAnswer::Refuse500);
            fake->server().holdRequests("POST", "/api/v1/models/M_Product");
            QCoro::Task<api::CatalogueOutcome> firstForm = newForm(std::nullopt);
            QTRY_COMPARE(fake->server().heldRequestCount(), 1);
            const api::CatalogueOutcome waiting = async::waitFor(newForm(std::nullopt, std::nullopt, secondName));
            QVERIFY(waiting.end == api::CatalogueOutcome::End::Waiting
                    || waiting.end == api::CatalogueOutcome::End::DiffersFromSent);
            QVERIFY(waiting.awaited);
            QVERIFY(fake->server().releaseOldestRequest());
            const api::CatalogueOutcome first = async::waitFor(std::move(firstForm));
            QCOMPARE(first.end, api::CatalogueOutcome::End::NotDone);
            QCOMPARE(*creates, 1);

            // The second saves again at once: the first's send has ended and
            // made nothing, so it goes out now, once. The first saves again
            // meanwhile: it waits on that send, then takes its product.
            QCoro::Task<api::CatalogueOutcome> secondForm = newForm(waiting.madeId, waiting.awaited, secondName);
            QTRY_COMPARE(fake->server().heldRequestCount(), 1);
            // Of another name, the first is shown the second's values instead.
            const bool sameName = secondName == QStringLiteral("Café");
            const api::CatalogueOutcome firstAgain = async::waitFor(newForm(first.madeId, first.awaited));
            if (sameName) {
                QCOMPARE(firstAgain.end, api::CatalogueOutcome::End::Waiting);
                QVERIFY(firstAgain.checksAgainAt > Clock::now());
            } else {
                QCOMPARE(firstAgain.end, api::CatalogueOutcome::End::DiffersFromSent);
            }
            fake->server().holdNothing();
            QVERIFY(fake->server().releaseOldestRequest());
            const api::CatalogueOutcome second = async::waitFor(std::move(secondForm));
            QVERIFY2(second.succeeded(), json::dump(second.result).constData());
            QCOMPARE(json::text(second.result, "message"), QStringLiteral("Producto creado con éxito."));
            const qint64 id = json::integer(second.result["product"], "id").value_or(-1);
            const api::CatalogueOutcome firstLast = async::waitFor(newForm(firstAgain.madeId, firstAgain.awaited));
            if (sameName) {
                QVERIFY2(firstLast.succeeded(), json::dump(firstLast.result).constData());
                QCOMPARE(json::integer(firstLast.result["product"], "id"), std::optional<qint64>(id));
            } else {
                QCOMPARE(firstLast.end, api::CatalogueOutcome::End::DiffersFromSent);
                QVERIFY(firstLast.recorded);
                QCOMPARE(json::text(*firstLast.recorded, "Name"), secondName);
            }
            QCOMPARE(json::text(fake->record("M_Product", id), "Name"), secondName);
            QCOMPARE(*creates, 2);
            QCOMPARE(sent("POST", "/api/v1/models/M_ProductPrice").size(), 1);
            QCOMPARE(fake->recordsWhere("M_ProductPrice", "M_Product_ID", id).size(), size_t(1));
            QVERIFY(!recordedProductCreate(secondName, sku));
            return;
        }
        if (firstNotYetCommitted) {
            fake->server().holdRequests("POST", "/api/v1/models/M_Product");
            QCoro::Task<api::CatalogueOutcome> firstForm = newForm(std::nullopt);
            QTRY_COMPARE(fake->server().heldRequestCount(), 1);
            const api::CatalogueOutcome waiting = async::waitFor(newForm(std::nullopt));
            QCOMPARE(waiting.end, api::CatalogueOutcome::End::Waiting);
            QVERIFY(fake->server().releaseOldestRequest());
            const api::CatalogueOutcome first = async::waitFor(std::move(firstForm));
            QVERIFY2(first.succeeded(), json::dump(first.result).constData());
            QVERIFY(!recordedProductCreate(QStringLiteral("Café"), sku));
            const api::CatalogueOutcome second = async::waitFor(newForm(waiting.madeId, waiting.awaited));
            QVERIFY2(second.succeeded(), json::dump(second.result).constData());
            const qint64 id = json::integer(first.result["product"], "id").value_or(-1);
            QCOMPARE(json::integer(second.result["product"], "id"), std::optional<qint64>(id));
            QCOMPARE(sent("POST", "/api/v1/models/M_Product").size(), 1);
            QCOMPARE(sent("POST", "/api/v1/models/M_ProductPrice").size(), 1);
            QCOMPARE(fake->recordsWhere("M_ProductPrice", "M_Product_ID", id).size(), size_t(1));
            return;
        }
        fake->server().holdAnswers("POST", "/api/v1/models/M_Product");
        if (secondPriceOut)
            fake->server().holdRequests("POST", "/api/v1/models/M_ProductPrice");
        QCoro::Task<api::CatalogueOutcome> firstForm = newForm(std::nullopt);
        QTRY_COMPARE(fake->server().heldAnswerCount(), 1);
        QCoro::Task<api::CatalogueOutcome> secondForm = newForm(std::nullopt);
        api::CatalogueOutcome first;
        api::CatalogueOutcome second;
        if (!secondPriceOut) {
            second = async::waitFor(std::move(secondForm));
            QVERIFY(fake->server().releaseOldestAnswer());
            first = async::waitFor(std::move(firstForm));
        } else {
            QTRY_COMPARE(fake->server().heldRequestCount(), 1);
            QVERIFY(fake->server().releaseOldestAnswer());
            first = async::waitFor(std::move(firstForm));
            // The second's price may still land: the first sends nothing and
            // keeps the product it made.
            QCOMPARE(first.end, api::CatalogueOutcome::End::Waiting);
            QCOMPARE(first.notice, QStringLiteral("productPriceMayStillAppear"));
            QVERIFY(first.recorded && first.madeId);
            QVERIFY(fake->server().releaseOldestRequest());
            second = async::waitFor(std::move(secondForm));
            QVERIFY(!recordedProductCreate(QStringLiteral("Café"), sku));
            first = async::waitFor(newForm(first.madeId));
        }
        QVERIFY2(second.succeeded(), json::dump(second.result).constData());
        QVERIFY2(first.succeeded(), json::dump(first.result).constData());
        QCOMPARE(json::text(first.result, "message"), QStringLiteral("Producto creado con éxito."));
        const qint64 id = json::integer(first.result["product"], "id").value_or(-1);
        QCOMPARE(json::integer(second.result["product"], "id"), std::optional<qint64>(id));
        const QString value = sku.isEmpty() ? QStringLiteral("Café") : sku;
        QCOMPARE(fake->recordsWhere("M_Product", "Value", value.toStdString()).size(), size_t(1));
        QCOMPARE(sent("POST", "/api/v1/models/M_Product").size(), 1);
        QCOMPARE(sent("POST", "/api/v1/models/M_ProductPrice").size(), 1);
        QCOMPARE(fake->recordsWhere("M_ProductPrice", "M_Product_ID", id).size(), size_t(1));
        QVERIFY(!recordedProductCreate(QStringLiteral("Café"), sku));
    }

    // A second form saves while the first's steps before its send (its SKU
    // or search-key look-up) are still out: it waits in its press until the
    // first's record is written, then on that record, and its next save
    // takes what the first made. Against a server that refuses a second
    // product of one Value, the first's answer lost after its commit: no
    // form is told "Ya existe…", and the first's next save takes and prices
    // its product. One product, one price.
    void aSaveBeforeItsSendHoldsTheIdentity_data()
    {
        QTest::addColumn<QString>("sku");
        QTest::addColumn<bool>("firstAnswerLost");
        QTest::newRow("sku") << "NEW-7" << false;
        QTest::newRow("no sku") << "" << false;
        QTest::newRow("sku, second Value refused, the first's answer lost") << "NEW-7" << true;
        QTest::newRow("no sku, second Value refused, the first's answer lost") << "" << true;
    }
    void aSaveBeforeItsSendHoldsTheIdentity()
    {
        QFETCH(QString, sku);
        QFETCH(bool, firstAnswerLost);
        FakeIdempiere *server = fake;
        auto posts = std::make_shared<int>(0);
        fake->server().routeRegex("POST", "/api/v1/models/(M_Product)", [server, posts, firstAnswerLost](const FakeRequest &r) {
            ++*posts;
            const Json body = json::parse(r.body);
            if (!server->recordsWhere("M_Product", "Value", body.value("Value", Json())).empty())
                return FakeResponse::error(500, QStringLiteral("Internal Server Error"),
                                           QStringLiteral("Duplicate key Value"));
            FakeCreateAnswer how = FakeCreateAnswer::Commit;
            if (firstAnswerLost && *posts == 1)
                how = FakeCreateAnswer::CommitThenDrop;
            return answerCreateAs(*server, r, how);
        });
        const auto newForm = [&sku](std::optional<qint64> made = std::nullopt,
                                    std::optional<api::PendingCatalogueWrite> awaited = std::nullopt) {
            return postProduct(nullptr, QStringLiteral("Café"), sku, {}, QStringLiteral("12"), QStringLiteral("I"), 5,
                               7, made, awaited);
        };
        fake->server().holdRequests("GET", "/api/v1/models/M_Product");
        QCoro::Task<api::CatalogueOutcome> firstForm = newForm();
        QTRY_COMPARE(fake->server().heldRequestCount(), 1);
        QCoro::Task<api::CatalogueOutcome> secondForm = newForm();
        // The second reads nothing while the first holds the identity.
        QCoreApplication::processEvents();
        QCOMPARE(fake->server().heldRequestCount(), 1);
        fake->server().holdNothing();
        QVERIFY(fake->server().releaseOldestRequest());
        const api::CatalogueOutcome first = async::waitFor(std::move(firstForm));
        const api::CatalogueOutcome second = async::waitFor(std::move(secondForm));
        QCOMPARE(*posts, 1);
        const QString taken = QStringLiteral("Ya existe un producto con este SKU.");
        for (const api::CatalogueOutcome &outcome : {first, second})
            QVERIFY2(json::text(outcome.result, "message") != taken, json::dump(outcome.result).constData());
        if (firstAnswerLost)
            QCOMPARE(first.end, api::CatalogueOutcome::End::PossiblyDone);
        else
            QVERIFY2(first.succeeded(), json::dump(first.result).constData());

        // Each form saves again until it is done; nothing goes out twice.
        api::CatalogueOutcome firstLast = first;
        api::CatalogueOutcome secondLast = second;
        for (int tries = 0; tries < 2 && !firstLast.succeeded(); ++tries)
            firstLast = async::waitFor(newForm(firstLast.madeId, firstLast.awaited));
        for (int tries = 0; tries < 2 && !secondLast.succeeded(); ++tries)
            secondLast = async::waitFor(newForm(secondLast.madeId, secondLast.awaited));
        QVERIFY2(firstLast.succeeded(), json::dump(firstLast.result).constData());
        QVERIFY2(secondLast.succeeded(), json::dump(secondLast.result).constData());
        const qint64 id = json::integer(firstLast.result["product"], "id").value_or(-1);
        QCOMPARE(json::integer(secondLast.result["product"], "id"), std::optional<qint64>(id));
        QCOMPARE(*posts, 1);
        const QString value = sku.isEmpty() ? QStringLiteral("Café") : sku;
        QCOMPARE(fake->recordsWhere("M_Product", "Value", value.toStdString()).size(), size_t(1));
        QCOMPARE(fake->recordsWhere("M_ProductPrice", "M_Product_ID", id).size(), size_t(1));
        QVERIFY(!recordedProductCreate(QStringLiteral("Café"), sku));
    }

    // The server holds one price of a product, of an amount the user typed
    // and was told of. A price sent whose answer was lost, or a price found
    // on the server, with another amount than a new form's: that form is
    // shown the amount, locked, sends nothing and is never told "created";
    // saved with it, it finishes the product.
    void anotherPriceIsShownNotWrittenOver_data()
    {
        QTest::addColumn<FakeCreateAnswer>("priceAnswer");
        QTest::addColumn<bool>("writtenElsewhere"); // the price put on the server by other means
        QTest::newRow("price stored, its answer dropped") << FakeCreateAnswer::CommitThenDrop << false;
        QTest::newRow("price 504, not on the server yet") << FakeCreateAnswer::Gateway504ThenLateCommit << false;
        QTest::newRow("price refused, then written elsewhere") << FakeCreateAnswer::Refuse500 << true;
    }
    void anotherPriceIsShownNotWrittenOver()
    {
        QFETCH(FakeCreateAnswer, priceAnswer);
        QFETCH(bool, writtenElsewhere);
        const std::optional<std::chrono::milliseconds> neverCommitted;
        const auto prices = answerFirstCreate(*fake, "M_ProductPrice", priceAnswer, neverCommitted);
        const api::CatalogueOutcome first = createWith(QStringLiteral("NEW-8"), QStringLiteral("3.25"));
        QCOMPARE(first.end, api::CatalogueOutcome::End::PartlyDone);
        const qint64 id = first.madeId.value_or(0);
        QVERIFY(id > 0);
        if (writtenElsewhere)
            fake->insert("M_ProductPrice", {{"M_Product_ID", id}, {"M_PriceList_Version_ID", 201}, {"PriceStd", 3.25}});

        const int writes = writesSent();
        const api::CatalogueOutcome other = createWith(QStringLiteral("NEW-8"), QStringLiteral("4.50"));
        QCOMPARE(other.end, api::CatalogueOutcome::End::DiffersFromSent);
        QVERIFY(!other.succeeded());
        QCOMPARE(other.recordedPrice, std::optional<double>(3.25));
        QCOMPARE(other.notice, QStringLiteral("productPriceRecorded"));
        QCOMPARE(catalogueOutcomeText(other, QStringLiteral("errorCreatingProduct")), tx("productPriceRecorded"));
        QCOMPARE(writesSent(), writes);

        if (priceAnswer == FakeCreateAnswer::Gateway504ThenLateCommit)
            pastTheWorkingTime();
        const api::CatalogueOutcome last = createWith(QStringLiteral("NEW-8"), QStringLiteral("3.25"));
        QVERIFY2(last.succeeded(), json::dump(last.result).constData());
        const std::vector<Json> held = fake->recordsWhere("M_ProductPrice", "M_Product_ID", id);
        QCOMPARE(held.size(), size_t(1));
        QCOMPARE(held.front().value("PriceStd", Json()), Json(3.25));
        QCOMPARE(*prices, writtenElsewhere ? 1 : (priceAnswer == FakeCreateAnswer::Gateway504ThenLateCommit ? 2 : 1));
    }

    // A product made, its price's answer lost, and then the product deleted
    // or set inactive on the server. The server's JSON 404 of the product,
    // with a readable look-up by its SKU or name that no longer lists it, or
    // the product read inactive by its id, drops its record and its price's:
    // the next save of the form goes on as a first create and makes one new
    // product, priced; where another product still lists the SKU, it ends as
    // the SKU check says. A product read without "IsActive" is active: taken
    // and finished. Anything less sure (a proxy's HTML 404, a dropped read, a
    // JSON 404 of a product the look-up still lists) sends nothing, says the
    // check failed, keeps the record and the form's price locked.
    void aDeletedProductNoLongerBlocksItsIdentity_data()
    {
        QTest::addColumn<QString>("sku");
        QTest::addColumn<QString>("read"); // how the read of the made product answers
        QTest::addColumn<QString>("then");
        for (const char *sku : {"NEW-6", ""}) {
            const QByteArray tail = *sku ? ", sku" : ", no sku";
            QTest::newRow("deleted: its JSON 404" + tail) << sku << "json 404"
                                                          << "goes on";
            QTest::newRow("set inactive" + tail) << sku << "inactive"
                                                 << "goes on";
            QTest::newRow("read without IsActive" + tail) << sku << "as made"
                                                          << "taken";
            QTest::newRow("a proxy's HTML 404" + tail) << sku << "html 404"
                                                       << "check failed";
            QTest::newRow("a JSON 404 while still listed" + tail) << sku << "json 404, listed"
                                                                  << "check failed";
        }
        QTest::newRow("set inactive, its SKU listed by another, sku") << "NEW-6"
                                                                      << "inactive, sku listed"
                                                                      << "sku taken";
        QTest::newRow("the read dropped, sku") << "NEW-6"
                                               << "dropped"
                                               << "check failed";
    }
    void aDeletedProductNoLongerBlocksItsIdentity()
    {
        QFETCH(QString, sku);
        QFETCH(QString, read);
        QFETCH(QString, then);
        answerFirstCreate(*fake, "M_ProductPrice", FakeCreateAnswer::CommitThenDrop);
        ProductFormState form;
        form.setName(QStringLiteral("Café"));
        form.setSku(sku);
        form.setPriceText(QStringLiteral("12"));
        form.chooseCategory(5);
        form.chooseTaxCategory(7);
        const api::CatalogueOutcome first = async::waitFor(form.create(nullptr));
        QCOMPARE(first.end, api::CatalogueOutcome::End::PartlyDone);
        QVERIFY(form.priceLocked());
        const qint64 made = first.madeId.value_or(0);
        const QString priceIdentity = api::catalogue::priceIdentity(made, 201);
        QVERIFY(api::PendingCatalogueWrites().find(api::catalogue::kProductPrice, priceIdentity));
        const QString byId = QStringLiteral("/api/v1/models/M_Product/%1").arg(made);
        if (read == QLatin1String("json 404"))
            QVERIFY(fake->remove("M_Product", made));
        else if (read.startsWith(QLatin1String("inactive")))
            QVERIFY(fake->update("M_Product", made, {{"IsActive", false}}));
        else if (read == QLatin1String("as made"))
            fake->server().route("GET", byId, [f = fake, made](const FakeRequest &) {
                Json product = f->record("M_Product", made);
                product.erase("IsActive");
                return FakeResponse::json(product);
            });
        else if (read == QLatin1String("html 404"))
            fake->server().route("GET", byId, [](const FakeRequest &) { return FakeResponse::htmlPage(404); });
        else if (read == QLatin1String("dropped"))
            fake->server().route("GET", byId, [](const FakeRequest &) { return FakeResponse::dropConnection(); });
        else
            fake->server().route("GET", byId, [](const FakeRequest &) {
                return FakeResponse::error(404, QStringLiteral("Not Found"), QStringLiteral("No record found"));
            });
        if (read == QLatin1String("inactive, sku listed"))
            fake->insert("M_Product", {{"Name", "Otro café"}, {"SKU", "NEW-6"}, {"Value", "NEW-6-B"}});

        const int writes = writesSent();
        const api::CatalogueOutcome next = async::waitFor(form.create(nullptr));
        if (then == QLatin1String("check failed")) {
            QCOMPARE(next.end, api::CatalogueOutcome::End::CheckFailed);
            QCOMPARE(next.notice, QStringLiteral("productLookUpFailed"));
            QCOMPARE(writesSent(), writes);
            const std::optional<api::PendingCatalogueWrite> kept
                = api::PendingCatalogueWrites().find(api::catalogue::kProduct, productCreateIdentity("Café", sku));
            QVERIFY(kept && kept->madeId == std::optional<qint64>(made));
            QVERIFY(api::PendingCatalogueWrites().find(api::catalogue::kProductPrice, priceIdentity));
            // The notice says what was sent stays locked: the price too.
            QVERIFY(next.pricePending);
            QVERIFY(form.priceLocked());
            return;
        }
        QVERIFY(!recordedProductCreate(QStringLiteral("Café"), sku));
        QVERIFY(!api::PendingCatalogueWrites().find(api::catalogue::kProductPrice, priceIdentity));
        QVERIFY(!form.priceLocked());
        if (then == QLatin1String("sku taken")) {
            QCOMPARE(next.end, api::CatalogueOutcome::End::NotDone);
            QCOMPARE(json::text(next.result, "message"), QStringLiteral("Ya existe un producto con este SKU."));
            QCOMPARE(writesSent(), writes);
            return;
        }
        QVERIFY2(next.succeeded(), json::dump(next.result).constData());
        const qint64 id = json::integer(next.result["product"], "id").value_or(0);
        if (then == QLatin1String("taken")) {
            QCOMPARE(id, made);
            QCOMPARE(writesSent(), writes);
        } else {
            QVERIFY(id > made);
            QCOMPARE(sent("POST", "/api/v1/models/M_Product").size(), 2);
        }
        const std::vector<Json> prices = fake->recordsWhere("M_ProductPrice", "M_Product_ID", id);
        QCOMPARE(prices.size(), size_t(1));
        QCOMPARE(prices.front().value("PriceStd", Json()), Json(12.0));
    }

    // Records the earlier code stored, byte for byte (one per kind), are read
    // back as they were and settled by the next write of their identity.
    void aRecordStoredByTheEarlierCodeSettles_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("settledBy");
        QTest::newRow("product, answer lost") << QByteArray(
            R"([{"kind":"product","identity":"sku:NEW-9","newestIdBefore":0,"sentValues":{"Name":"Café","C_UOM_ID":100,)"
            R"("M_Product_Category_ID":5,"C_TaxCategory_ID":7,"SKU":"NEW-9","UPC":"7501","Value":"NEW-9","IsSold":true,)"
            R"("ProductType":"I"},"madeId":null,"sentAt":"2026-12-17T12:37:08.551Z","sentServerAt":"2026-12-17T12:37:08.500Z",)"
            R"("failedServerAt":"2026-12-17T12:37:08.518Z","run":"f840d1a1-760b-4e69-a1fb-b637e010ff70","sentSteadyMs":265,)"
            R"("failedSteadyMs":283}])") << api::catalogue::kProduct
                                              << "product";
        QTest::newRow("product made, its price's answer lost") << QByteArray(
            R"([{"kind":"product","identity":"value:Café","newestIdBefore":0,"sentValues":{"Name":"Café","C_UOM_ID":100,)"
            R"("M_Product_Category_ID":5,"C_TaxCategory_ID":7,"Value":"Café","IsSold":true,"ProductType":"I"},)"
            R"("madeId":1000001,"sentAt":"2026-12-17T12:37:08.573Z","sentServerAt":"2026-12-17T12:37:08.500Z",)"
            R"("failedServerAt":null,"run":"f840d1a1-760b-4e69-a1fb-b637e010ff70","sentSteadyMs":287,"failedSteadyMs":null},)"
            R"({"kind":"productPrice","identity":"1000001/201","newestIdBefore":0,"sentValues":{"M_Product_ID":1000001,)"
            R"("M_PriceList_Version_ID":201,"PriceStd":3.25,"PriceLimit":3.25,"PriceList":3.25},"madeId":null,)"
            R"("sentAt":"2026-12-17T12:37:08.585Z","sentServerAt":"2026-12-17T12:37:08.500Z","failedServerAt":)"
            R"("2026-12-17T12:37:08.509Z","run":"f840d1a1-760b-4e69-a1fb-b637e010ff70","sentSteadyMs":299,)"
            R"("failedSteadyMs":308}])") << api::catalogue::kProductPrice
                                                               << "price";
        QTest::newRow("category, answer lost") << QByteArray(
            R"([{"kind":"category","identity":"Bebidas","newestIdBefore":0,"sentValues":{"Name":"Bebidas","Value":"Bebidas"},)"
            R"("madeId":null,"sentAt":"2026-12-17T12:37:08.598Z","sentServerAt":"2026-12-17T12:37:08.500Z",)"
            R"("failedServerAt":"2026-12-17T12:37:08.512Z","run":"f840d1a1-760b-4e69-a1fb-b637e010ff70","sentSteadyMs":312,)"
            R"("failedSteadyMs":324}])") << api::catalogue::kCategory
                                               << "category";
        QTest::newRow("product edit, answer lost") << QByteArray(
            R"([{"kind":"productEdit","identity":"900","newestIdBefore":0,"sentValues":{"Name":"Té verde","SKU":"TE-2",)"
            R"("C_TaxCategory_ID":{"id":7},"M_Product_Category_ID":{"id":5},"ProductType":"S","price":5.0},"madeId":null,)"
            R"("sentAt":"2026-12-17T12:37:08.612Z","sentServerAt":"2026-12-17T12:37:08.515Z","failedServerAt":)"
            R"("2026-12-17T12:37:08.500Z","run":"f840d1a1-760b-4e69-a1fb-b637e010ff70","sentSteadyMs":327,)"
            R"("failedSteadyMs":336}])") << api::catalogue::kProductEdit
                                                   << "edit";
    }
    void aRecordStoredByTheEarlierCodeSettles()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, kind);
        QFETCH(QString, settledBy);
        // Right after those sends, on the server's clock and the terminal's.
        Clock::setNow(QDateTime(QDate(2026, 12, 17), QTime(12, 37, 10), Qt::UTC));
        const QString key = QStringLiteral("catalogueWritesPossiblyDone ") + EndPoints::baseURL.value_or(QString())
            + QStringLiteral(" ") + QString::number(Token::clientId.value_or(0));
        Preferences::instance().setString(key, QString::fromUtf8(stored));
        const Json entries = json::parse(stored);
        const Json &entry = entries.back();
        const QString identity = json::text(entry, "identity");
        const std::optional<api::PendingCatalogueWrite> read = api::PendingCatalogueWrites().find(kind, identity);
        QVERIFY(read);
        QCOMPARE(json::dump(read->toJson()), json::dump(entry));

        if (settledBy == QLatin1String("product")) {
            // Its product landed: taken, and priced.
            fake->insert("M_Product", {{"Name", "Café"}, {"SKU", "NEW-9"}, {"Value", "NEW-9"}});
            QVERIFY(createWith(QStringLiteral("NEW-9"), QStringLiteral("12"), QStringLiteral("7501")).succeeded());
            QCOMPARE(sent("POST", "/api/v1/models/M_ProductPrice").size(), 1);
        } else if (settledBy == QLatin1String("price")) {
            // Both landed: found, nothing written.
            fake->insert("M_Product", {{"id", 1000001}, {"Name", "Café"}, {"Value", "Café"}});
            fake->insert("M_ProductPrice",
                         {{"M_Product_ID", 1000001}, {"M_PriceList_Version_ID", 201}, {"PriceStd", 3.25}});
            QVERIFY(createWith({}, QStringLiteral("3.25")).succeeded());
            QCOMPARE(writesSent(), 0);
            QVERIFY(!recordedProductCreate(QStringLiteral("Café"), {}));
        } else if (settledBy == QLatin1String("category")) {
            fake->insert("M_Product_Category", {{"Name", "Bebidas"}, {"Value", "Bebidas"}});
            QVERIFY(async::waitFor(postProductCategory(nullptr, QStringLiteral("Bebidas"))).succeeded());
            QCOMPARE(writesSent(), 0);
        } else {
            // The next edit of that product waits out the working time, then goes.
            QCOMPARE(updateWith({}, {}).end, api::CatalogueOutcome::End::Waiting);
            QVERIFY(sent("PUT", "/api/v1/models/M_Product/900").isEmpty());
            pastTheWorkingTime();
            QVERIFY(updateWith({}, {}).succeeded());
        }
        QVERIFY(!api::PendingCatalogueWrites().find(kind, identity));
    }

    // After the "may exist" notice a try with other values sends nothing and
    // hands back what was sent (the form shows it, locked); the values sent
    // are those the found record holds.
    void otherValuesAfterALostAnswerAreNeverDropped()
    {
        answerFirstCreate(*fake, "M_Product", FakeCreateAnswer::CommitThenDrop);
        const api::CatalogueOutcome first = createWith(QStringLiteral("NEW-7"));
        QCOMPARE(first.end, api::CatalogueOutcome::End::PossiblyDone);
        const int writes = writesSent();
        const api::CatalogueOutcome other = createWith(QStringLiteral("NEW-7"), QStringLiteral("12"), {}, 6);
        QCOMPARE(other.end, api::CatalogueOutcome::End::DiffersFromSent);
        QCOMPARE(writesSent(), writes);
        QVERIFY(other.recorded);
        QCOMPARE(json::integer(*other.recorded, "M_Product_Category_ID"), std::optional<qint64>(5));
        const api::CatalogueOutcome last = createWith(QStringLiteral("NEW-7"));
        QCOMPARE(last.end, api::CatalogueOutcome::End::Done);
        QCOMPARE(fake->recordsWhere("M_Product", "SKU", "NEW-7").size(), size_t(1));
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
        QTest::addColumn<QString>("address"); // as typed in the server dialog; empty: the fake's own
        QTest::newRow("codes cleared") << ""
                                       << ""
                                       << R"({"Name":"Té verde","C_TaxCategory_ID":{"id":7},)"
                                          R"("M_Product_Category_ID":{"id":5},"ProductType":"S"})"
                                       << "";
        const QString typedBody = R"({"Name":"Té verde","SKU":"TE-2","UPC":"7502","C_TaxCategory_ID":{"id":7},)"
                                  R"("M_Product_Category_ID":{"id":5},"ProductType":"S"})";
        QTest::newRow("codes typed") << "TE-2"
                                     << "7502" << typedBody << "";
        QTest::newRow("codes typed, the address with a capital in the host")
            << "TE-2"
            << "7502" << typedBody << "https://Localhost:%1";
        QTest::newRow("codes typed, the address's scheme in capitals") << "TE-2"
                                                                       << "7502" << typedBody << "HTTPS://localhost:%1";
    }
    void updateSendsBodiesInOrder()
    {
        QFETCH(QString, sku);
        QFETCH(QString, upc);
        QFETCH(QString, body);
        QFETCH(QString, address);
        EndPoints::baseURL = fake->baseUrlSpelled(address);
        const ActionResult result = update(sku, upc);
        QCOMPARE(json::dump(result), QByteArray(R"({"success":true})"));
        QCOMPARE(json::text(fake->record("M_Product", 900), "Name"), QStringLiteral("Té verde"));
        const auto puts = sent("PUT", "/api/v1/models/M_Product/900");
        QCOMPARE(puts.size(), 1);
        QCOMPARE(bodyOf(puts[0]), body);
        QCOMPARE(puts[0].header("content-type"), QByteArray("application/json; charset=UTF-8"));
        QCOMPARE(sent("GET", "/api/v1/models/M_ProductPrice").at(0).query("$filter"),
                 QStringLiteral("M_Product_ID eq 900 AND M_PriceList_Version_ID eq 202"));
        const auto prices = sent("PUT", "/api/v1/models/M_ProductPrice/302");
        QCOMPARE(prices.size(), 1);
        QCOMPARE(bodyOf(prices[0]), QStringLiteral(R"({"PriceStd":12.0,"PriceLimit":12.0,"PriceList":12.0})"));
        QCOMPARE(invalidations, 1);
    }

    // The price edited is the one the catalogue shows (its price-list
    // version), not the first record the server lists; a version without a
    // record for the product gets one.
    void priceEditWritesTheShownVersion_data()
    {
        QTest::addColumn<qint64>("shownVersion");
        QTest::addColumn<qint64>("editedRecord"); // 0: a new record
        QTest::newRow("the other version's record listed first") << qint64(202) << qint64(302);
        QTest::newRow("no record in the shown version") << qint64(203) << qint64(0);
    }
    void priceEditWritesTheShownVersion()
    {
        QFETCH(qint64, shownVersion);
        QFETCH(qint64, editedRecord);
        POS::priceListVersionID = shownVersion;
        const ActionResult result = update(QString(), QString(), QStringLiteral("5"));
        QCOMPARE(json::dump(result), QByteArray(R"({"success":true})"));
        QCOMPARE(fake->record("M_ProductPrice", 301).value("PriceStd", Json()), Json(3.5));
        const std::vector<Json> shown = fake->recordsWhere("M_ProductPrice", "M_PriceList_Version_ID", shownVersion);
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown.front().value("PriceStd", Json()), Json(5.0));
        QCOMPARE(shown.front().value("PriceList", Json()), Json(5.0));
        QCOMPARE(fake->recordsWhere("M_ProductPrice", "M_Product_ID", 900).size(), size_t(editedRecord ? 2 : 3));
        if (editedRecord) {
            QCOMPARE(json::integer(shown.front(), "id"), std::optional<qint64>(editedRecord));
            QVERIFY(sent("POST", "/api/v1/models/M_ProductPrice").isEmpty());
        } else {
            QCOMPARE(fake->record("M_ProductPrice", 302).value("PriceStd", Json()), Json(4.0));
            QCOMPARE(json::integer(shown.front().value("M_Product_ID", Json()), "id"), std::optional<qint64>(900));
            QVERIFY(sent("PUT", "/api/v1/models/M_ProductPrice/301").isEmpty());
            QVERIFY(sent("PUT", "/api/v1/models/M_ProductPrice/302").isEmpty());
        }
        QCOMPARE(invalidations, 1);
    }

    // Once the product's PUT is done, a price that cannot follow leaves the
    // edit partly done: said as such, and the catalogue drops its copies of
    // the product, so that lists and scans show its new values.
    void updateFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("productPuts");
        QTest::addColumn<api::CatalogueOutcome::End>("end");
        using E = api::CatalogueOutcome::End;
        QTest::newRow("product refused") << "product"
                                         << "Error al actualizar producto." << 1 << E::NotDone;
        QTest::newRow("price record unreadable") << "priceread"
                                                 << "No se pudo leer el precio del producto." << 1 << E::PartlyDone;
        QTest::newRow("no catalogue version")
            << "noversion"
            << "No se encontró la versión de lista de precios del catálogo." << 1 << E::PartlyDone;
        QTest::newRow("price refused") << "price"
                                       << "Error al actualizar precio." << 1 << E::PartlyDone;
        // A price that is not a number would zero the product's price.
        QTest::newRow("price is a dot") << "dot"
                                        << "Precio no válido." << 0 << E::NotDone;
        QTest::newRow("price is text") << "text"
                                       << "Precio no válido." << 0 << E::NotDone;
    }
    void updateFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(int, productPuts);
        QFETCH(api::CatalogueOutcome::End, end);
        QString price = QStringLiteral("12");
        if (fault == "product")
            failRoute("PUT", "/api/v1/models/M_Product/900");
        else if (fault == "priceread")
            failRoute("GET", "/api/v1/models/M_ProductPrice");
        else if (fault == "noversion")
            POS::priceListVersionID.reset();
        else if (fault == "price")
            failRoute("PUT", "/api/v1/models/M_ProductPrice/302");
        else if (fault == "dot")
            price = QStringLiteral(".");
        else if (fault == "text")
            price = QStringLiteral("abc");
        const api::CatalogueOutcome outcome = updateWith(QString(), QString(), price);
        const ActionResult &result = outcome.result;
        QCOMPARE(outcome.end, end);
        QCOMPARE(json::boolean(result, "success", true), false);
        QCOMPARE(json::text(result, "message"), message);
        QCOMPARE(int(sent("PUT", "/api/v1/models/M_Product/900").size()), productPuts);
        // A price that could not be placed is not written anywhere.
        QVERIFY(sent("POST", "/api/v1/models/M_ProductPrice").isEmpty());
        QVERIFY(sent("PUT", "/api/v1/models/M_ProductPrice/301").isEmpty());
        QCOMPARE(fake->record("M_ProductPrice", 302).value("PriceStd", Json()), Json(4.0));
        const bool partly = end == api::CatalogueOutcome::End::PartlyDone;
        QCOMPARE(fake->record("M_Product", 900).value("Name", Json()), Json(partly ? "Té verde" : "Té"));
        QCOMPARE(invalidations, partly ? 1 : 0);
        QCOMPARE(catalogueOutcomeText(outcome, QStringLiteral("errorUpdatingProduct"), false),
                 partly ? tx("productPriceNotUpdated") : tx("errorUpdatingProduct"));
        // Nothing of it can land later: the next edit goes at once.
        QVERIFY(!api::PendingCatalogueWrites().find(api::catalogue::kProductEdit, api::catalogue::editIdentity(900)));
    }

    // An edit whose answer was a gateway's 504 while the server committed it
    // 20 s later says the changes may have been saved; the next save, at once
    // and 10 s later, sends nothing and says from when; after the working
    // time it sends its values, which stand.
    void lostEditAnswerWaitsThenSends()
    {
        int pricePuts = 0;
        Json held;
        FakeIdempiere *server = fake;
        fake->server().route("PUT", "/api/v1/models/M_ProductPrice/302", [&, server](const FakeRequest &r) {
            ++pricePuts;
            if (pricePuts == 1) {
                held = json::parse(r.body);
                return FakeResponse::htmlPage(504);
            }
            server->update("M_ProductPrice", 302, json::parse(r.body));
            return FakeResponse::json(server->record("M_ProductPrice", 302));
        });
        const api::CatalogueOutcome first = updateWith({}, {}, QStringLiteral("5"));
        QCOMPARE(first.end, api::CatalogueOutcome::End::PossiblyDone);
        QCOMPARE(first.notice, QStringLiteral("productMayBeUpdated"));
        for (const int seconds : {0, 10}) {
            Clock::advance(std::chrono::seconds(seconds));
            const api::CatalogueOutcome waited = updateWith({}, {}, QStringLiteral("6"));
            QCOMPARE(waited.end, api::CatalogueOutcome::End::Waiting);
            QVERIFY(waited.checksAgainAt > Clock::now());
            QVERIFY(catalogueOutcomeText(waited, QStringLiteral("errorUpdatingProduct"), false)
                        .contains(noticeTimeText(waited.checksAgainAt)));
            QCOMPARE(pricePuts, 1);
            QCOMPARE(sent("PUT", "/api/v1/models/M_Product/900").size(), 1);
        }
        Clock::advance(10s);
        fake->update("M_ProductPrice", 302, held); // the late commit
        QCOMPARE(fake->record("M_ProductPrice", 302).value("PriceStd", Json()), Json(5.0));
        pastTheWorkingTime();
        const api::CatalogueOutcome last = updateWith({}, {}, QStringLiteral("6"));
        QVERIFY2(json::boolean(last.result, "success"), json::dump(last.result).constData());
        QCOMPARE(last.end, api::CatalogueOutcome::End::Done);
        QCOMPARE(pricePuts, 2);
        QCOMPARE(fake->record("M_ProductPrice", 302).value("PriceStd", Json()), Json(6.0));
    }

    // A write's record lives in the list of the server and client it was
    // sent under. An edit answered (200, or a 504 whose commit may come) and
    // a create refused after a log-out, a change of client or a sign-in to
    // another server settle the owner's record: the next edit is not held,
    // the next create of that SKU goes out; one that may still land holds
    // another user of the same client. The record of the same identity in
    // the list of the session signed in by then is left as it is.
    void aWriteAnsweredInAnotherSessionSettlesItsOwnRecord_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("after");
        for (const char *write : {"edit 200", "edit 504", "create refused"})
            for (const char *after : {"log-out", "change of client", "other server"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(write, after))) << write << after;
    }
    void aWriteAnsweredInAnotherSessionSettlesItsOwnRecord()
    {
        QFETCH(QString, write);
        QFETCH(QString, after);
        const bool isEdit = write.startsWith("edit");
        const QString kind = isEdit ? api::catalogue::kProductEdit : api::catalogue::kProduct;
        const QString identity
            = isEdit ? api::catalogue::editIdentity(900) : productCreateIdentity(QStringLiteral("Café"), "CAF-1");
        const QString heldPath
            = isEdit ? QStringLiteral("/api/v1/models/M_ProductPrice/302") : QStringLiteral("/api/v1/models/M_Product");
        if (write == "edit 504")
            fake->server().route("PUT", heldPath, [](const FakeRequest &) { return FakeResponse::htmlPage(504); });
        if (write == "create refused")
            fake->server().route("POST", heldPath, [](const FakeRequest &) {
                return FakeResponse::error(400, QStringLiteral("Bad Request"), QStringLiteral("Valor inválido"));
            });
        Token::clientId = 1000000;
        const QString ownServer = *EndPoints::baseURL;
        fake->server().holdAnswers(isEdit ? "PUT" : "POST", heldPath);
        QCoro::Task<api::CatalogueOutcome> writing
            = isEdit ? putProduct(nullptr, 900, QStringLiteral("Té verde"), {}, {}, QStringLiteral("12"),
                                  QStringLiteral("S"), 5, 7)
                     : postProduct(nullptr, QStringLiteral("Café"), QStringLiteral("CAF-1"), {}, QStringLiteral("12"),
                                   QStringLiteral("I"), 5, 7, std::nullopt, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(fake->server().heldAnswerCount() == 1, 20000);
        QVERIFY(api::PendingCatalogueWrites().find(kind, identity));

        if (after == "log-out") {
            Token::authorization.reset();
            Token::clientId.reset();
        } else if (after == "change of client") {
            Token::clientId = 1000001;
        } else {
            EndPoints::baseURL = QStringLiteral("https://other.example.com");
        }
        // Another write of that list, planted over what an earlier row left there.
        const api::PendingCatalogueWrites others;
        const std::optional<api::PendingCatalogueWrite> theirs
            = others.sending(kind, identity, 0, Json{{"Name", "otro"}}, others.find(kind, identity)).record;
        QVERIFY(theirs);
        QVERIFY(fake->server().releaseOldestAnswer());
        fake->server().holdNothing();
        const api::CatalogueOutcome answered = async::waitFor(std::move(writing));
        QCOMPARE(answered.end, write == "edit 200"   ? api::CatalogueOutcome::End::Done
                               : write == "edit 504" ? api::CatalogueOutcome::End::PossiblyDone
                                                     : api::CatalogueOutcome::End::NotDone);
        QCOMPARE(api::PendingCatalogueWrites().find(kind, identity), theirs);

        // Back under the owner's server and client, as any of its users.
        EndPoints::baseURL = ownServer;
        Token::clientId = 1000000;
        Token::authorization = QStringLiteral("Bearer another-user");
        const std::optional<api::PendingCatalogueWrite> own = api::PendingCatalogueWrites().find(kind, identity);
        QCOMPARE(own.has_value(), write == "edit 504");
        if (isEdit) {
            const api::CatalogueOutcome next = updateWith({}, {}, QStringLiteral("13"));
            QCOMPARE(next.end, write == "edit 504" ? api::CatalogueOutcome::End::Waiting
                                                   : api::CatalogueOutcome::End::Done);
        } else {
            const qsizetype posts = sent("POST", heldPath).size();
            QCOMPARE(createWith(QStringLiteral("CAF-1")).end, api::CatalogueOutcome::End::NotDone);
            QCOMPARE(sent("POST", heldPath).size(), posts + 1);
        }
    }

    // A category create whose answer was lost says the category may exist;
    // until the working time has passed a save that finds nothing sends
    // nothing; then it takes what landed or creates it once. A namesake made
    // two hours before (terminal at UTC-5, convention unknown) is another's.
    void lostCategoryAnswerIsLookedFor_data()
    {
        QTest::addColumn<FakeCreateAnswer>("answer");
        QTest::addColumn<int>("lateCommit");
        QTest::addColumn<bool>("waits");
        QTest::addColumn<int>("posts");
        using A = FakeCreateAnswer;
        QTest::newRow("answer dropped after the commit") << A::CommitThenDrop << 0 << false << 1;
        QTest::newRow("201 cut short") << A::CommitThenCut201 << 0 << false << 1;
        QTest::newRow("504, committed 20 s later") << A::Gateway504ThenLateCommit << 20 << true << 1;
        QTest::newRow("504, never committed") << A::Gateway504ThenLateCommit << -1 << true << 2;
    }
    void lostCategoryAnswerIsLookedFor()
    {
        QFETCH(FakeCreateAnswer, answer);
        QFETCH(int, lateCommit);
        QFETCH(bool, waits);
        QFETCH(int, posts);
        const TerminalAtUtcMinusFive zone;
        const QString old = fake->server().timeText(fake->server().now().addSecs(-2 * 3600));
        const qint64 namesake = fake->insert("M_Product_Category",
                                             {{"Name", "Bebidas"}, {"Value", "Bebidas"}, {"Created", old.toStdString()}});
        std::optional<std::chrono::milliseconds> commitAfter;
        if (lateCommit > 0)
            commitAfter = std::chrono::seconds(lateCommit);
        const auto creates = answerFirstCreate(*fake, "M_Product_Category", answer, commitAfter);
        const auto createCategory = [] { return async::waitFor(postProductCategory(nullptr, QStringLiteral("Bebidas"))); };

        const api::CatalogueOutcome first = createCategory();
        QCOMPARE(json::boolean(first.result, "success", true), false);
        QCOMPARE(first.end, api::CatalogueOutcome::End::PossiblyDone);
        QCOMPARE(first.notice, QStringLiteral("categoryMayExist"));
        if (waits) {
            for (const int seconds : {0, 10}) {
                Clock::advance(std::chrono::seconds(seconds));
                const api::CatalogueOutcome waited = createCategory();
                QCOMPARE(waited.end, api::CatalogueOutcome::End::Waiting);
                QCOMPARE(waited.notice, QStringLiteral("categoryMayStillAppear"));
                QVERIFY(waited.checksAgainAt > Clock::now());
                QCOMPARE(*creates, 1);
            }
            if (lateCommit > 0)
                Clock::advance(std::chrono::seconds(lateCommit));
            else
                pastTheWorkingTime();
        }
        const ActionResult last = createCategory().result;
        QVERIFY2(json::boolean(last, "success"), json::dump(last).constData());
        const qint64 id = json::integer(last["category"], "id").value_or(0);
        QVERIFY(id > namesake);
        QCOMPARE(*creates, posts);
        QCOMPARE(fake->recordsWhere("M_Product_Category", "Name", "Bebidas").size(), size_t(2));
        // Settled: the next category of that name is a new one, sent at once.
        QVERIFY(createCategory().succeeded());
        QCOMPARE(*creates, posts + 1);
    }

    // Two category dialogs of one name: the first's answer lost, or its POST
    // held while the second saves. Each dialog saves again with what it kept
    // until done: one new category, both dialogs on it.
    void twoCategoryDialogsEndOnOneCategory_data()
    {
        QTest::addColumn<bool>("firstHeld");
        QTest::newRow("the first's answer lost") << false;
        QTest::newRow("the first's POST held") << true;
    }
    void twoCategoryDialogsEndOnOneCategory()
    {
        QFETCH(bool, firstHeld);
        const auto dialog = [](std::optional<api::PendingCatalogueWrite> awaited) {
            return postProductCategory(nullptr, QStringLiteral("Bebidas"), awaited);
        };
        api::CatalogueOutcome first;
        api::CatalogueOutcome second;
        std::shared_ptr<int> creates;
        if (firstHeld) {
            creates = answerFirstCreate(*fake, "M_Product_Category", FakeCreateAnswer::Commit);
            fake->server().holdRequests("POST", "/api/v1/models/M_Product_Category");
            QCoro::Task<api::CatalogueOutcome> firstDialog = dialog(std::nullopt);
            QTRY_COMPARE(fake->server().heldRequestCount(), 1);
            second = async::waitFor(dialog(std::nullopt));
            QCOMPARE(second.end, api::CatalogueOutcome::End::Waiting);
            QVERIFY(second.checksAgainAt > Clock::now());
            QVERIFY(fake->server().releaseOldestRequest());
            first = async::waitFor(std::move(firstDialog));
            QVERIFY2(first.succeeded(), json::dump(first.result).constData());
        } else {
            creates = answerFirstCreate(*fake, "M_Product_Category", FakeCreateAnswer::CommitThenDrop);
            first = async::waitFor(dialog(std::nullopt));
            QCOMPARE(first.end, api::CatalogueOutcome::End::PossiblyDone);
            second = async::waitFor(dialog(std::nullopt));
            QVERIFY2(second.succeeded(), json::dump(second.result).constData());
        }
        for (int tries = 0; tries < 2 && !first.succeeded(); ++tries)
            first = async::waitFor(dialog(first.awaited));
        for (int tries = 0; tries < 2 && !second.succeeded(); ++tries)
            second = async::waitFor(dialog(second.awaited));
        QVERIFY2(first.succeeded(), json::dump(first.result).constData());
        QVERIFY2(second.succeeded(), json::dump(second.result).constData());
        const std::optional<qint64> id = json::integer(first.result["category"], "id");
        QVERIFY(id);
        QCOMPARE(json::integer(second.result["category"], "id"), id);
        QCOMPARE(*creates, 1);
        QCOMPARE(fake->recordsWhere("M_Product_Category", "Name", "Bebidas").size(), size_t(1));
    }

    // Form A's create is on its way, held before the server runs it; form B
    // of the same identity saves, and B's look-up for what A made is served
    // before A commits. Its answer reaching B after A's answer has ended A's
    // send speaks for nothing: B looks once more and takes what A made. Its
    // answer reaching B first, B waits on A as it always did. The second
    // look-up failing, B says its check failed and sends nothing. One
    // product, one price, one category.
    void aLookUpOlderThanTheSendDecidesNothing_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("order");
        for (const char *what : {"product", "price", "category"})
            for (const char *order : {"B's answer after A's", "B's answer first", "B's second look-up fails"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(what, order))) << what << order;
    }
    void aLookUpOlderThanTheSendDecidesNothing()
    {
        QFETCH(QString, what);
        QFETCH(QString, order);
        const QString sku = QStringLiteral("NEW-3");
        QString table = QStringLiteral("M_Product");
        if (what == QLatin1String("price"))
            table = QStringLiteral("M_ProductPrice");
        else if (what == QLatin1String("category"))
            table = QStringLiteral("M_Product_Category");
        const QString path = QStringLiteral("/api/v1/models/") + table;
        const auto save = [&]() {
            if (what == QLatin1String("category"))
                return postProductCategory(nullptr, QStringLiteral("Bebidas"));
            return postProduct(nullptr, QStringLiteral("Café"), sku, {}, QStringLiteral("12"), QStringLiteral("I"), 5,
                               7);
        };
        auto failing = std::make_shared<bool>(false);
        failReadsWhile(*fake, table, failing);

        // A's product is made before its price goes; only that price is held.
        fake->server().holdRequests("POST", path);
        QCoro::Task<api::CatalogueOutcome> formA = save();
        QTRY_COMPARE_WITH_TIMEOUT(fake->server().heldRequestCount(), 1, 20000);
        fake->server().holdAnswers("GET", path);
        QCoro::Task<api::CatalogueOutcome> formB = save();
        QTRY_COMPARE_WITH_TIMEOUT(fake->server().heldAnswerCount(), 1, 20000);
        fake->server().holdNothing();

        api::CatalogueOutcome a;
        api::CatalogueOutcome b;
        if (order == QLatin1String("B's answer first")) {
            QVERIFY(fake->server().releaseOldestAnswer());
            b = async::waitFor(std::move(formB));
            QCOMPARE(b.end, api::CatalogueOutcome::End::Waiting);
            QVERIFY(b.checksAgainAt > Clock::now());
            QVERIFY(fake->server().releaseOldestRequest());
            a = async::waitFor(std::move(formA));
        } else {
            QVERIFY(fake->server().releaseOldestRequest());
            a = async::waitFor(std::move(formA));
            *failing = order == QLatin1String("B's second look-up fails");
            const int writes = writesSent();
            QVERIFY(fake->server().releaseOldestAnswer());
            b = async::waitFor(std::move(formB));
            QCOMPARE(writesSent(), writes);
            if (*failing) {
                QCOMPARE(b.end, api::CatalogueOutcome::End::CheckFailed);
                QCOMPARE(b.notice,
                         what == QLatin1String("category") ? QStringLiteral("categoryLookUpFailed")
                                                           : QStringLiteral("productLookUpFailed"));
            } else {
                QVERIFY2(b.succeeded(), json::dump(b.result).constData());
            }
        }
        QVERIFY2(a.succeeded(), json::dump(a.result).constData());
        QCOMPARE(fake->server().countTo("POST", path), 1);
        if (what == QLatin1String("category")) {
            QCOMPARE(fake->recordsWhere("M_Product_Category", "Name", "Bebidas").size(), size_t(1));
            if (b.succeeded())
                QCOMPARE(json::integer(b.result["category"], "id"), json::integer(a.result["category"], "id"));
            return;
        }
        const qint64 id = json::integer(a.result["product"], "id").value_or(0);
        if (b.succeeded())
            QCOMPARE(json::integer(b.result["product"], "id"), std::optional<qint64>(id));
        QCOMPARE(fake->recordsWhere("M_Product", "SKU", sku.toStdString()).size(), size_t(1));
        QCOMPARE(fake->recordsWhere("M_ProductPrice", "M_Product_ID", id).size(), size_t(1));
    }

    // A product edit or create begun by the back office, the answer of its
    // first request held while the session ends (a log-out with nobody
    // signed in next, the cashier of the same client or of another, another
    // server) or goes on (its token renewed, the choice screen left by Back).
    // Every request of the save goes to its own server with its own token
    // (or the renewal of it), the price goes into its own client's price list
    // (the edit's into the version its catalogue showed), and the save ends
    // as its steps say; a session that ended hears nothing of it, and its
    // catalogue is not touched. With its token ended at the log-out, the next
    // step's 401 renews nothing and ends it there. The next save of that
    // product on that server and client, by the cashier, finds it settled:
    // one product, one price.
    void aSaveGoesOnUnderItsOwnSignIn_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("meanwhile");
        for (const char *write : {"edit", "create"})
            for (const char *meanwhile :
                 {"log-out, nobody signed in", "log-out, the cashier of the client",
                  "log-out, the cashier of another client", "another server", "log-out, its token ended",
                  "its token renewed", "the choice screen left by Back"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(write, meanwhile))) << write << meanwhile;
    }
    void aSaveGoesOnUnderItsOwnSignIn()
    {
        QFETCH(QString, write);
        QFETCH(QString, meanwhile);
        const bool isEdit = write == QLatin1String("edit");
        constexpr qint64 ownClient = 1000000;
        constexpr qint64 otherClient = 1000001;
        const auto access = [](qint64 client) {
            return FakeClientAccess{
                client, QStringLiteral("Tienda"), {{31, "Rol", {{21, "Principal", {{41, "Almacén"}}}}}}};
        };
        fake->addUser({100, "gerente", "pw", {access(ownClient)}});
        fake->addUser({101, "cajero", "pw", {access(ownClient), access(otherClient)}});
        fake->setAuthRequired(true);
        // Each client's default sales price list: the other's is never this save's.
        QVERIFY(fake->update("M_PriceList", 101, {{"AD_Client_ID", ownClient}}));
        fake->insert("M_PriceList",
                     {{"id", 103},
                      {"Name", "Ventas B"},
                      {"IsSOPriceList", true},
                      {"IsDefault", true},
                      {"AD_Client_ID", otherClient}});
        fake->insert("M_PriceList_Version",
                     {{"id", 203}, {"M_PriceList_ID", 103}, {"Name", "2026 B"}, {"AD_Client_ID", otherClient}});
        const QString ownServer = *EndPoints::baseURL;
        const QString began = fake->signIn("gerente", ownClient);
        Token::authorization = began;
        Token::clientId = ownClient;
        const api::WriteListOwner ownList{ownServer, ownClient};
        const QString sku = QStringLiteral("CAF-4");
        const QString identity = isEdit ? api::catalogue::editIdentity(900) : productCreateIdentity("Café", sku);
        const QString kind = isEdit ? api::catalogue::kProductEdit : api::catalogue::kProduct;
        const QByteArray heldMethod = isEdit ? "PUT" : "GET";
        const QString heldPath
            = isEdit ? QStringLiteral("/api/v1/models/M_Product/900") : QStringLiteral("/api/v1/models/M_Product");
        const auto save = [&] {
            if (isEdit)
                return putProduct(nullptr, 900, QStringLiteral("Té verde"), {}, {}, QStringLiteral("12"),
                                  QStringLiteral("S"), 5, 7);
            return postProduct(nullptr, QStringLiteral("Café"), sku, {}, QStringLiteral("12"), QStringLiteral("I"), 5,
                               7);
        };
        fake->server().clearRequests();
        fake->server().holdAnswers(heldMethod, heldPath);
        QCoro::Task<api::CatalogueOutcome> saving = save();
        QTRY_COMPARE_WITH_TIMEOUT(fake->server().heldAnswerCount(), 1, 20000);
        fake->server().holdNothing();

        const bool ends
            = meanwhile.startsWith(QLatin1String("log-out")) || meanwhile == QLatin1String("another server");
        QString renewed;
        if (ends)
            SessionState::logOut();
        if (meanwhile == QLatin1String("log-out, the cashier of the client")
            || meanwhile == QLatin1String("log-out, its token ended")) {
            if (meanwhile.endsWith(QLatin1String("token ended")))
                fake->revokeTokens();
            Token::authorization = fake->signIn("cajero", ownClient);
            Token::clientId = ownClient;
            POS::priceListVersionID = 202;
        } else if (meanwhile == QLatin1String("log-out, the cashier of another client")) {
            Token::authorization = fake->signIn("cajero", otherClient);
            Token::clientId = otherClient;
            POS::priceListVersionID = 203;
        } else if (meanwhile == QLatin1String("another server")) {
            EndPoints::baseURL = QStringLiteral("https://127.0.0.1:9");
            Token::authorization = QStringLiteral("Bearer of-another-server");
            Token::clientId = ownClient;
        } else if (meanwhile == QLatin1String("its token renewed")) {
            // The server ended the token and the session signed in again.
            fake->revokeTokens();
            renewed = fake->signIn("gerente", ownClient);
            Token::authorization = renewed;
        } else if (meanwhile == QLatin1String("the choice screen left by Back")) {
            Token::preAuthorization = QStringLiteral("Bearer pre-auth");
        }
        const int renewals = api::renewalCount();
        QVERIFY(fake->server().releaseOldestAnswer());
        const api::CatalogueOutcome outcome = async::waitFor(std::move(saving));
        QCOMPARE(outcome.sessionEnded, ends);
        // A save whose session has ended signs nobody in again.
        if (ends)
            QCOMPARE(api::renewalCount(), renewals);

        // Every request on its own server, with its own token or its renewal.
        QStringList tokens;
        for (const FakeRequest &r : fake->server().requests())
            if (r.path.startsWith(QLatin1String("/api/v1/models/")))
                tokens << QString::fromUtf8(r.header("authorization"));
        tokens.removeDuplicates();
        tokens.removeAll(began);
        tokens.removeAll(renewed);
        QVERIFY2(tokens.isEmpty(), qPrintable(tokens.join(QLatin1Char(' '))));

        const bool tokenEnded = meanwhile == QLatin1String("log-out, its token ended");
        if (!tokenEnded) {
            QVERIFY2(outcome.succeeded(), json::dump(outcome.result).constData());
            QCOMPARE(invalidations, ends ? 0 : 1);
        } else if (isEdit) {
            // The product's PUT landed; the price read was refused for its token.
            QCOMPARE(outcome.end, api::CatalogueOutcome::End::PartlyDone);
            QCOMPARE(json::text(outcome.result, "message"), QStringLiteral("No se pudo leer el precio del producto."));
        } else {
            QCOMPARE(outcome.end, api::CatalogueOutcome::End::NotDone);
            QCOMPARE(json::text(outcome.result, "message"), QStringLiteral("Error al crear el producto."));
        }
        // Its records went in its own list; nothing was written in another.
        QVERIFY(!api::PendingCatalogueWrites(ownList).find(kind, identity));
        QVERIFY(!api::PendingCatalogueWrites({ownServer, otherClient}).find(kind, identity));
        QVERIFY(fake->recordsWhere("M_ProductPrice", "M_PriceList_Version_ID", 203).empty());
        if (isEdit && !tokenEnded)
            QCOMPARE(fake->record("M_ProductPrice", 302).value("PriceStd", Json()), Json(12.0));

        // The next save of it on that server and client, by the cashier.
        EndPoints::baseURL = ownServer;
        Token::authorization = fake->signIn("cajero", ownClient);
        Token::clientId = ownClient;
        POS::priceListVersionID = 202;
        if (isEdit) {
            QVERIFY(updateWith({}, {}, QStringLiteral("13")).succeeded());
            QCOMPARE(fake->record("M_ProductPrice", 302).value("PriceStd", Json()), Json(13.0));
            QCOMPARE(fake->recordsWhere("M_ProductPrice", "M_Product_ID", 900).size(), size_t(2));
            return;
        }
        const api::CatalogueOutcome next = createWith(sku);
        if (tokenEnded)
            QVERIFY2(next.succeeded(), json::dump(next.result).constData());
        else
            QCOMPARE(json::text(next.result, "message"), QStringLiteral("Ya existe un producto con este SKU."));
        const std::vector<Json> products = fake->recordsWhere("M_Product", "SKU", sku.toStdString());
        QCOMPARE(products.size(), size_t(1));
        const std::vector<Json> prices
            = fake->recordsWhere("M_ProductPrice", "M_Product_ID", json::integer(products.front(), "id").value_or(0));
        QCOMPARE(prices.size(), size_t(1));
        QCOMPARE(prices.front().value("M_PriceList_Version_ID", Json()).value("id", Json()), Json(201));
    }

    void updateWithoutTokenReportsTheException()
    {
        Token::authorization.reset();
        const ActionResult result = update(QString(), QString());
        QVERIFY(json::text(result, "message").startsWith(QStringLiteral("Excepción: ")));
    }

    void categoryCreateAndLookups()
    {
        const ActionResult created = async::waitFor(postProductCategory(nullptr, QStringLiteral(" Bebidas "))).result;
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
        QCOMPARE(json::text(async::waitFor(postProductCategory(nullptr, QStringLiteral("X"))).result, "message"),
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
