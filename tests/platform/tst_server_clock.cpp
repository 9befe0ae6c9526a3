/*
 * Drives the estimate of the server's time with a terminal clock set by hand and answers built in
 * memory, so no network is needed. Answers passed to observe() set the offset, and
 * learnFromWrite() also compares a record's stamp with the Date header to settle the convention;
 * write() and read() are then checked with the convention given outright. Both clocks keep static
 * state, which is why it is reset around each test.
 */
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/server_clock.h"
#include "support/test_environment.h"

#include <QtTest>
#include <ctime>

// The server's clock seen from the terminal: the offset from the Date
// header, the time convention from a fresh record's stamp, and the texts in
// each convention. Runs in Panama's time zone (UTC-5, no daylight saving).
class TestServerClock : public QObject
{
    Q_OBJECT

    const QUrl server{QStringLiteral("https://erp.example:8443/api/v1/models/C_Order")};
    // 17:10 in Panama.
    const QDateTime terminalNow{QDate(2026, 12, 14), QTime(22, 10), QTimeZone::utc()};

    // The C locale gives the English day and month names the header needs. The quoted GMT is
    // literal text and converts nothing, so the time is turned to UTC first. The format has whole
    // seconds only, which is why offsets are compared with a margin of 1000 ms.
    static HttpResponse answerDated(const QDateTime &at)
    {
        HttpResponse r;
        r.status = 201;
        r.headers.append(
            {"Date", QLocale::c().toString(at.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1()});
        return r;
    }

private slots:
    void initTestCase()
    {
        // Has to come before any local time is worked out: the expected texts, such as 17:10 for
        // 22:10 UTC, rest on this zone.
        qputenv("TZ", "America/Panama");
        tzset();
    }

    void init()
    {
        ServerClock::reset();
        Clock::setNow(terminalNow);
    }

    void cleanup() { Clock::reset(); }

    // A correction of the terminal's clock moves the wall clock alone; time
    // that passes moves both.
    void wallCorrectionLeavesTheSteadyClock()
    {
        const qint64 steady = Clock::steadyMs();
        Clock::correctWallClock(std::chrono::hours(-1));
        QCOMPARE(Clock::now(), terminalNow.addSecs(-3600));
        QVERIFY(Clock::steadyMs() - steady < 1000);
        Clock::advance(std::chrono::minutes(2));
        // One hour back and two minutes on: 22:10 becomes 21:12 UTC.
        QCOMPARE(Clock::now(), terminalNow.addSecs(-3600 + 120));
        QVERIFY(Clock::steadyMs() - steady >= 120'000);
        Clock::reset();
        // After the reset the wall clock runs with the system's, so the comparison below allows
        // five seconds instead of asking for equality.
        const QDateTime real = QDateTime::currentDateTime();
        Clock::correctWallClock(std::chrono::minutes(10));
        QVERIFY(qAbs(real.addSecs(600).msecsTo(Clock::now())) < 5000);
        QVERIFY(Clock::steadyMs() >= steady + 120'000); // never runs backwards
    }

    void httpDates_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QDateTime>("instant");
        QTest::newRow("fixed form") << QByteArray("Mon, 14 Dec 2026 22:10:07 GMT")
                                    << QDateTime(QDate(2026, 12, 14), QTime(22, 10, 7), QTimeZone::utc());
        // An invalid QDateTime as the expected value means that the parser must refuse the header,
        // here and in the rows below.
        QTest::newRow("no zone") << QByteArray("Mon, 14 Dec 2026 22:10:07") << QDateTime();
        QTest::newRow("no day name") << QByteArray("14 Dec 2026 22:10:07 GMT") << QDateTime();
        // "Dic" is the Spanish short name; only the English month names count.
        QTest::newRow("bad month") << QByteArray("Mon, 14 Dic 2026 22:10:07 GMT") << QDateTime();
        QTest::newRow("empty") << QByteArray() << QDateTime();
    }
    void httpDates()
    {
        QFETCH(QByteArray, header);
        QFETCH(QDateTime, instant);
        QCOMPARE(ServerClock::parseHttpDate(header), instant);
    }

    // Ahead, behind, within the header's rounding, and a new server.
    void offsetFromTheDateHeader()
    {
        QCOMPARE(ServerClock::offset(), std::chrono::milliseconds(0));
        ServerClock::observe(server, answerDated(terminalNow.addSecs(600)));
        QVERIFY(qAbs(ServerClock::offset().count() - 600'000) <= 1000);
        QCOMPARE(ServerClock::now().toString(QStringLiteral("HH:mm")), QStringLiteral("17:20"));
        ServerClock::observe(server, answerDated(terminalNow.addSecs(-600)));
        QCOMPARE(ServerClock::toServerTime(terminalNow).toString(QStringLiteral("HH:mm")), QStringLiteral("17:00"));
        // One second is within the header's rounding, so the offset becomes exactly 0 and not 1000
        // ms; it also replaces the -600 s seen before.
        ServerClock::observe(server, answerDated(terminalNow.addSecs(1)));
        QCOMPARE(ServerClock::offset(), std::chrono::milliseconds(0));
        // An answer without the header changes nothing.
        ServerClock::observe(server, answerDated(terminalNow.addSecs(-600)));
        ServerClock::observe(server, HttpResponse{});
        // The offset of about -600,000 ms from the dated answer is still in place.
        QVERIFY(ServerClock::offset().count() < -590'000);
        // Another server starts over.
        ServerClock::observe(QUrl(QStringLiteral("https://other.example/api")), answerDated(terminalNow.addSecs(120)));
        QVERIFY(qAbs(ServerClock::offset().count() - 120'000) <= 1000);
    }

    // The server's time goes on from its last Date header with the steady
    // clock: a correction of the terminal's clock does not move it, time
    // that passes does. Before any answer it is the terminal's own clock.
    void nowFollowsTheSteadyClock()
    {
        QCOMPARE(ServerClock::now(), terminalNow.toLocalTime());
        ServerClock::observe(server, answerDated(terminalNow.addSecs(600)));
        const QDateTime first = ServerClock::now();
        QVERIFY(qAbs(terminalNow.addSecs(600).msecsTo(first)) <= 1000);
        Clock::correctWallClock(std::chrono::hours(-1));
        QVERIFY(qAbs(first.msecsTo(ServerClock::now())) < 1000);
        Clock::correctWallClock(std::chrono::minutes(10));
        Clock::advance(std::chrono::seconds(90));
        // Only the 90 seconds that passed may show. Following the wall clock would give -3600 +
        // 600 + 90 = -2910 seconds instead.
        QVERIFY(qAbs(first.msecsTo(ServerClock::now()) - 90'000) < 1000);
    }

    void conventionFromAFreshRecord_data()
    {
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<int>("convention");
        const auto utc = int(ServerClock::Convention::Utc);
        const auto local = int(ServerClock::Convention::LocalWallClock);
        const auto unknown = int(ServerClock::Convention::Unknown);
        // The Date header says 22:10:07 GMT (17:10:07 in Panama).
        QTest::newRow("UTC with Z") << "2026-12-14T22:10:05Z" << utc;
        // Taken as UTC this stamp is five hours before the header; taken as Panama time it is
        // 22:10:05 UTC, two seconds before it, so the Z is not to be believed.
        QTest::newRow("local wall clock with Z") << "2026-12-14T17:10:05Z" << local;
        QTest::newRow("local without zone") << "2026-12-14 17:10:05" << local;
        // The offset fixes the instant at 22:10:05 UTC, so the stamp counts as Utc although its
        // digits are local.
        QTest::newRow("with an offset") << "2026-12-14T17:10:05-05:00" << utc;
        // As UTC it is about two and a half hours before the header, and as Panama time (00:40:05
        // UTC the next day) about as far after it. Neither reading fits, so nothing is learned.
        QTest::newRow("a clock hours apart") << "2026-12-14T19:40:05Z" << unknown;
        QTest::newRow("no stamp") << "" << unknown;
        QTest::newRow("a date alone") << "2026-12-14" << unknown;
    }
    void conventionFromAFreshRecord()
    {
        QFETCH(QString, stamp);
        QFETCH(int, convention);
        const QDateTime date(QDate(2026, 12, 14), QTime(22, 10, 7), QTimeZone::utc());
        ServerClock::learnFromWrite(server, answerDated(date), stamp);
        QCOMPARE(int(ServerClock::convention()), convention);
        // A server on another address has to be learned again.
        ServerClock::observe(QUrl(QStringLiteral("https://other.example")), answerDated(date));
        QCOMPARE(ServerClock::convention(), ServerClock::Convention::Unknown);
    }

    void textsInEachConvention()
    {
        const QDateTime instant(QDate(2026, 12, 14), QTime(22, 10), QTimeZone::utc());
        QCOMPARE(ServerClock::write(instant, ServerClock::Convention::Utc), QStringLiteral("2026-12-14T22:10:00Z"));
        // The local convention keeps the Z but puts Panama's digits before it.
        QCOMPARE(ServerClock::write(instant, ServerClock::Convention::LocalWallClock),
                 QStringLiteral("2026-12-14T17:10:00Z"));
        // With nothing learned, writing uses the local form, while reading below takes a Z as real
        // UTC; the two directions differ under Unknown.
        QCOMPARE(ServerClock::write(instant, ServerClock::Convention::Unknown), QStringLiteral("2026-12-14T17:10:00Z"));

        QCOMPARE(ServerClock::read(QStringLiteral("2026-12-14T22:10:00Z"), ServerClock::Convention::Utc), instant);
        QCOMPARE(ServerClock::read(QStringLiteral("2026-12-14T17:10:00Z"), ServerClock::Convention::LocalWallClock),
                 instant);
        QCOMPARE(ServerClock::read(QStringLiteral("2026-12-14T22:10:00Z"), ServerClock::Convention::Unknown), instant);
        // An explicit offset wins over the convention: 23:10 at +01:00 is 22:10 UTC.
        QCOMPARE(
            ServerClock::read(QStringLiteral("2026-12-14T23:10:00+01:00"), ServerClock::Convention::LocalWallClock),
            instant);
        // A text without a zone is local time even under Utc: 17:10 in Panama is 22:10 UTC.
        QCOMPARE(ServerClock::read(QStringLiteral("2026-12-14 17:10:00"), ServerClock::Convention::Utc), instant);
        QVERIFY(!ServerClock::read(QStringLiteral("2026-12-14"), ServerClock::Convention::Utc).isValid());
        // A day that does not exist gives an invalid result and does not roll over into March.
        QVERIFY(!ServerClock::read(QStringLiteral("2026-02-30T10:00:00Z"), ServerClock::Convention::Utc).isValid());
    }
};

QUENFOLD_TEST_MAIN(TestServerClock)
#include "tst_server_clock.moc"
