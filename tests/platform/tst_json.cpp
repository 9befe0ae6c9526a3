#include "platform/json.h"
#include "support/test_environment.h"

#include <QtTest>

class TestJson : public QObject
{
    Q_OBJECT
private slots:
    void keepsOrderAndNumberKinds()
    {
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
        QVERIFY(!json::tryParse("{\"a\":").has_value());
        QVERIFY_THROWS_EXCEPTION(Json::parse_error, json::parse("not json"));
    }

    void lenientReaders()
    {
        const Json row = Json::parse(R"({"id":7,"ref":{"id":3,"identifier":"x"},"s":"12","f":2.0,"b":"Y"})");
        QCOMPARE(json::refId(row, "ref").value(), 3);
        QCOMPARE(json::integer(row, "s").value(), 12);
        QCOMPARE(json::integer(row, "f").value(), 2);
        QVERIFY(json::boolean(row, "b"));
        QVERIFY(!json::integer(row, "missing").has_value());
        QCOMPARE(json::text(row, "id", "fallback"), QString("fallback"));
    }
};

QUENFOLD_TEST_MAIN(TestJson)
#include "tst_json.moc"
