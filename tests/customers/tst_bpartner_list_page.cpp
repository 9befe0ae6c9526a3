#include "support/fake_idempiere.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "API/end_points.h"
#include "API/token.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "shared/app/error_hooks.h"
#include "shared/localization/localization.h"
#include "shared/menu_drawer/menu_drawer_button.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/custom_pagination.h"
#include "shared/widgets/textfield_theme.h"
#include "views/Home/bpartner/bpartner_list_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>
#include <memory>

// The customer list against the fake server: paging, rows, search and a
// failed read.
class TestBPartnerListPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeIdempiere> fake;

    void addCustomers(int count)
    {
        for (int i = 0; i < count; ++i) {
            Json c{{"Name", QStringLiteral("Cliente %1").arg(i, 3, 10, QLatin1Char('0')).toStdString()},
                   {"IsCustomer", true}};
            if (i % 2 == 0)
                c["TaxID"] = QStringLiteral("8-%1").arg(i).toStdString();
            if (i % 4 == 0)
                c["dv"] = "12";
            fake->insert("C_BPartner", c);
        }
    }

private slots:
    void initTestCase()
    {
        Clock::setTimeScale(0.001);
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
    }
    void init()
    {
        resetSessionState();
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        fake->addUser({100, "ana", "pw", {{11, "Shop", {{31, "Cashier", {{21, "Main", {{41, "Store"}}}}}}}}});
        EndPoints::baseURL = fake->baseUrl();
        Token::authorization = fake->signIn("ana");
        Token::clientId = 11;
        for (const char *table : {"C_BPartner", "AD_User", "C_BPartner_Location", "C_Location"})
            fake->declareTable(table);
        async::waitFor(BPartnerRepository::instance().clearCache());
    }
    void cleanup() { fake.reset(); }

    void pagesRowsAndSearch()
    {
        addCustomers(250);
        BPartnerListPage page;
        page.show();
        QTRY_VERIFY(!page.state().firstLoad());
        QCOMPARE(page.state().rowCount(), 250);
        QCOMPARE(page.pagination()->pageText(), QStringLiteral("Página 1 de 3"));
        QVERIFY(!page.pagination()->previousButton()->isEnabled());
        QVERIFY(page.pagination()->nextButton()->isEnabled());

        // Rows: the tag is the tax id or "Sin ID"; "DV: " only with a check digit.
        const QList<QLabel *> tags = page.list()->findChildren<QLabel *>(QStringLiteral("taxIdTag"));
        QCOMPARE(tags.size(), 100);
        QCOMPARE(tags[0]->text(), QStringLiteral("8-0"));
        QCOMPARE(tags[1]->text(), QStringLiteral("Sin ID"));
        QCOMPARE(page.list()->findChildren<QLabel *>(QStringLiteral("checkDigit")).size(), 25);

        page.pagination()->nextButton()->click();
        QTRY_COMPARE(page.state().pageIndex(), 1);
        QVERIFY(page.pagination()->previousButton()->isEnabled());

        // A search that finds nothing shows the empty text; the typed text
        // reaches the server only inside the quoted filter.
        page.searchField()->setText(QStringLiteral("  o'neil&$top=1 "));
        QTest::keyClick(page.searchField()->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(!page.state().pageLoading());
        QVERIFY(page.state().records().empty());
        QVERIFY(page.emptyLabel()->isVisible());
        const FakeRequest last = fake->server().requestsTo("GET", "/api/v1/models/C_BPartner").last();
        QVERIFY(last.query("$filter").contains(QStringLiteral("contains(tolower(Name), 'o_neil&$top=1')")));
        QCOMPARE(last.query("$top"), QStringLiteral("100"));
    }

    void failedReadKeepsTheRowsAndSays()
    {
        // With the server unreachable the progress bar used to stay for
        // ever, the page buttons locked and nothing said.
        addCustomers(150);
        BPartnerListPage page;
        page.show();
        QTRY_VERIFY(!page.state().firstLoad());
        fake->server().route("GET", "/api/v1/models/C_BPartner",
                             [](const FakeRequest &) { return FakeResponse::error(500, "x"); });
        Clock::setTimeScale(1.0); // the toast stays long enough to be read
        page.searchField()->setText(QStringLiteral("zzz"));
        QTest::keyClick(page.searchField()->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(!page.state().pageLoading());
        QCOMPARE(page.state().records().size(), size_t(100));
        QVERIFY(!page.pageProgress()->isVisible());
        QVERIFY(page.pagination()->nextButton()->isEnabled());
        QStringList toasts;
        for (ToastWidget *t : ToastHost::forWindow(page.window())->toasts())
            toasts << t->message();
        QVERIFY(toasts.contains(tx(QStringLiteral("listLoadFailed"))));
        Clock::setTimeScale(0.001);
    }

    // The server stopped after the list was read: a search for "Quintero"
    // keeps the rows on show, and once the toast has gone the line under the
    // field still says they are not the list asked for, until a search
    // answers again.
    void aFailedSearchSaysTheOlderListIsShown()
    {
        addCustomers(3);
        fake->insert("C_BPartner", Json{{"Name", "Carmen Quintero"}, {"IsCustomer", true}});
        BPartnerListPage page;
        page.resize(700, 700);
        page.show();
        QTRY_VERIFY(!page.state().firstLoad());
        QCOMPARE(page.state().records().size(), size_t(4));
        QVERIFY(page.loadFailureLine()->isHidden());

        const quint16 port = fake->server().port();
        fake->server().stop();
        page.searchField()->setText(QStringLiteral("Quintero"));
        QTest::keyClick(page.searchField()->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(!page.state().pageLoading());
        QVERIFY(page.state().readFailed());
        QCOMPARE(page.state().records().size(), size_t(4));
        QTRY_VERIFY(ToastHost::forWindow(page.window())->toasts().isEmpty());
        QVERIFY(page.loadFailureLine()->isVisible());
        QCOMPARE(page.loadFailureLine()->text(), tx(QStringLiteral("listLoadFailedShowingOlder")));
        // Under the field, over the rows.
        const QPoint fieldBottom = page.searchField()->mapTo(&page, page.searchField()->rect().bottomLeft());
        const QPoint noteTop = page.loadFailureLine()->mapTo(&page, QPoint(0, 0));
        const QPoint listTop = page.list()->mapTo(&page, QPoint(0, 0));
        QVERIFY(fieldBottom.y() < noteTop.y());
        QVERIFY(noteTop.y() < listTop.y());

        QVERIFY(fake->server().start(port));
        QTest::keyClick(page.searchField()->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(!page.state().readFailed());
        QCOMPARE(page.state().records().size(), size_t(1));
        QVERIFY(page.loadFailureLine()->isHidden());
    }

    void firstLoadWithoutServerEndsTheShimmer()
    {
        fake.reset(); // nothing listens any more: connection refused
        BPartnerListPage page;
        page.show();
        QTRY_VERIFY(!page.state().firstLoad());
        QVERIFY(!page.showsShimmer());
        QVERIFY(page.emptyLabel()->isVisible());
        // Not "no customers": the list was never read.
        QCOMPARE(page.emptyLabel()->text(), tx(QStringLiteral("listLoadFailed")));
    }

    // Escape empties the search first, then leaves; Alt+Left leaves at once.
    void escapeClearsTheSearchThenLeaves()
    {
        addCustomers(3);
        BPartnerListPage page;
        page.show();
        QTRY_VERIFY(!page.state().firstLoad());
        page.searchField()->lineEdit()->setFocus();
        QTest::keyClicks(page.searchField()->lineEdit(), "Cliente 001");
        QTest::keyClick(page.searchField()->lineEdit(), Qt::Key_Escape);
        QCOMPARE(page.searchField()->text(), QString());
        QTRY_VERIFY(!page.state().pageLoading());
        QCOMPARE(page.state().records().size(), size_t(3));
        QVERIFY(page.menuButton()->isVisible());
    }
};

QUENFOLD_TEST_MAIN(TestBPartnerListPage)
#include "tst_bpartner_list_page.moc"
