/*
 * Checks the marks and save rules that BPartnerFormState derives from its values, the changes it
 * builds from a record, and the row texts and paging of BPartnerListState. The table-driven tests
 * come in pairs: a _data slot fills the rows and the slot of the same name runs once per row.
 * complete() brings a form to where the save rules can pass, so a validity row only has to spoil
 * one part. Paging feeds the list state through injected read functions, one of which waits on a
 * signal so that the loading state can be seen.
 */
#include "support/test_environment.h"

#include "platform/async.h"
#include "views/Home/bpartner/bpartner_form_state.h"
#include "views/Home/bpartner/bpartner_list_state.h"

#include <QCoro/QCoroSignal>
#include <QTimer>

// The rules of the customer forms and of the list rows, without widgets.
class TestBPartnerFormState : public QObject
{
    Q_OBJECT

    static void complete(BPartnerFormState &s)
    {
        // Leaves the customer type and the check digit to the caller: with type 1 the new form
        // stays invalid after this until a digit is set.
        s.setName(QStringLiteral("Ana"));
        s.setAddress(QStringLiteral("Calle 1"));
        s.chooseGroup(5);
        s.chooseTaxType(7);
        // The chosen id 7 is in the loaded list as well; the "no id types loaded" rows show that
        // the choice without a list is not enough.
        s.setTaxTypes(std::vector<Json>{Json{{"id", 7}, {"name", "RUC"}}});
    }

private slots:
    void validity_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("newValid");
        QTest::addColumn<bool>("editValid");
        for (int type = 1; type <= 4; ++type) {
            const QByteArray t = QByteArray::number(type);
            QTest::newRow("type " + t + " complete") << type << "" << true << true;
            // Only the new form asks for the check digit, and only for type 1: that row expects
            // false and true, types 2 to 4 expect true twice.
            QTest::newRow("type " + t + " no dv") << type << "dv" << (type != 1) << true;
            QTest::newRow("type " + t + " no name") << type << "name" << false << false;
            // Two spaces pass as a name in both forms, unlike the empty text one row up.
            QTest::newRow("type " + t + " blank name") << type << "blankName" << true << true;
            QTest::newRow("type " + t + " no address") << type << "address" << false << false;
            QTest::newRow("type " + t + " no group") << type << "group" << false << false;
            QTest::newRow("type " + t + " no id type") << type << "taxType" << false << false;
            QTest::newRow("type " + t + " no id types loaded") << type << "noTypes" << false << false;
            QTest::newRow("type " + t + " bad e-mail, no tax id") << type << "email" << true << true;
        }
    }
    void validity()
    {
        QFETCH(int, type);
        QFETCH(QString, change);
        QFETCH(bool, newValid);
        QFETCH(bool, editValid);
        BPartnerFormState s{QString()};
        complete(s);
        s.setCustomerType(type);
        // Set for every type, so that the "dv" row alone lacks it.
        s.setDv(QStringLiteral("3"));
        if (change == "dv")
            s.setDv(QString());
        if (change == "name")
            s.setName(QString());
        if (change == "blankName")
            s.setName(QStringLiteral("  "));
        if (change == "address")
            s.setAddress(QString());
        if (change == "group")
            s.chooseGroup(std::nullopt);
        if (change == "taxType")
            s.chooseTaxType(std::nullopt);
        if (change == "noTypes")
            s.setTaxTypes(std::nullopt);
        if (change == "email") {
            s.setEmail(QStringLiteral("x@"));
            s.setTaxId(QString());
        }
        QCOMPARE(s.newFormValid(), newValid);
        QCOMPARE(s.editFormValid(), editValid);
        // The mark depends on type and digit alone, so type 1 without a digit is marked even
        // though the edit form is valid.
        QCOMPARE(s.dvMarked(), type == 1 && s.dv().isEmpty());
    }

    void marks()
    {
        BPartnerFormState s{QString()};
        // An empty form shows its marks from the start; the check digit has none because the
        // default type is 2, not 1.
        QVERIFY(s.nameMarked() && s.addressMarked() && s.emailMarked());
        QVERIFY(!s.dvMarked());
        s.setEmail(QStringLiteral("ana.b+1@mail.example.pa"));
        QVERIFY(!s.emailMarked());
        // Each text fails for one reason: no dot in the domain, a one-letter ending, a space
        // inside, a line break at the end, a space at the end. The line break matters because a
        // pattern ending in $ can match just before it.
        for (const char *bad : {"ana@x", "ana@x.c", "a b@x.com", "ana@x.com\n", "ANA@X.CO "})
            QVERIFY2(!isValidEmail(QString::fromUtf8(bad)), bad);
    }

    void customerTypes()
    {
        QCOMPARE(TipoClienteFE::options().size(), size_t(4));
        QCOMPARE(TipoClienteFE::options()[2], Json({{"id", 3}, {"name", "Gobierno"}}));
        QCOMPARE(TipoClienteFE::code(3), QStringLiteral("03"));
        // A stored code gives the type; an odd one opens as the default type.
        QCOMPARE(BPartnerFormState(Json{{"id", 1}, {"TipoClienteFE", "01"}}).customerType(), 1);
        QCOMPARE(BPartnerFormState(Json{{"id", 1}}).customerType(), 2);
        QCOMPARE(BPartnerFormState(Json{{"id", 1}, {"TipoClienteFE", "X1"}}).customerType(), 2);
    }

    void recordToChanges()
    {
        // The type goes in as "04", is held as 4 and must come out as "04". The null location id
        // must come out as no value, while the user id 88 is kept.
        const Json record{{"id", 42},
                          {"name", "Beto"},
                          {"TaxID", "1-2-3"},
                          {"dv", "9"},
                          {"email", "b@x.com"},
                          {"locationName", "Casa"},
                          {"TipoClienteFE", "04"},
                          {"LCO_TaxIdType_ID", 7},
                          {"C_BP_Group_ID", 5},
                          {"AD_User_ID", 88},
                          {"C_BPartner_Location_ID", nullptr}};
        BPartnerFormState s(record);
        QCOMPARE(s.address(), QStringLiteral("Casa"));
        QCOMPARE(s.customerType(), 4);
        const BPartnerChanges c = s.toChanges();
        QCOMPARE(c.id, 42);
        QCOMPARE(c.customerTypeCode, QStringLiteral("04"));
        QCOMPARE(c.userId, std::optional<qint64>(88));
        QVERIFY(!c.locationId);
        QCOMPARE(c.groupId, 5);
    }

    void listRows()
    {
        QCOMPARE(BPartnerListState::taxIdTag(Json{{"TaxID", nullptr}}), QStringLiteral("Sin ID"));
        QCOMPARE(BPartnerListState::taxIdTag(Json{{"TaxID", ""}}), QStringLiteral("Sin ID"));
        QCOMPARE(BPartnerListState::taxIdTag(Json{{"TaxID", "8-1-2"}}), QStringLiteral("8-1-2"));
        QVERIFY(!BPartnerListState::checkDigitText(Json{{"dv", nullptr}}));
        QCOMPARE(BPartnerListState::checkDigitText(Json{{"dv", "45"}}), std::optional<QString>("DV: 45"));
    }

    void paging_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        // A page holds 100 rows and the count rounds up: 250 rows give 3 pages and 100 give 1. No
        // rows still count as 1 page.
        QTest::newRow("empty") << 0 << 0 << false << 1 << false << false;
        QTest::newRow("250, page 1") << 250 << 0 << false << 3 << false << true;
        QTest::newRow("250, page 2") << 250 << 1 << false << 3 << true << true;
        QTest::newRow("250, page 3") << 250 << 2 << false << 3 << true << false;
        // Both buttons are off during a read, though the middle page has neighbours on either
        // side.
        QTest::newRow("250, page 2 loading") << 250 << 1 << true << 3 << false << false;
        QTest::newRow("exactly 100") << 100 << 0 << false << 1 << false << false;
    }
    void paging()
    {
        QFETCH(int, rows);
        QFETCH(int, page);
        QFETCH(bool, loading);
        // The next page's read stays out until released.
        async::TaskDone release;
        // The captures live in the closure, not in the coroutine, and rows is read after the wait,
        // so the closure must outlive that wait.
        auto read = [&release, rows](int pageIndex, QString) -> QCoro::Task<BPartnerPage> {
            co_await qCoro(&release, &async::TaskDone::done);
            const BPartnerPage answer{{}, rows, pageIndex};
            co_return answer;
        };
        auto cached = [](int, QString) -> QCoro::Task<std::optional<BPartnerPage>> { co_return std::nullopt; };
        BPartnerListState s(read, cached);
        s.showPage(BPartnerPage{{}, rows, page});
        std::optional<QCoro::Task<>> next;
        if (loading)
            next = s.loadPage(page + 1, QString());
        QCOMPARE(s.pageLoading(), loading);
        QTEST(s.pageCount(), "pages");
        QTEST(s.canPrevious(), "previous");
        QTEST(s.canNext(), "next");
        if (next) {
            // The timer fires once waitFor() runs the event loop, when the read is already
            // waiting. The task has to end here, before release and s go out of scope.
            QTimer::singleShot(0, &release, &async::TaskDone::done);
            async::waitFor(std::move(*next));
        }
    }
};

QUENFOLD_TEST_MAIN(TestBPartnerFormState)
#include "tst_bpartner_form_state.moc"
