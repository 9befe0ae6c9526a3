#include "support/blocked_preferences_folder.h"
#include "support/fake_create_answer.h"
#include "support/fake_idempiere.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "API/authorized_request.h"
#include "API/end_points.h"
#include "API/pending_catalogue_write.h"
#include "API/session_state.h"
#include "API/write_answer.h"
#include "API/token.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/json_read.h"
#include "platform/preferences.h"
#include "platform/query.h"
#include "platform/server_clock.h"
#include "shared/current_log_message.h"
#include "shared/format/notice_text.h"
#include "shared/localization/localization.h"
#include "views/Home/bpartner/bpartner_form_service.h"
#include "views/Home/bpartner/bpartner_repository.h"

#include <QRegularExpression>
#include <memory>
#include <time.h>

// The customer writes against the fake server: request order, bodies with
// their key order, the skipped requests and every failure text.
class TestBPartnerFormService : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeIdempiere> fake;
    qint64 group = 0, idType = 0;

    static constexpr qint64 kClient = 11;

    QList<FakeRequest> writesAndReads() const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : fake->server().requests())
            if (r.path.startsWith(QLatin1String("/api/v1/models/")))
                out.append(r);
        return out;
    }
    QStringList trail() const
    {
        QStringList out;
        for (const FakeRequest &r : writesAndReads())
            out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path.mid(15);
        return out;
    }

    NewBPartner newCustomer() const
    {
        NewBPartner c;
        c.name = QStringLiteral("Ana Núñez");
        c.address = QStringLiteral("Calle 50, Local 3");
        c.email = QStringLiteral("ana@example.com");
        c.taxId = QStringLiteral("8-123-456");
        c.dv = QStringLiteral("77");
        c.groupId = group;
        c.taxTypeId = idType;
        c.customerTypeCode = TipoClienteFE::code(3);
        return c;
    }

    // A stored customer with one contact and one partner location.
    struct Existing
    {
        qint64 id, user, partnerLocation, location;
    };
    Existing existing(const QString &taxId = QStringLiteral("4-44-444"))
    {
        Existing e{};
        e.location = fake->insert("C_Location", {{"Address1", "Vieja 1"}});
        e.id = fake->insert("C_BPartner",
                            {{"Name", "Beto"},
                             {"TaxID", taxId.toStdString()},
                             {"IsCustomer", true},
                             {"C_BP_Group_ID", group},
                             {"LCO_TaxIdType_ID", idType},
                             {"TipoClienteFE", "02"}});
        e.user = fake->insert("AD_User", {{"Name", "Beto"}, {"EMail", "beto@example.com"}, {"C_BPartner_ID", e.id}});
        e.partnerLocation = fake->insert("C_BPartner_Location",
                                         {{"Name", "Vieja 1"}, {"C_BPartner_ID", e.id}, {"C_Location_ID", e.location}});
        return e;
    }
    BPartnerChanges changesOf(const Existing &e) const
    {
        BPartnerChanges c;
        c.id = e.id;
        c.name = QStringLiteral("Beto Nuevo");
        c.address = QStringLiteral("Nueva 2");
        c.email = QStringLiteral("beto2@example.com");
        c.taxId = QStringLiteral("4-44-445");
        c.dv = QStringLiteral("12");
        c.groupId = group;
        c.taxTypeId = idType;
        c.customerTypeCode = TipoClienteFE::code(1);
        c.userId = e.user;
        c.locationId = e.partnerLocation;
        return c;
    }

    api::CatalogueOutcome createOutcome(const NewBPartner &c) { return async::waitFor(postBPartner(nullptr, c)); }
    Json create(const NewBPartner &c) { return createOutcome(c).result; }
    api::CatalogueOutcome updateOutcome(const BPartnerChanges &c) { return async::waitFor(putBPartner(nullptr, c)); }
    Json update(const BPartnerChanges &c) { return updateOutcome(c).result; }
    // What the form says of an outcome that did not succeed.
    static QString said(const api::CatalogueOutcome &outcome)
    {
        return catalogueOutcomeText(outcome, QStringLiteral("errorCreateCustomer"));
    }
    // The customer create reaches the server; its first answer is then lost
    // as `how` says (or the request dropped before it was committed). Later
    // creates are answered as usual.
    void loseFirstCreateAnswer(const QString &how)
    {
        auto posts = std::make_shared<int>(0);
        FakeIdempiere *f = fake.get();
        fake->server().routeRegex("POST", "/api/v1/models/(C_BPartner)", [f, posts, how](const FakeRequest &r) {
            if ((*posts)++ > 0)
                return f->genericModelPost(r);
            if (how == QLatin1String("dropped before commit"))
                return FakeResponse::dropConnection();
            FakeResponse committed = f->genericModelPost(r);
            if (how == QLatin1String("dropped")) {
                committed.fault = FakeResponse::Fault::DropConnection;
                return committed;
            }
            if (how == QLatin1String("504 page"))
                return FakeResponse::htmlPage(504);
            if (how == QLatin1String("too large"))
                return FakeResponse::raw(201, committed.body + QByteArray(2 * 1024 * 1024, ' '));
            return FakeResponse::cutBody(json::parse(committed.body), 201);
        });
    }
    // The look-up of an unanswered create (the customer read filtered by
    // creation time) fails as `how` says while `failing` holds.
    void failLookUps(const QString &how, std::shared_ptr<bool> failing)
    {
        FakeIdempiere *f = fake.get();
        fake->server().routeRegex("GET", "/api/v1/models/(C_BPartner)", [f, how, failing](const FakeRequest &r) {
            if (!*failing || !r.query("$filter").contains(QLatin1String("C_BPartner_ID gt")))
                return f->genericModelsGet(r);
            if (how == QLatin1String("dropped"))
                return FakeResponse::dropConnection();
            if (how == QLatin1String("unreadable rows"))
                return FakeResponse::json(Json{{"page-count", 1}, {"records", "none"}});
            return FakeResponse::error(500, QStringLiteral("Internal Server Error"), QStringLiteral("boom"));
        });
    }
    // A customer that stood on the server before the create: same name (and
    // tax id), created two hours earlier.
    qint64 olderNamesake(const NewBPartner &c)
    {
        const QString created = fake->server().timeText(fake->server().now().addSecs(-2 * 3600));
        Json columns{{"Name", c.name.toStdString()}, {"IsCustomer", true}, {"Created", created.toStdString()}};
        if (!c.taxId.isEmpty())
            columns["TaxID"] = c.taxId.toStdString();
        return fake->insert("C_BPartner", columns);
    }
    int customersNamed(const QString &name) const
    {
        int n = 0;
        for (const Json &r : fake->records("C_BPartner"))
            n += json::text(r, "Name") == name ? 1 : 0;
        return n;
    }

    void failWith(const char *method, const QString &path, int status)
    {
        fake->server().route(method, path, [status](const FakeRequest &) {
            return FakeResponse::error(status, QStringLiteral("Internal Server Error"), QStringLiteral("boom"));
        });
    }

