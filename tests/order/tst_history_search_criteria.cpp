/*
 * Checks the history filter as a value: how a criteria object turns into stored text, when two of
 * them count as equal, and how loosely JSON is read back into one. Many checks compare jsonText(),
 * because that text has trimmed fields and a fixed member order, so equal filters give equal text.
 * The page key of OrderHistoryRepository is checked as well, since it has to tell different
 * filters apart. Each slot builds its own criteria, so the slots can run in any order.
 */
#include "support/test_environment.h"

#include "views/Home/order/history/history_search_criteria.h"
#include "views/Home/order/history/order_history_repository.h"

// The history filter's stored text, equality and tolerant reading.
class TestHistorySearchCriteria : public QObject
{
    Q_OBJECT

    using C = HistorySearchCriteria;

private slots:
    void emptyCriteriaHaveTheirFixedTextAndKey()
    {
        const C empty;
        QVERIFY(empty.isEmpty());
        // The length is pinned apart from the text: names, quotes and default values add up to
        // exactly 100 characters, so a stray blank or newline shows at once.
        QCOMPARE(empty.jsonText().size(), 100);
        QCOMPARE(empty.jsonText(),
                 QStringLiteral(R"({"customerText":"","documentText":"","docStatus":null,)"
                                R"("onlyMyMovements":false,"organizationId":null})"));
        // Just this part of the key is pinned; contains() leaves whatever else the key holds free
        // to change.
        const QString key = OrderHistoryRepository::pageKey(empty, 0);
        QVERIFY(key.contains(QStringLiteral(
            "eyJjdXN0b21lclRleHQiOiIiLCJkb2N1bWVudFRleHQiOiIiLCJkb2NTdGF0dXMiOm51bGwsIm9ubHlNeU1vdmVtZW50cyI6ZmFsc2Us"
            "Im9yZ2FuaXphdGlvbklkIjpudWxsfQ==")));
        // Blanks only are no filter at all.
        QCOMPARE(C({.customerText = "   "}).jsonText(), empty.jsonText());
        QVERIFY(C({.customerText = "   "}).isEmpty());
    }

    void textsAreTrimmedAtEveryUseButCaseCounts()
    {
        const C padded({.customerText = " Ana "});
        const C bare({.customerText = "Ana"});
        QVERIFY(padded == bare);
        // Equal objects must hash alike, or a QHash or QSet would miss an entry stored under the
        // padded spelling.
        QCOMPARE(qHash(padded), qHash(bare));
        QCOMPARE(padded.jsonText(), bare.jsonText());
        QVERIFY(!padded.isEmpty());
        QCOMPARE(padded.customerText(), QStringLiteral(" Ana ")); // held as given

        const C upper({.documentText = "FAC-1"});
        const C lower({.documentText = "fac-1"});
        QVERIFY(upper != lower);
        // Filters that differ only in case are unequal, so they may not share a page key either.
        QVERIFY(OrderHistoryRepository::pageKey(upper, 0) != OrderHistoryRepository::pageKey(lower, 0));
        // The members go out in their fixed order whatever way they were set.
        QCOMPARE(C({.docStatus = "CO", .onlyMyMovements = true, .organizationId = 11}).jsonText(),
                 QStringLiteral(R"({"customerText":"","documentText":"","docStatus":"CO",)"
                                R"("onlyMyMovements":true,"organizationId":11})"));
    }

