/*
 * Drives the order history's page query and its three writes (completing a document, creating a
 * credit memo, resending an electronic invoice) against an in-process fake server. For each run
 * init() sets up the demo catalog and a FakeHistory on top of it; a test then adds orders, waits
 * for the call under test and checks the recorded requests, the returned value and the log. The
 * log, the user id, the token and the clock are global state, so a test that changes one of them
 * must do so before the call it affects. Failed reads throw, while failed writes come back as a
 * result and leave a log entry.
 */
#include "catalog/catalog_fixture.h"
#include "support/demo_history_orders.h"
#include "support/fake_history.h"

#include "API/user_data.h"
#include "shared/current_log_message.h"
#include "views/Home/order/history/history_service.h"

#include <QtTest>

// The history's server query and the document actions against the fake
// server: what is asked, what comes back, what is logged.
class TestHistoryService : public QObject
{
    Q_OBJECT

    CatalogFixture fx;
    // Built on the fake that fx owns, so it has to go first: cleanup() resets it before tearing fx
    // down, and the member order gives the same sequence on destruction.
    std::unique_ptr<FakeHistory> history;
    // Looked up again by init(), because the ids belong to the catalog of the current run. They
    // are 0 if the catalog has no such row.
    qint64 posOrderType = 0, cashTender = 0;

    FakeServer &server() { return fx.fake->server(); }
    // A snapshot in order of arrival: last() is the newest request, and a list taken before a
    // fetch does not show what that fetch sent.
    QList<FakeRequest> orderReads() { return server().requestsTo("GET", "/api/v1/models/C_Order"); }
    QList<FakeRequest> customerReads() { return server().requestsTo("GET", "/api/v1/models/C_BPartner"); }
    static PagedResult<OrderRecord> fetch(const HistorySearchCriteria &criteria, qint64 skip = 0)
    {
        // Blocks until the page is there, and a failed fetch surfaces here as an exception, which
        // the tests for refused answers rely on.
        return async::waitFor(fetchOrdersPage(nullptr, criteria, skip));
    }
    qint64 firstWhere(const QString &table, const char *column, const Json &value)
    {
        // Reference columns hold an object and are compared by its "id"; plain columns are
        // compared as they are. So C_Order_ID {"id": 7} matches 7, and Name matches its text. A
        // row without the column yields null and is passed over, and 0 means that no row matched.
        for (const Json &row : fx.fake->records(table)) {
            Json v = row.value(column, Json());
            if (v.is_object())
                v = v["id"];
            if (v == value)
                return row["id"].get<qint64>();
        }
        return 0;
    }
    // A customer of the demo shop with an address and a contact.
    qint64 customerWithContact()
    {
        // Goes through the contacts, not the customers, so whoever is found surely has one. The
        // cash customer and partners that are not customers are skipped; 0 means nobody fits.
        for (const Json &user : fx.fake->records("AD_User")) {
            const Json bp = user.value("C_BPartner_ID", Json());
            if (bp.is_object() && bp["id"] != Json(DemoShop::kCashCustomerId)
                && fx.fake->record("C_BPartner", bp["id"].get<qint64>()).value("IsCustomer", false) == true)
                return bp["id"].get<qint64>();
        }
        return 0;
    }
    // Adds one order with a single line of 2 x 5.25 = 10.50 before tax and one payment of 11.24.
    // The defaults give a completed, invoiced order; "DR" with false gives a draft without an
    // invoice. Callers vary the creation time, as the history sorts by it.
    qint64 addOrder(const QString &created, const QString &status = "CO", bool invoiced = true)
    {
        FakeHistoryOrder o;
        o.customerId = customerWithContact();
        o.organizationId = DemoShop::kOrgId;
        o.salesRepUserId = DemoShop::kCashierUserId;
        o.docTypeId = posOrderType;
        o.docStatus = status;
        o.created = created;
        o.lines = {Json{{"M_Product_ID", fx.fake->records("M_Product").front()["id"]},
                        {"QtyOrdered", 2.0},
                        {"PriceActual", 5.25},
                        {"C_Tax_ID", fx.fake->records("C_Tax").front()["id"]}}};
        o.invoiced = invoiced;
        o.payments = {{cashTender, 11.24}};
        return history->addOrder(o);
    }
    // Gives a null string when nothing was logged, so a missing entry fails the comparison instead
    // of reading past an empty list.
    QString lastLog() { return CurrentLogMessage::log.isEmpty() ? QString() : CurrentLogMessage::log.last().message; }
    QString lastTag() { return CurrentLogMessage::log.isEmpty() ? QString() : CurrentLogMessage::log.last().tag; }

private slots:
    // QtTest calls this before each test function and again before each data row, so no row sees
    // the orders, requests or log of the one before.
    void init()
    {
        fx.setUp(5, 12);
        history = std::make_unique<FakeHistory>(*fx.fake);
        posOrderType = firstWhere("C_DocType", "Name", "Orden POS");
        cashTender = firstWhere("C_POSTenderType", "TenderType", "X");
        // The log is static and outlives a test. Several tests demand that it is empty, so entries
        // from earlier tests or from the setup have to go.
        CurrentLogMessage::log.clear();
        // The signed-in user whom the "only mine" filter names, as in SalesRep_ID eq 100.
        UserData::id = 100;
    }
    void cleanup()
    {
        history.reset();
        fx.tearDown();
        UserData::id.reset();
    }

