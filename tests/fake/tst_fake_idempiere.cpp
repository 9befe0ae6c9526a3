/*
 * Pins down how the fake iDempiere server answers over HTTP: filters, paging, record shape,
 * writes, sign-in, separation of clients and error answers, and finally the demo shop seeded into
 * it. Before each test init() builds a new server with a few rows and one signed-in user, so no
 * data passes from one test to the next. Requests go out through http and query::Url, while
 * insert() and record() reach the tables directly, which lets a test compare what a session sees
 * with what is stored. The demo shop tests bring a server of their own.
 */
#include "platform/async.h"
#include "platform/http_client.h"
#include "platform/query.h"
#include "support/demo_shop.h"
#include "support/fake_idempiere.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include <QtTest>

namespace {

// Returns the keys in the object's own order, and the comparisons below depend on that order. The
// expected lists are not alphabetical, so they hold only while Json keeps keys as they were
// inserted.
QStringList keysOf(const Json &object)
{
    QStringList out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out.append(QString::fromStdString(it.key()));
    return out;
}

} // namespace

class TestFakeIdempiere : public QObject
{
    Q_OBJECT
    std::unique_ptr<FakeIdempiere> fake;
    // The complete header value with its "Bearer " prefix, not the bare token. It is valid only
    // for the server that issued it, so a test that replaces the server has to sign in again.
    QString auth;

    // Address of a whole table. For a single record the callers append a slash and its id or uid.
    QString models(const QString &table) const { return fake->baseUrl() + "/api/v1/models/" + table; }

    // Waits for the answer before returning. An empty authorization sends no such header at all,
    // which is how the tests make a request without a token.
    HttpResponse get(const QUrl &url, const QString &authorization)
    {
        HttpHeaders headers = {{"Content-Type", "application/json; charset=UTF-8"}};
        if (!authorization.isEmpty())
            headers.append({"Authorization", authorization.toUtf8()});
        return async::waitFor(http::get(url, headers));
    }
    // Uses the signed-in user's token. Tests that need another token, or none, call the overload
    // above with a plain QUrl.
    HttpResponse get(const query::Url &url) { return get(url.url(), auth); }
    // Knows only POST and PUT: every method other than POST goes out as PUT. As in get(), an empty
    // authorization leaves the header out.
    HttpResponse send(const QByteArray &method, const QString &url, const Json &body, const QString &authorization)
    {
        HttpHeaders headers = {{"Content-Type", "application/json"}};
        if (!authorization.isEmpty())
            headers.append({"Authorization", authorization.toUtf8()});
        return async::waitFor(method == "POST" ? http::postJson(QUrl(url), headers, body)
                                               : http::putJson(QUrl(url), headers, body));
    }

private slots:
    // Runs once before the first test, so the setting is in place before any request is made.
    void initTestCase() { HttpSettings::setExtraCaFile(TestCa::shared().caFile); }

    // Qt Test calls this before every test function and every data row, so each row also starts
    // with only these records.
    void init()
    {
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        fake->insert("AD_Client", {{"id", 11}, {"Name", "Shop"}});
        fake->insert("AD_Org", {{"id", 21}, {"Name", "Main"}});
        fake->insert("M_Product_Category", {{"id", 5}, {"Name", "Drinks"}});
        // The braces nest the choices of a sign-in: client 11, in it role 31, in that organisation
        // 21, and there warehouse 41. twoStepSignIn() walks the same path. The password holds an
        // apostrophe, so quoting is exercised there too.
        fake->addUser({100, "ana", "pw'1", {{11, "Shop", {{31, "Cashier", {{21, "Main", {{41, "Store"}}}}}}}}});
        auth = fake->signIn("ana");
        QVERIFY(auth.startsWith("Bearer "));
    }
    // Qt Test runs this after a failed test as well, so a broken server does not reach the next
    // one.
    void cleanup() { fake.reset(); }