    void fromJsonIsTolerantOfTypes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        // Input without a usable member has to end as this text, not as an error.
        const QString none = C().jsonText();
        QTest::newRow("no members") << QByteArray("{}") << none;
        QTest::newRow("not an object") << QByteArray("[1]") << none;
        QTest::newRow("org as text") << QByteArray(R"({"organizationId":"12"})")
                                     << C({.organizationId = 12}).jsonText();
        QTest::newRow("org as number") << QByteArray(R"({"organizationId":12})")
                                       << C({.organizationId = 12}).jsonText();
        // A fraction is cut off and does not cost the id: 12.7 becomes 12.
        QTest::newRow("org truncated") << QByteArray(R"({"organizationId":12.7})")
                                       << C({.organizationId = 12}).jsonText();
        // The value is 2^64 - 1, above the largest qint64 (2^63 - 1). The id is dropped, where a
        // plain cast would give -1.
        QTest::newRow("org past the signed range") << QByteArray(R"({"organizationId":18446744073709551615})") << none;
        QTest::newRow("org not a number") << QByteArray(R"({"organizationId":"abc"})") << none;
        // The flag is read strictly, unlike the id: the text "true" and the number 1 both leave it
        // off.
        QTest::newRow("flag as text") << QByteArray(R"({"onlyMyMovements":"true"})") << none;
        QTest::newRow("flag as 1") << QByteArray(R"({"onlyMyMovements":1})") << none;
        QTest::newRow("flag true") << QByteArray(R"({"onlyMyMovements":true})")
                                   << C({.onlyMyMovements = true}).jsonText();
        // A number in a text field is taken as its digits, 42 as "42", and a null status stays
        // unset.
        QTest::newRow("number as text") << QByteArray(R"({"customerText":42,"docStatus":null})")
                                        << C({.customerText = "42"}).jsonText();
        QTest::newRow("status") << QByteArray(R"({"docStatus":"DR"})") << C({.docStatus = "DR"}).jsonText();
    }
    void fromJsonIsTolerantOfTypes()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(C::fromJson(json::parse(json)).jsonText(), expected);
    }

    void roundTripThroughJson()
    {
        const C criteria({.customerText = "Ana",
                          .documentText = "7",
                          .docStatus = "CO",
                          .onlyMyMovements = true,
                          .organizationId = 11});
        // All five members differ from their defaults, so one that is lost on the way out or back
        // breaks the equality.
        QVERIFY(C::fromJson(criteria.toJson()) == criteria);
    }

    void escapeODataTextUsesTheOneCharacterWildcard_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("escaped");
        // A quote would end the string literal in the filter. Replaced by _, which stands for any
        // one character, O_Neil still matches O'Neil.
        QTest::newRow("quote and blanks") << " O'Neil "
                                          << "O_Neil";
        QTest::newRow("parentheses") << "arroz (5"
                                     << "arroz _5";
        QTest::newRow("plain") << "  Ana María "
                               << "Ana María";
        QTest::newRow("case kept") << "ABC"
                                   << "ABC";
        QTest::newRow("other characters kept") << "& Co #1 +50% ñ"
                                               << "& Co #1 +50% ñ";
    }
    void escapeODataTextUsesTheOneCharacterWildcard()
    {
        QFETCH(QString, typed);
        QFETCH(QString, escaped);
        QCOMPARE(escapeODataText(typed), escaped);
    }

    void copyWith()
    {
        const C base({.customerText = "Ana", .docStatus = "CO", .organizationId = 11});
        QVERIFY(base.copyWith() == base);
        // Since an unset argument means "keep", emptying a field takes its clear flag. The flag
        // wins over a value given with it: DR plus clearDocStatus leaves no status.
        QVERIFY(!base.copyWith({.docStatus = "DR", .clearDocStatus = true}).docStatus());
        QVERIFY(!base.copyWith({.organizationId = 12, .clearOrganization = true}).organizationId());
        // Unset arguments keep what was there.
        const C changed = base.copyWith({.documentText = "F-1"});
        QCOMPARE(changed.docStatus(), std::optional<QString>("CO"));
        QCOMPARE(changed.organizationId(), std::optional<qint64>(11));
        QCOMPARE(changed.customerText(), QStringLiteral("Ana"));
        QCOMPARE(base.copyWith({.docStatus = "DR"}).docStatus(), std::optional<QString>("DR"));
    }
};

// The Q_OBJECT class lives in this .cpp, so its moc output has to be included after it, or the
// meta-object would be missing at link time.
QUENFOLD_TEST_MAIN(TestHistorySearchCriteria)
#include "tst_history_search_criteria.moc"