    void emptyCriteriaAskOnlyForSalesOrders()
    {
        addOrder("2026-12-01T10:00:00Z");
        const auto page = fetch(HistorySearchCriteria());
        QCOMPARE(page.records.size(), 1);
        QCOMPARE(page.rowCount, 1);
        // Without a customer text there is nothing to look up, so the partner table is not read at
        // all.
        QCOMPARE(customerReads().size(), 0);
        const FakeRequest request = orderReads().last();
        QCOMPARE(request.query("$filter"), QStringLiteral("IsSOTrx eq true"));
        QStringList names;
        for (const auto &[name, value] : request.queryItems)
            names << name;
        // Compared as a list, so the order of the options counts too; $skip is sent even when it
        // is 0.
        QCOMPARE(names, (QStringList{"$top", "$skip", "$filter", "$orderby", "$expand"}));
        QCOMPARE(request.query("$top"), QStringLiteral("50"));
        QCOMPARE(request.query("$orderby"), QStringLiteral("Created desc"));
        QCOMPARE(request.header("authorization"), Token::authorization->toUtf8());
    }

    void filterTermsComeInTheirFixedOrder_data()
    {
        QTest::addColumn<QString>("criteriaJson");
        QTest::addColumn<QString>("filter");
        // The JSON names the organisation first and the flag last, while the filter has the user
        // first and the status last: the order comes from the query builder, not from the input.
        QTest::newRow("status, organisation, only mine")
            << R"({"organizationId":11,"docStatus":"CO","onlyMyMovements":true})"
            << "IsSOTrx eq true and SalesRep_ID eq 100 and AD_Org_ID eq 11 and DocStatus eq 'CO'";
        // Three steps on one text: trimming drops the outer blanks, the quote becomes _, and lower
        // case matches the tolower() on the server side, giving fac-1_x.
        QTest::newRow("document text trimmed, lower case, quote as wildcard")
            << R"({"documentText":"  FAC-1'X "})"
            << "IsSOTrx eq true and contains(tolower(DocumentNo), 'fac-1_x')";
    }
    void filterTermsComeInTheirFixedOrder()
    {
        QFETCH(QString, criteriaJson);
        QFETCH(QString, filter);
        fetch(HistorySearchCriteria::fromJson(json::parse(criteriaJson.toUtf8())));
        QCOMPARE(orderReads().last().query("$filter"), filter);
    }

    // The customer text is resolved to ids first. With no id to put into the C_BPartner_ID term,
    // the fetch ends there with an empty page; leaving the term out instead would list everybody's
    // orders.
    void aCustomerTextThatMatchesNobodyAsksForNoOrders()
    {
        const auto page = fetch(HistorySearchCriteria({.customerText = "nadie se llama así"}));
        QVERIFY(page.records.isEmpty());
        QCOMPARE(page.rowCount, 0);
        QCOMPARE(customerReads().size(), 1);
        QCOMPARE(orderReads().size(), 0);
    }

