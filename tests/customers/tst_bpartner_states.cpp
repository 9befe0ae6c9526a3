/*
 * Drives the customer form and list states directly and checks what they send, show and keep. Each
 * test gets its own fake server with a signed-in user and the lookup rows, and the global address
 * and token point at it. The form tests load the lookups, wait for both lists, fill or edit, save,
 * then check the outcome and the state left behind. The list tests hand the state coroutines in
 * place of the page read and the cached page, so they decide when an answer comes or fails.
 */
#include "support/fake_idempiere.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "API/end_points.h"
#include "API/token.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/http_settings.h"
#include "shared/localization/localization.h"
#include "views/Home/bpartner/bpartner_form_state.h"
#include "views/Home/bpartner/bpartner_list_state.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTimer>
#include <memory>

// The customer screens' states without a window: a creation against the fake
// server, a refused update, one save at a time, and a list that shows only
// the answer to its latest question.
class TestBPartnerStates : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeIdempiere> fake;
    qint64 group = 0, idType = 0;

    void fill(BPartnerFormState &state)
    {
        state.setName(QStringLiteral("Gob Uno"));
        state.setAddress(QStringLiteral("Calle 2"));
        state.setCustomerType(3);
        state.chooseGroup(group);
        state.chooseTaxType(idType);
    }

