/*
 * Pins down how JSON text is parsed, written and read field by field. The lenient readers convert
 * what they can and give nothing for the rest, while the strict ones refuse a value of the wrong
 * kind, and integers outside the signed 64-bit range are never wrapped. The tests need no server
 * and share no state. In the tables of numbers and references an empty expected text stands for
 * "no value", so the optional result is turned into text before it is compared.
 */
#include "API/server_read.h"
#include "platform/json.h"
#include "platform/json_read.h"
#include "support/test_environment.h"

#include <QtTest>

class TestJson : public QObject
{
    Q_OBJECT
private slots:
    void keepsOrderAndNumberKinds()
    {
        // The keys are out of alphabetical order on purpose: an object type that sorts them would
        // write a, list, m, z and fail the comparison.
        const QByteArray text = R"({"z":1,"a":12.0,"m":12,"list":[1.5,"x",null,true]})";
        const Json value = json::parse(text);
        QCOMPARE(json::dump(value), text);
        QVERIFY(value["a"].is_number_float());
        QVERIFY(value["m"].is_number_integer());
        Json built = Json::object();
        built["price"] = 12.0;
        built["qty"] = 12;
        QCOMPARE(json::dump(built), QByteArray(R"({"price":12.0,"qty":12})"));
    }

    void malformedInputIsRefused()
    {
        // The two entry points differ in how they fail: tryParse gives an empty optional, parse
        // throws.
        QVERIFY(!json::tryParse("{\"a\":").has_value());
        QVERIFY_THROWS_EXCEPTION(Json::parse_error, json::parse("not json"));
    }

    void lenientReaders()
    {
        // One field for each conversion: s is a number in text, f a whole float, b the letter Y
        // taken as true, and ref an object whose id is wanted.
        const Json row = Json::parse(R"({"id":7,"ref":{"id":3,"identifier":"x"},"s":"12","f":2.0,"b":"Y"})");
        QCOMPARE(json::refId(row, "ref").value(), 3);
        QCOMPARE(json::integer(row, "s").value(), 12);
        QCOMPARE(json::integer(row, "f").value(), 2);
        QVERIFY(json::boolean(row, "b"));
        QVERIFY(!json::integer(row, "missing").has_value());
        // The id is the number 7, and text() accepts only a JSON string, so the fallback comes
        // back. textOrEmpty, tested below, does turn a number into text.
        QCOMPARE(json::text(row, "id", "fallback"), QString("fallback"));
    }

    // The shared field readers: what each makes of a missing key, a null and
    // a value of another kind.
    void fieldReaders()
    {
        const Json row
            = json::parse(R"({"id":"12","n":null,"x":3,"ref":{"id":5,"identifier":"Caja"},"float":{"id":2.0}})");
        // member() gives null for a missing key and even for a value that is no object. The const
        // operator[] has no such tolerance and needs the key to exist, so it is used here only on
        // keys that do.
        QVERIFY(json::member(Json::array(), "id").is_null());
        QVERIFY(json::member(row, "missing").is_null());
        // The two readers part ways on null: textOrEmpty treats it as no text, textOf writes the
        // JSON word.
        QCOMPARE(json::textOrEmpty(row, "n"), QString());
        QCOMPARE(json::textOf(row["n"]), QString("null"));
        QCOMPARE(json::textOrEmpty(row, "x"), QString("3"));
        // A key that holds null is passed over like a missing one, so the search goes on to x.
        QCOMPARE(json::firstPresent(row, {"missing", "n", "x"}), Json(3));
        // The lenient id accepts the text "12"; the strict one below refuses it, and refuses 2.0
        // as well.
        QCOMPARE(json::idOf(row).value(), 12);
        // The strict id takes a JSON integer only, range-checked.
        QVERIFY(!json::integerIdOf(row).has_value());
        QVERIFY(!json::integerIdOf(json::member(row, "float")).has_value());
        QCOMPARE(json::integerIdOf(json::member(row, "ref")).value(), 5);
        // 2^64 - 1 is a JSON integer but does not fit a signed 64-bit id.
        QVERIFY(!json::integerIdOf(json::parse(R"({"id":18446744073709551615})")).has_value());
        QCOMPARE(json::referenceValue(row["ref"]), Json(5));
        QCOMPARE(json::referenceValue(Json(7)), Json(7));
        QCOMPARE(json::dump(json::referenceIdAndName(row, "ref", "name")), QByteArray(R"({"id":5,"name":"Caja"})"));
        // x is the number 3, not a reference, so both fields are written as null rather than left
        // out.
        QCOMPARE(json::dump(json::referenceIdAndName(row, "x")), QByteArray(R"({"id":null,"name":null})"));
    }

