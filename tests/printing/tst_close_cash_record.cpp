/*
 * Checks two date formatters and the conversion of a server close into the flat record that gets
 * printed. Both date tests are table driven and repeat each row under several time zones, because
 * the text must come out the same wherever the till runs. The record tests feed JSON straight to
 * the converter: a full close with some fields left out to show the fallbacks, then a nearly empty
 * one, then malformed ones that must throw. The zone is process-wide state, set anew before each
 * formatter call.
 */
#include "support/test_environment.h"
#include "views/Home/report/close_cash_record.h"

#include <QtTest>
#include <ctime>

namespace {
// Switches the zone of the whole process. tzset() makes the C library read TZ again; without it,
// conversions could go on using the zone read earlier.
void setZone(const char *tz)
{
    qputenv("TZ", tz);
    tzset();
}
} // namespace

class TestCloseCashRecord : public QObject
{
    Q_OBJECT
private slots:
    void dateForApi_data()
    {
        QTest::addColumn<QString>("input");
        // The marker works because no accepted input yields "!" as its result, so one column can
        // hold both outcomes.
        QTest::addColumn<QString>("expected"); // "!" = refused
        QTest::newRow("date") << "2024-03-05"
                              << "2024-03-05T00:00:00Z";
        QTest::newRow("seconds") << "2024-03-05 14:07:09"
                                 << "2024-03-05T14:07:09Z";
        QTest::newRow("minutes") << "2024-03-05 14:07"
                                 << "2024-03-05T14:07:00Z";
        // Months, days and hours may come with a single digit and are padded: 3-5 4:07 becomes
        // 03-05T04:07:00.
        QTest::newRow("one-digit minutes form") << "2024-3-5 4:07"
                                                << "2024-03-05T04:07:00Z";
        QTest::newRow("server form, blanks") << "  2024-03-05T14:07:09Z "
                                             << "2024-03-05T14:07:09Z";
        // On this day New York clocks jump from 02:00 to 03:00, so 02:30 does not exist there.
        // Going through local time would move the hour; the text must keep it.
        QTest::newRow("daylight gap kept") << "2024-03-10 02:30"
                                           << "2024-03-10T02:30:00Z";
        // Blank input is not an error: it gives empty text, unlike the refused forms below.
        QTest::newRow("empty") << "   "
                               << "";
        // Only the form with Z passes when T is the separator; the same text without it is
        // refused, not assumed to be UTC.
        QTest::newRow("no Z") << "2024-03-05T14:07:09"
                              << "!";
        QTest::newRow("day first") << "05/03/2024"
                                   << "!";
        QTest::newRow("no such day") << "2024-02-30"
                                     << "!";
        QTest::newRow("no such hour") << "2024-03-05 25:00:00"
                                      << "!";
        // Text after a complete match counts as a failure, so a valid beginning is not enough.
        QTest::newRow("left over") << "2024-03-05 14:07:09x"
                                   << "!";
    }
    void dateForApi()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // UTC alone would hide a conversion through local time, since it shifts nothing; New York
        // shows it.
        for (const char *tz : {"UTC", "America/New_York"}) {
            setZone(tz);
            if (expected == QLatin1String("!")) {
                try {
                    formatCloseCashDateForApi(input);
                    // Reached only when nothing was thrown. QFAIL records the failure and returns
                    // from the test function.
                    QFAIL("accepted");
                } catch (const CloseCashDateFormatError &e) {
                    // The message quotes the input without its outer blanks, so the expected text
                    // is built from the trimmed form.
                    QCOMPARE(QString::fromUtf8(e.what()), "Formato de fecha no soportado: " + input.trimmed());
                }
            } else {
                QCOMPARE(formatCloseCashDateForApi(input), expected);
            }
        }
    }

    void dateUI_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "---";
        QTest::newRow("Z") << "2024-03-05T14:07:09Z"
                           << "05/03/2024 02:07 PM";
        QTest::newRow("no zone") << "2024-03-05T14:07:09"
                                 << "05/03/2024 02:07 PM";
        QTest::newRow("blank for T") << "2024-03-05 09:30:00"
                                     << "05/03/2024 09:30 AM";
        QTest::newRow("date only") << "2024-03-05"
                                   << "05/03/2024 12:00 AM";
        // An offset is brought to UTC before showing: 14:07 at +02:00 is 12:07, hence PM.
        QTest::newRow("offset +2") << "2024-03-05T14:07:09+02:00"
                                   << "05/03/2024 12:07 PM";
        // The fraction is dropped, and hour 0 reads as 12 AM on the twelve-hour clock.
        QTest::newRow("fraction") << "2024-03-05T00:05:00.123Z"
                                  << "05/03/2024 12:05 AM";
        // Text that can't be read as a date is shown as it came, where the API formatter would
        // throw.
        QTest::newRow("no date") << "mañana"
                                 << "mañana";
        QTest::newRow("no such day") << "2024-02-30"
                                     << "2024-02-30";
    }
    void dateUI()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // One zone ahead of UTC and one behind: a local conversion would turn 14:07 into 23:07 in
        // Tokyo and 09:07 in Panama.
        for (const char *tz : {"UTC", "Asia/Tokyo", "America/Panama"}) {
            setZone(tz);
            QCOMPARE(formatCloseCashDateUI(input), expected);
        }
    }

    void fullServerClose()
    {
        // The second payment line lacks both tender type and amount, and the close has neither
        // QVR_TotalOrders nor SalesRep_ID, so one row covers the plain fields and the fallbacks.
        const Json row = Json::parse(R"({
            "id": 41, "DateFrom": "2024-03-04T08:00:00Z", "DateTrx": "2024-03-05T18:00:00Z",
            "Processed": true, "GrandTotal": 150.5, "QVR_QtyOrder": 7, "QVR_QtyRefund": 1,
            "QVR_TaxBaseAmt": 100, "QVR_TaxAmt": 7.0, "QVR_TotalExemptOrders": 50,
            "QVR_TaxBaseAmtRefund": 5, "QVR_TaxAmtRefund": 0.35, "QVR_TotalExemptRefund": 0,
            "QVR_TotalRefund": 5.35,
            "C_POS_ID": {"id": 3, "identifier": "Caja 1"},
            "CreatedBy": {"id": 9, "identifier": "Creator"},
            "DocStatus": {"id": "CO", "identifier": "Completo"},
            "QVR_CloseCash_Line": [
                {"C_POSTenderType_ID": {"id": 1, "identifier": "Efectivo"}, "PayAmt": 100,
                 "C_DocType_ID": {"id": 2, "identifier": "POS Order"}},
                {"C_DocType_ID": {"id": 2, "identifier": "POS Order"}}
            ]})");
        const CloseCashRecord r = closeCashRecordFromServer(row);
        QCOMPARE(r["QtyOrders"], 7);
        // Refunds count as orders here: 7 + 1 = 8.
        QCOMPARE(r["TotalOrders"], 8);
        // No QVR_TotalOrders: the close's grand total stands for it.
        QCOMPARE(r["TotalOrdersAmt"].get<double>(), 150.5);
        QCOMPARE(r["ReturnTaxAmt"].get<double>(), 0.35);
        // No SalesRep_ID: the creator.
        QCOMPARE(r["SalesRep_ID"], Json::parse(R"({"id": 9, "name": "Creator"})"));
        // References to people and tills are renamed from "identifier" to "name", while the tender
        // type of a payment keeps "identifier".
        QCOMPARE(r["C_POS_ID"], Json::parse(R"({"id": 3, "name": "Caja 1"})"));
        QCOMPARE(r["DocStatus"], "CO");
        QCOMPARE(r["payments"].size(), size_t(2));
        QCOMPARE(r["payments"][1]["PayAmt"], 0);
        // A missing reference becomes a pair of nulls, so the keys are there to read in each
        // payment.
        QCOMPARE(r["payments"][1]["C_POSTenderType_ID"], Json::parse(R"({"id": null, "identifier": null})"));
        // Pins the number of keys: a field added to or dropped from the record must be reflected
        // here.
        QCOMPARE(r.size(), size_t(20));
    }

    void emptyAndBadCloses()
    {
        // Only an id: missing amounts and counts read as 0, missing lines as an empty list, a
        // missing flag as false.
        const CloseCashRecord empty = closeCashRecordFromServer(Json::object({{"id", 5}}));
        for (const char *key : {"GrandTotal", "QtyOrders", "TaxAmt", "TotalOrdersAmt", "TotalReturnsAmt"})
            QCOMPARE(empty[key], 0);
        QVERIFY(empty["payments"].empty());
        QCOMPARE(empty["Processed"], false);

        // Absent is fine, but a wrong type is not: a fractional count, a number sent as text, an
        // object in place of the line list and a close that is not an object all throw.
        QVERIFY_THROWS_EXCEPTION(CloseCashRecordError,
                                 closeCashRecordFromServer(Json::parse(R"({"QVR_QtyOrder": 2.5})")));
        QVERIFY_THROWS_EXCEPTION(CloseCashRecordError,
                                 closeCashRecordFromServer(Json::parse(R"({"QVR_QtyRefund": "3"})")));
        QVERIFY_THROWS_EXCEPTION(CloseCashRecordError,
                                 closeCashRecordFromServer(Json::parse(R"({"QVR_CloseCash_Line": {}})")));
        QVERIFY_THROWS_EXCEPTION(CloseCashRecordError, closeCashRecordFromServer(Json::array()));
    }
};

QUENFOLD_TEST_MAIN(TestCloseCashRecord)
#include "tst_close_cash_record.moc"
