// Typed text with quotes and parentheses against a fake that binds filter
// values as the real server does: a doubled quote stays two quotes and an
// unbalanced parenthesis in a value is a 500.
#include "catalog_fixture.h"
#include "platform/query.h"
#include "views/Home/bpartner/bpartner_form_service.h"
#include "views/Home/bpartner/bpartner_service.h"
#include "views/Home/product/product_form_service.h"
#include "views/Home/product/product_service.h"

#include <QtTest>

// QtTest runs init() and cleanup() around each data row, so a row starts from the fixture's own
// records and adds the ones with awkward characters itself. The expected values therefore hold for
// any row run alone.
class TestTypedTextFilters : public QObject
{
    Q_OBJECT
    CatalogFixture fx;

    // Inserts a product with a price and returns its id. The category and tax category are taken
    // from the first product of the fixture, so setUp() must have created at least one before this
    // is called.
    qint64 addProduct(const QString &name, const QString &sku)
    {
        const Json model = fx.fake->records("M_Product").front();
        Json columns = Json::object();
        columns["Value"] = sku.toStdString();
        columns["Name"] = name.toStdString();
        columns["SKU"] = sku.toStdString();
        columns["M_Product_Category_ID"] = json::refId(model, "M_Product_Category_ID").value();
        columns["C_TaxCategory_ID"] = json::refId(model, "C_TaxCategory_ID").value();
        columns["ProductType"] = "I";
        columns["IsSold"] = true;
        columns["AD_Client_ID"] = DemoShop::kClientId;
        const qint64 id = fx.fake->insert("M_Product", columns);
        // The price goes on the same price list version that productSearchFindsTypedText() puts in
        // its query, so the product belongs to the list being searched.
        Json price = Json::object();
        price["M_Product_ID"] = id;
        price["M_PriceList_Version_ID"] = DemoShop::kPriceListVersionId;
        price["PriceStd"] = 2.5;
        price["PriceList"] = 2.5;
        price["AD_Client_ID"] = DemoShop::kClientId;
        fx.fake->insert("M_ProductPrice", price);
        return id;
    }

    // Returns the new id, which duplicateTaxIdIsRefused() needs to edit that customer; the search
    // test ignores it.
    qint64 addCustomer(const QString &name, const QString &taxId)
    {
        Json columns = Json::object();
        columns["Name"] = name.toStdString();
        columns["TaxID"] = taxId.toStdString();
        columns["IsCustomer"] = true;
        columns["AD_Client_ID"] = DemoShop::kClientId;
        return fx.fake->insert("C_BPartner", columns);
    }

    // Reads the lower-case "name" of the page's records, not the "Name" column written by
    // addProduct(), so both reads must deliver records of that one shape.
    static QStringList namesOf(const ProductPage &page)
    {
        QStringList out;
        for (const Json &r : page.records)
            out << json::text(r, "name");
        return out;
    }

private slots:
    void init() { fx.setUp(40, 5); }
    void cleanup() { fx.tearDown(); }

