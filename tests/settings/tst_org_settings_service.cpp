/*
 * Calls the organisation, logo, country, city and ticket-lines functions directly, with no form on
 * top, and compares what they return with what a fake server received. A fresh server is started
 * and seeded before a test; the test may then replace a route or turn a knob, runs the coroutine
 * to its end with async::waitFor, and looks at the result, the recorded requests and the log. The
 * session lives in static state (Token, EndPoints, POS, the log), so init resets it first and
 * fills it again in a fixed order. Several tests rely on what an earlier call left there, above
 * all the organisation info's uid.
 */
#include "support/fake_idempiere.h"
#include "support/fake_settings.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "API/end_points.h"
#include "API/pos.h"
#include "API/token.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "shared/current_log_message.h"
#include "views/Home/settings/org_settings_service.h"
#include "views/Home/settings/pos_printer_service.h"

#include <memory>

// The organisation, address, lookups and ticket-lines calls against the fake
// server: what is sent, what is skipped, and what each failure leaves.
class TestOrgSettingsService : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeIdempiere> fake;
    // Handed to the fake's routes in init and changed by tests afterwards, so the routes have to
    // see this same object. init therefore assigns to it and does not build another.
    FakeSettingsKnobs knobs;
    // Filled by seedOrganization at the end of init. changes() reads it, so that helper gives real
    // ids only once the seeding is done.
    FakeOrgIds ids;
    // The same id goes into the user's roles, Token::organizationId and the seeded record; change
    // them together.
    static constexpr qint64 kOrg = 21;
    // The expected body in ticketLinesCreateThenUpdate spells this id out as 77.
    static constexpr qint64 kPos = 77;

    // Matches the table's list path or a record below it. The slash after the name matters: a
    // plain prefix test for AD_Org would also count the AD_OrgInfo requests. Callers that take
    // first() need at least one match, since Qt does not allow first() on an empty list.
    QList<FakeRequest> to(const QByteArray &method, const QString &table) const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : fake->server().requests())
            if (r.method == method
                && (r.path == QStringLiteral("/api/v1/models/") + table
                    || r.path.startsWith(QStringLiteral("/api/v1/models/") + table + QLatin1Char('/'))))
                out.append(r);
        return out;
    }
    // Joins tag and message, as in "fetchCountries | fetchCountries: 500, ...", so one comparison
    // checks both.
    QStringList logLines(const QString &level) const
    {
        QStringList out;
        for (const LogEntry &e : CurrentLogMessage::log)
            if (e.level == level)
                out << e.tag + QStringLiteral(" | ") + e.message;
        return out;
    }
    // The accented names send non-ASCII text through storing, answering and parsing.
    FakeOrgSeed seed() const
    {
        FakeOrgSeed s;
        s.orgId = kOrg;
        s.orgName = QStringLiteral("Tienda Ñandú");
        s.taxId = QStringLiteral("155-1-2");
        s.dv = QStringLiteral("45");
        s.phone = QStringLiteral("6600-0000");
        s.email = QStringLiteral("a@b.example");
        s.address1 = QStringLiteral("Calle 50");
        s.countryName = QStringLiteral("Panamá");
        s.cityName = QStringLiteral("Bella Vista");
        s.posId = kPos;
        return s;
    }
    // Name, tax id, city and street carry blanks at both ends on purpose: the expected bodies hold
    // them trimmed. The location, country and city ids are the seeded ones, so the address write
    // finds its record.
    OrgSettingsChanges changes() const
    {
        OrgSettingsChanges c;
        c.orgId = kOrg;
        c.name = QStringLiteral("  Nueva  ");
        c.taxId = QStringLiteral(" 8-1-2 ");
        c.dv = QStringLiteral("9");
        c.phone = QStringLiteral("1");
        c.email = QStringLiteral("x@y.example");
        c.locationId = ids.locationId;
        c.countryId = ids.countryId;
        c.cityId = ids.cityId;
        c.cityName = QStringLiteral(" Bella Vista ");
        c.address1 = QStringLiteral(" Calle 51 ");
        return c;
    }
    // Numbers are padded to three digits ("País 007"), so the order by name equals the order of
    // insertion.
    void insertCountries(int n)
    {
        for (int i = 0; i < n; ++i)
            fake->insert("C_Country",
                         Json{{"Name", QStringLiteral("País %1").arg(i, 3, 10, QLatin1Char('0')).toStdString()},
                              {"CountryCode", "XX"}});
    }

