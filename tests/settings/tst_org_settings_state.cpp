/*
 * Drives OrgSettingsState against a fake server that starts anew for each test with one seeded
 * organisation and a signed-in user. A test awaits load(), takes the record from the recordLoaded
 * signal, turns it into typed values, marks the form changed and awaits save(). The outcome is
 * then read from three places: the state's own flags and signals, the fake's stored records and
 * the requests it logged. The server address, token and till are globals, so init() has to set
 * them before a state is made.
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
#include "platform/http_settings.h"
#include "platform/preferences.h"
#include "API/write_answer.h"
#include "shared/localization/localization.h"
#include "views/Home/settings/org_settings_state.h"

#include <QSignalSpy>
#include <memory>

// The organisation form's state without a window: a load and a save against
// the fake server, a server that is away, and one save at a time.
class TestOrgSettingsState : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeIdempiere> fake;
    // Put back to its defaults in init() before the routes are installed with it, so one test's
    // settings don't reach the next.
    FakeSettingsKnobs knobs;
    // The ids the seeding handed out; load() has to find these same ones.
    FakeOrgIds ids;
    // Used for the user's access, the token and the seed alike; the three have to name the same
    // organisation.
    static constexpr qint64 kOrg = 21;
    static constexpr qint64 kPos = 77;

    // Lists the logged requests other than GET as method and table, in the order sent. The table
    // is the fourth part of the path after the leading slash: "/api/v1/models/AD_OrgInfo/21" sent
    // with PUT gives "PUT AD_OrgInfo".
    QStringList writes() const
    {
        QStringList out;
        for (const FakeRequest &r : fake->server().requests())
            if (r.method != "GET")
                out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path.section('/', 4, 4);
        return out;
    }
    // Gives the form as it stands when nobody has typed: each text as read, and the ticket lines
    // left at their defaults.
    static OrgSettingsTyped typedFrom(const Json &record)
    {
        OrgSettingsTyped typed;
        typed.name = json::text(record, "name");
        typed.taxId = json::text(record, "taxId");
        typed.dv = json::text(record, "dv");
        typed.phone = json::text(record, "phone");
        typed.email = json::text(record, "email");
        typed.address1 = json::text(record, "address1");
        return typed;
    }

private slots:
    void initTestCase()
    {
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
        // The ticket lines' status is compared with its Spanish text.
        Localization::instance().setLanguage(QStringLiteral("es"));
    }

    void init()
    {
        // Comes first, since the session globals are filled in again below.
        resetSessionState();
        knobs = FakeSettingsKnobs{};
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        fake->addUser({100, "ana", "pw", {{11, "Shop", {{31, "Cashier", {{kOrg, "Main", {{41, "Store"}}}}}}}}});
        installSettingsRoutes(*fake, knobs);
        EndPoints::baseURL = fake->baseUrl();
        // Needs the user added above and a running server.
        Token::authorization = fake->signIn("ana");
        Token::organizationId = kOrg;
        FakeOrgSeed seed;
        seed.orgId = kOrg;
        seed.orgName = QStringLiteral("Tienda");
        seed.taxId = QStringLiteral("155-1-2");
        seed.address1 = QStringLiteral("Calle 50");
        seed.countryName = QStringLiteral("Panamá");
        seed.cityName = QStringLiteral("Bella Vista");
        seed.posId = kPos;
        ids = seedOrganization(*fake, seed);
        POS::isPOSMode = true;
        POS::cPosID = kPos;
    }

    void cleanup() { fake.reset(); }

    void loadThenSaveWritesWhatWasTypedWithTheReadIds_data()
    {
        QTest::addColumn<QString>("address"); // as typed in the server dialog; empty: the fake's own
        QTest::newRow("the server's address") << "";
        // Scheme and host ignore case in a URL, so these spellings reach the same server and must
        // give the same result.
        QTest::newRow("the address with a capital in the host") << "https://Localhost:%1";
        QTest::newRow("the address's scheme in capitals") << "HTTPS://localhost:%1";
    }
    void loadThenSaveWritesWhatWasTypedWithTheReadIds()
    {
        QFETCH(QString, address);
        EndPoints::baseURL = fake->baseUrlSpelled(address);
        OrgSettingsState state{ScreenContext()};
        // The spies are attached before load(), or its signals would be missed.
        QSignalSpy records(&state, &OrgSettingsState::recordLoaded);
        QSignalSpy lines(&state, &OrgSettingsState::ticketLinesLoaded);
        async::waitFor(state.load());
        QVERIFY(!state.isBusy() && !state.loadFailed() && state.loadDone());
        QCOMPARE(records.size(), 1);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(state.countryId(), std::optional<qint64>(ids.countryId));
        QCOMPARE(state.cityId(), std::optional<qint64>(ids.cityId));
        QCOMPARE(state.printerConfigId(), std::optional<qint64>(ids.printerConfigId));
        QCOMPARE(state.ticketLinesStatus(), QStringLiteral("Configuración cargada"));
        OrgSettingsTyped typed = typedFrom(records.first().first().value<Json>());
        // Nothing changed yet, and a blank tax id is never saved.
        QVERIFY(!state.canSave(typed.taxId));
        // canSave() needs both a change and a tax id that isn't blank; the next two checks vary
        // only the tax id.
        state.markChanged();
        QVERIFY(state.canSave(typed.taxId));
        QVERIFY(!state.canSave(QStringLiteral("  ")));

        // The outer spaces must be gone from the stored name and from the printer's name below.
        typed.name = QStringLiteral(" Tienda Nueva ");
        typed.lines.headers[0] = QStringLiteral("Hola");
        // Leaves only the save's own requests for writes() to list.
        fake->server().clearRequests();
        QSignalSpy saved(&state, &OrgSettingsState::saveFinished);
        async::waitFor(state.save(typed));
        QCOMPARE(saved.size(), 1);
        QVERIFY(saved.first().first().toBool());
        // Comparing the whole list fixes the order of the four writes and rules out a fifth.
        QCOMPARE(writes(), (QStringList{"PUT AD_Org", "PUT AD_OrgInfo", "PUT C_Location", "PUT QVR_POSPrinterConfig"}));
        QCOMPARE(json::text(fake->record("AD_Org", kOrg), "Name"), QStringLiteral("Tienda Nueva"));
        QCOMPARE(POS::printerName, std::optional<QString>("Tienda Nueva"));
        QCOMPARE(POS::printerHeader1, std::optional<QString>("Hola"));
        QVERIFY(!state.isChanged() && !state.isBusy());
        QCOMPARE(records.size(), 2); // read again after the save
    }

    void serverAwayLeavesAFormThatCannotBeSaved()
    {
        fake->server().stop();
        OrgSettingsState state{ScreenContext()};
        async::waitFor(state.load());
        QVERIFY(state.loadFailed());
        QVERIFY(!state.isBusy());
        // With a change and a tax id in place, the failed load is what must keep canSave() false.
        state.markChanged();
        QVERIFY(!state.canSave(QStringLiteral("155-1-2")));
        QSignalSpy saved(&state, &OrgSettingsState::saveFinished);
        // Calls save() without asking canSave() first: it has to refuse by itself, with no signal
        // and no request.
        async::waitFor(state.save(OrgSettingsTyped{QStringLiteral("X"), QStringLiteral("155-1-2")}));
        QCOMPARE(saved.size(), 0);
        QVERIFY(writes().isEmpty());
    }

    void aSecondSaveWhileOneIsOutSendsNothing()
    {
        OrgSettingsState state{ScreenContext()};
        QSignalSpy records(&state, &OrgSettingsState::recordLoaded);
        async::waitFor(state.load());
        state.markChanged();
        const OrgSettingsTyped typed = typedFrom(records.first().first().value<Json>());
        fake->server().clearRequests();
        QSignalSpy saved(&state, &OrgSettingsState::saveFinished);
        // The task runs at once up to its first wait, so the state is already busy when the call
        // returns.
        QCoro::Task<> first = state.save(typed);
        QVERIFY(state.isBusy());
        async::waitFor(state.save(typed));
        // Waits for the first save too, so that it ends while the state still exists.
        async::waitFor(std::move(first));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(writes().count(QStringLiteral("PUT AD_Org")), 1);
    }

    // A save whose answer was lost may still land: until the server's working
    // time after it has passed, the next save sends nothing (the late one
    // would overwrite its values), from this form or a new one; after it, the
    // save goes out.
    void aSaveAfterALostAnswerWaitsOutTheServersWorkingTime()
    {
        // A 504 doesn't say whether the write was carried out. Only this table is answered so.
        fake->server().routePrefix("PUT", "/api/v1/models/AD_OrgInfo/",
                                   [](const FakeRequest &) { return FakeResponse::htmlPage(504); });
        OrgSettingsState state{ScreenContext()};
        QSignalSpy records(&state, &OrgSettingsState::recordLoaded);
        async::waitFor(state.load());
        OrgSettingsTyped typed = typedFrom(records.first().first().value<Json>());
        fake->server().clearRequests();
        typed.phone = QStringLiteral("264-2222");
        state.markChanged();
        async::waitFor(state.save(typed));
        QCOMPARE(writes().count(QStringLiteral("PUT AD_OrgInfo")), 1);
        const QStringList afterLost = writes();

        typed.phone = QStringLiteral("264-3333");
        state.markChanged();
        async::waitFor(state.save(typed));
        // A fresh state on the same server must be held back as well, so the wait can't be kept in
        // the first form alone.
        OrgSettingsState another{ScreenContext()};
        async::waitFor(another.load());
        another.markChanged();
        async::waitFor(another.save(typed));
        QCOMPARE(writes(), afterLost);

        // Moves the clock one second past the limit instead of waiting.
        Clock::advance(api::serverWorkingTime() + std::chrono::seconds(1));
        state.markChanged();
        async::waitFor(state.save(typed));
        QCOMPARE(writes().count(QStringLiteral("PUT AD_Org")), 2);
        // The route still answers 504, so this counts requests sent, not saves that succeeded.
        QCOMPARE(writes().count(QStringLiteral("PUT AD_OrgInfo")), 2);
        Preferences::instance().clear();
    }
};

// The Q_OBJECT class is defined in a .cpp, so its moc output must be included here or its
// meta-object would be missing at link time.
QUENFOLD_TEST_MAIN(TestOrgSettingsState)
#include "tst_org_settings_state.moc"