    // Each apostrophe or parenthesis turns into one underscore, so the length stays the same:
    // "Plaza (Norte)" becomes "Plaza _Norte_", 13 characters both. Characters such as & and # stay
    // as typed and need no wildcard.
    void wildcardForm_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("wildcard");
        QTest::addColumn<bool>("needs");
        QTest::newRow("apostrophe") << "O'Brien"
                                    << "O_Brien" << true;
        QTest::newRow("open paren") << "arroz (5"
                                    << "arroz _5" << true;
        QTest::newRow("both parens") << "Plaza (Norte)"
                                     << "Plaza _Norte_" << true;
        QTest::newRow("plain") << "a&b#c"
                               << "a&b#c" << false;
    }
    void wildcardForm()
    {
        QFETCH(QString, typed);
        QFETCH(QString, wildcard);
        QFETCH(bool, needs);
        QCOMPARE(query::wildcardText(typed), wildcard);
        QCOMPARE(query::needsWildcard(typed), needs);
    }

    void productSearchFindsTypedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found");
        // The typed text differs from the stored one in case and covers only a part of it: "arroz
        // (5" has to find "Arroz (500 g) Diana", and "qz'001" finds its product by SKU instead of
        // name.
        QTest::newRow("apostrophe") << "O'Brien"
                                    << "Galletas O'Brien";
        QTest::newRow("unbalanced paren") << "arroz (5"
                                          << "Arroz (500 g) Diana";
        QTest::newRow("sku with apostrophe") << "qz'001"
                                             << "Galletas O'Brien";
    }
    void productSearchFindsTypedText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, found);
        // Both products are present in each row, so a filter that matches too much shows up as a
        // second name.
        addProduct("Galletas O'Brien", "QZ'001");
        addProduct("Arroz (500 g) Diana", "ARR-500");
        const ProductQuery q{{}, 0, typed, DemoShop::kPriceListVersionId, DemoShop::kWarehouseId, {}};
        // Both reads: the view and the table behind it.
        const ProductPage view = async::waitFor(product::fetchViewPage(q));
        QCOMPARE(namesOf(view), QStringList{found});
        // This read has to stay the last one: the check below looks at lastRequest(), which is
        // then the table's filter and not the view's.
        const ProductPage table = async::waitFor(product::fetchLegacyRemotePage(q, false));
        QCOMPARE(namesOf(table), QStringList{found});
        // Such a text drops the exact terms: only the contains() forms go out.
        QVERIFY(!fx.fake->server().lastRequest().query("$filter").contains(" eq '"));
    }

    void customerSearchFindsTypedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found");
        QTest::newRow("apostrophe") << "o'brien"
                                    << "Transportes O'Brien";
        QTest::newRow("unbalanced paren") << "Plaza (Norte"
                                          << "Plaza (Norte) S.A.";
    }
    void customerSearchFindsTypedText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, found);
        addCustomer("Transportes O'Brien", "8-111-1");
        addCustomer("Plaza (Norte) S.A.", "8-222-2");
        const HttpResponse r = async::waitFor(bpartner::fetchCustomerPage(0, typed));
        QCOMPARE(r.status, 200);
        const Json rows = r.json()["records"];
        // One row exactly: the other customer added above must not slip in through the wildcard.
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(json::text(rows[0], "Name"), found);
    }

    // The wildcard form finds candidates only; the answer must still depend on an exact
    // comparison. "A'B" and "A(B" both become "A_B", which fits the stored "A'B" and "AxB" alike,
    // yet only the first of the two exists as a SKU.
    void duplicateChecksCompareExactly()
    {
        addProduct("Tornillo", "A'B");
        addProduct("Tuerca", "AxB");
        QVERIFY(async::waitFor(productSKUExists("A'B")));
        QVERIFY(!async::waitFor(productSKUExists("A(B")));
        QVERIFY(async::waitFor(productSKUExists("AxB")));
        // Taken right after the check for "AxB", a SKU without special characters, which has to go
        // out as a plain equality.
        const FakeRequest check = fx.fake->server().lastRequest();
        QCOMPARE(check.query("$filter"), QStringLiteral("SKU eq 'AxB'"));

        Json user = Json::object();
        user["Name"] = "Contacto";
        user["EMail"] = "o'neil@example.com";
        fx.fake->insert("AD_User", user);
        QVERIFY(async::waitFor(userExists("o'neil@example.com")));
        // "o(neil" and "o'neil" share the form "o_neil", so the stored user is a candidate here
        // and has to be rejected by comparison.
        QVERIFY(!async::waitFor(userExists("o(neil@example.com")));
    }

    // The wildcard form "4-44-_5" fits both customers, including the one being edited. The check
    // has to pick out the other customer, whose tax id is really equal, and refuse the change.
    void duplicateTaxIdIsRefused()
    {
        addCustomer("Uno", "4-44-'5");
        const qint64 other = addCustomer("Dos", "4-44-X5");
        BPartnerChanges c;
        c.id = other;
        c.name = "Dos";
        c.taxId = "4-44-'5";
        c.groupId = 1;
        c.taxTypeId = 1;
        c.customerTypeCode = "01";
        const Json result = async::waitFor(putBPartner(nullptr, c)).result;
        QCOMPARE(result, Json({{"success", false}, {"message", "La identificación ya está en uso por otro cliente."}}));
        // The refusal comes before the write: no PUT reaches the server for the edited customer.
        QCOMPARE(fx.fake->server().countTo("PUT", QStringLiteral("/api/v1/models/C_BPartner/%1").arg(other)), 0);
    }
};

QUENFOLD_TEST_MAIN(TestTypedTextFilters)
#include "tst_typed_text_filters.moc"