private slots:
    void initTestCase()
    {
        // Scaled waits shrink a thousandfold: one second becomes a millisecond.
        Clock::setTimeScale(0.001);
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
    }

    void init()
    {
        // Has to come before the session values below are set, or it would wipe them.
        resetSessionState();
        knobs = FakeSettingsKnobs{};
        // A new server for each test also drops the routes the previous test had replaced.
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        fake->addUser({100, "ana", "pw", {{11, "Shop", {{31, "Cashier", {{kOrg, "Main", {{41, "Store"}}}}}}}}});
        installSettingsRoutes(*fake, knobs);
        // Read after start(), when the server is listening at its address.
        EndPoints::baseURL = fake->baseUrl();
        Token::authorization = fake->signIn("ana");
        Token::organizationId = kOrg;
        ids = seedOrganization(*fake, seed());
        // Comes last so that lines logged during the set-up don't count in tests that expect an
        // exact number of entries.
        CurrentLogMessage::log.clear();
    }

    void cleanup() { fake.reset(); }

    void readsTheOrganisationWithItsAddress()
    {
        const auto record = async::waitFor(fetchOrganizationSettings(nullptr));
        QVERIFY(record);
        QStringList keys;
        for (auto it = record->begin(); it != record->end(); ++it)
            keys << QString::fromStdString(it.key());
        // Compares the keys in their order, so a key added, dropped or moved in the record fails
        // here. The order is not alphabetical: Json keeps members as they were inserted.
        QCOMPARE(keys,
                 (QStringList{"adOrgId", "cLocationId", "name", "taxId", "dv", "phone", "email", "countryId", "cityId",
                              "cityName", "address1", "visualAddress", "addressUnread"}));
        QCOMPARE((*record)["addressUnread"], Json(false));
        QCOMPARE(json::text(*record, "name"), QStringLiteral("Tienda Ñandú"));
        QCOMPARE(json::integer(*record, "cLocationId"), std::optional<qint64>(ids.locationId));
        QCOMPARE(json::integer(*record, "countryId"), std::optional<qint64>(ids.countryId));
        QCOMPARE(json::integer(*record, "cityId"), std::optional<qint64>(ids.cityId));
        QCOMPARE(json::text(*record, "cityName"), QStringLiteral("Bella Vista"));
        QCOMPARE(json::text(*record, "address1"), QStringLiteral("Calle 50"));
        QCOMPARE(json::text(*record, "visualAddress"), QStringLiteral("Calle 50"));
        // Reading also leaves the info record's uid in POS, where a later save picks it up instead
        // of asking for it again.
        QCOMPARE(POS::orgInfoUid, std::optional<QString>(ids.orgInfoUid));
        const FakeRequest info = to("GET", "AD_OrgInfo").first();
        QCOMPARE(info.header("content-type"), QByteArray("application/json; charset=UTF-8"));
    }

    void withoutLocationNoAddressIsRead()
    {
        // With the reference null there is no address to ask for: ids come back null, texts empty,
        // and C_Location gets no request.
        fake->update("AD_OrgInfo", ids.orgInfoId, Json{{"C_Location_ID", nullptr}});
        const auto record = async::waitFor(fetchOrganizationSettings(nullptr));
        QVERIFY(record);
        // Ids and texts have different empty values. The fallback "x" below keeps a missing text
        // from passing as an empty one.
        for (const char *key : {"cLocationId", "countryId", "cityId"})
            QVERIFY2((*record)[key].is_null(), key);
        for (const char *key : {"cityName", "address1", "visualAddress"})
            QCOMPARE(json::text(*record, key, "x"), QString());
        QCOMPARE(to("GET", "C_Location").size(), 0);
    }

    // A part of the organisation that could not be read never shows as
    // empty values a save would write back: without its info (tax id,
    // contact data) there is no record; without its address the record says
    // so and keeps only the address's id.
    void unreadPartsAreNotEmptyValues_data()
    {
        // Names the read that breaks, and through it which of the two outcomes is expected.
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("fault"); // 0 the server's 500, 1 a dropped connection, 2 an HTML page
        QTest::newRow("info refused") << "AD_OrgInfo" << 0;
        QTest::newRow("info dropped") << "AD_OrgInfo" << 1;
        QTest::newRow("address refused") << "C_Location" << 0;
        QTest::newRow("address dropped") << "C_Location" << 1;
        QTest::newRow("address as a page") << "C_Location" << 2;
    }
    void unreadPartsAreNotEmptyValues()
    {
        QFETCH(QString, table);
        QFETCH(int, fault);
        // The optional number at the end covers both the table's list and a single record read by
        // id.
        fake->server().routeRegex("GET", QStringLiteral("/api/v1/models/%1(/[0-9]+)?").arg(table),
                                  [fault](const FakeRequest &) {
                                      if (fault == 1)
                                          return FakeResponse::dropConnection();
                                      // The status is 200, so the body alone shows that this is no
                                      // usable answer.
                                      if (fault == 2)
                                          return FakeResponse::htmlPage(200);
                                      return FakeResponse::error(500, QStringLiteral("Internal Server Error"));
                                  });
        const auto record = async::waitFor(fetchOrganizationSettings(nullptr));
        // Without the info there is no record at all, so the checks below would have nothing to
        // read.
        if (table == QLatin1String("AD_OrgInfo")) {
            QVERIFY(!record);
            return;
        }
        QVERIFY(record);
        QCOMPARE((*record)["addressUnread"], Json(true));
        // This id comes from the info record, which was read, so it survives the failed address
        // read. The values from the address itself stay null or empty.
        QCOMPARE(json::integer(*record, "cLocationId"), std::optional<qint64>(ids.locationId));
        QCOMPARE(json::text(*record, "taxId"), QStringLiteral("155-1-2"));
        for (const char *key : {"countryId", "cityId"})
            QVERIFY2((*record)[key].is_null(), key);
        for (const char *key : {"cityName", "address1", "visualAddress"})
            QCOMPARE(json::text(*record, key, "x"), QString());
        QVERIFY(logLines("ERROR").join('\n').contains("fetchOrganizationSettings C_Location: "));
    }

    void visualAddressRule_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("address1");
        QTest::addColumn<QString>("shown");
        // A lone comma counts as no address, so Address1 is shown in its place.
        QTest::newRow("single comma") << ","
                                      << "Calle 50"
                                      << "Calle 50";
        // Here the identifier is kept although it holds nothing but commas and a blank: Address1
        // replaces "," but not ", ,".
        QTest::newRow("comma blank comma stays") << ", ,"
                                                 << "Calle 50"
                                                 << ", ,";
        QTest::newRow("street and town") << "Calle 50, Panamá"
                                         << "Calle 50"
                                         << "Calle 50, Panamá";
        QTest::newRow("blanks and commas, no address") << " ,, "
                                                       << ""
                                                       << "";
    }
    void visualAddressRule()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, address1);
        QFETCH(QString, shown);
        Json location{{"identifier", identifier.toStdString()}};
        // The last row has no Address1 member at all, which is a different input from an empty
        // string.
        if (!address1.isEmpty())
            location["Address1"] = address1.toStdString();
        QCOMPARE(orgsettings::visualAddress(location), shown);
    }

    void saveSendsTrimmedBodiesInOrder()
    {
        // Sets the uid beforehand, so the save can go straight to its writes.
        POS::orgInfoUid = ids.orgInfoUid;
        QVERIFY(async::waitFor(saveOrganizationSettings(nullptr, changes(), OrgWriteTarget::signedIn())));
        QCOMPARE(to("GET", "AD_OrgInfo").size(), 0); // the known uid is reused
        const FakeRequest org = to("PUT", "AD_Org").first();
        // Whole bodies are compared as bytes, which fixes the order of the members as well as
        // their values.
        QCOMPARE(org.body, QByteArray(R"({"Name":"Nueva"})"));
        QCOMPARE(org.header("content-type"), QByteArray("application/json"));
        const FakeRequest info = to("PUT", "AD_OrgInfo").first();
        // The info record is addressed by its uid, not by its numeric id.
        QCOMPARE(info.path, QStringLiteral("/api/v1/models/AD_OrgInfo/") + ids.orgInfoUid);
        QCOMPARE(info.body, QByteArray(R"({"TaxID":"8-1-2","dv":"9","Phone2":"1","EMail":"x@y.example"})"));
        const FakeRequest location = to("PUT", "C_Location").first();
        // Built at run time because the ids come from the seeding. References go out as objects
        // holding an id, and the city is sent twice: as a reference and as text.
        QCOMPARE(location.body,
                 json::dump(Json{{"C_Country_ID", {{"id", ids.countryId}}},
                                 {"C_City_ID", {{"id", ids.cityId}}},
                                 {"City", "Bella Vista"},
                                 {"Address1", "Calle 51"}}));
        // Looks at the stored record too, so a body the fake took but didn't apply would be
        // noticed.
        QCOMPARE(json::text(fake->record("C_Location", ids.locationId), "Address1"), QStringLiteral("Calle 51"));
    }

    void saveLeavesOutEmptyOptionalMembers()
    {
        OrgSettingsChanges c = changes();
        // A blank name is still sent, as an empty text, while blank dv, phone and email are left
        // out of their body altogether.
        c.name = QStringLiteral("   ");
        c.dv = c.phone = c.email = QStringLiteral("  ");
        // No location id means no address write, even though country, city and street are filled
        // in.
        c.locationId.reset();
        QVERIFY(async::waitFor(saveOrganizationSettings(nullptr, c, OrgWriteTarget::signedIn())));
        QCOMPARE(to("PUT", "AD_Org").first().body, QByteArray(R"({"Name":""})"));
        QCOMPARE(to("PUT", "AD_OrgInfo").first().body, QByteArray(R"({"TaxID":"8-1-2"})"));
        QCOMPARE(to("PUT", "C_Location").size(), 0);
        // The uid was read once and kept for the next write.
        QCOMPARE(to("GET", "AD_OrgInfo").size(), 1);
        QCOMPARE(POS::orgInfoUid, std::optional<QString>(ids.orgInfoUid));
    }

    void refusedNameStillWritesInfoAndGivesFalse()
    {
        // The slash after AD_Org keeps this refusal away from AD_OrgInfo, whose write has to
        // succeed here.
        fake->server().routeRegex("PUT", QStringLiteral("/api/v1/models/AD_Org/([0-9]+)"), [](const FakeRequest &) {
            return FakeResponse::error(403, QStringLiteral("Forbidden"), QStringLiteral("no access"));
        });
        OrgSettingsChanges c = changes();
        // Leaves two writes, one refused and one accepted, to match the single ERROR and single
        // INFO line expected below.
        c.locationId.reset();
        QVERIFY(!async::waitFor(saveOrganizationSettings(nullptr, c, OrgWriteTarget::signedIn())));
        QCOMPARE(to("PUT", "AD_OrgInfo").size(), 1);
        const QStringList errors = logLines("ERROR");
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().startsWith("saveOrganizationSettings | saveOrganizationSettings AD_Org: 403, "));
        const QStringList infos = logLines("INFO");
        QCOMPARE(infos.size(), 1);
        QCOMPARE(infos.first(),
                 "saveOrganizationSettings | saveOrganizationSettings AD_OrgInfo OK: 200, uid=" + ids.orgInfoUid);
    }

    // A failed write tells the server's refusal (nothing written) from an
    // answer that never came readable (the write may have been made).
    void aFailedWriteSaysWhetherItMayBeMade_data()
    {
        // Picks the answer to the name's PUT. Only the 403 proves that the server turned the write
        // down; the other two leave its outcome unknown.
        QTest::addColumn<int>("fault"); // 0 the server's refusal, 1 a gateway's page, 2 a dropped connection
        QTest::addColumn<bool>("lost");
        QTest::newRow("refused") << 0 << false;
        QTest::newRow("gateway page") << 1 << true;
        QTest::newRow("dropped") << 2 << true;
    }
    void aFailedWriteSaysWhetherItMayBeMade()
    {
        QFETCH(int, fault);
        QFETCH(bool, lost);
        fake->server().routeRegex(
            "PUT", QStringLiteral("/api/v1/models/AD_Org/([0-9]+)"), [fault](const FakeRequest &) {
                if (fault == 1)
                    return FakeResponse::htmlPage(504);
                if (fault == 2)
                    return FakeResponse::dropConnection();
                return FakeResponse::error(403, QStringLiteral("Forbidden"), QStringLiteral("no access"));
            });
        const OrgWriteResult result
            = async::waitFor(saveOrganizationSettings(nullptr, changes(), OrgWriteTarget::signedIn()));
        // The result tests as false for a refusal and for a lost answer alike; answerLost is what
        // separates them.
        QVERIFY(!result);
        QCOMPARE(result.answerLost, lost);
        // Not sent a second time, even when the answer was lost, because the first write may have
        // been made.
        QCOMPARE(to("PUT", "AD_Org").size(), 1);
    }

    void unknownUidMakesTheSaveFalse()
    {
        // The stored uid is used as it stands, so the PUT reaches a record the server doesn't have
        // and gets a 404.
        POS::orgInfoUid = QStringLiteral("no-such-uid");
        QVERIFY(!async::waitFor(saveOrganizationSettings(nullptr, changes(), OrgWriteTarget::signedIn())));
        QVERIFY(logLines("ERROR").join('\n').contains("saveOrganizationSettings AD_OrgInfo: 404, "));
    }

    void missingTokenSendsNothing()
    {
        // Everything else in the session stays valid, so the missing token alone stops the three
        // calls.
        Token::authorization.reset();
        // Compared with the count at the end, since the set-up may have made requests of its own.
        const int before = fake->server().requests().size();
        QVERIFY(!async::waitFor(saveOrganizationSettings(nullptr, changes(), OrgWriteTarget::signedIn())));
        QVERIFY(!async::waitFor(fetchOrganizationSettings(nullptr)));
        QVERIFY(async::waitFor(fetchCountries(nullptr)).isEmpty());
        QCOMPARE(fake->server().requests().size(), before);
        const QStringList errors = logLines("ERROR");
        // One entry for each call, in the order of the calls. The failure is logged and comes back
        // as an empty or false result, not as an exception to the caller.
        QCOMPARE(errors.size(), 3);
        QVERIFY(errors[0].startsWith("saveOrganizationSettings | Excepcion en saveOrganizationSettings: "));
        QVERIFY(errors[1].startsWith("fetchOrganizationSettings | Excepcion en fetchOrganizationSettings: "));
        QVERIFY(errors[2].startsWith("fetchCountries | Excepcion en fetchCountries: "));
    }

    void logoIsSentAsItsBytes()
    {
        // The length is given because the data holds a zero byte: without it the array would end
        // after 8 of the 17 bytes.
        const QByteArray bytes("\x89PNG\r\n\x1a\n\x00\xff binary", 17);
        QVERIFY(async::waitFor(updateOrgLogo(nullptr, bytes, OrgWriteTarget::signedIn())));
        QCOMPARE(knobs.lastLogo, bytes);
        QVERIFY(POS::printerLogoIsCustom);
        // With the uid known, a second upload reads no organisation info.
        const int reads = to("GET", "AD_OrgInfo").size();
        QVERIFY(async::waitFor(updateOrgLogo(nullptr, bytes, OrgWriteTarget::signedIn())));
        QCOMPARE(to("GET", "AD_OrgInfo").size(), reads);
        // The token is still there, so it is the organisation id 0 that gets the upload refused.
        // signedIn() is called anew for this upload, after the change.
        Token::organizationId = 0;
        QVERIFY(!async::waitFor(updateOrgLogo(nullptr, bytes, OrgWriteTarget::signedIn())));
        QVERIFY(logLines("ERROR").contains("updateOrgLogo | updateOrgLogo: intento de guardar en Org 0 o token nulo"));
    }

    void countriesArePagedByHundred()
    {
        // The seeding has put a country in; without this the count would not be 250.
        fake->clearTable("C_Country");
        insertCountries(250);
        fake->server().clearRequests();
        const QList<LookupRecord> all = async::waitFor(fetchCountries(nullptr));
        QCOMPARE(all.size(), 250);
        QStringList skips;
        for (const FakeRequest &r : to("GET", "C_Country"))
            skips << r.query("$skip");
        // 250 rows make pages of 100, 100 and 50, and no fourth request follows to find the end.
        QCOMPARE(skips, (QStringList{"0", "100", "200"}));
        QCOMPARE(to("GET", "C_Country").first().query("$select"), QStringLiteral("Name,CountryCode"));
        QCOMPARE(json::text(all.first(), "CountryCode"), QStringLiteral("XX"));

        // Without a row count in the answer the reading stops after the first page, though that
        // page is full: 100 of the 250 rows in one request.
        knobs.countryRowCount = false;
        fake->server().clearRequests();
        QCOMPARE(async::waitFor(fetchCountries(nullptr)).size(), 100);
        QCOMPARE(to("GET", "C_Country").size(), 1);

        knobs.countryRowCount = true;
        // The failing second page costs the rest of the list but not the 100 rows already read;
        // the log is what tells a cut list from a complete one.
        knobs.countryPage2Fails = true;
        QCOMPARE(async::waitFor(fetchCountries(nullptr)).size(), 100);
        QVERIFY(logLines("ERROR").last().startsWith("fetchCountries | fetchCountries: 500, "));
    }

    void lookupRowsAreNormalised()
    {
        fake->insert("C_Country", Json{{"Name", "Zeta"}, {"CountryCode", nullptr}});
        const QList<LookupRecord> countries = async::waitFor(fetchCountries(nullptr));
        // The seeded country and Zeta.
        QCOMPARE(countries.size(), 2);
        // A null code is dropped from the row, so readers can test for the key alone.
        QVERIFY(!countries.last().contains("CountryCode"));
        // With no Name the identifier takes its place, and the result holds it under the
        // lower-case key "name".
        QCOMPARE(orgsettings::_normalizeLookup(Json{{"id", 5}, {"identifier", "Sin nombre"}}),
                 (Json{{"id", 5}, {"name", "Sin nombre"}}));
        const QList<LookupRecord> cities = async::waitFor(fetchCities(nullptr, ids.countryId));
        QCOMPARE(cities.size(), 1);
        // The server does the filtering by country; the client passes the id on in the query.
        QCOMPARE(to("GET", "C_City").first().query("$filter"), QStringLiteral("C_Country_ID eq %1").arg(ids.countryId));
    }

    void malformedAnswersGiveTheEmptyValue_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Valid JSON of the wrong shape: a single object where the list of rows belongs.
        QTest::newRow("records not a list") << QByteArray(R"({"row-count":1,"records":{"id":1}})");
        QTest::newRow("not json") << QByteArray("<html>");
        // The byte e1 is "á" in Latin-1 but starts a longer sequence in UTF-8, which the "s" after
        // it breaks.
        QTest::newRow("not utf-8") << QByteArray("{\"records\":[{\"Name\":\"Pa\xe1s\"}]}");
    }
    void malformedAnswersGiveTheEmptyValue()
    {
        QFETCH(QByteArray, body);
        fake->server().route("GET", QStringLiteral("/api/v1/models/C_City"),
                             [body](const FakeRequest &) { return FakeResponse::raw(200, body); });
        // The replaced route gives the same body whatever is asked, so the country id has no
        // influence. The status is 200, so the failure comes from reading the body.
        QVERIFY(async::waitFor(fetchCities(nullptr, 1)).isEmpty());
        QVERIFY(logLines("ERROR").last().startsWith("fetchCities | Excepcion en fetchCities: "));
    }

    void ticketLinesCreateThenUpdate()
    {
        // Takes away the lines seeded for this terminal, so the first save has to create the row.
        fake->clearTable("QVR_POSPrinterConfig");
        TicketLines lines;
        lines.headers = {"Uno", "Dos", "", ""};
        lines.footers = {"Fin", "", "", "Adiós"};
        // An id of 0 stands for "no row yet" and leads to a POST; the answer's id comes back in
        // createdId for later saves.
        const PrinterConfigSaveResult created
            = async::waitFor(savePOSPrinterConfig(nullptr, 0, kPos, lines, api::WriteSession::signedIn()));
        QVERIFY(created.success);
        QVERIFY(created.createdId);
        QCOMPARE(to("POST", "QVR_POSPrinterConfig").size(), 1);
        // Unlike the blank contact data of the organisation, empty lines are sent, so a line that
        // was cleared is cleared on the server too.
        QCOMPARE(
            to("POST", "QVR_POSPrinterConfig").first().body,
            QByteArray(
                R"({"C_POS_ID":{"id":77},"Header1":"Uno","Header2":"Dos","Header3":"","Header4":"","Footer1":"Fin","Footer2":"","Footer3":"","Footer4":"Adiós"})"));
        // A successful save puts the lines into POS as well, without a further read.
        QCOMPARE(POS::printerHeader2, std::optional<QString>("Dos"));
        QCOMPARE(POS::printerFooter4, std::optional<QString>("Adiós"));

        // A PUT answered with 201 counts as success, just as a 200 would.
        knobs.printerConfigPutStatus = 201;
        lines.headers[0] = QStringLiteral("Otra");
        const PrinterConfigSaveResult updated = async::waitFor(
            savePOSPrinterConfig(nullptr, created.createdId, kPos, lines, api::WriteSession::signedIn()));
        QVERIFY(updated.success);
        QCOMPARE(to("PUT", "QVR_POSPrinterConfig").first().path,
                 QStringLiteral("/api/v1/models/QVR_POSPrinterConfig/%1").arg(*created.createdId));
        QCOMPARE(POS::printerHeader1, std::optional<QString>("Otra"));
        const TicketLinesRead read
            = async::waitFor(fetchPOSPrinterConfig(nullptr, kPos, api::WriteSession::signedIn()));
        // A failed read and a terminal without a row are told apart: failed covers the first, a
        // missing record the second.
        QVERIFY(!read.failed && read.record);
        QCOMPARE(json::text(*read.record, "Header1"), QStringLiteral("Otra"));

        fake->server().routeRegex(
            "PUT", QStringLiteral("/api/v1/models/QVR_POSPrinterConfig/([0-9]+)"),
            [](const FakeRequest &) { return FakeResponse::error(500, "Internal Server Error"); });
        // This text must not reach POS: after the refused save the header is still "Otra", the
        // last one the server accepted.
        lines.headers[0] = QStringLiteral("No llega");
        QVERIFY(!async::waitFor(
                     savePOSPrinterConfig(nullptr, created.createdId, kPos, lines, api::WriteSession::signedIn()))
                     .success);
        QCOMPARE(POS::printerHeader1, std::optional<QString>("Otra"));
        QVERIFY(logLines("ERROR").last().startsWith("savePOSPrinterConfig | savePOSPrinterConfig Error: 500, "));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included here,
// after the class and under this file's own name.
QUENFOLD_TEST_MAIN(TestOrgSettingsService)
#include "tst_org_settings_service.moc"