    void manyMatchingCustomersArePagedBySkip()
    {
        // More customers than one answer holds: 250 ids arrive as 100, 100 and 50, hence three
        // reads.
        const QList<qint64> ids = history->addCustomersNamed("Zuleyka", 250);
        fetch(HistorySearchCriteria({.customerText = "zuleyka"}));
        const auto reads = customerReads();
        QCOMPARE(reads.size(), 3);
        QStringList skips;
        for (const auto &r : reads) {
            skips << r.query("$skip");
            // The page size is left to the server, so the next $skip has to follow from the rows
            // already received.
            QVERIFY(!r.hasQuery("$top"));
            QCOMPARE(r.query("$select"), QStringLiteral("C_BPartner_ID"));
        }
        QCOMPARE(skips, (QStringList{"0", "100", "200"}));
        QStringList idTexts;
        for (qint64 id : ids)
            idTexts << QString::number(id);
        // The ids of all three reads end up in one term, in the order received and without blanks
        // after the commas.
        QCOMPARE(orderReads().last().query("$filter"),
                 QStringLiteral("IsSOTrx eq true and C_BPartner_ID in (") + idTexts.join(',') + ")");
    }

    void typedTextCanNeitherCutTheFilterNorAddOptions()
    {
        // Each character here could do harm in a URL or filter if sent raw: the quote ends the
        // literal, & starts another option, # cuts off the rest, + may be read as a blank and %
        // starts an escape.
        const QString typed = QStringLiteral("O'Neil & Co #1 +50% ñ");
        fetch(HistorySearchCriteria({.customerText = typed}));
        const FakeRequest request = customerReads().last();
        const QString t = QStringLiteral("o_neil & co #1 +50% ñ");
        QCOMPARE(request.query("$filter"),
                 QStringLiteral("IsCustomer eq true and (contains(tolower(Name), '") + t
                     + "') or contains(tolower(TaxID), '" + t + "'))");
        // Just $filter, $select and $skip: an unencoded & would have split the filter and raised
        // the count.
        QCOMPARE(request.queryItems.size(), 3);

        // The order request goes out only if the customer text finds somebody, so a matching
        // customer must exist before the document text can be checked.
        history->addCustomersNamed(QStringLiteral("Ñandú"), 1);
        fetch(HistorySearchCriteria({.customerText = QStringLiteral("ñandú"), .documentText = typed}));
        // Splitting at " and " makes term 0 the sales order condition and term 1 the document
        // number. The typed text has no " and " of its own that could shift the count.
        QCOMPARE(orderReads().last().query("$filter").section(" and ", 1, 1),
                 QStringLiteral("contains(tolower(DocumentNo), '") + t + "')");
        QCOMPARE(orderReads().last().queryItems.size(), 5);
    }

    void rowsBecomeTheHistoryForm()
    {
        const qint64 first = addOrder("2026-12-01T10:00:00Z");
        const qint64 returned = addOrder("2026-12-02T10:00:00Z", "DR", false);
        // Turns the second order into a return of the first and takes away its billing address, so
        // one page shows both the filled and the empty form of these fields.
        fx.fake->update("C_Order", returned, {{"Ref_Order_ID", first}, {"Bill_Location_ID", nullptr}});
        const auto page = fetch(HistorySearchCriteria());
        QCOMPARE(page.records.size(), 2);
        // Sorted by creation time, newest first, so the return of 2 December comes before the sale
        // of 1 December.
        const OrderRecord &r = page.records[0];
        QStringList keys;
        for (auto it = r.begin(); it != r.end(); ++it)
            keys << QString::fromStdString(it.key());
        // The keys are not in alphabetical order, so this also pins the order in which the record
        // is built.
        QCOMPARE(keys,
                 (QStringList{"id", "AD_Org_ID", "Created", "DocumentNo", "DateOrdered", "GrandTotal", "TotalLines",
                              "refOrderId", "bpartner", "doctypetarget", "SalesRep_ID", "C_OrderLine", "C_Invoice",
                              "payments", "DocStatus"}));
        QCOMPARE(r["id"], Json(returned));
        QCOMPARE(r["refOrderId"], Json(first));
        QCOMPARE(r["AD_Org_ID"], Json(DemoShop::kOrgId));
        QCOMPARE(r["DocStatus"], Json("DR"));
        QVERIFY(r["bpartner"]["location"].is_null());
        QVERIFY(r["bpartner"]["name"].is_string());
        QCOMPARE(r["doctypetarget"]["name"], Json("Orden POS"));
        QCOMPARE(r["doctypetarget"]["FE_tipoDocumento"], Json("Factura de operación interna"));
        QCOMPARE(r["SalesRep_ID"]["id"], Json(DemoShop::kCashierUserId));
        // An order without an invoice has an empty list here, not null, so readers can loop over
        // it without a check.
        QCOMPARE(r["C_Invoice"], Json::array());

        const OrderRecord &o = page.records[1];
        QVERIFY(o["refOrderId"].is_null());
        QVERIFY(o["bpartner"]["location"].is_string());
        QCOMPARE(o["C_OrderLine"].size(), 1u);
        // The rate is there because the query expands the line's tax reference; a bare reference
        // would not carry it.
        QVERIFY(o["C_OrderLine"][0]["C_Tax_ID"].contains("Rate"));
        QCOMPARE(o["C_Invoice"].size(), 1u);
        QCOMPARE(o["payments"][0]["PayAmt"], Json(11.24));
    }