    void quotedTextSurvivesTheClientsEncoding()
    {
        // Gathers the characters that mean something in a URL or a filter: quote, ampersand, hash,
        // plus and percent, and a letter outside ASCII. The blanks around it are what a user may
        // type, and trimmed() drops them before the search.
        const QString typed = QStringLiteral("  O'Neil & Co #1 +50% ñ ");
        fake->insert("C_BPartner", {{"Name", "O'Neil & Co #1 +50% ñ"}, {"IsCustomer", true}});
        // A shorter name that the exact search must leave out and the contains search must find,
        // hence the counts 1 and 2 below.
        fake->insert("C_BPartner", {{"Name", "O'Neil"}, {"IsCustomer", true}});
        const QString filter = "IsCustomer eq true and " + query::exactTextTerm("Name", typed.trimmed());
        const HttpResponse r = get(query::Url(models("C_BPartner")).filter(filter).select("Name"));
        QCOMPARE(r.status, 200);
        // The server logs the decoded option, so equality shows that nothing was lost or changed
        // on the way.
        QCOMPARE(fake->server().lastRequest().query("$filter"), filter);
        const Json body = r.json();
        QCOMPARE(body["row-count"].get<int>(), 1);
        QCOMPARE(QString::fromStdString(body["records"][0]["Name"].get<std::string>()), typed.trimmed());

        // The filter lowers the column's text, so the searched text has to be given in lower case.
        const HttpResponse c = get(query::Url(models("C_BPartner"))
                                       .filter("contains(tolower(Name), '" + query::wildcardText("o'neil") + "')"));
        QCOMPARE(c.json()["row-count"].get<int>(), 2);
        // As on the real server, a doubled quote is two quotes: it finds nothing.
        const HttpResponse doubled = get(
            query::Url(models("C_BPartner")).filter("contains(tolower(Name), '" + query::quoteText("o'neil") + "')"));
        QCOMPARE(doubled.json()["row-count"].get<int>(), 0);
        // And an unbalanced parenthesis inside a value fails the whole read.
        QCOMPARE(get(query::Url(models("C_BPartner")).filter("contains(tolower(Name), 'arroz (5')")).status, 500);
    }

    void pagingMembers_data()
    {
        QTest::addColumn<int>("top"); // -1: no $top
        QTest::addColumn<int>("skip"); // -1: no $skip
        // How many records the page itself holds, as opposed to the 250 that match.
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("pageCount");
        // The Value of the page's first record, or -1 when the page is empty and there is none to
        // look at.
        QTest::addColumn<int>("firstValue");
        QTest::newRow("default 100") << -1 << -1 << 100 << 3 << 0;
        QTest::newRow("second page") << 100 << 100 << 100 << 3 << 100;
        // 250 rows less the 200 skipped leave 50.
        QTest::newRow("last partial page") << 100 << 200 << 50 << 3 << 200;
        // Skipping too far is no error: the page is empty, and the page count still tells of all
        // 250 rows.
        QTest::newRow("past the end") << 100 << 300 << 0 << 3 << -1;
        // The server cuts a page to 100 rows whatever $top asks.
        QTest::newRow("top above limit") << 1000 << -1 << 100 << 3 << 0;
        // With one row per page there are as many pages as rows, and skipping 7 lands on the
        // eighth name, P007.
        QTest::newRow("top one") << 1 << 7 << 1 << 250 << 7;
    }

