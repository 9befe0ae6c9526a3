/*
 * Runs filter texts through the OData parser and checks what they select from one fixed record. Qt
 * Test feeds each row of a _data table to the test of the same name. The first pair parses a
 * filter, matches it through a callback that looks columns up in the record, and compares the
 * boolean. The second pair expects parsing itself to throw, and compares the kind of error.
 */
#include "support/odata_filter.h"
#include "support/test_environment.h"

#include <QtTest>

class TestODataFilter : public QObject
{
    Q_OBJECT

    // A record as the filter sees it: foreign keys and list values already
    // reduced to their id or code.
    static Json row()
    {
        // Built in code: moc misreads raw strings holding a single quote.
        Json r = Json::object();
        r["id"] = 7;
        // The quote after the O is what the wildcard and doubled-quote rows work against.
        r["Name"] = "O'Neil & Co #1 +50% \u00f1";
        r["SKU"] = "BEB-0001";
        r["UPC"] = "741300000001";
        r["Rate"] = 7.0;
        r["Qty"] = 12;
        r["IsSold"] = true;
        r["IsCustomer"] = false;
        r["M_Product_Category_ID"] = 1000002;
        r["DocSubTypeSO"] = "WR";
        return r;
    }

private slots:
    void evaluates_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("expected");
        QTest::newRow("empty matches all") << "" << true;
        QTest::newRow("eq number") << "id eq 7" << true;
        QTest::newRow("eq number other") << "id eq 8" << false;
        // Rate holds 7.0 and the literal is 7: numbers compare by value, not by how they are
        // stored.
        QTest::newRow("int equals float") << "Rate eq 7" << true;
        QTest::newRow("ne") << "id ne 8" << true;
        QTest::newRow("neq spelling") << "id neq 7" << false;
        QTest::newRow("gt ge lt le") << "Qty gt 11 and Qty ge 12 and Qty lt 13 and Qty le 12" << true;
        QTest::newRow("gt fails") << "Qty gt 12" << false;
        QTest::newRow("decimal literal") << "Rate lt 7.5" << true;
        QTest::newRow("negative literal") << "Qty gt -1" << true;
        // The real server binds a doubled quote as two quotes: it never matches one.
        QTest::newRow("doubled quote stays two") << "Name eq 'O''Neil & Co #1 +50% ñ'" << false;
        // Under eq the underscore is plain text, so O_Neil differs from O'Neil. In the next row,
        // inside contains, it stands for the quote.
        QTest::newRow("underscore is one character") << "Name eq 'O_Neil & Co #1 +50% ñ'" << false;
        QTest::newRow("contains with wildcard") << "contains(tolower(Name), 'o_neil')" << true;
        // The pattern has nothing to stand for the quote between O and N, so it fails although _
        // could take the space after Neil.
        QTest::newRow("wildcard needs a character") << "contains(Name, 'ONeil_')" << false;
        QTest::newRow("percent is any run") << "contains(Name, 'O%Co')" << true;
        QTest::newRow("startswith wildcard") << "startswith(SKU, 'B_B-')" << true;
        // No (x) occurs in the name, so the match comes from id eq 7. The row shows that balanced
        // parentheses in a value still parse.
        QTest::newRow("balanced parentheses in a value") << "contains(Name, '(x)') or id eq 7" << true;
        QTest::newRow("text eq is case-sensitive") << "SKU eq 'beb-0001'" << false;
        QTest::newRow("tolower") << "tolower(SKU) eq 'beb-0001'" << true;
        QTest::newRow("toupper") << "toupper(Name) eq 'O_NEIL & CO #1 +50% Ñ'" << false;
        QTest::newRow("contains") << "contains(tolower(Name), 'o''neil')" << false;
        QTest::newRow("contains plain") << "contains(tolower(Name), '& co')" << true;
        QTest::newRow("contains misses") << "contains(Name, 'xyz')" << false;
        QTest::newRow("startswith") << "startswith(SKU, 'BEB')" << true;
        QTest::newRow("endswith") << "endswith(UPC, '01')" << true;
        QTest::newRow("boolean true") << "IsSold eq true" << true;
        QTest::newRow("boolean false") << "IsCustomer eq false" << true;
        // The lookup in evaluates() answers null for a column the record lacks, and eq null
        // accepts that.
        QTest::newRow("missing column is null") << "C_POS_ID eq null" << true;
        QTest::newRow("present column is not null") << "Name eq null" << false;
        QTest::newRow("null never orders") << "C_POS_ID gt 0" << false;
        QTest::newRow("function of missing column") << "contains(tolower(Missing), 'a')" << false;
        QTest::newRow("foreign key by id") << "M_Product_Category_ID eq 1000002" << true;
        QTest::newRow("list value by code") << "DocSubTypeSO eq 'WR'" << true;
        QTest::newRow("upper-case AND OR") << "id eq 1 OR id eq 7 AND IsSold eq true" << true;
        // Read as true or (false and false), which is true. Plain left-to-right reading would give
        // (true or false) and false, which is false, as the parentheses row below forces.
        QTest::newRow("and binds tighter than or") << "id eq 7 or id eq 1 and IsSold eq false" << true;
        QTest::newRow("parentheses") << "(id eq 7 or id eq 1) and IsSold eq false" << false;
        QTest::newRow("not") << "not (id eq 7)" << false;
        QTest::newRow("not not") << "not not IsSold eq true" << true;
        QTest::newRow("text vs number never equal") << "SKU eq 7" << false;
        QTest::newRow("category list") << "(M_Product_Category_ID eq 1 or M_Product_Category_ID eq 1000002)" << true;
    }

    void evaluates()
    {
        QFETCH(QString, filter);
        QFETCH(bool, expected);
        const Json r = row();
        const odata::Filter f = odata::Filter::parse(filter);
        const bool got = f.matches([&](const QString &column) {
            auto it = r.find(column.toStdString());
            // An absent column must become null rather than an error, since the null and
            // missing-column rows depend on it.
            return it == r.end() ? Json(nullptr) : *it;
        });
        QCOMPARE(got, expected);
    }

    void refusesMalformedFilters_data()
    {
        using Kind = odata::FilterError::Kind;
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("kind");
        QTest::newRow("unterminated text") << "Name eq 'abc" << int(Kind::Syntax);
        QTest::newRow("missing operand") << "Name eq" << int(Kind::Syntax);
        QTest::newRow("missing paren") << "(id eq 7" << int(Kind::Syntax);
        QTest::newRow("stray paren") << "id eq 7)" << int(Kind::Syntax);
        QTest::newRow("dangling and") << "id eq 7 and" << int(Kind::Syntax);
        QTest::newRow("operator first") << "eq 7" << int(Kind::Syntax);
        QTest::newRow("bad character") << "id eq 7 ; drop" << int(Kind::Syntax);
        QTest::newRow("wrong arity") << "contains(Name)" << int(Kind::Syntax);
        QTest::newRow("unknown function") << "substringof('a', Name)" << int(Kind::UnknownFunction);
        // The unknown name is reported even as the argument of a known function.
        QTest::newRow("unknown function nested") << "tolower(trim(Name)) eq 'a'" << int(Kind::UnknownFunction);
        // The real server fails on these with 500.
        QTest::newRow("open paren in a value") << "contains(tolower(Name), 'arroz (5')" << int(Kind::ServerError);
        QTest::newRow("close paren in a value") << "Name eq 'a)b'" << int(Kind::ServerError);
        // The counts of ( and ) are equal here, so counting them is not enough: a ) before its (
        // is refused too.
        QTest::newRow("reversed parens in a value") << "Name eq ')('" << int(Kind::ServerError);
    }

    void refusesMalformedFilters()
    {
        QFETCH(QString, filter);
        QFETCH(int, kind);
        // An accepted filter reaches QFAIL, while a refused one jumps to the catch, where its kind
        // is compared. Another exception type is not caught here and fails the test.
        try {
            odata::Filter::parse(filter);
            QFAIL("expected a FilterError");
        } catch (const odata::FilterError &e) {
            QCOMPARE(int(e.kind), kind);
        }
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included at the end
// of the same file.
QUENFOLD_TEST_MAIN(TestODataFilter)
#include "tst_odata_filter.moc"