    // An id past the signed range is no id at all, never a wrapped -1.
    void referencesPastTheSignedRangeAreLeftOut()
    {
        // One oversized id stands bare and the other inside a reference object, so both ways of
        // reading an id are covered. DocStatus has to be a proper reference, since a row without
        // one is refused.
        const Json row = Json::parse(R"({"id":5,"DocStatus":{"id":"CO"},"AD_Org_ID":18446744073709551615,
                                         "Ref_Order_ID":{"id":18446744073709551615}})");
        const OrderRecord order = historyOrderFromRow(row);
        QVERIFY(order["AD_Org_ID"].is_null());
        QVERIFY(order["refOrderId"].is_null());
    }

    void rowCountFallsBackAndSkipPages()
    {
        // One order an hour, 120 in all, created oldest first, so order i has the creation time
        // 08:00 plus i hours.
        for (int i = 0; i < 120; ++i)
            addOrder(QDateTime(QDate(2026, 9, 1), QTime(8, 0)).addSecs(3600 * i).toUTC().toString(Qt::ISODate));
        auto page = fetch(HistorySearchCriteria(), 100);
        QCOMPARE(orderReads().last().query("$skip"), QStringLiteral("100"));
        QCOMPARE(page.records.size(), 20);
        QCOMPARE(page.rowCount, 120);
        // The 101st newest comes first.
        QCOMPARE(page.records.first()["Created"],
                 Json(QDateTime(QDate(2026, 9, 1), QTime(8, 0))
                          .addSecs(3600 * 19)
                          .toUTC()
                          .toString(Qt::ISODate)
                          .toStdString()));
        // Without the server's total, the number of rows in the answer takes its place: 50 is
        // reported although 120 orders exist.
        history->knobs.dropRowCount = true;
        page = fetch(HistorySearchCriteria(), 0);
        QCOMPARE(page.records.size(), 50);
        QCOMPARE(page.rowCount, 50);
    }

    void refusedOrMalformedAnswersRaise_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // An empty message in a row means that any std::exception will do; only the refused
        // request has a text of its own to compare.
        QTest::newRow("refused") << 500 << QByteArray("{}") << "No se pudieron cargar las órdenes (500).";
        QTest::newRow("not an object") << 200 << QByteArray("[1,2]") << "";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << "";
        // One bad row fails the whole page. Dropping it silently would leave the list short with
        // nothing to show for it.
        QTest::newRow("row without status") << 200 << QByteArray(R"({"records":[{"id":1}],"row-count":1})") << "";
        // The status must be an object with an "id"; the bare text "CO" is not accepted, even
        // though it names a valid status.
        QTest::newRow("status not a reference")
            << 200 << QByteArray(R"({"records":[{"id":1,"DocStatus":"CO"}]})") << "";
    }
    void refusedOrMalformedAnswersRaise()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        server().route("GET", "/api/v1/models/C_Order",
                       [=](const FakeRequest &) { return FakeResponse::raw(status, body); });
        try {
            fetch(HistorySearchCriteria());
            QFAIL("no failure");
        } catch (const std::exception &e) {
            if (!message.isEmpty())
                QCOMPARE(QString::fromUtf8(e.what()), message);
        }
        // The exception is the only report of a failed read: the fetch itself writes no log entry.
        QVERIFY(CurrentLogMessage::log.isEmpty());
    }

    void aRefusedCustomerSearchRaises()
    {
        server().route("GET", "/api/v1/models/C_BPartner",
                       [](const FakeRequest &) { return FakeResponse::error(500, "boom"); });
        // A failed lookup must not pass for "no customer matches", which would show an empty
        // history in place of an error.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, fetch(HistorySearchCriteria({.customerText = "ana"})));
        QCOMPARE(orderReads().size(), 0);
    }

    void documentActions()
    {
        Clock::setNow(QDateTime(QDate(2026, 12, 14), QTime(23, 30)));
        // The draft serves the completion cases. The completed order has an invoice, which the
        // credit memo and electronic invoice cases need.
        const qint64 draft = addOrder("2026-12-01T10:00:00Z", "DR", false);
        const qint64 done = addOrder("2026-12-01T11:00:00Z");
        const qint64 invoice = firstWhere("C_Invoice", "C_Order_ID", done);
        const QString processes = "/api/v1/processes/";

        // Completion: DR becomes CO.
        Json result = async::waitFor(docComplete(draft, api::WriteSession::signedIn()));
        QCOMPARE(result, (Json{{"success", true}, {"isError", false}, {"summary", "Documento completado"}}));
        QCOMPARE(server().lastRequest().json(), (Json{{"DocAction", "CO"}, {"C_Order_ID", draft}}));
        // Sorted keys would put C_Order_ID first, so this shows that the body keeps the order in
        // which it was written.
        QCOMPARE(server().lastRequest().json().begin().key(), std::string("DocAction"));
        QCOMPARE(server().lastRequest().header("content-type"), QByteArray("application/json; charset=UTF-8"));
        QCOMPARE(fx.fake->record("C_Order", draft)["DocStatus"]["id"], Json("CO"));

        // One call with its expected outcome. An empty tag demands an empty log; a tag with an
        // empty log text checks only tag and level, as for the unreadable JSON, whose message
        // comes from the parser. setUp runs just before run, so it can set knobs or replace a
        // route for its case.
        struct Case
        {
            const char *name;
            std::function<void()> setUp;
            std::function<Json()> run;
            Json expected;
            QString log;
            QString tag;
        };
        const QList<Case> cases = {
            {"completion refused by the process",
             [&] { history->knobs.completeIsError = true; },
             [&] { return async::waitFor(docComplete(draft, api::WriteSession::signedIn())); },
             Json{{"success", true}, {"isError", true}, {"summary", "No se puede completar: período cerrado"}},
             {},
             {}},
            // Not the status that reports a process, nor the server's own
            // error: the completion may have run.
            {"completion answered 201", [&] { history->knobs.completeStatus = 201; },
             [&] { return async::waitFor(docComplete(draft, api::WriteSession::signedIn())); },
             Json{{"success", false}, {"possiblySent", true}},
             "Error al completar documento:Exception: Error al completar documento: 201", "docComplete"},
            {"completion answered 500", [&] { history->knobs.completeStatus = 500; },
             [&] { return async::waitFor(docComplete(draft, api::WriteSession::signedIn())); },
             Json{{"success", false}}, "Error al completar documento:Exception: Error al completar documento: 500",
             "docComplete"},
            {"completion answer not JSON",
             [&] {
                 // A 200 with an unreadable body says that the process was reached but not how it
                 // ended, hence possiblySent. Completion is answered by this route from here on,
                 // so a later case that sets the completion knobs would have no effect.
                 server().route("POST", processes + "orderexecutedocaction",
                                [](const FakeRequest &) { return FakeResponse::raw(200, "oops"); });
             },
             [&] { return async::waitFor(docComplete(draft, api::WriteSession::signedIn())); },
             Json{{"success", false}, {"possiblySent", true}}, "", "docComplete"},
            {"credit memo refused by the process", [&] { history->knobs.creditMemoIsError = true; },
             [&] { return Json(async::waitFor(createCreditMemo(invoice, api::WriteSession::signedIn())).created); },
             Json(false), "Error al ejecutar proceso Crear Nota Crédito:La factura ya tiene nota de crédito",
             "createCreditMemo"},
            {"credit memo answered 201",
             [&] {
                 // Here 201 counts as made, because "isError" is false, while the same status on a
                 // completion leaves the outcome open.
                 server().route("POST", processes + "qvr-invoicecreatecreditmemo", [](const FakeRequest &) {
                     return FakeResponse::json(Json{{"summary", "Nota de crédito creada"}, {"isError", false}}, 201);
                 });
             },
             [&] { return Json(async::waitFor(createCreditMemo(invoice, api::WriteSession::signedIn())).created); },
             Json(true),
             {},
             {}},
            {"credit memo answered 500",
             [&] {
                 // Replaces the route of the case before. The prefix appears twice in the expected
                 // log because the exception's own message already starts with it.
                 server().route("POST", processes + "qvr-invoicecreatecreditmemo",
                                [](const FakeRequest &) { return FakeResponse::error(500, "x"); });
             },
             [&] { return Json(async::waitFor(createCreditMemo(invoice, api::WriteSession::signedIn())).created); },
             Json(false),
             "Error al ejecutar proceso Crear Nota Crédito:Exception: Error al ejecutar proceso Crear Nota Crédito: "
             "500",
             "createCreditMemo"},
            {"electronic invoice resent",
             [] {},
             [&] { return async::waitFor(syncFEProcess(invoice, api::WriteSession::signedIn())); },
             Json{{"success", true}, {"isError", false}, {"summary", "Factura sincronizada"}},
             {},
             {}},
            {"electronic invoice answered 404",
             [&] {
                 // An error the server itself reports means that nothing ran, so the result has no
                 // possiblySent.
                 server().route("POST", processes + "factelecsyncinvoice",
                                [](const FakeRequest &) { return FakeResponse::error(404, "x"); });
             },
             [&] { return async::waitFor(syncFEProcess(invoice, api::WriteSession::signedIn())); },
             Json{{"success", false}},
             "Error al sincronizar factura electrónica:Exception: Error al sincronizar factura electrónica: 404",
             "syncFE"},
        };
        // Route overrides stay for the later cases: each case comes before the
        // override that would hide it.
        for (const Case &c : cases) {
            // The knobs go back to their defaults before setUp sets those of this case; the other
            // way round, each case would run with the defaults.
            history->knobs = {};
            CurrentLogMessage::log.clear();
            c.setUp();
            const Json got = c.run();
            QVERIFY2(got == c.expected,
                     qPrintable(QStringLiteral("%1: %2").arg(c.name, QString::fromStdString(got.dump()))));
            // Where no tag is expected, the log has to stay empty. That holds for the completion
            // refused with "isError" true as well: its summary goes back in the result and is not
            // logged.
            if (c.tag.isEmpty()) {
                QVERIFY2(CurrentLogMessage::log.isEmpty(), c.name);
            } else {
                QCOMPARE(lastTag(), c.tag);
                QCOMPARE(CurrentLogMessage::log.last().level, QStringLiteral("ERROR"));
                if (!c.log.isEmpty())
                    QCOMPARE(lastLog(), c.log);
            }
        }
    }

    // A process that ran and whose answer cannot be read: each write goes
    // out once and comes back possibly done, never as a success, the credit
    // memo too: only an "isError" that is exactly false made it. Only the
    // server's own JSON error says that nothing ran.
    void unreadableAnswersLeaveTheWritePossiblyDone_data()
    {
        // A delivery gets the answer the fake would have given and returns what is really sent, so
        // the process has run and only its report is spoiled.
        QTest::addColumn<FakeDelivery>("delivery");
        QTest::addColumn<bool>("possiblyDone");
        QTest::newRow("cut body") << FakeDelivery([](const Json &a) { return FakeResponse::cutBody(a); }) << true;
        QTest::newRow("HTML page") << FakeDelivery([](const Json &) { return FakeResponse::htmlPage(200); }) << true;
        QTest::newRow("empty") << FakeDelivery([](const Json &) { return FakeResponse::raw(200, ""); }) << true;
        QTest::newRow("a list") << FakeDelivery([](const Json &) { return FakeResponse::raw(200, "[]"); }) << true;
        // Taken by value because the answer is changed. A missing "isError" must not be read as
        // false, or an unknown outcome would pass for a success.
        QTest::newRow("no isError") << FakeDelivery([](Json a) {
            a.erase("isError");
            return FakeResponse::json(a);
        }) << true;
        QTest::newRow("a map of something else") << FakeDelivery([](const Json &) {
            return FakeResponse::json(Json{{"AD_PInstance_ID", 1}});
        }) << true;
        QTest::newRow("isError as text") << FakeDelivery([](Json a) {
            a["isError"] = "true";
            return FakeResponse::json(a);
        }) << true;
        // A gateway's 502 or 504 tells nothing about the server behind it, which may have finished
        // the work before the connection broke.
        QTest::newRow("gateway 502 page")
            << FakeDelivery([](const Json &) { return FakeResponse::htmlPage(502); }) << true;
        QTest::newRow("gateway 504 empty")
            << FakeDelivery([](const Json &) { return FakeResponse::raw(504, ""); }) << true;
        // This row and the last one both have status 500 and differ in the body: an HTML page
        // leaves the outcome open, the server's JSON error settles it. The status alone cannot
        // decide.
        QTest::newRow("error page not JSON")
            << FakeDelivery([](const Json &) { return FakeResponse::htmlPage(500); }) << true;
        QTest::newRow("the server's own error")
            << FakeDelivery([](const Json &) { return FakeResponse::error(500, "Internal Server Error", "x"); })
            << false;
    }
    void unreadableAnswersLeaveTheWritePossiblyDone()
    {
        QFETCH(FakeDelivery, delivery);
        QFETCH(bool, possiblyDone);
        const qint64 draft = addOrder("2026-12-01T10:00:00Z", "DR", false);
        const qint64 done = addOrder("2026-12-01T11:00:00Z");
        const qint64 invoice = firstWhere("C_Invoice", "C_Order_ID", done);
        // Set after the orders exist, and valid for all three writes below.
        history->knobs.deliver = delivery;
        server().clearRequests();
        // The exact result is compared: possiblySent is present and true, or absent, but never
        // false.
        Json failed = Json{{"success", false}};
        if (possiblyDone)
            failed["possiblySent"] = true;

        QCOMPARE(async::waitFor(docComplete(draft, api::WriteSession::signedIn())), failed);
        QCOMPARE(async::waitFor(syncFEProcess(invoice, api::WriteSession::signedIn())), failed);
        // The credit memo reports through a struct, not JSON: created stands for success and
        // sentNoAnswer for possiblySent.
        const CreditMemoOutcome credit = async::waitFor(createCreditMemo(invoice, api::WriteSession::signedIn()));
        QCOMPARE(credit.created, false);
        QCOMPARE(credit.sentNoAnswer, possiblyDone);
        const QString processes = "/api/v1/processes/";
        // A single POST for each process: repeating a write whose outcome is unknown could carry
        // it out twice.
        for (const char *process : {"orderexecutedocaction", "factelecsyncinvoice", "qvr-invoicecreatecreditmemo"})
            QCOMPARE(server().countTo("POST", processes + process), 1);
    }

    void aCreditMemoCreatesTheCreditNoteTheReturnCheckFinds()
    {
        // Half an hour before local midnight. In a zone behind UTC the UTC date is already the
        // 15th, so the expected 2026-12-14 fails if the dates are taken from UTC.
        Clock::setNow(QDateTime(QDate(2026, 12, 14), QTime(23, 30)));
        const qint64 done = addOrder("2026-12-01T11:00:00Z");
        const qint64 invoice = firstWhere("C_Invoice", "C_Order_ID", done);
        QVERIFY(async::waitFor(createCreditMemo(invoice, api::WriteSession::signedIn())));
        const Json body = server().lastRequest().json();
        // Comparing the dumped text pins the member order and the types as well: the ids are
        // numbers and the allocation flag is a boolean.
        QCOMPARE(QString::fromStdString(body.dump()),
                 QStringLiteral(R"({"C_Invoice_ID":%1,"C_DocType_ID":%2,"DateInvoiced":"2026-12-14",)"
                                R"("DateAcct":"2026-12-14","DocAction":"CO","IsCreateAllocation":true})")
                     .arg(invoice)
                     .arg(firstWhere("C_DocType", "Name", "Nota de crédito")));
        // The document type is read from the server before the write, so the id in the body comes
        // from the shop's own data and not from a constant.
        const FakeRequest typeRead = server().requestsTo("GET", "/api/v1/models/C_DocType").last();
        QCOMPARE(typeRead.query("$filter"), QStringLiteral("DocBaseType in ('ARC','APC') and IsSOTrx eq true"));
        QCOMPARE(typeRead.query("$select"), QStringLiteral("Name"));
        QVERIFY(firstWhere("C_Invoice", "RelatedInvoice_ID", invoice) > 0);
    }

    void withoutACreditTypeTheRequestCarriesNull()
    {
        const qint64 done = addOrder("2026-12-01T11:00:00Z");
        const qint64 invoice = firstWhere("C_Invoice", "C_Order_ID", done);
        server().route("GET", "/api/v1/models/C_DocType", [](const FakeRequest &) {
            return FakeResponse::json(Json{{"records", Json::array()}});
        });
        // A missing type does not stop the memo: the request still goes out, with null as the
        // type, and the memo counts as created.
        QVERIFY(async::waitFor(createCreditMemo(invoice, api::WriteSession::signedIn())));
        QVERIFY(server().lastRequest().json()["C_DocType_ID"].is_null());
        // The one entry comes from the lookup of the type; the write that follows succeeds and
        // adds none.
        QCOMPARE(CurrentLogMessage::log.size(), 1);
        QCOMPARE(lastTag(), QStringLiteral("_fetchCreditDocType"));
        QVERIFY(lastLog().startsWith("Error al cargar Tipo de Documento de Nota Crédito: Exception: "));
    }

    void theDemoShopHasThreeMonthsOfSales()
    {
        DemoHistoryOrders::seed(*fx.fake, *history, QDateTime(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC));
        QSet<QString> statuses;
        int returns = 0, pages = 0;
        qint64 rowCount = 0;
        // The total is known only after the first answer, so the pages == 0 test lets the first
        // round through. With 130 rows and pages of 50, the skips would be 0, 50 and 100.
        for (qint64 skip = 0; pages == 0 || skip < rowCount; skip += kHistoryPageSize, ++pages) {
            const auto page = fetch(HistorySearchCriteria(), skip);
            rowCount = page.rowCount;
            for (const OrderRecord &o : page.records) {
                statuses << QString::fromStdString(o["DocStatus"].get<std::string>());
                // A reference to another order marks a return; an ordinary sale has null there.
                returns += o["refOrderId"].is_null() ? 0 : 1;
                QVERIFY(!o["C_OrderLine"].empty());
            }
        }
        QVERIFY(rowCount >= 130);
        QCOMPARE(returns, 2);
        // Comparing sets demands that each of the three statuses occurs and that no other does.
        QCOMPARE(statuses, (QSet<QString>{"CO", "DR", "VO"}));
        QVERIFY(firstWhere("C_Invoice", "DocumentNo", "NC-0001") > 0);
    }

    void withoutATokenNothingIsSent()
    {
        // Dropped before the sessions below are taken, so each write finds no token and gives up
        // before sending.
        Token::authorization.reset();
        server().clearRequests();
        // Without possiblySent: as no request left, the write surely did not happen and may be
        // tried again.
        QCOMPARE(async::waitFor(docComplete(1, api::WriteSession::signedIn())), (Json{{"success", false}}));
        QCOMPARE(async::waitFor(createCreditMemo(1, api::WriteSession::signedIn())).created, false);
        QCOMPARE(async::waitFor(syncFEProcess(1, api::WriteSession::signedIn())), (Json{{"success", false}}));
        QCOMPARE(server().requests().size(), 0);
        QStringList tags;
        for (const LogEntry &e : CurrentLogMessage::log)
            tags << e.tag;
        // Each refused write logs one entry under its own tag, in the order of the calls.
        QCOMPARE(tags, (QStringList{"docComplete", "createCreditMemo", "syncFE"}));
    }
};

// As the class is declared in this .cpp, its moc output is included last, once the class is
// complete.
QUENFOLD_TEST_MAIN(TestHistoryService)
#include "tst_history_service.moc"