    void pagingMembers()
    {
        QFETCH(int, top);
        QFETCH(int, skip);
        QFETCH(int, records);
        QFETCH(int, pageCount);
        QFETCH(int, firstValue);
        // The number is padded to three digits so that order by name equals order by Value.
        // Without it P10 would sort before P2 and the expected first values would not hold.
        for (int i = 0; i < 250; ++i)
            fake->insert("M_Product",
                         {{"Value", i}, {"Name", QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')).toStdString()}});
        fake->insert("M_Product", {{"Value", 999}, {"Name", "Retired"}, {"IsActive", false}});
        query::Url url(models("M_Product"));
        url.orderBy("Name");
        // A negative value leaves the option out of the address, so the server's default applies;
        // sending -1 would be a different request.
        if (top >= 0)
            url.top(top);
        if (skip >= 0)
            url.skip(skip);
        const Json body = get(url).json();
        QCOMPARE(keysOf(body),
                 QStringList({"page-count", "records-size", "skip-records", "row-count", "records", "array-count"}));
        QCOMPARE(body["row-count"].get<int>(), 250); // inactive rows never come back
        QCOMPARE(body["array-count"].get<int>(), records);
        QCOMPARE(int(body["records"].size()), records);
        QCOMPARE(body["page-count"].get<int>(), pageCount);
        // This is the page size granted, not the number of records returned: the last partial page
        // reports 100 here while its array-count is 50.
        QCOMPARE(body["records-size"].get<int>(), std::min(top >= 0 ? top : 100, 100));
        // A skip that was not sent is reported as 0, hence the lower bound for -1.
        QCOMPARE(body["skip-records"].get<int>(), std::max(skip, 0));
        // An empty page has no element 0, and reading one from a const array is undefined.
        if (firstValue >= 0)
            QCOMPARE(body["records"][0]["Value"].get<int>(), firstValue);
    }

    void recordShapeSelectAndExpand()
    {
        // Category 3 gets two taxes and category 4 none, which gives the child-table part below
        // one parent with children and one without.
        fake->insert("C_TaxCategory", {{"id", 3}, {"Name", "ITBMS 7%"}});
        fake->insert("C_TaxCategory", {{"id", 4}, {"Name", "Empty"}});
        fake->insert("C_Tax", {{"Name", "Old 5%"}, {"Rate", 5.0}, {"C_TaxCategory_ID", 3}, {"SOPOType", nullptr}});
        fake->insert("C_Tax", {{"Name", "ITBMS 7%"}, {"Rate", 7.0}, {"C_TaxCategory_ID", 3}});
        fake->insert("M_Product",
                     {{"id", 9},
                      {"Name", "Agua"},
                      {"M_Product_Category_ID", 5},
                      {"C_TaxCategory_ID", 3},
                      {"Description", nullptr}});

        // Plain record: id, uid, columns, model-name; nulls left out; foreign keys as objects.
        const Json rec = get(QUrl(models("M_Product") + "/9"), auth).json();
        // Description was inserted as null, and so it is missing from this list.
        QCOMPARE(keysOf(rec),
                 QStringList({"id", "uid", "Name", "M_Product_Category_ID", "C_TaxCategory_ID", "model-name"}));
        QCOMPARE(keysOf(rec["M_Product_Category_ID"]),
                 QStringList({"propertyLabel", "id", "identifier", "model-name"}));
        QCOMPARE(rec["M_Product_Category_ID"]["identifier"].get<std::string>(), std::string("Drinks"));
        // The model name comes back in lower case, though the table was addressed as M_Product.
        QCOMPARE(rec["model-name"].get<std::string>(), std::string("m_product"));

        // $select keeps id, uid and model-name; an expanded foreign key becomes the whole record.
        const Json sel = get(query::Url(models("M_Product")).select("Name").expand("C_TaxCategory_ID($select=Name)"))
                             .json()["records"][0];
        // The foreign key is present although $select names only Name: asking to expand it is
        // enough to bring it in.
        QCOMPARE(keysOf(sel), QStringList({"id", "uid", "Name", "C_TaxCategory_ID", "model-name"}));
        // The nested $select trims the expanded record in the same way, with id, uid and
        // model-name kept.
        QCOMPARE(keysOf(sel["C_TaxCategory_ID"]), QStringList({"id", "uid", "Name", "model-name"}));

        // A child table: an array under the name as written, filtered and ordered; absent when empty.
        const Json cats = get(query::Url(models("C_TaxCategory"))
                                  .select("Name")
                                  .expand("C_Tax($select=Name,Rate;$filter=Rate gt 6;$orderby=Name)")
                                  .orderBy("Name"))
                              .json();
        // The nested filter limits the children, not the parents: the category without taxes is
        // still counted.
        QCOMPARE(cats["row-count"].get<int>(), 2);
        QVERIFY(!cats["records"][0].contains("C_Tax")); // "Empty" sorts first
        const Json taxes = cats["records"][1]["C_Tax"];
        // Rate gt 6 drops "Old 5%" and leaves the 7 % tax.
        QCOMPARE(int(taxes.size()), 1);
        // Compares the written text, because a whole rate has to keep its decimal form: reading it
        // as a number would accept a plain 7 too.
        QCOMPARE(taxes[0]["Rate"].dump(), std::string("7.0"));
        QCOMPARE(keysOf(taxes[0]), QStringList({"id", "uid", "Name", "Rate", "model-name"}));

        // Filter by the table's own key column and by a foreign key's id.
        QCOMPARE(get(query::Url(models("M_Product")).filter("M_Product_ID eq 9 and C_TaxCategory_ID eq 3"))
                     .json()["row-count"]
                     .get<int>(),
                 1);
        // Both taxes belong to category 3, so a filter that was ignored would show up here as 2.
        QCOMPARE(get(query::Url(models("C_Tax")).filter("C_TaxCategory_ID eq 4")).json()["row-count"].get<int>(), 0);
    }

    void postAndPut()
    {
        // Declares the tables that have no rows yet. A POST to a table the fake does not know is
        // answered 404, as the end of this test checks.
        fake->declareTable("C_BPartner");
        fake->declareTable("AD_User");
        fake->declareTable("C_BPartner_Location");
        fake->insert("C_Location", {{"id", 77}, {"Address1", "Calle 50"}});
        // Mixes the ways a client may write: a foreign key as a bare number, another as an object
        // with an id, and child records as arrays under their table's name.
        Json body = Json::parse(R"({"Name": "Nuevo", "IsCustomer": true, "C_BP_Group_ID": 4,
            "LCO_TaxIdType_ID": {"id": 2}, "AD_User": [{"Name": "Nuevo", "IsBillTo": true}],
            "C_BPartner_Location": [{"Name": "Casa", "C_Location_ID": 77}]})");
        const HttpResponse created = send("POST", models("C_BPartner"), body, auth);
        QCOMPARE(created.status, 201);
        const Json rec = created.json();
        const qint64 id = rec["id"].get<qint64>();
        QVERIFY(id > 0);
        // Only the two ends are compared, since the server adds columns of its own between them,
        // such as AD_Client_ID.
        QCOMPARE(keysOf(rec).first(), QStringLiteral("id"));
        QCOMPARE(keysOf(rec).last(), QStringLiteral("model-name"));
        // Sent as the bare number 4, answered as a reference object.
        QCOMPARE(rec["C_BP_Group_ID"]["id"].get<int>(), 4);
        QCOMPARE(rec["LCO_TaxIdType_ID"]["model-name"].get<std::string>(), std::string("lco_taxidtype"));
        QCOMPARE(rec["AD_Client_ID"]["id"].get<int>(), 11); // from the session

        // The children were saved with their link to the new record.
        const Json back = get(query::Url(models("C_BPartner"))
                                  .filter(QStringLiteral("C_BPartner_ID eq %1").arg(id))
                                  .expand("AD_User,C_BPartner_Location($expand=C_Location_ID)"))
                              .json()["records"][0];
        QCOMPARE(back["AD_User"][0]["Name"].get<std::string>(), std::string("Nuevo"));
        QCOMPARE(back["C_BPartner_Location"][0]["C_Location_ID"]["Address1"].get<std::string>(),
                 std::string("Calle 50"));

        // A second create gets a new id.
        const Json second = send("POST", models("C_BPartner"), Json{{"Name", "Otro"}}, auth).json();
        QVERIFY(second["id"].get<qint64>() != id);

        // PUT by id merges, null removes a column; PUT by uid works too.
        const HttpResponse put = send("PUT", models("C_BPartner") + "/" + QString::number(id),
                                      Json{{"Name", "Cambiado"}, {"C_BP_Group_ID", nullptr}}, auth);
        QCOMPARE(put.status, 200);
        QCOMPARE(put.json()["Name"].get<std::string>(), std::string("Cambiado"));
        QVERIFY(!put.json().contains("C_BP_Group_ID"));
        const QString uid = QString::fromStdString(rec["uid"].get<std::string>());
        // Sends nothing but TaxID, so the name read back two lines below proves that the other
        // columns survive.
        QCOMPARE(send("PUT", models("C_BPartner") + "/" + uid, Json{{"TaxID", "8-1-2"}}, auth).status, 200);
        // Read from the fake's table and not from the answer, to show that the change was stored.
        QCOMPARE(fake->record("C_BPartner", id)["TaxID"].get<std::string>(), std::string("8-1-2"));
        QCOMPARE(fake->record("C_BPartner", id)["Name"].get<std::string>(), std::string("Cambiado"));

        // Unknown records and tables answer the error object.
        const HttpResponse missing = send("PUT", models("C_BPartner") + "/4242", Json{{"Name", "x"}}, auth);
        QCOMPARE(missing.status, 404);
        QCOMPARE(missing.json()["status"].get<int>(), 404);
        QCOMPARE(send("POST", models("No_Such_Table"), Json::object(), auth).status, 404);
        // The table exists, so it is the body that is refused: a record has to be an object, not
        // an array.
        QCOMPARE(send("POST", models("C_BPartner"), Json::array(), auth).status, 400);
    }

    void modelsNeedAValidAccessToken_data()
    {
        QTest::addColumn<QString>("authorization");
        // An empty string makes get() and send() leave the header out.
        QTest::newRow("none") << QString();
        QTest::newRow("unknown token") << "Bearer nope";
        QTest::newRow("not bearer") << "Basic YW5hOnB3";
    }

    void modelsNeedAValidAccessToken()
    {
        QFETCH(QString, authorization);
        // All three methods are tried, so that neither reading nor writing is open without a
        // session.
        for (const QByteArray &method : {QByteArray("GET"), QByteArray("POST"), QByteArray("PUT")}) {
            // A PUT needs a record to address, here organisation 21 from init(); the other two go
            // to the table itself.
            const HttpResponse r = method == "GET"
                ? get(QUrl(models("AD_Org")), authorization)
                : send(method, models("AD_Org") + (method == "PUT" ? "/21" : ""), Json{{"Name", "x"}}, authorization);
            QCOMPARE(r.status, 401);
            // The refusal comes without a body, unlike a failed sign-in, whose 401 carries an
            // error object.
            QVERIFY(r.body.isEmpty());
        }
        // The refused PUT carried the name "x", so the old name shows that nothing was written
        // before the refusal.
        QCOMPARE(fake->record("AD_Org", 21)["Name"].get<std::string>(), std::string("Main"));
        // The token from init() was good until now, so this shows that validity is looked up on
        // each request.
        fake->revokeTokens();
        QCOMPARE(get(QUrl(models("AD_Org")), auth).status, 401);
    }

    // A session reads its own client's rows and the system's, never another
    // client's, whether in a list or by id.
    void readsOnlyTheSessionsClient()
    {
        // Client 11 is the one the session signed in to, 0 is the system and 12 belongs to nobody
        // here. Ordered by name, "Own" comes before "System", which fixes the two positions
        // checked below.
        const qint64 own = fake->insert("C_BPartner", {{"AD_Client_ID", 11}, {"Name", "Own"}});
        const qint64 system = fake->insert("C_BPartner", {{"AD_Client_ID", 0}, {"Name", "System"}});
        const qint64 foreign = fake->insert("C_BPartner", {{"AD_Client_ID", 12}, {"Name", "Foreign"}});
        const Json page = get(query::Url(models("C_BPartner")).orderBy("Name")).json();
        QCOMPARE(page["row-count"].get<int>(), 2);
        QCOMPARE(page["records"][0]["id"].get<qint64>(), own);
        QCOMPARE(page["records"][1]["id"].get<qint64>(), system);
        QCOMPARE(get(QUrl(models("C_BPartner") + "/" + QString::number(own)), auth).status, 200);
        // Answered like an id that does not exist, so the status does not reveal that the record
        // is there.
        QCOMPARE(get(QUrl(models("C_BPartner") + "/" + QString::number(foreign)), auth).status, 404);
        // The fake's own view of its tables is not a session's.
        QCOMPARE(fake->record("C_BPartner", foreign)["Name"], Json("Foreign"));
    }

    void twoStepSignIn()
    {
        const QString tokens = fake->baseUrl() + "/api/v1/auth/tokens";
        // The password is the right one cut short before its apostrophe, so a comparison that
        // stopped at the quote would let it through.
        const HttpResponse wrong = send("POST", tokens, Json{{"userName", "ana"}, {"password", "pw"}}, {});
        QCOMPARE(wrong.status, 401);
        QCOMPARE(wrong.json()["status"].get<int>(), 401);
        QVERIFY(wrong.json()["title"].is_string());

        // Name and password without parameters is the first step: the answer lists the clients to
        // choose from and gives a token for the choices that follow.
        const HttpResponse pre = send("POST", tokens, Json{{"userName", "ana"}, {"password", "pw'1"}}, {});
        QCOMPARE(pre.status, 200);
        // Compares the serialised text, which fixes the names, the order of the keys and the
        // absence of further ones.
        QCOMPARE(pre.json()["clients"].dump(), std::string(R"([{"id":11,"name":"Shop"}])"));
        const QString preAuth = "Bearer " + QString::fromStdString(pre.json()["token"].get<std::string>());
        // The pre-authentication token opens the lists, not the models.
        QCOMPARE(get(QUrl(models("AD_Org")), preAuth).status, 401);

        const QString authBase = fake->baseUrl() + "/api/v1/auth/";
        // Even the lists need the first step's token.
        QCOMPARE(get(QUrl(authBase + "roles?client=11"), {}).status, 401);
        QCOMPARE(get(QUrl(authBase + "roles?client=11"), preAuth).json()["roles"].dump(),
                 std::string(R"([{"id":31,"name":"Cashier"}])"));
        // Each list takes the choices made so far as parameters: roles need the client,
        // organisations also the role, warehouses also the organisation.
        QCOMPARE(get(QUrl(authBase + "organizations?client=11&role=31"), preAuth).json()["organizations"].dump(),
                 std::string(R"([{"id":21,"name":"Main"}])"));
        QCOMPARE(
            get(QUrl(authBase + "warehouses?client=11&role=31&organization=21"), preAuth).json()["warehouses"].dump(),
            std::string(R"([{"id":41,"name":"Store"}])"));
        // A client the user does not have is refused with 401, whereas a parameter left out, just
        // below, is a bad request with 400.
        QCOMPARE(get(QUrl(authBase + "roles?client=99"), preAuth).status, 401);
        const HttpResponse noClient = get(QUrl(authBase + "roles"), preAuth);
        QCOMPARE(noClient.status, 400);
        QCOMPARE(noClient.json()["status"].get<int>(), 400);

        // With the parameters in the same body the sign-in completes in one request. Warehouse 0
        // is accepted, although the list above offers only 41.
        Json full
            = {{"userName", "ana"},
               {"password", "pw'1"},
               {"parameters",
                {{"clientId", 11}, {"roleId", 31}, {"organizationId", 21}, {"warehouseId", 0}, {"language", "en_US"}}}};
        const HttpResponse signedIn = send("POST", tokens, full, {});
        QCOMPARE(signedIn.status, 200);
        QCOMPARE(signedIn.json()["userId"].get<int>(), 100);
        const QString access = "Bearer " + QString::fromStdString(signedIn.json()["token"].get<std::string>());
        QCOMPARE(get(QUrl(models("AD_Org")), access).status, 200);
        // lastRequest() is the models read one line above, so no other request may come between.
        // Its token leads to the session, which keeps the organisation chosen.
        QCOMPARE(fake->sessionOf(fake->server().lastRequest())->organizationId, 21);

        // The password is still right, but 32 is not a role of this user.
        full["parameters"]["roleId"] = 32;
        QCOMPARE(send("POST", tokens, full, {}).status, 401);
    }

    void malformedRequestsAnswerAnErrorObject_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("value");
        // The status is expected twice, as the HTTP status and inside the error object.
        QTest::addColumn<int>("status");
        QTest::newRow("syntax") << "$filter"
                                << "Name eq 'x" << 400;
        QTest::newRow("dangling operator") << "$filter"
                                           << "Name eq" << 400;
        // Well-formed but unsupported: this one answers 500, the syntax errors around it 400.
        QTest::newRow("unknown function") << "$filter"
                                          << "substringof('a', Name)" << 500;
        QTest::newRow("bad top") << "$top"
                                 << "ten" << 400;
        QTest::newRow("negative skip") << "$skip"
                                       << "-5" << 400;
        QTest::newRow("unbalanced expand") << "$expand"
                                           << "C_Tax($select=Name" << 400;
        QTest::newRow("unknown expand") << "$expand"
                                        << "Nothing" << 400;
        // An error within a nested option fails the whole read, not just the expanded part.
        QTest::newRow("bad nested filter") << "$expand"
                                           << "C_Tax($filter=Rate gt)" << 400;
    }

    void malformedRequestsAnswerAnErrorObject()
    {
        QFETCH(QString, option);
        QFETCH(QString, value);
        QFETCH(int, status);
        // A parent and a child row, so that nested options have data to work on.
        fake->insert("C_TaxCategory", {{"id", 3}, {"Name", "ITBMS 7%"}});
        fake->insert("C_Tax", {{"Name", "ITBMS 7%"}, {"Rate", 7.0}, {"C_TaxCategory_ID", 3}});
        const HttpResponse r = get(query::Url(models("C_TaxCategory")).option(option, value));
        QCOMPARE(r.status, status);
        const Json e = r.json();
        QCOMPARE(e["status"].get<int>(), status);
        QVERIFY(e["detail"].is_string());
        // The server is still there.
        QCOMPARE(get(query::Url(models("C_TaxCategory"))).status, 200);
    }

    void unknownTableAndRecord()
    {
        const HttpResponse t = get(query::Url(models("X_Nothing")));
        QCOMPARE(t.status, 404);
        QCOMPARE(t.json()["status"].get<int>(), 404);
        // The table is known here and only the id is missing, which gives the same 404.
        QCOMPARE(get(QUrl(models("AD_Org") + "/999"), auth).status, 404);
    }

    void newerRoutesOverrideTheGenericOnes()
    {
        // Registered after the server's own routes and for this exact path, so the list answers
        // 500 while a single record keeps its generic route.
        fake->server().route("GET", "/api/v1/models/AD_Org",
                             [](const FakeRequest &) { return FakeResponse::error(500, "Boom"); });
        QCOMPARE(get(query::Url(models("AD_Org"))).status, 500);
        QCOMPARE(get(QUrl(models("AD_Org") + "/21"), auth).status, 200); // other paths unchanged
        // The log also holds requests answered by an added route. The header was sent as
        // "Authorization" and is found by its lower-case name.
        const FakeRequest logged = fake->server().requestsTo("GET", "/api/v1/models/AD_Org").first();
        QCOMPARE(logged.header("authorization"), auth.toUtf8());
    }

    void demoShopServesTheSignInReads()
    {
        // Starts over with an empty server, since the rows of init() would change the counts
        // below. The token in auth came from the replaced server, hence the new sign-in.
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        DemoShop::seed(*fake);
        auth = fake->signIn(DemoShop::kCashierName);
        QVERIFY(!auth.isEmpty());

        const Json pos = get(query::Url(models("C_POS"))
                                 .filter(QStringLiteral("C_POS_ID eq %1").arg(DemoShop::kPosId))
                                 .expand("C_DocType_ID,C_DocTypeRefund_ID,C_BankAccount_ID"))
                             .json()["records"][0];
        // An expanded record keeps its own references as objects, and this one's id is a text, not
        // a number.
        QCOMPARE(pos["C_DocType_ID"]["DocSubTypeSO"]["id"].get<std::string>(), std::string("WR"));
        QCOMPARE(pos["C_DocTypeRefund_ID"]["DocSubTypeSO"]["id"].get<std::string>(), std::string("RM"));
        // Not among the expanded keys, so it stays a plain reference with just its identifier to
        // show.
        QCOMPARE(pos["C_BPartnerCashTrx_ID"]["identifier"].get<std::string>(), std::string("Consumidor Final"));
        QVERIFY(pos["C_BankAccount_ID"]["id"].is_number_integer());
        // Follows the references as a client has to: from the terminal to its discount charge,
        // from the charge to its tax category, and from there to the first tax, whose rate must be
        // 7.
        const qint64 charge = pos["POS_Discount_Charge_ID"]["id"].get<qint64>();
        const Json category
            = get(query::Url(models("C_Charge")).filter(QStringLiteral("C_Charge_ID eq %1").arg(charge)))
                  .json()["records"][0]["C_TaxCategory_ID"];
        const Json discountTax
            = get(query::Url(models("C_TaxCategory"))
                      .filter(QStringLiteral("C_TaxCategory_ID eq %1").arg(category["id"].get<qint64>()))
                      .expand("C_Tax($select=Name,Rate)"))
                  .json()["records"][0]["C_Tax"][0];
        QCOMPARE(discountTax["Rate"].get<double>(), 7.0);

        QCOMPARE(get(query::Url(models("C_Tax"))).json()["row-count"].get<int>(), 3);
        QCOMPARE(get(query::Url(models("C_POSTenderType"))).json()["row-count"].get<int>(), 5);
        // An expired, the current and a future version, newest first when asked so.
        const Json versions = get(query::Url(models("M_PriceList"))
                                      .filter("IsSOPriceList eq true AND IsDefault eq true")
                                      .expand("M_PriceList_Version($orderby=ValidFrom desc)"))
                                  .json()["records"][0]["M_PriceList_Version"];
        QCOMPARE(versions.size(), size_t(3));
        // Sorted by date from newest to oldest, the future version takes index 0, the current one
        // 1 and the expired one 2.
        QCOMPARE(versions[1]["id"].get<qint64>(), DemoShop::kPriceListVersionId);
        QCOMPARE(get(query::Url(models("AD_Chart")).filter("Name eq 'Sales YTD By SalesRep'"))
                     .json()["row-count"]
                     .get<int>(),
                 1);
        const Json orgInfo = get(query::Url(models("AD_OrgInfo"))
                                     .filter(QStringLiteral("AD_Org_ID eq %1").arg(DemoShop::kOrgId))
                                     .expand("C_Location_ID"))
                                 .json()["records"][0];
        QVERIFY(orgInfo["C_Location_ID"]["Address1"].is_string());
        QCOMPARE(get(query::Url(models("FE_PAC_Config"))
                         .filter(QStringLiteral("AD_Org_ID eq %1 OR AD_Org_ID eq 0").arg(DemoShop::kOrgId)))
                     .json()["row-count"]
                     .get<int>(),
                 1);
        const Json user = get(query::Url(models("AD_User"))
                                  .filter(QStringLiteral("AD_User_ID eq %1").arg(DemoShop::kCashierUserId)))
                              .json()["records"][0];
        QCOMPARE(user["Name"].get<std::string>(), std::string(DemoShop::kCashierName));

        // The catalogue: about 300 products in 6 categories, all priced and in the view.
        const Json view
            = get(query::Url(models("RV_POS_Product_Search"))
                      .top(100)
                      .skip(0)
                      .filter(QStringLiteral("M_PriceList_Version_ID eq %1").arg(DemoShop::kPriceListVersionId))
                      .orderBy("Name,M_Product_ID"))
                  .json();
        // Counts every matching row, though $top limits the page itself to 100.
        QCOMPARE(view["row-count"].get<int>(), 300);
        // The quantity in this view is a text, so a client has to convert it before calculating.
        QVERIFY(view["records"][0]["qtyavailablebywarehouse"].is_string());
        QCOMPARE(get(query::Url(models("M_Product_Category"))).json()["row-count"].get<int>(), 6);
        const Json customers
            = get(query::Url(models("C_BPartner")).filter("IsCustomer eq true").expand("AD_User,C_BPartner_Location"))
                  .json();
        QCOMPARE(customers["row-count"].get<int>(), 61); // 60 and the cash customer

        // A product created through the API shows in the view once priced.
        const Json product
            = send(
                  "POST", models("M_Product"),
                  Json{{"Name", "Nuevo"}, {"C_TaxCategory_ID", category["id"]}, {"IsSold", true}, {"ProductType", "I"}},
                  auth)
                  .json();
        // Sent as the plain text "I" and answered as an object whose id is that text.
        QCOMPARE(product["ProductType"]["id"].get<std::string>(), std::string("I"));
        // The view is limited by price list version elsewhere in this test, so the price is
        // attached to the demo's current version.
        QCOMPARE(send("POST", models("M_ProductPrice"),
                      Json{{"M_Product_ID", product["id"]},
                           {"M_PriceList_Version_ID", DemoShop::kPriceListVersionId},
                           {"PriceStd", 2.5},
                           {"PriceLimit", 2.5},
                           {"PriceList", 2.5}},
                      auth)
                     .status,
                 201);
        QCOMPARE(
            get(query::Url(models("RV_POS_Product_Search")).filter("Name eq 'Nuevo'")).json()["row-count"].get<int>(),
            1);
    }

    void demoShopScalesUp()
    {
        // Never started: seeding and records() work on the tables directly and need no listening
        // server.
        FakeIdempiere big;
        DemoShopOptions options;
        options.products = 4000;
        DemoShop::seed(big, options);
        QCOMPARE(int(big.records("M_Product").size()), 4000);
        // Sets drop duplicates, so they reach 4000 entries only if no two products share a code.
        QSet<QString> skus, upcs;
        for (const Json &p : big.records("M_Product")) {
            skus.insert(QString::fromStdString(p["SKU"].get<std::string>()));
            upcs.insert(QString::fromStdString(p["UPC"].get<std::string>()));
        }
        QCOMPARE(skus.size(), 4000);
        QCOMPARE(upcs.size(), 4000);
    }
};

QUENFOLD_TEST_MAIN(TestFakeIdempiere)
#include "tst_fake_idempiere.moc"