    // Each rule of the strict "records" read against each page shape: the
    // rows it gives, or "throws".
    void strictRecords_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QStringList>("outcomes"); // Empty, EmptyUnlessNull, Malformed
        const QStringList rows{"[1]", "[1]", "[1]"};
        QTest::newRow("list") << QByteArray(R"({"records":[1]})") << rows;
        // Here the three rules start to differ: a missing key is an empty list for the first two,
        // while only Malformed insists that it be present.
        QTest::newRow("missing") << QByteArray("{}") << QStringList{"[]", "[]", "throws"};
        // A null splits the first two: Empty still gives an empty list, EmptyUnlessNull throws.
        QTest::newRow("null") << QByteArray(R"({"records":null})") << QStringList{"[]", "throws", "throws"};
        QTest::newRow("not a list") << QByteArray(R"({"records":{}})") << QStringList{"throws", "throws", "throws"};
        QTest::newRow("not a map") << QByteArray("[]") << QStringList{"throws", "throws", "throws"};
    }

    void strictRecords()
    {
        QFETCH(QByteArray, page);
        QFETCH(QStringList, outcomes);
        const Json value = json::parse(page);
        // Must stay in the order of the outcomes column, since the loop pairs them by index.
        const serverread::AbsentRecords rules[]
            = {serverread::AbsentRecords::Empty, serverread::AbsentRecords::EmptyUnlessNull,
               serverread::AbsentRecords::Malformed};
        for (int i = 0; i < 3; ++i) {
            QString outcome;
            try {
                outcome = QString::fromUtf8(json::dump(serverread::strictRecords(value, rules[i])));
            } catch (const std::runtime_error &) {
                outcome = QStringLiteral("throws");
            }
            QCOMPARE(outcome, outcomes[i]);
        }
        // The lenient read never throws.
        QVERIFY(serverread::records(value).is_array());
    }

    void rangeCheckedIntegers_data()
    {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<bool>("truncate");
        QTest::addColumn<QString>("expected"); // empty: nothing
        QTest::newRow("int") << QByteArray("42") << false << "42";
        QTest::newRow("int64 min") << QByteArray("-9223372036854775808") << false << "-9223372036854775808";
        QTest::newRow("int64 max") << QByteArray("9223372036854775807") << false << "9223372036854775807";
        QTest::newRow("uint64 max") << QByteArray("18446744073709551615") << false << "";
        // 2^63, one past the largest int64. A plain conversion would wrap it to the lowest
        // negative number.
        QTest::newRow("just above int64") << QByteArray("9223372036854775808") << false << "";
        // The float rows beyond the range ask for truncation, so only the range check can refuse
        // them. It has to come before the cast, as casting an out-of-range double is undefined in
        // C++.
        QTest::newRow("1e300") << QByteArray("1e300") << true << "";
        QTest::newRow("-1e300") << QByteArray("-1e300") << true << "";
        // The largest int64 rounds up to exactly 2^63 when turned into a double, so comparing with
        // "not greater than the maximum" would wrongly accept this value.
        QTest::newRow("2^63 as float") << QByteArray("9.223372036854775808e18") << true << "";
        QTest::newRow("whole float") << QByteArray("7.0") << false << "7";
        QTest::newRow("fraction refused") << QByteArray("7.5") << false << "";
        // Truncation goes towards zero: -7.9 gives -7, where rounding down would give -8.
        QTest::newRow("fraction truncated") << QByteArray("-7.9") << true << "-7";
        QTest::newRow("text is not a number") << QByteArray("\"7\"") << false << "";
    }
    void rangeCheckedIntegers()
    {
        QFETCH(QByteArray, number);
        QFETCH(bool, truncate);
        QFETCH(QString, expected);
        const auto got
            = json::int64Of(json::parse(number), truncate ? json::Fraction::Truncate : json::Fraction::Reject);
        QCOMPARE(got ? QString::number(*got) : QString(), expected);
    }

    // The one reader of stored and server references: products, customers
    // and the history all keep ids through it.
    void referenceIds_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected"); // empty: nothing
        QTest::newRow("integer") << QByteArray("1000123") << "1000123";
        // Unlike the strict id reader, this one drops a fraction instead of refusing the value.
        QTest::newRow("float cut") << QByteArray("12.9") << "12";
        QTest::newRow("foreign key") << QByteArray(R"({"id":7,"identifier":"x"})") << "7";
        QTest::newRow("foreign key, text id") << QByteArray(R"({"id":"8"})") << "8";
        // The id of a list value is a code, not a number, so there is no reference to keep.
        QTest::newRow("list value code") << QByteArray(R"({"id":"CO","model-name":"ad_ref_list"})") << "";
        QTest::newRow("object without id") << QByteArray(R"({"name":"x"})") << "";
        QTest::newRow("numeric text") << QByteArray(R"("42")") << "42";
        QTest::newRow("other text") << QByteArray(R"("abc")") << "";
        QTest::newRow("null") << QByteArray("null") << "";
        // A boolean must not slip through as the id 1.
        QTest::newRow("boolean") << QByteArray("true") << "";
        // Above the signed range: nothing, never a wrapped negative id.
        QTest::newRow("huge unsigned") << QByteArray("18446744073709551615") << "";
        QTest::newRow("huge float") << QByteArray("1e300") << "";
    }
    void referenceIds()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        const auto got = json::referenceId(json::parse(value));
        QCOMPARE(got ? QString::number(*got) : QString(), expected);
        QCOMPARE(json::textOf(json::parse(R"("a b")")), QStringLiteral("a b"));
        QCOMPARE(json::textOf(json::parse("12")), QStringLiteral("12"));
    }

    void outOfRangeIdsCountAsMissing()
    {
        // Out-of-range values as a float, an unsigned integer and a nested id. Callers see them as
        // absent, so they need no separate error path.
        const Json row = json::parse(R"({"a":1e300,"b":18446744073709551615,"c":{"id":1e300}})");
        QVERIFY(!json::integer(row, "a").has_value());
        QVERIFY(!json::integer(row, "b").has_value());
        QVERIFY(!json::refId(row, "c").has_value());
    }

    void nestingIsBounded()
    {
        // Builds depth opening brackets and as many closing ones: nested(2) is [[]].
        auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
        // Checks both sides of the limit: kMaxDepth itself is allowed, one level more is not.
        QVERIFY(json::tryParse(nested(json::kMaxDepth)).has_value());
        QVERIFY(!json::tryParse(nested(json::kMaxDepth + 1)).has_value());
        // A 60 KB answer nested 30 000 deep is refused before anything walks it.
        QVERIFY_THROWS_EXCEPTION(json::DepthError, json::parse(nested(30000)));
        // Brackets inside texts are not nesting.
        const QByteArray inText = "{\"a\":\"" + QByteArray(200, '[') + "\\\"{\"}";
        // 200 brackets, the escaped quote and the brace make 202. The escaped quote does not end
        // the text, so the brace after it must not count as nesting either.
        QCOMPARE(json::parse(inText)["a"].get<std::string>().size(), size_t(202));
    }
};

QUENFOLD_TEST_MAIN(TestJson)
#include "tst_json.moc"