private slots:
    void initTestCase()
    {
        // Local wall time differs from UTC, so a look-up that took the wrong
        // reading of the server's times would reach hours back.
        qputenv("TZ", "America/Panama");
        tzset();
        Clock::setTimeScale(0.001);
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
    }

    void init()
    {
        resetSessionState();
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        fake->addUser({100, "ana", "pw", {{kClient, "Shop", {{31, "Cashier", {{21, "Main", {{41, "Store"}}}}}}}}});
        EndPoints::baseURL = fake->baseUrl();
        Token::authorization = fake->signIn("ana");
        Token::clientId = kClient;
        ServerClock::reset();
        group = fake->insert("C_BP_Group", {{"Name", "Clientes"}});
        idType = fake->insert("LCO_TaxIdType", {{"Name", "Cédula"}});
        fake->declareTable("C_BPartner");
        fake->declareTable("C_Location");
        fake->declareTable("AD_User");
        fake->declareTable("C_BPartner_Location");
    }

    void cleanup()
    {
        fake.reset();
        Clock::reset();
        Clock::setTimeScale(0.001);
    }

    void createSendsAddressThenCustomerInOneRequest()
    {
        const Json result = create(newCustomer());
        QCOMPARE(result.value("success", false), true);
        QCOMPARE(json::text(result, "message"), QStringLiteral("Cliente creado con éxito."));
        // Before anything is written: the newest customer of its tax id, so
        // that a look-up after a lost answer takes no older one.
        QCOMPARE(
            trail(),
            (QStringList{"GET AD_User", "GET C_BPartner", "POST C_Location", "POST C_BPartner", "GET C_BPartner"}));

        QList<FakeRequest> r = writesAndReads();
        QCOMPARE(r[1].query("$filter"), QStringLiteral("TaxID eq '8-123-456'"));
        QCOMPARE(r[1].query("$orderby"), QStringLiteral("C_BPartner_ID desc"));
        r.removeAt(1);
        QCOMPARE(r[0].query("$filter"), QStringLiteral("EMail eq 'ana@example.com'"));
        const QByteArray addressBody("{\"Address1\":\"Calle 50, Local 3\"}");
        QCOMPARE(r[1].body, addressBody);
        const qint64 locationId = json::integer(fake->records("C_Location").back(), "id").value();
        const QByteArray expected = json::dump(
            Json::parse(QString::fromUtf8(
                            "{\"Name\":\"Ana "
                            "Núñez\",\"TaxID\":\"8-123-456\",\"dv\":\"77\",\"IsCustomer\":true,\"LCO_TaxIdType_ID\":%1,"
                            "\"C_BP_Group_ID\":%2,\"TipoClienteFE\":\"03\",\"AD_User\":[{\"Name\":\"Ana "
                            "Núñez\",\"EMail\":\"ana@example.com\",\"IsBillTo\":true}],"
                            "\"C_BPartner_Location\":[{\"Name\":\"Calle 50, Local 3\",\"C_Location_ID\":%3}]}")
                            .arg(idType)
                            .arg(group)
                            .arg(locationId)
                            .toStdString()));
        QCOMPARE(r[2].body, expected);
        for (int i : {0, 1, 2}) {
            QCOMPARE(r[i].header("content-type"), QByteArray("application/json"));
            QCOMPARE(r[i].header("authorization"), Token::authorization->toUtf8());
        }

        // The read-back is stored, so local searches find the new customer.
        const Json bpartner = result["bpartner"];
        QCOMPARE(json::text(bpartner, "Name"), QStringLiteral("Ana Núñez"));
        const auto id = json::integer(bpartner, "id").value();
        const auto stored = async::waitFor(BPartnerRepository::instance().readById(id));
        QVERIFY(stored.has_value());
        QCOMPARE(json::text(*stored, "email"), QStringLiteral("ana@example.com"));
    }

    void createLeavesOutEmptyTexts()
    {
        NewBPartner c = newCustomer();
        c.email.clear();
        c.taxId.clear();
        c.dv.clear();
        QCOMPARE(create(c).value("success", false), true);
        // No e-mail test without an e-mail.
        QCOMPARE(trail().first(), QStringLiteral("GET C_BPartner"));
        QVERIFY(!trail().contains(QStringLiteral("GET AD_User")));
        const Json body = fake->server().requestsTo("POST", "/api/v1/models/C_BPartner").first().json();
        QVERIFY(!body.contains("TaxID"));
        QVERIFY(!body.contains("dv"));
        QVERIFY(!body["AD_User"][0].contains("EMail"));
    }

    void emailInUseStopsTheCreation()
    {
        fake->insert("AD_User", {{"Name", "Otro"}, {"EMail", "o'neil&x=1@example.com"}});
        NewBPartner c = newCustomer();
        c.email = QStringLiteral("o'neil&x=1@example.com");
        const Json result = create(c);
        QCOMPARE(result, Json({{"success", false}, {"message", "Ya existe un usuario con este correo."}}));
        // Typed text with a quote is looked for through the wildcard form and
        // compared here; it adds no option of its own.
        const FakeRequest test = writesAndReads().first();
        QCOMPARE(test.query("$filter"), QStringLiteral("contains(EMail,'o_neil&x=1@example.com')"));
        QCOMPARE(test.query("$select"), QStringLiteral("EMail"));
        QCOMPARE(test.queryItems.size(), 4);
        QCOMPARE(trail(), QStringList{"GET AD_User"});
    }

    void createFailures_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("email test refused, goes on")
            << "GET AD_User"
            << "500"
            << "Cliente creado con éxito."
            << QStringList{"GET AD_User", "GET C_BPartner", "POST C_Location", "POST C_BPartner", "GET C_BPartner"};
        QTest::newRow("address") << "POST C_Location"
                                 << "500"
                                 << "Error al crear la dirección."
                                 << QStringList{"GET AD_User", "GET C_BPartner", "POST C_Location"};
        QTest::newRow("customer") << "POST C_BPartner"
                                  << "500"
                                  << "Error al crear el cliente."
                                  << QStringList{"GET AD_User", "GET C_BPartner", "POST C_Location", "POST C_BPartner"};
        // Without the newest customer of that tax id nothing is sent, not
        // even the address.
        QTest::newRow("newest customer read")
            << "GET C_BPartner"
            << "500"
            << "Error inesperado al crear el cliente." << QStringList{"GET AD_User", "GET C_BPartner"};
        QTest::newRow("newest customer read dropped")
            << "GET C_BPartner"
            << "dropped"
            << "Error inesperado al crear el cliente." << QStringList{"GET AD_User", "GET C_BPartner"};
        QTest::newRow("newest customer read, an HTML 200")
            << "GET C_BPartner"
            << "html 200"
            << "Error inesperado al crear el cliente." << QStringList{"GET AD_User", "GET C_BPartner"};
        // The record cannot be kept: nothing is sent.
        QTest::newRow("local record refused") << ""
                                              << "preferences"
                                              << "No se pudo anotar el envío en este equipo: no se envió nada."
                                              << QStringList{"GET AD_User", "GET C_BPartner"};
        QTest::newRow("no token") << ""
                                  << "token"
                                  << "Error inesperado al crear el cliente." << QStringList{};
    }
    void createFailures()
    {
        QFETCH(QString, failing);
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(QStringList, sent);
        std::unique_ptr<BlockedPreferencesFolder> blocked;
        const QByteArray method = failing.section(' ', 0, 0).toLatin1();
        const QString path = "/api/v1/models/" + failing.section(' ', 1);
        if (fault == QLatin1String("token")) {
            Token::authorization.reset();
        } else if (fault == QLatin1String("preferences")) {
            blocked = std::make_unique<BlockedPreferencesFolder>();
            QVERIFY(blocked->blocked());
        } else if (fault == QLatin1String("dropped")) {
            fake->server().route(method, path, [](const FakeRequest &) { return FakeResponse::dropConnection(); });
        } else if (fault == QLatin1String("html 200")) {
            fake->server().route(method, path, [](const FakeRequest &) { return FakeResponse::htmlPage(200); });
        } else {
            failWith(method, path, 500);
        }
        const api::CatalogueOutcome outcome = createOutcome(newCustomer());
        QCOMPARE(outcome.succeeded(), message == QStringLiteral("Cliente creado con éxito."));
        if (!outcome.succeeded())
            QCOMPARE(said(outcome), message);
        else
            QCOMPARE(json::text(outcome.result, "message"), message);
        QStringList trailed = trail();
        if (fault == QLatin1String("dropped"))
            trailed.removeDuplicates(); // Qt sends a read again by itself on a closed connection
        QCOMPARE(trailed, sent);
        // A readable answer, or none sent: nothing waits.
        QVERIFY(!api::PendingCatalogueWrites().find(api::catalogue::kCustomer, bpartnerIdentity(newCustomer())));
    }

    void createReadBackFailureStoresFallback()
    {
        FakeIdempiere *f = fake.get();
        fake->server().routeRegex("GET", "/api/v1/models/(C_BPartner)", [f](const FakeRequest &r) {
            if (r.query("$orderby").contains(QLatin1String("desc")))
                return f->genericModelsGet(r);
            return FakeResponse::dropConnection();
        });
        const Json result = create(newCustomer());
        QCOMPARE(result.value("success", false), true);
        const Json b = result["bpartner"];
        const qint64 id = json::integer(b, "id").value();
        QCOMPARE(json::text(b, "name"), QStringLiteral("Ana Núñez"));
        QCOMPARE(json::text(b, "email"), QStringLiteral("ana@example.com"));
        QCOMPARE(json::text(b, "location"), QStringLiteral("Calle 50, Local 3"));
        QCOMPARE(json::text(b, "locationName"), QStringLiteral("Calle 50, Local 3"));
        QCOMPARE(b.value("hasLocation", false), true);
        QCOMPARE(async::waitFor(BPartnerRepository::instance().readById(id)).value(), b);
        const LogEntry &warning = CurrentLogMessage::log.last();
        QCOMPARE(warning.tag, QStringLiteral("bpartnerCache"));
        QCOMPARE(warning.level, QStringLiteral("WARNING"));
        QVERIFY(warning.message.startsWith(QStringLiteral("No se pudo enriquecer el cliente %1 para caché: ").arg(id)));
    }

    // A create whose answer was lost may have made the customer: the next
    // create of the same customer looks for it by what was sent, before the
    // e-mail check would refuse its own contact, and takes it; while the
    // first may still land a look-up that finds nothing sends nothing and says
    // from when it checks again; after the working time it creates once. A
    // namesake from before the first send is never taken, whatever the zone
    // and the server's convention (unknown here). A failed look-up writes
    // nothing.
    void createAfterLostAnswer_data()
    {
        QTest::addColumn<QString>("taxId");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("lost");
        QTest::addColumn<QString>("lookUp");
        QTest::newRow("tax id, dropped") << "8-123-456"
                                         << ""
                                         << "dropped"
                                         << "works";
        QTest::newRow("tax id with a quote, 504 page") << "8-1'23"
                                                       << ""
                                                       << "504 page"
                                                       << "works";
        QTest::newRow("no tax id, 504 page") << ""
                                             << ""
                                             << "504 page"
                                             << "works";
        QTest::newRow("e-mail, unreadable 201") << ""
                                                << "ana@example.com"
                                                << "unreadable 201"
                                                << "works";
        QTest::newRow("e-mail, answer too large") << ""
                                                  << "ana@example.com"
                                                  << "too large"
                                                  << "works";
        QTest::newRow("tax id, 504, committed at 20 s") << "8-123-456"
                                                        << ""
                                                        << "504, committed at 20 s"
                                                        << "works";
        QTest::newRow("no tax id, 504, committed at 20 s") << ""
                                                           << ""
                                                           << "504, committed at 20 s"
                                                           << "works";
        QTest::newRow("tax id, 504, never committed") << "8-123-456"
                                                      << ""
                                                      << "504, never committed"
                                                      << "works";
        QTest::newRow("no tax id, 504, never committed") << ""
                                                         << ""
                                                         << "504, never committed"
                                                         << "works";
        QTest::newRow("tax id, dropped before commit") << "8-123-456"
                                                       << ""
                                                       << "dropped before commit"
                                                       << "works";
        QTest::newRow("e-mail, dropped before commit") << ""
                                                       << "ana@example.com"
                                                       << "dropped before commit"
                                                       << "works";
        QTest::newRow("tax id, look-up refused") << "8-123-456"
                                                 << ""
                                                 << "dropped"
                                                 << "refused";
        QTest::newRow("no tax id, look-up dropped") << ""
                                                    << ""
                                                    << "dropped"
                                                    << "dropped";
        QTest::newRow("tax id, look-up's rows unreadable") << "8-123-456"
                                                           << ""
                                                           << "504 page"
                                                           << "unreadable rows";
        QTest::newRow("e-mail, look-up refused") << ""
                                                 << "ana@example.com"
                                                 << "504 page"
                                                 << "refused";
    }
    void createAfterLostAnswer()
    {
        QFETCH(QString, taxId);
        QFETCH(QString, email);
        QFETCH(QString, lost);
        QFETCH(QString, lookUp);
        // The working time counted whole on the test's clock.
        Clock::setTimeScale(1.0);
        if (lost == QLatin1String("too large"))
            HttpSettings::setMaxAnswerBytes(1024 * 1024);
        NewBPartner c = newCustomer();
        c.taxId = taxId;
        c.email = email;
        c.dv.clear();
        const qint64 namesake = olderNamesake(c);
        const bool late = lost == QLatin1String("504, committed at 20 s");
        const bool never
            = lost == QLatin1String("504, never committed") || lost == QLatin1String("dropped before commit");
        if (lost.startsWith(QLatin1String("504, "))) {
            std::optional<std::chrono::milliseconds> commitAfter;
            if (late)
                commitAfter = kLateCommitAfter;
            answerFirstCreate(*fake, QStringLiteral("C_BPartner"), FakeCreateAnswer::Gateway504ThenLateCommit,
                              commitAfter);
        } else {
            loseFirstCreateAnswer(lost);
        }

        const api::CatalogueOutcome first = createOutcome(c);
        HttpSettings::setMaxAnswerBytes(HttpSettings::kDefaultMaxAnswerBytes);
        QCOMPARE(first.result.value("success", true), false);
        QCOMPARE(first.end, api::CatalogueOutcome::End::PossiblyDone);
        QVERIFY(said(first).startsWith(
            tx(QStringLiteral("customerPossiblyCreated")).section(QStringLiteral("{time}"), 0, 0)));
        QVERIFY(first.checksAgainAt.isValid());
        QVERIFY(said(first).contains(noticeTimeText(first.checksAgainAt)));
        QCOMPARE(customersNamed(c.name), late || never ? 1 : 2);
        // The floor of the look-up: the newest customer of that identity
        // before the send, read right before it.
        const FakeRequest floorRead = fake->server().requestsTo("GET", "/api/v1/models/C_BPartner").last();
        QCOMPARE(floorRead.query("$orderby"), QStringLiteral("C_BPartner_ID desc"));
        QCOMPARE(floorRead.query("$top"), QStringLiteral("1"));
        // A namesake with another e-mail, created meanwhile: not the one sent.
        if (!email.isEmpty()) {
            const qint64 other = fake->insert("C_BPartner", {{"Name", c.name.toStdString()}, {"IsCustomer", true}});
            fake->insert("AD_User", {{"Name", "Otra"}, {"EMail", "otra@example.com"}, {"C_BPartner_ID", other}});
        }

        auto failing = std::make_shared<bool>(lookUp != QLatin1String("works"));
        if (*failing)
            failLookUps(lookUp, failing);
        fake->server().clearRequests();
        const int customersBefore = int(fake->records("C_BPartner").size());
        api::CatalogueOutcome second = createOutcome(c);
        if (*failing) {
            // Nothing written, and the form can say why; looked for again later.
            QCOMPARE(second.result.value("success", true), false);
            QCOMPARE(second.end, api::CatalogueOutcome::End::CheckFailed);
            QVERIFY(said(second).startsWith(
                tx(QStringLiteral("customerCheckFailed")).section(QStringLiteral("{cause}"), 0, 0)));
            QStringList sent = trail();
            sent.removeDuplicates(); // Qt sends a read again by itself on a closed connection
            QCOMPARE(sent, QStringList{"GET C_BPartner"});
            QCOMPARE(int(fake->records("C_BPartner").size()), customersBefore);
            *failing = false;
            fake->server().clearRequests();
            second = createOutcome(c);
        }
        const FakeRequest look = writesAndReads().first();
        const QString column = taxId.isEmpty() ? QStringLiteral("Name") : QStringLiteral("TaxID");
        QVERIFY2(look.query("$filter").startsWith(query::exactTextTerm(column, taxId.isEmpty() ? c.name : taxId)
                                                  + QStringLiteral(" and C_BPartner_ID gt ")),
                 qPrintable(look.query("$filter")));
        if (late || never) {
            // Not there yet, at once and ten seconds on: nothing is sent
            // while the first may still land, and the result says until when.
            for (const int seconds : {0, 10}) {
                Clock::advance(std::chrono::seconds(seconds));
                if (seconds > 0) {
                    fake->server().clearRequests();
                    second = createOutcome(c);
                }
                QCOMPARE(second.end, api::CatalogueOutcome::End::Waiting);
                QVERIFY(said(second).startsWith(
                    tx(QStringLiteral("customerMayStillAppear")).section(QStringLiteral("{time}"), 0, 0)));
                QCOMPARE(trail(), QStringList{"GET C_BPartner"});
            }
            // The late customer lands at 20 s; one never committed is created
            // after the working time.
            if (late)
                Clock::advance(kLateCommitAfter - std::chrono::seconds(10));
            else
                Clock::advance(api::serverWorkingTime());
            fake->server().clearRequests();
            second = createOutcome(c);
        }
        QCOMPARE(json::text(second.result, "message"), QStringLiteral("Cliente creado con éxito."));
        QStringList expected{"GET C_BPartner", "GET C_BPartner"};
        if (never) {
            // The look-up gave the floor; the address goes right before the customer.
            expected = QStringList{"GET C_BPartner", "POST C_Location", "POST C_BPartner", "GET C_BPartner"};
            if (!email.isEmpty())
                expected.insert(1, QStringLiteral("GET AD_User"));
        }
        QCOMPARE(trail(), expected);

        // One customer from the create, besides the namesakes; it is the one
        // taken, and the cache holds it. Nothing is left waiting.
        QCOMPARE(fake->server().countTo("POST", "/api/v1/models/C_BPartner"), never ? 1 : 0);
        const qint64 id = json::integer(second.result["bpartner"], "id").value();
        QVERIFY(id != namesake);
        int fromCreate = 0;
        for (const Json &r : fake->records("C_BPartner"))
            fromCreate += json::text(r, "Name") == c.name && r.contains("C_BP_Group_ID") ? 1 : 0;
        QCOMPARE(fromCreate, 1);
        QCOMPARE(json::text(fake->record("C_BPartner", id), "TaxID"), taxId);
        QVERIFY(fake->record("C_BPartner", id).contains("C_BP_Group_ID"));
        QVERIFY(async::waitFor(BPartnerRepository::instance().readById(id)).has_value());
        QVERIFY(!api::PendingCatalogueWrites().find(api::catalogue::kCustomer, bpartnerIdentity(c)));
    }

    // A second form saves while the first's customer is still on its way:
    // it finds nothing and waits. The first then ends and settles the record;
    // the second, saved again before its time, takes that customer instead
    // of creating another. Or the first's send ends without a customer (the
    // server's JSON 500; its address answered a gateway's 504 without a
    // commit): the second, saved again at once, sends once and is told
    // created; the first, saved again meanwhile, waits on that send and then
    // takes its customer. One customer.
    void aFormWaitingOnAnotherTakesItsCustomer_data()
    {
        QTest::addColumn<QString>("taxId");
        QTest::addColumn<QString>("firstEnd"); // "commits", "refused", "address 504"
        QTest::newRow("tax id") << "8-123-456" << "commits";
        QTest::newRow("no tax id") << "" << "commits";
        QTest::newRow("tax id, the first refused") << "8-123-456" << "refused";
        QTest::newRow("no tax id, the first refused") << "" << "refused";
        QTest::newRow("tax id, the first's address 504") << "8-123-456" << "address 504";
        QTest::newRow("no tax id, the first's address 504") << "" << "address 504";
    }
    void aFormWaitingOnAnotherTakesItsCustomer()
    {
        QFETCH(QString, taxId);
        QFETCH(QString, firstEnd);
        NewBPartner c = newCustomer();
        c.taxId = taxId;
        c.email.clear();
        FakeIdempiere *f = fake.get();
        const QString customers = QStringLiteral("/api/v1/models/C_BPartner");
        const QString addresses = QStringLiteral("/api/v1/models/C_Location");
        QString heldPath = customers;
        auto firstDone = std::make_shared<bool>(false);
        if (firstEnd == QLatin1String("refused")) {
            fake->server().routeRegex("POST", QStringLiteral("/api/v1/models/(C_BPartner)"), [f, firstDone](const FakeRequest &r) {
                if (std::exchange(*firstDone, true))
                    return f->genericModelPost(r);
                return FakeResponse::error(500, QStringLiteral("Internal Server Error"), QStringLiteral("boom"));
            });
        } else if (firstEnd == QLatin1String("address 504")) {
            heldPath = addresses;
            fake->server().routeRegex("POST", QStringLiteral("/api/v1/models/(C_Location)"), [f, firstDone](const FakeRequest &r) {
                if (std::exchange(*firstDone, true))
                    return f->genericModelPost(r);
                return FakeResponse::htmlPage(504);
            });
        }
        fake->server().holdRequests("POST", heldPath);
        QCoro::Task<api::CatalogueOutcome> firstForm = postBPartner(nullptr, c);
        QTRY_COMPARE(fake->server().heldRequestCount(), 1);
        const api::CatalogueOutcome waiting = createOutcome(c);
        QCOMPARE(waiting.end, api::CatalogueOutcome::End::Waiting);
        QVERIFY(waiting.checksAgainAt > Clock::now());
        QVERIFY(fake->server().releaseOldestRequest());
        const api::CatalogueOutcome first = async::waitFor(std::move(firstForm));
        if (firstEnd == QLatin1String("commits")) {
            QVERIFY2(first.succeeded(), json::dump(first.result).constData());
            const api::CatalogueOutcome second = async::waitFor(postBPartner(nullptr, c, waiting.awaited));
            QVERIFY2(second.succeeded(), json::dump(second.result).constData());
            QCOMPARE(json::integer(second.result["bpartner"], "id"), json::integer(first.result["bpartner"], "id"));
            QCOMPARE(fake->server().countTo("POST", "/api/v1/models/C_BPartner"), 1);
            QCOMPARE(fake->server().countTo("POST", "/api/v1/models/C_Location"), 1);
            return;
        }
        QCOMPARE(first.end, api::CatalogueOutcome::End::NotDone);
        const int customerPosts = fake->server().countTo("POST", "/api/v1/models/C_BPartner");

        fake->server().holdNothing();
        fake->server().holdRequests("POST", customers);
        QCoro::Task<api::CatalogueOutcome> secondForm = postBPartner(nullptr, c, waiting.awaited);
        QTRY_COMPARE(fake->server().heldRequestCount(), 1);
        const api::CatalogueOutcome firstAgain = async::waitFor(postBPartner(nullptr, c, first.awaited));
        QCOMPARE(firstAgain.end, api::CatalogueOutcome::End::Waiting);
        QVERIFY(firstAgain.checksAgainAt > Clock::now());
        fake->server().holdNothing();
        QVERIFY(fake->server().releaseOldestRequest());
        const api::CatalogueOutcome second = async::waitFor(std::move(secondForm));
        QVERIFY2(second.succeeded(), json::dump(second.result).constData());
        const api::CatalogueOutcome firstLast = async::waitFor(postBPartner(nullptr, c, firstAgain.awaited));
        QVERIFY2(firstLast.succeeded(), json::dump(firstLast.result).constData());
        QCOMPARE(json::integer(firstLast.result["bpartner"], "id"), json::integer(second.result["bpartner"], "id"));
        QCOMPARE(fake->server().countTo("POST", "/api/v1/models/C_BPartner"), customerPosts + 1);
        QCOMPARE(customersNamed(c.name), 1);
    }

    // Form A's customer is on its way, held before the server runs it; form
    // B of the same customer saves, and B's look-up for what A made is served
    // before A commits. Its answer reaching B after A's answer has ended A's
    // send speaks for nothing: B looks once more and takes A's customer. Its
    // answer reaching B first, B waits on A as it always did. The second
    // look-up failing, B says its check failed and sends nothing. One
    // customer of that tax id, with one address.
    void aLookUpOlderThanTheSendDecidesNothing_data()
    {
        QTest::addColumn<QString>("order");
        QTest::newRow("B's answer after A's") << "B's answer after A's";
        QTest::newRow("B's answer first") << "B's answer first";
        QTest::newRow("B's second look-up fails") << "B's second look-up fails";
    }
    void aLookUpOlderThanTheSendDecidesNothing()
    {
        QFETCH(QString, order);
        const NewBPartner c = newCustomer();
        const QString customers = QStringLiteral("/api/v1/models/C_BPartner");
        auto failing = std::make_shared<bool>(false);
        failReadsWhile(*fake, QStringLiteral("C_BPartner"), failing);
        fake->server().holdRequests("POST", customers);
        QCoro::Task<api::CatalogueOutcome> formA = postBPartner(nullptr, c);
        QTRY_COMPARE_WITH_TIMEOUT(fake->server().heldRequestCount(), 1, 20000);
        fake->server().holdAnswers("GET", customers);
        QCoro::Task<api::CatalogueOutcome> formB = postBPartner(nullptr, c);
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
            QVERIFY(fake->server().releaseOldestAnswer());
            b = async::waitFor(std::move(formB));
            if (*failing) {
                QCOMPARE(b.end, api::CatalogueOutcome::End::CheckFailed);
                QVERIFY(said(b).startsWith(
                    tx(QStringLiteral("customerCheckFailed")).section(QStringLiteral("{cause}"), 0, 0)));
            } else {
                QVERIFY2(b.succeeded(), json::dump(b.result).constData());
                QCOMPARE(json::integer(b.result["bpartner"], "id"), json::integer(a.result["bpartner"], "id"));
            }
        }
        QVERIFY2(a.succeeded(), json::dump(a.result).constData());
        QCOMPARE(fake->server().countTo("POST", customers), 1);
        QCOMPARE(fake->server().countTo("POST", "/api/v1/models/C_Location"), 1);
        QCOMPARE(customersNamed(c.name), 1);
    }

    // A second form saves while the first's steps before its send are still
    // out (the floor read; the e-mail check): it waits in its press until the
    // first's record is written, then on that record, and its next save
    // takes the first's customer. One customer with one address.
    void aSaveBeforeItsSendHoldsTheCustomer_data()
    {
        QTest::addColumn<QString>("taxId");
        QTest::addColumn<QString>("heldRead");
        QTest::newRow("tax id, floor read held") << "8-123-456" << "C_BPartner";
        QTest::newRow("no tax id, floor read held") << "" << "C_BPartner";
        QTest::newRow("tax id, e-mail check held") << "8-123-456" << "AD_User";
    }
    void aSaveBeforeItsSendHoldsTheCustomer()
    {
        QFETCH(QString, taxId);
        QFETCH(QString, heldRead);
        NewBPartner c = newCustomer();
        c.taxId = taxId;
        if (heldRead != QLatin1String("AD_User"))
            c.email.clear();
        fake->server().holdRequests("GET", QStringLiteral("/api/v1/models/") + heldRead);
        QCoro::Task<api::CatalogueOutcome> firstForm = postBPartner(nullptr, c);
        QTRY_COMPARE(fake->server().heldRequestCount(), 1);
        QCoro::Task<api::CatalogueOutcome> secondForm = postBPartner(nullptr, c);
        QCoreApplication::processEvents();
        QCOMPARE(fake->server().heldRequestCount(), 1);
        fake->server().holdNothing();
        QVERIFY(fake->server().releaseOldestRequest());
        api::CatalogueOutcome first = async::waitFor(std::move(firstForm));
        api::CatalogueOutcome second = async::waitFor(std::move(secondForm));
        QVERIFY2(first.succeeded(), json::dump(first.result).constData());
        for (int tries = 0; tries < 2 && !second.succeeded(); ++tries) {
            QCOMPARE(second.end, api::CatalogueOutcome::End::Waiting);
            second = async::waitFor(postBPartner(nullptr, c, second.awaited));
        }
        QVERIFY2(second.succeeded(), json::dump(second.result).constData());
        QCOMPARE(json::integer(second.result["bpartner"], "id"), json::integer(first.result["bpartner"], "id"));
        QCOMPARE(customersNamed(c.name), 1);
        QCOMPARE(fake->server().countTo("POST", "/api/v1/models/C_BPartner"), 1);
        QCOMPARE(fake->server().countTo("POST", "/api/v1/models/C_Location"), 1);
    }

    // Two edits of one customer whose tax-id checks overlap: the second waits
    // in its press for the first's record, then on it, so one PUT goes at a
    // time; saved again once the first is done, it goes, and the server ends
    // at the later.
    void overlappingEditsOfOneCustomerGoOneAtATime()
    {
        const Existing e = existing();
        BPartnerChanges firstChanges = changesOf(e);
        BPartnerChanges secondChanges = changesOf(e);
        secondChanges.name = QStringLiteral("Beto Segundo");
        fake->server().holdRequests("GET", QStringLiteral("/api/v1/models/C_BPartner"));
        QCoro::Task<api::CatalogueOutcome> firstEdit = putBPartner(nullptr, firstChanges);
        QTRY_COMPARE(fake->server().heldRequestCount(), 1);
        QCoro::Task<api::CatalogueOutcome> secondEdit = putBPartner(nullptr, secondChanges);
        fake->server().holdNothing();
        QVERIFY(fake->server().releaseOldestRequest());
        const api::CatalogueOutcome second = async::waitFor(std::move(secondEdit));
        QCOMPARE(second.end, api::CatalogueOutcome::End::Waiting);
        QVERIFY(second.checksAgainAt > Clock::now());
        const api::CatalogueOutcome first = async::waitFor(std::move(firstEdit));
        QVERIFY2(first.succeeded(), json::dump(first.result).constData());
        const QString customerPut = QStringLiteral("/api/v1/models/C_BPartner/") + QString::number(e.id);
        QCOMPARE(fake->server().countTo("PUT", customerPut), 1);
        const api::CatalogueOutcome again = updateOutcome(secondChanges);
        QVERIFY2(again.succeeded(), json::dump(again.result).constData());
        QCOMPARE(fake->server().countTo("PUT", customerPut), 2);
        QCOMPARE(json::text(fake->record("C_BPartner", e.id), "Name"), QStringLiteral("Beto Segundo"));
    }

    // Records the earlier code stored, byte for byte (one per kind), are read
    // back as they were and settled by the next write of their identity: a
    // customer that landed is taken; one that did not is sent once after the
    // working time; the next edit of a customer waits it out, then goes.
    void aRecordStoredByTheEarlierCodeSettles_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("landed");
        QTest::newRow("customer by tax id, landed") << QByteArray(
            R"([{"kind":"customer","identity":"TaxID 8-123-456","newestIdBefore":0,"sentValues":{"name":"Ana Núñez",)"
            R"("address":"Calle 50","email":"ana@example.com","taxId":"8-123-456","dv":"77","groupId":1000000,)"
            R"("taxTypeId":1000000,"customerTypeCode":"03"},"madeId":null,"sentAt":"2026-12-17T12:37:08.637Z",)"
            R"("sentServerAt":"2026-12-17T12:37:08.500Z","failedServerAt":"2026-12-17T12:37:08.500Z",)"
            R"("run":"f840d1a1-760b-4e69-a1fb-b637e010ff70","sentSteadyMs":351,"failedSteadyMs":359}])")
                                                    << api::catalogue::kCustomer << true;
        QTest::newRow("customer by name and e-mail, never landed") << QByteArray(
            "[{\"kind\":\"customer\",\"identity\":\"[\\\"Name\\\",\\\"Beto\\\",\\\"beto@example.com\\\"]\","
            "\"newestIdBefor"
            "e\":0,\"sentValues\":{\"name\":\"Beto\",\"address\":\"Calle 50\",\"email\":\"beto@example.com\",\"taxId\""
            ":\"\",\"dv\":\"77\",\"groupId\":1000000,\"taxTypeId\":1000000,\"customerTypeCode\":\"03\"},\"madeId\":nu"
            "ll,\"sentAt\":\"2026-12-17T12:38:52.551Z\",\"sentServerAt\":\"2026-12-17T12:38:52.500Z\",\"failed"
            "ServerAt\":\"2026-12-17T12:38:52.500Z\",\"run\":\"87d798ee-474c-4b0b-b203-951fa0d610cd\",\"sentS"
            "teadyMs\":449,\"failedSteadyMs\":466}]") << api::catalogue::kCustomer
                                                                   << false;
        QTest::newRow("customer edit") << QByteArray(
            R"([{"kind":"customerEdit","identity":"1000001","newestIdBefore":0,"sentValues":{"customer":{"Name":"Beto N",)"
            R"("TaxID":"4-45","dv":"1","C_BP_Group_ID":{"id":1000000},"LCO_TaxIdType_ID":{"id":1000000},)"
            R"("TipoClienteFE":"01"}},"madeId":null,"sentAt":"2026-12-17T12:37:08.653Z",)"
            R"("sentServerAt":"2026-12-17T12:37:08.500Z","failedServerAt":"2026-12-17T12:37:08.500Z",)"
            R"("run":"f840d1a1-760b-4e69-a1fb-b637e010ff70","sentSteadyMs":367,"failedSteadyMs":375}])")
                                       << api::catalogue::kCustomerEdit << false;
    }
    void aRecordStoredByTheEarlierCodeSettles()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, kind);
        QFETCH(bool, landed);
        // The working time counted whole; the clocks right after those sends.
        Clock::setTimeScale(1.0);
        Clock::setNow(QDateTime(QDate(2026, 12, 17), QTime(12, 39), Qt::UTC));
        const QString key = QStringLiteral("catalogueWritesPossiblyDone ") + fake->baseUrl() + QStringLiteral(" ")
            + QString::number(kClient);
        Preferences::instance().setString(key, QString::fromUtf8(stored));
        const Json entry = json::parse(stored).front();
        const QString identity = json::text(entry, "identity");
        const std::optional<api::PendingCatalogueWrite> read = api::PendingCatalogueWrites().find(kind, identity);
        QVERIFY(read);
        QCOMPARE(json::dump(read->toJson()), json::dump(entry));
        QCOMPARE(group, qint64(1000000));
        QCOMPARE(idType, qint64(1000000));

        if (kind == api::catalogue::kCustomerEdit) {
            existing();
            const Existing e = existing(QStringLiteral("4-44-445"));
            QCOMPARE(QString::number(e.id), identity);
            QCOMPARE(updateOutcome(changesOf(e)).end, api::CatalogueOutcome::End::Waiting);
            QCOMPARE(trail(), QStringList());
            Clock::advance(api::serverWorkingTime() + std::chrono::seconds(3));
            QVERIFY(updateOutcome(changesOf(e)).succeeded());
        } else {
            const NewBPartner sent = newBPartnerFromValues(json::member(entry, "sentValues")).value();
            if (landed) {
                fake->insert(
                    "C_BPartner",
                    {{"Name", "Ana Núñez"}, {"TaxID", "8-123-456"}, {"IsCustomer", true}, {"C_BP_Group_ID", group}});
            } else {
                QCOMPARE(createOutcome(sent).end, api::CatalogueOutcome::End::Waiting);
                QCOMPARE(fake->server().countTo("POST", "/api/v1/models/C_Location"), 0);
                Clock::advance(api::serverWorkingTime() + std::chrono::seconds(3));
            }
            const api::CatalogueOutcome created = createOutcome(sent);
            QVERIFY2(created.succeeded(), json::dump(created.result).constData());
            QCOMPARE(fake->server().countTo("POST", "/api/v1/models/C_BPartner"), landed ? 0 : 1);
            QCOMPARE(fake->server().countTo("POST", "/api/v1/models/C_Location"), landed ? 0 : 1);
        }
        QVERIFY(!api::PendingCatalogueWrites().find(kind, identity));
    }

    void updateSendsFiveRequests()
    {
        const Existing e = existing();
        BPartnerChanges c = changesOf(e);
        c.taxId = QStringLiteral("4-44-'5");
        const Json result = update(c);
        QCOMPARE(result.value("success", false), true);
        QVERIFY(!result.contains("message"));
        QCOMPARE(trail(),
                 (QStringList{"GET C_BPartner", "PUT C_BPartner/" + QString::number(e.id),
                              "PUT AD_User/" + QString::number(e.user),
                              "PUT C_BPartner_Location/" + QString::number(e.partnerLocation),
                              "PUT C_Location/" + QString::number(e.location), "GET C_BPartner"}));
        const QList<FakeRequest> r = writesAndReads();
        QCOMPARE(r[0].query("$filter"), QStringLiteral("contains(TaxID,'4-44-_5') and C_BPartner_ID neq %1").arg(e.id));
        const QByteArray customerBody = json::dump(Json::parse(
            QString::fromUtf8(
                "{\"Name\":\"Beto Nuevo\",\"TaxID\":\"4-44-'5\",\"dv\":\"12\",\"C_BP_Group_ID\":{\"id\":%1},"
                "\"LCO_TaxIdType_ID\":{\"id\":%2},\"TipoClienteFE\":\"01\"}")
                .arg(group)
                .arg(idType)
                .toStdString()));
        QCOMPARE(r[1].body, customerBody);
        const QByteArray contact("{\"Name\":\"Beto Nuevo\",\"EMail\":\"beto2@example.com\"}");
        const QByteArray partnerLocation("{\"Name\":\"Nueva 2\"}");
        const QByteArray address("{\"Address1\":\"Nueva 2\"}");
        QCOMPARE(r[2].body, contact);
        QCOMPARE(r[3].body, partnerLocation);
        QCOMPARE(r[4].body, address);
        const QList<QByteArray> types{"application/json", "application/json; charset=UTF-8", "application/json",
                                      "application/json", "application/json"};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(r[i].header("content-type"), types[i]);
        QCOMPARE(json::text(fake->record("C_Location", e.location), "Address1"), QStringLiteral("Nueva 2"));
        QCOMPARE(json::text(result["bpartner"], "name"), QStringLiteral("Beto Nuevo"));
    }

    void updateTaxIdTest()
    {
        const Existing e = existing();
        fake->insert("C_BPartner", {{"Name", "Otra"}, {"TaxID", "9-9-9"}, {"IsCustomer", true}});
        BPartnerChanges c = changesOf(e);
        c.taxId = QStringLiteral("4-44-444"); // its own tax id does not count
        QCOMPARE(update(c).value("success", false), true);

        fake->server().clearRequests();
        c.taxId = QStringLiteral("9-9-9");
        QCOMPARE(update(c),
                 Json({{"success", false}, {"message", "La identificación ya está en uso por otro cliente."}}));
        QCOMPARE(trail(), QStringList{"GET C_BPartner"});
    }

    void updateSkips_data()
    {
        QTest::addColumn<bool>("withUser");
        QTest::addColumn<bool>("withLocation");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("puts");
        QTest::newRow("no contact") << false << true << "Nueva 2"
                                    << QStringList{"C_BPartner", "C_BPartner_Location", "C_Location"};
        QTest::newRow("no location") << true << false << "Nueva 2" << QStringList{"C_BPartner", "AD_User"};
        QTest::newRow("blank address") << true << true << "   " << QStringList{"C_BPartner", "AD_User"};
    }
    void updateSkips()
    {
        QFETCH(bool, withUser);
        QFETCH(bool, withLocation);
        QFETCH(QString, address);
        QFETCH(QStringList, puts);
        const Existing e = existing();
        BPartnerChanges c = changesOf(e);
        if (!withUser)
            c.userId.reset();
        if (!withLocation)
            c.locationId.reset();
        c.address = address;
        QCOMPARE(update(c).value("success", false), true);
        QStringList sent;
        for (const FakeRequest &r : writesAndReads())
            if (r.method == "PUT")
                sent << r.path.mid(15).section('/', 0, 0);
        QCOMPARE(sent, puts);
    }

    void updateSendsEmptiedEmailAndLeavesOutEmptyTaxId()
    {
        const Existing e = existing();
        BPartnerChanges c = changesOf(e);
        c.email.clear();
        c.taxId.clear();
        c.dv.clear();
        QCOMPARE(update(c).value("success", false), true);
        const QList<FakeRequest> r = writesAndReads();
        QCOMPARE(r[0].query("$filter"), QStringLiteral("TaxID eq '' and C_BPartner_ID neq %1").arg(e.id));
        const Json body = r[1].json();
        QVERIFY(!body.contains("TaxID"));
        QVERIFY(!body.contains("dv"));
        const QByteArray contact("{\"Name\":\"Beto Nuevo\",\"EMail\":\"\"}");
        QCOMPARE(r[2].body, contact);
    }

    void updateFailures_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("english"); // a partly done update's text in English
        QTest::newRow("tax id test refused, goes on") << "GET C_BPartner"
                                                      << "" << 6 << "";
        QTest::newRow("customer") << "PUT C_BPartner/%1"
                                  << "Error al actualizar el cliente." << 2 << "";
        // Once the customer is on the server, a refused contact, location or
        // address update is reported as partly done, after the read-back.
        QTest::newRow("contact") << "PUT AD_User/%2"
                                 << "El cliente se actualizó, pero no se pudo actualizar su contacto (nombre y "
                                    "correo); su dirección no se cambió."
                                 << 4
                                 << "The customer was updated, but its contact (name and e-mail) could not be "
                                    "updated; its address was not changed.";
        const QString addressNotUpdated
            = QStringLiteral("El cliente se actualizó, pero no se pudo actualizar la dirección.");
        const QString addressNotUpdatedEn
            = QStringLiteral("The customer was updated, but its address could not be updated.");
        QTest::newRow("partner location")
            << "PUT C_BPartner_Location/%3" << addressNotUpdated << 5 << addressNotUpdatedEn;
        QTest::newRow("address") << "PUT C_Location/%4" << addressNotUpdated << 6 << addressNotUpdatedEn;
    }
    void updateFailures()
    {
        QFETCH(QString, failing);
        QFETCH(QString, message);
        QFETCH(int, requests);
        QFETCH(QString, english);
        const Existing e = existing();
        QString path = failing.section(' ', 1);
        path.replace("%1", QString::number(e.id)).replace("%2", QString::number(e.user));
        path.replace("%3", QString::number(e.partnerLocation)).replace("%4", QString::number(e.location));
        // A refused tax id test lets the update go on; the refused read-back
        // then gives no record.
        failWith(failing.section(' ', 0, 0).toLatin1(), "/api/v1/models/" + path, 500);
        const api::CatalogueOutcome outcome = updateOutcome(changesOf(e));
        const Json result = outcome.result;
        QString saidText;
        if (!outcome.succeeded())
            saidText = said(outcome);
        QCOMPARE(saidText, message);
        QCOMPARE(result.value("success", true), message.isEmpty());
        QCOMPARE(writesAndReads().size(), requests);
        if (failing.startsWith("GET"))
            QVERIFY(result.contains("bpartner") && result["bpartner"].is_null());
        QCOMPARE(outcome.end == api::CatalogueOutcome::End::PartlyDone, !english.isEmpty());
        if (outcome.end == api::CatalogueOutcome::End::PartlyDone) {
            // Said in the interface's language.
            Localization::instance().setLanguage("en");
            QCOMPARE(said(outcome), english);
            Localization::instance().setLanguage("es");
            // The customer's other changes are on the server and in the cache.
            QCOMPARE(json::text(fake->record("C_BPartner", e.id), "Name"), QStringLiteral("Beto Nuevo"));
            QCOMPARE(json::text(result["bpartner"], "name"), QStringLiteral("Beto Nuevo"));
            QCOMPARE(writesAndReads().last().method, QByteArray("GET"));
            // Nothing of it can land later: the next update goes at once.
            QVERIFY(
                !api::PendingCatalogueWrites().find(api::catalogue::kCustomerEdit, api::catalogue::editIdentity(e.id)));
        }
    }

    // An update answered 504 (or dropped) after the server took it, or that
    // the server commits later: it may have been saved, and the result says
    // so; nothing after it is sent. The next update of that customer sends
    // nothing, at once and 10 s on, and says until when; after the working
    // time it sends every value, and a late first never lands over it.
    void updateAfterLostAnswer_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("lost");
        QTest::addColumn<bool>("lateCommit");
        QTest::newRow("customer, 504, committed at 20 s") << "C_BPartner"
                                                          << "504 page" << true;
        QTest::newRow("customer, dropped after commit") << "C_BPartner"
                                                        << "dropped" << false;
        QTest::newRow("contact, 504, committed at 20 s") << "AD_User"
                                                         << "504 page" << true;
        QTest::newRow("partner location, 504, never committed") << "C_BPartner_Location"
                                                                << "504 page" << false;
    }
    void updateAfterLostAnswer()
    {
        QFETCH(QString, table);
        QFETCH(QString, lost);
        QFETCH(bool, lateCommit);
        Clock::setTimeScale(1.0);
        const Existing e = existing();
        qint64 id = e.id;
        if (table == QLatin1String("AD_User"))
            id = e.user;
        else if (table == QLatin1String("C_BPartner_Location"))
            id = e.partnerLocation;
        const QString path = QStringLiteral("/api/v1/models/%1/%2").arg(table).arg(id);
        auto held = std::make_shared<Json>();
        FakeIdempiere *f = fake.get();
        fake->server().route("PUT", path, [f, held, table, id, lost, lateCommit](const FakeRequest &r) {
            if (held->is_null()) {
                *held = r.json();
                if (!lateCommit)
                    f->update(table, id, *held);
                if (lost == QLatin1String("dropped"))
                    return FakeResponse::dropConnection();
                return FakeResponse::htmlPage(504);
            }
            f->update(table, id, r.json());
            return FakeResponse::json(f->record(table, id));
        });

        const api::CatalogueOutcome first = updateOutcome(changesOf(e));
        QCOMPARE(first.result.value("success", true), false);
        QCOMPARE(first.end, api::CatalogueOutcome::End::PossiblyDone);
        QVERIFY(said(first).startsWith(
            tx(QStringLiteral("customerPossiblyUpdated")).section(QStringLiteral("{time}"), 0, 0)));
        // Nothing is sent after it; once the customer's own PUT is on the
        // server, the cache reads back what landed.
        const QStringList firstTrail = trail();
        const QStringList firstPuts = firstTrail.filter(QRegularExpression(QStringLiteral("^PUT ")));
        QCOMPARE(firstPuts.last(), QStringLiteral("PUT %1/%2").arg(table).arg(id));
        QCOMPARE(firstTrail.last().startsWith(QLatin1String("GET C_BPartner")), table != QLatin1String("C_BPartner"));

        BPartnerChanges second = changesOf(e);
        second.name = QStringLiteral("Beto Segundo");
        for (const int seconds : {0, 10}) {
            Clock::advance(std::chrono::seconds(seconds));
            fake->server().clearRequests();
            const api::CatalogueOutcome waits = updateOutcome(second);
            QCOMPARE(waits.end, api::CatalogueOutcome::End::Waiting);
            QVERIFY(said(waits).startsWith(
                tx(QStringLiteral("customerEditWaits")).section(QStringLiteral("{time}"), 0, 0)));
            QCOMPARE(trail(), QStringList());
        }
        if (lateCommit) {
            Clock::advance(std::chrono::seconds(10));
            fake->update(table, id, *held); // the first lands late
        }
        Clock::advance(api::serverWorkingTime());
        fake->server().clearRequests();
        QCOMPARE(update(second).value("success", false), true);
        QCOMPARE(trail().size(), 6);
        QCOMPARE(json::text(fake->record("C_BPartner", e.id), "Name"), QStringLiteral("Beto Segundo"));
        QCOMPARE(json::text(fake->record("AD_User", e.user), "Name"), QStringLiteral("Beto Segundo"));
        QVERIFY(!api::PendingCatalogueWrites().find(api::catalogue::kCustomerEdit, QString::number(e.id)));
    }

    // A write's record lives in the list of the server and client it was
    // sent under. An edit answered (200, or a 504 whose commit may come) and
    // a create refused after a log-out, a change of client or a sign-in to
    // another server settle the owner's record: the next edit is not held,
    // the next create of that customer goes out; one that may still land
    // holds another user of the same client. The record of the same
    // identity in the list of the session signed in by then stays.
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
        // The edit left possibly done must still wait when the owner's next
        // edit asks: the working time runs on the real clock here, so a busy
        // machine cannot pass it between the two.
        Clock::setTimeScale(1.0);
        const bool isEdit = write.startsWith("edit");
        const Existing e = existing();
        BPartnerChanges changes = changesOf(e);
        changes.userId.reset();
        changes.locationId.reset();
        const QString kind = isEdit ? api::catalogue::kCustomerEdit : api::catalogue::kCustomer;
        const QString identity = isEdit ? api::catalogue::editIdentity(e.id) : bpartnerIdentity(newCustomer());
        const QByteArray method = isEdit ? "PUT" : "POST";
        const QString path = isEdit ? QStringLiteral("/api/v1/models/C_BPartner/%1").arg(e.id)
                                    : QStringLiteral("/api/v1/models/C_BPartner");
        if (write == "edit 504")
            fake->server().route(method, path, [](const FakeRequest &) { return FakeResponse::htmlPage(504); });
        if (write == "create refused")
            failWith("POST", path, 400);
        fake->server().holdAnswers(method, path);
        QCoro::Task<api::CatalogueOutcome> writing
            = isEdit ? putBPartner(nullptr, changes) : postBPartner(nullptr, newCustomer());
        QTRY_VERIFY_WITH_TIMEOUT(fake->server().heldAnswerCount() == 1, 20000);
        QVERIFY(api::PendingCatalogueWrites().find(kind, identity));

        const QString ownServer = *EndPoints::baseURL;
        if (after == "log-out") {
            Token::authorization.reset();
            Token::clientId.reset();
        } else if (after == "change of client") {
            Token::clientId = kClient + 1;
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
        QCOMPARE(answered.end == api::CatalogueOutcome::End::PossiblyDone, write == "edit 504");
        QCOMPARE(api::PendingCatalogueWrites().find(kind, identity), theirs);

        // Back under the owner's server and client, as any of its users.
        EndPoints::baseURL = ownServer;
        Token::clientId = kClient;
        Token::authorization = fake->signIn("ana");
        QCOMPARE(api::PendingCatalogueWrites().find(kind, identity).has_value(), write == "edit 504");
        fake->server().clearRequests();
        if (isEdit) {
            QCOMPARE(updateOutcome(changes).end, write == "edit 504" ? api::CatalogueOutcome::End::Waiting
                                                                     : api::CatalogueOutcome::End::Done);
        } else {
            QCOMPARE(createOutcome(newCustomer()).end, api::CatalogueOutcome::End::NotDone);
            QCOMPARE(fake->server().countTo("POST", path), 1);
        }
    }

    // A customer edit or create begun by one user, the answer of its first
    // request held while the session ends (a log-out with nobody signed in
    // next, another user of the same client or of another, another server)
    // or goes on (its token renewed, the choice screen left by Back). Every
    // request of the save goes to its own server with its own token (or the
    // renewal of it), and it ends as its steps say; a session that ended
    // hears nothing of it. With its token ended at the log-out, the step
    // after the customer's PUT (the contact) is refused for it, renews
    // nothing, and the edit is partly done, never "nothing saved"; the create
    // stops before anything is written. The next save of that customer on
    // that server and client, by another user, finds it settled: one
    // customer.
    void aSaveGoesOnUnderItsOwnSignIn_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("meanwhile");
        for (const char *write : {"edit", "create"})
            for (const char *meanwhile :
                 {"log-out, nobody signed in", "log-out, another user of the client",
                  "log-out, another user of another client", "another server", "log-out, its token ended",
                  "its token renewed", "the choice screen left by Back"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(write, meanwhile))) << write << meanwhile;
    }
    void aSaveGoesOnUnderItsOwnSignIn()
    {
        QFETCH(QString, write);
        QFETCH(QString, meanwhile);
        const bool isEdit = write == QLatin1String("edit");
        const bool tokenEnded = meanwhile == QLatin1String("log-out, its token ended");
        const auto access = [](qint64 client) {
            return FakeClientAccess{
                client, QStringLiteral("Tienda"), {{31, "Cajero", {{21, "Principal", {{41, "Almacén"}}}}}}};
        };
        fake->addUser({101, "beto", "pw", {access(kClient), access(kClient + 1)}});
        const QString ownServer = *EndPoints::baseURL;
        const QString began = *Token::authorization;
        const Existing e = existing();
        const BPartnerChanges changes = changesOf(e);
        const NewBPartner customer = newCustomer();
        const QString kind = isEdit ? api::catalogue::kCustomerEdit : api::catalogue::kCustomer;
        const QString identity = isEdit ? api::catalogue::editIdentity(e.id) : bpartnerIdentity(customer);
        QByteArray heldMethod = "GET";
        QString heldPath
            = isEdit ? QStringLiteral("/api/v1/models/C_BPartner") : QStringLiteral("/api/v1/models/AD_User");
        if (isEdit && tokenEnded) {
            // The customer's own PUT lands; what follows it meets the end.
            heldMethod = "PUT";
            heldPath = QStringLiteral("/api/v1/models/C_BPartner/%1").arg(e.id);
        }
        fake->server().clearRequests();
        fake->server().holdAnswers(heldMethod, heldPath);
        QCoro::Task<api::CatalogueOutcome> saving
            = isEdit ? putBPartner(nullptr, changes) : postBPartner(nullptr, customer);
        QTRY_COMPARE_WITH_TIMEOUT(fake->server().heldAnswerCount(), 1, 20000);
        fake->server().holdNothing();

        const bool ends
            = meanwhile.startsWith(QLatin1String("log-out")) || meanwhile == QLatin1String("another server");
        QString renewed;
        if (ends)
            SessionState::logOut();
        if (meanwhile == QLatin1String("log-out, another user of the client") || tokenEnded) {
            if (tokenEnded)
                fake->revokeTokens();
            Token::authorization = fake->signIn("beto", kClient);
            Token::clientId = kClient;
        } else if (meanwhile == QLatin1String("log-out, another user of another client")) {
            Token::authorization = fake->signIn("beto", kClient + 1);
            Token::clientId = kClient + 1;
        } else if (meanwhile == QLatin1String("another server")) {
            EndPoints::baseURL = QStringLiteral("https://127.0.0.1:9");
            Token::authorization = QStringLiteral("Bearer of-another-server");
            Token::clientId = kClient;
        } else if (meanwhile == QLatin1String("its token renewed")) {
            // The server ended the token and the session signed in again.
            fake->revokeTokens();
            renewed = fake->signIn("ana");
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
        for (const FakeRequest &r : writesAndReads())
            tokens << QString::fromUtf8(r.header("authorization"));
        tokens.removeDuplicates();
        tokens.removeAll(began);
        tokens.removeAll(renewed);
        QVERIFY2(tokens.isEmpty(), qPrintable(tokens.join(QLatin1Char(' '))));

        if (!tokenEnded) {
            QVERIFY2(outcome.succeeded(), json::dump(outcome.result).constData());
        } else if (isEdit) {
            QCOMPARE(outcome.end, api::CatalogueOutcome::End::PartlyDone);
            QCOMPARE(said(outcome), tx(QStringLiteral("customerContactNotUpdated")));
            QCOMPARE(trail(),
                     (QStringList{"GET C_BPartner", QStringLiteral("PUT C_BPartner/%1").arg(e.id),
                                  QStringLiteral("PUT AD_User/%1").arg(e.user)}));
        } else {
            QCOMPARE(outcome.end, api::CatalogueOutcome::End::NotDone);
            QCOMPARE(json::text(outcome.result, "message"), QStringLiteral("Error inesperado al crear el cliente."));
            QCOMPARE(fake->server().countTo("POST", "/api/v1/models/C_Location"), 0);
        }
        if (isEdit)
            QCOMPARE(json::text(fake->record("C_BPartner", e.id), "Name"), QStringLiteral("Beto Nuevo"));
        // Its records went in its own list; nothing was written in another.
        QVERIFY(!api::PendingCatalogueWrites({ownServer, kClient}).find(kind, identity));
        QVERIFY(!api::PendingCatalogueWrites({ownServer, kClient + 1}).find(kind, identity));

        // The next save of it on that server and client, by another user.
        EndPoints::baseURL = ownServer;
        Token::authorization = fake->signIn("beto", kClient);
        Token::clientId = kClient;
        if (isEdit) {
            BPartnerChanges again = changes;
            again.name = QStringLiteral("Beto Otra Vez");
            QVERIFY(updateOutcome(again).succeeded());
            QCOMPARE(json::text(fake->record("C_BPartner", e.id), "Name"), QStringLiteral("Beto Otra Vez"));
            return;
        }
        const api::CatalogueOutcome next = createOutcome(customer);
        if (tokenEnded)
            QVERIFY2(next.succeeded(), json::dump(next.result).constData());
        else
            QCOMPARE(json::text(next.result, "message"), QStringLiteral("Ya existe un usuario con este correo."));
        QCOMPARE(customersNamed(customer.name), 1);
        QCOMPARE(fake->server().countTo("POST", "/api/v1/models/C_Location"), 1);
    }

    void updateReadBackFailureStoresFallback()
    {
        const Existing e = existing();
        BPartnerChanges c = changesOf(e);
        c.locationId.reset();
        c.taxId.clear();
        fake->server().routePrefix("GET", "/api/v1/models/C_BPartner", [](const FakeRequest &r) {
            if (r.query("$filter").startsWith("TaxID"))
                return FakeResponse::json(Json{{"row-count", 0}, {"records", Json::array()}});
            return FakeResponse::dropConnection();
        });
        const Json result = update(c);
        QCOMPARE(result.value("success", false), true);
        const Json b = result["bpartner"];
        QCOMPARE(json::integer(b, "id"), std::optional<qint64>(e.id));
        QCOMPARE(json::text(b, "Name"), QStringLiteral("Beto Nuevo"));
        QCOMPARE(json::text(b, "TaxID"), QString());
        QCOMPARE(b.value("hasLocation", true), false);
        QCOMPARE(b["C_BP_Group_ID"], Json(group));
        QCOMPARE(json::text(b, "TipoClienteFE"), QStringLiteral("01"));
        QCOMPARE(async::waitFor(BPartnerRepository::instance().readById(e.id)).value(), b);
    }

    void lookups()
    {
        fake->insert("C_BP_Group", {{"Value", "SinNombre"}});
        const auto groups = async::waitFor(getCBPGroup(nullptr));
        QVERIFY(groups.has_value());
        QCOMPARE(groups->size(), size_t(2));
        QCOMPARE((*groups)[0], Json({{"id", group}, {"name", "Clientes"}}));
        QCOMPARE((*groups)[1]["name"], Json(""));
        QCOMPARE(fake->server().lastRequest().header("content-type"), QByteArray("application/json; charset=UTF-8"));
        QVERIFY(fake->server().lastRequest().queryItems.isEmpty());

        fake->server().route("GET", "/api/v1/models/LCO_TaxIdType", [](const FakeRequest &) {
            return FakeResponse::json(Json{{"row-count", 0}});
        });
        QVERIFY(!async::waitFor(getCTaxTypeID(nullptr)).has_value());
        failWith("GET", "/api/v1/models/C_BP_Group", 500);
        QVERIFY(!async::waitFor(getCBPGroup(nullptr)).has_value());
    }
};

QUENFOLD_TEST_MAIN(TestBPartnerFormService)
#include "tst_bpartner_form_service.moc"