private slots:
    void initTestCase()
    {
        Clock::setTimeScale(0.001);
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
        // The failure text compared in refusedOrUnreachable() is Spanish, so the language is fixed
        // here.
        Localization::instance().setLanguage(QStringLiteral("es"));
    }
    void init()
    {
        // The address and token are globals that outlive a test, so the reset comes first and the
        // new values are set after it.
        resetSessionState();
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        fake->addUser({100, "ana", "pw", {{11, "Shop", {{31, "Cashier", {{21, "Main", {{41, "Store"}}}}}}}}});
        EndPoints::baseURL = fake->baseUrl();
        Token::authorization = fake->signIn("ana");
        Token::clientId = 11;
        group = fake->insert("C_BP_Group", {{"Name", "Clientes"}});
        idType = fake->insert("LCO_TaxIdType", {{"Name", "RUC"}});
        for (const char *table : {"C_BPartner", "C_Location", "AD_User", "C_BPartner_Location"})
            fake->declareTable(table);
    }
    void cleanup() { fake.reset(); }

    void createsOnceAndEmptiesTheForm()
    {
        BPartnerFormState state{QStringLiteral("Ana")};
        QVERIFY(!state.valid()); // a prefilled name runs no check
        async::waitFor(state.loadLookups());
        QTRY_VERIFY(!state.groupsLoading() && !state.taxTypesLoading());
        QCOMPARE(state.groups().size(), size_t(1));
        QCOMPARE(state.lookupProblem(), QString());
        fill(state);
        QVERIFY(state.valid());
        // A second press while the first creation is out sends nothing.
        QCoro::Task<std::optional<BPartnerFormState::SaveOutcome>> first = state.save();
        // A QCoro task runs up to its first wait as soon as it is called, so the flag is up before
        // `first` is awaited.
        QVERIFY(state.saving());
        // A blocked press yields an empty optional, unlike a failed save, which yields an outcome
        // with success false.
        QVERIFY(!async::waitFor(state.save()));
        const std::optional<BPartnerFormState::SaveOutcome> outcome = async::waitFor(std::move(first));
        QVERIFY(outcome && outcome->success);
        QCOMPARE(json::text(outcome->bpartner, "Name"), QStringLiteral("Gob Uno"));
        QCOMPARE(fake->server().countTo("POST", "/api/v1/models/C_BPartner"), 1);
        // The type set as the number 3 goes out as the text 03.
        QCOMPARE(fake->server().requestsTo("POST", "/api/v1/models/C_BPartner").first().json()["TipoClienteFE"],
                 Json("03"));
        QVERIFY(!state.saving());
        QCOMPARE(state.name(), QString());
        QCOMPARE(state.address(), QString());
    }

    void refusedOrUnreachable_data()
    {
        QTest::addColumn<bool>("away");
        QTest::newRow("address refused") << false;
        QTest::newRow("server away") << true;
    }
    void refusedOrUnreachable()
    {
        QFETCH(bool, away);
        // C_BPartner_Location joins the customer to its C_Location. The form below gets the id of
        // the joining row, not that of the address itself.
        const qint64 location = fake->insert("C_Location", {{"Address1", "Vieja"}});
        const qint64 id = fake->insert("C_BPartner", {{"Name", "Beto"}, {"IsCustomer", true}});
        const qint64 partnerLocation = fake->insert(
            "C_BPartner_Location", {{"Name", "Vieja"}, {"C_BPartner_ID", id}, {"C_Location_ID", location}});
        // Just this address row refuses its update; the customer's own update is left to the fake
        // server. The save ends half done, which is what the expected message says.
        fake->server().route("PUT", "/api/v1/models/C_Location/" + QString::number(location),
                             [](const FakeRequest &) { return FakeResponse::error(500, "x"); });
        BPartnerFormState state(Json{{"id", id},
                                     {"name", "Beto"},
                                     {"locationName", "Vieja"},
                                     {"C_BP_Group_ID", group},
                                     {"LCO_TaxIdType_ID", idType},
                                     {"C_BPartner_Location_ID", partnerLocation}});
        QVERIFY(!state.valid());
        async::waitFor(state.loadLookups());
        QTRY_VERIFY(!state.groupsLoading() && !state.taxTypesLoading());
        // The edit form is checked once the groups are known.
        QVERIFY(state.valid());
        state.setAddress(QStringLiteral("Nueva"));
        // Stopped only after the lookups are in and the form is valid, so the failure falls on the
        // save.
        if (away)
            fake->server().stop();
        const std::optional<BPartnerFormState::SaveOutcome> outcome = async::waitFor(state.save());
        QVERIFY(outcome);
        QVERIFY(!outcome->success);
        if (away)
            QVERIFY(!outcome->failure.isEmpty());
        else
            QCOMPARE(outcome->failure,
                     QStringLiteral("El cliente se actualizó, pero no se pudo actualizar la dirección."));
        // The typed texts stay for another try.
        QCOMPARE(state.address(), QStringLiteral("Nueva"));
        QVERIFY(!state.saving() && state.valid());
    }

    void listShowsOnlyTheLatestQuestion()
    {
        // Each read waits for its own release; the first is released last.
        QList<std::shared_ptr<async::TaskDone>> releases;
        // The arguments are taken by value and live in the coroutine's frame across the wait;
        // `releases` is used only before it. List and frame share each release object, so it stays
        // alive for both.
        auto read = [&releases](int pageIndex, QString search) -> QCoro::Task<BPartnerPage> {
            auto release = std::make_shared<async::TaskDone>();
            releases.append(release);
            // Waits for a signal sent after this point; an earlier one would be missed, so both
            // loads are started before a release is fired.
            co_await qCoro(release.get(), &async::TaskDone::done);
            BPartnerPage page;
            page.records = {BPartnerRecord{{"name", search.toStdString()}}};
            page.rowCount = 1;
            page.pageIndex = pageIndex;
            co_return page;
        };
        auto cached = [](int, QString) -> QCoro::Task<std::optional<BPartnerPage>> { co_return std::nullopt; };
        BPartnerListState state(read, cached);
        async::spawn(state.loadPage(0, QStringLiteral("ana ")), QStringLiteral("test"));
        async::spawn(state.loadPage(0, QStringLiteral("beto")), QStringLiteral("test"));
        // Both reads are out at once, neither queued behind the other; this also guards the
        // indexes used below.
        QCOMPARE(releases.size(), 2);
        QTimer::singleShot(0, releases[1].get(), &async::TaskDone::done);
        QTRY_VERIFY(!state.pageLoading());
        QCOMPARE(json::text(state.records().front(), "name"), QStringLiteral("beto"));
        // The answer for the earlier search arrives late and is dropped.
        QTimer::singleShot(0, releases[0].get(), &async::TaskDone::done);
        // No change is expected, so there is no condition to poll; the pause gives the late answer
        // time to arrive.
        QTest::qWait(20);
        QCOMPARE(json::text(state.records().front(), "name"), QStringLiteral("beto"));
        QCOMPARE(state.searchText(), QStringLiteral("beto"));
    }

    void listReadFailureKeepsTheRows()
    {
        bool fail = false;
        auto read = [&fail](int pageIndex, QString) -> QCoro::Task<BPartnerPage> {
            if (fail)
                throw std::runtime_error("unreachable");
            BPartnerPage page;
            page.records = {BPartnerRecord{{"name", "Ana"}}};
            // The page carries one row but reports 250, so canNext() still has further rows to
            // offer after the failure.
            page.rowCount = 250;
            page.pageIndex = pageIndex;
            co_return page;
        };
        auto cached = [](int, QString) -> QCoro::Task<std::optional<BPartnerPage>> { co_return std::nullopt; };
        BPartnerListState state(read, cached);
        // Created before the first load, so the single signal counted later also shows that the
        // good read raised none.
        QSignalSpy failures(&state, &BPartnerListState::loadFailed);
        async::waitFor(state.loadFirst());
        QVERIFY(!state.firstLoad() && !state.readFailed());
        fail = true;
        async::waitFor(state.loadPage(1, QString()));
        QCOMPARE(failures.size(), 1);
        QVERIFY(state.readFailed() && !state.pageLoading());
        QCOMPARE(state.records().size(), size_t(1));
        // Page 1 was asked for but never arrived, so the index stays with the rows still shown.
        QCOMPARE(state.pageIndex(), 0);
        QVERIFY(state.canNext());
    }
};

QUENFOLD_TEST_MAIN(TestBPartnerStates)
#include "tst_bpartner_states.moc"
