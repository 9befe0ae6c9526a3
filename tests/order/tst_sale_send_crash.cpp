// A till killed while its sale is on the way: a child process (this test
// bundle started again as "sale_send_child") sells against the fake and is
// SIGKILLed at each point of the order request's way; the fake holds its
// answer and commits or not. A new process (this test) then reads the
// preferences the child left, resumes the held sale and presses: one held
// ticket for the sale, one order, at every point. Answered normally or
// refused by the server, the child leaves no held ticket behind and its
// held count never moves.
#include "completion_fixture.h"
#include "API/write_answer.h"
#include "platform/json_read.h"
#include "platform/preferences.h"
#include "platform/server_clock.h"
#include "shared/localization/localization.h"
#include "support/fake_orders.h"
#include "support/recording_print_service.h"
#include "support/test_environment.h"
#include "views/Home/order/held/held_ticket_store.h"
#include "views/Home/order/sale/sale_completion.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <signal.h>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>

using namespace completionfx;
using namespace std::chrono_literals;

namespace {

// ---- The child ------------------------------------------------------------------

QCoro::Task<> runChildSale(SaleCompletion *completion, bool *done)
{
    co_await completion->createInvoice();
    *done = true;
}

void childSays(const QByteArray &line)
{
    std::printf("child: %s\n", line.constData());
    std::fflush(stdout);
}

// The till as the test's parent set it up: its server, token, terminal and
// preferences file, from the JSON file named on the command line.
void setUpChildTill(const Json &till)
{
    Preferences::setFilePath(json::text(till, "preferences"));
    resetSessionState();
    HttpSettings::setExtraCaFile(json::text(till, "ca"));
    signInAsDemoCashier(json::text(till, "baseUrl"), json::text(till, "token"), json::integer(till, "discountTax"),
                        json::integer(till, "docType"), json::integer(till, "refundDocType"));
    Localization::instance().setLanguage("es");
    Clock::setTimeScale(0.01);
    setOrderHistoryWriterForTests([](const Json &) -> QCoro::Task<> { co_return; });
    PrintService::setInstance(std::make_unique<RecordingPrintService>());
    ShareService::setInstance(std::make_unique<RecordingShareService>());
}

// Sells one coffee (held and resumed first when asked), says "ready",
// presses Process on the parent's "go", answers the dialogs and says "done"
// with the highest held count it saw.
int runSaleSendChild(int argc, char *argv[])
{
    testenv::isolateProcess();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    if (argc < 2)
        return 2;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const Json till = json::parse(file.readAll());
    setUpChildTill(till);

    auto sale = std::make_unique<SaleScreen>();
    sale->open();
    if (!waitUntil([&] { return sale->loaded(); }))
        return 3;
    OrderNewPageState *state = sale->state;
    const qint64 product = json::integer(till, "product").value_or(0);
    const qint64 tax = json::integer(till, "tax").value_or(0);
    const qint64 cash = json::integer(till, "cash").value_or(0);
    state->_addCartLine(productLine(product, "Café", 15.5, 1, tax));
    state->onPaymentTyped(cash, QStringLiteral("15.50"));
    if (json::boolean(till, "resumed")) {
        if (!async::waitFor(state->_putOnHold(false)))
            return 4;
        const QList<HeldTicket> held = async::waitFor(HeldTicketStore::instance().loadTickets());
        if (held.size() != 1)
            return 4;
        sale = std::make_unique<SaleScreen>();
        OrderNewPageArgs args;
        args.heldTicket = held.first().toJson();
        sale->open(args);
        if (!waitUntil([&] { return sale->loaded(); }))
            return 3;
        state = sale->state;
        async::spawn(state->_restoreHeldTicket(held.first().toJson()));
        if (!waitUntil([&] { return state->invoiceLines().size() == 1 && state->isFormValid(); }))
            return 4;
    }
    if (!state->isFormValid())
        return 5;
    int highestCount = HeldTicketStore::instance().count();
    QObject::connect(&HeldTicketStore::instance(), &HeldTicketStore::countChanged,
                     [&highestCount](int count) { highestCount = std::max(highestCount, count); });
    childSays("ready " + QByteArray::number(highestCount));
    std::string go;
    std::getline(std::cin, go);

    auto *completion = new SaleCompletion(*state, sale->window);
    bool done = false;
    async::spawn(runChildSale(completion, &done));
    QuestionCard *confirm = nextQuestion(sale->window);
    if (!confirm)
        return 6;
    QTest::mouseClick(confirm->yesButton(), Qt::LeftButton);
    // The print question, when the sale completes: no ticket.
    QList<QPointer<QuestionCard>> answered{confirm};
    waitUntil(
        [&] {
            for (QuestionCard *card : openQuestions(sale->window))
                if (!answered.contains(card) && card->isVisible()) {
                    answered << card;
                    QTest::mouseClick(card->noButton(), Qt::LeftButton);
                }
            return done;
        },
        600000);
    childSays("done " + QByteArray::number(highestCount));
    return 0;
}

[[maybe_unused]] const bool saleSendChildRegistered = testenv::registerTest("sale_send_child.cpp", runSaleSendChild);

// Where the child is stopped.
enum class KillPoint {
    StoredNothingSent, // the record is on disk, the request has not left
    ReadAndCommitted, // the fake read it and booked the order; no answer yet
    ReadNotCommitted, // the fake read it and booked nothing; no answer yet
    AnswerNotStored, // the answer came; the success never reached the file
    AnsweredNormally, // no kill
    Refused, // no kill: the server's own JSON error
};

} // namespace

Q_DECLARE_METATYPE(KillPoint)

class TestSaleSendCrash : public QObject
{
    Q_OBJECT
    OrderFixture fx;
    QTemporaryDir dir;
    QString preferences;
    int posts = 0;
    KillPoint point = KillPoint::AnsweredNormally;

    size_t orders() const { return fx.fake->records("C_Order").size(); }

    QString writeTill(bool resumed)
    {
        const Json till{{"preferences", preferences.toStdString()},
                        {"ca", TestCa::shared().caFile.toStdString()},
                        {"baseUrl", fx.fake->baseUrl().toStdString()},
                        {"token", Token::authorization->toStdString()},
                        {"discountTax", fx.taxId("ITBMS 7%")},
                        {"docType", fx.docTypeId("Orden POS")},
                        {"refundDocType", fx.docTypeId("Devolución POS")},
                        {"product", fx.anyProduct()},
                        {"tax", fx.taxId("Exento")},
                        {"cash", fx.tenderId("Efectivo")},
                        {"resumed", resumed}};
        const QString path = dir.filePath(QStringLiteral("till.json"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        file.write(json::dump(till));
        return path;
    }
    // The held tickets in the child's file, as any process reads them.
    QList<Json> storedTickets() const
    {
        QFile file(preferences);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const std::optional<Json> all = json::tryParse(file.readAll());
        QList<Json> out;
        if (!all || !all->is_object())
            return out;
        const auto text = all->find(HeldTicketStore::_key().toStdString());
        if (text == all->end() || !text->is_string())
            return out;
        const std::optional<Json> list = json::tryParse(QByteArray::fromStdString(text->get<std::string>()));
        if (list && list->is_array())
            for (const Json &t : *list)
                out << t;
        return out;
    }
    bool recordOnItsWay() const
    {
        const QList<Json> tickets = storedTickets();
        return tickets.size() == 1
            && json::boolean(json::member(json::member(tickets.first(), "data"), kPossiblySentKey), "out");
    }
    // The answer came, but the file cannot take the success: it has become a folder.
    void blockTheFile()
    {
        QVERIFY(QFile::rename(preferences, preferences + QStringLiteral(".kept")));
        QVERIFY(QDir().mkpath(preferences + QStringLiteral("/in-the-way")));
    }
    void unblockTheFile()
    {
        if (!QFile::exists(preferences + QStringLiteral(".kept")))
            return;
        QDir(preferences).removeRecursively();
        QVERIFY(QFile::rename(preferences + QStringLiteral(".kept"), preferences));
    }

private slots:
    void initTestCase()
    {
        qputenv("TZ", "America/Panama");
        tzset();
        Localization::instance().setLanguage("es");
        QVERIFY(dir.isValid());
    }

    void init()
    {
        Clock::setTimeScale(0.01);
        fx.setUpWithEmptyCaches();
        Clock::setNow(QDateTime(QDate(2026, 12, 15), QTime(22, 10), QTimeZone::utc()));
        preferences = dir.filePath(QStringLiteral("till-%1.json").arg(QDateTime::currentMSecsSinceEpoch()));
        // The till's own preferences, the server's way of writing time stamps known.
        Preferences::setFilePath(preferences);
        ServerClock::reset();
        learnServerConvention(*fx.fake);
        PrintService::setInstance(std::make_unique<RecordingPrintService>());
        ShareService::setInstance(std::make_unique<RecordingShareService>());
        setOrderHistoryWriterForTests([](const Json &) -> QCoro::Task<> { co_return; });
        posts = 0;
        FakeIdempiere *fake = fx.fake.get();
        fx.fake->server().route("POST", "/api/v1/windows/sales-order", [this, fake](const FakeRequest &r) {
            ++posts;
            switch (point) {
            case KillPoint::StoredNothingSent: break;
            case KillPoint::ReadAndCommitted: {
                FakeResponse held = fakeorders::createOrder(*fake, r);
                return held.after(600'000);
            }
            case KillPoint::ReadNotCommitted: return FakeResponse::raw(201, "{}").after(600'000);
            case KillPoint::AnswerNotStored: blockTheFile(); break;
            case KillPoint::AnsweredNormally: break;
            case KillPoint::Refused:
                return FakeResponse::error(400, QStringLiteral("Bad Request"), QStringLiteral("Período cerrado"));
            }
            return fakeorders::createOrder(*fake, r);
        });
    }

    void cleanup()
    {
        unblockTheFile();
        setOrderHistoryWriterForTests(nullptr);
        Preferences::setFilePath(QString());
        fx.fake->server().resumeAccepting();
        fx.tearDown();
        Clock::reset();
    }

    void killedOnTheWay_data()
    {
        QTest::addColumn<bool>("resumed");
        QTest::addColumn<KillPoint>("killAt");
        for (const bool resumed : {false, true}) {
            const char *sale = resumed ? "resumed held sale" : "new sale";
            QTest::addRow("%s: stored, nothing sent", sale) << resumed << KillPoint::StoredNothingSent;
            QTest::addRow("%s: read and committed", sale) << resumed << KillPoint::ReadAndCommitted;
            QTest::addRow("%s: read, not committed", sale) << resumed << KillPoint::ReadNotCommitted;
            QTest::addRow("%s: answered, success not stored", sale) << resumed << KillPoint::AnswerNotStored;
            QTest::addRow("%s: answered", sale) << resumed << KillPoint::AnsweredNormally;
            QTest::addRow("%s: refused by the server", sale) << resumed << KillPoint::Refused;
        }
    }
    void killedOnTheWay()
    {
        QFETCH(bool, resumed);
        QFETCH(KillPoint, killAt);
        point = killAt;
        const QString till = writeTill(resumed);
        QVERIFY(!till.isEmpty());

        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("sale_send_child"), till});
        QByteArray said;
        const auto childSaid = [&](const QByteArray &what) {
            said += child.readAllStandardOutput();
            return said.contains("child: " + what);
        };
        QVERIFY2(waitUntil([&] { return childSaid("ready") || child.state() == QProcess::NotRunning; }, 120000),
                 said.constData());
        QVERIFY2(child.state() == QProcess::Running, child.readAllStandardError().constData());
        const int countBefore = resumed ? 1 : 0;
        QVERIFY(childSaid("ready " + QByteArray::number(countBefore)));
        QCOMPARE(int(storedTickets().size()), countBefore);

        // The request's own connection cannot open while accepting waits.
        if (killAt == KillPoint::StoredNothingSent)
            fx.fake->server().pauseAccepting();
        child.write("go\n");
        const auto kill = [&child] {
            ::kill(pid_t(child.processId()), SIGKILL);
            child.waitForFinished(30000);
        };
        switch (killAt) {
        case KillPoint::StoredNothingSent:
            QVERIFY(waitUntil([this] { return recordOnItsWay(); }));
            kill();
            QCOMPARE(posts, 0);
            fx.fake->server().resumeAccepting();
            break;
        case KillPoint::ReadAndCommitted:
        case KillPoint::ReadNotCommitted:
            QVERIFY(waitUntil([this] { return posts == 1; }));
            QVERIFY(recordOnItsWay());
            kill();
            break;
        case KillPoint::AnswerNotStored:
            QVERIFY(waitUntil([&] { return childSaid("done"); }, 60000));
            kill();
            unblockTheFile();
            QVERIFY(recordOnItsWay());
            break;
        case KillPoint::AnsweredNormally:
        case KillPoint::Refused:
            QVERIFY(waitUntil([&] { return childSaid("done"); }, 60000));
            QVERIFY(child.waitForFinished(30000));
            // Never counted while on its way, nothing held after.
            QVERIFY2(childSaid("done " + QByteArray::number(countBefore)), said.constData());
            QCOMPARE(posts, 1);
            QCOMPARE(orders(), size_t(killAt == KillPoint::AnsweredNormally ? 1 : 0));
            if (killAt == KillPoint::Refused && resumed) {
                // The server's refusal takes only the mark: the held sale stays as it was.
                QCOMPARE(storedTickets().size(), 1);
                QVERIFY(!json::member(storedTickets().first(), "data").contains(kPossiblySentKey));
            } else {
                QVERIFY(storedTickets().isEmpty());
            }
            return;
        }

        // A new process: the till's file as the child left it.
        point = KillPoint::AnsweredNormally;
        Preferences::instance().reload();
        ServerClock::forgetRunForTests();
        const QList<HeldTicket> held = async::waitFor(HeldTicketStore::instance().loadTickets());
        QCOMPARE(held.size(), 1);
        QVERIFY(held.first().isPossiblySent());
        QCOMPARE(HeldTicketStore::instance().count(), 1);
        SaleScreen sale;
        OrderNewPageArgs args;
        args.heldTicket = held.first().toJson();
        sale.open(args);
        QVERIFY(waitUntil([&] { return sale.loaded(); }));
        async::spawn(sale.state->_restoreHeldTicket(held.first().toJson()));
        QVERIFY(waitUntil([&] { return sale.state->isCartLocked(); }));
        QVERIFY(!sale.state->possiblySent()->out);
        auto *completion = new SaleCompletion(*sale.state, sale.window);
        const int postsBefore = posts;
        const auto press = [&](bool completes) {
            bool done = false;
            async::spawn([](SaleCompletion *c, bool *d) -> QCoro::Task<> {
                co_await c->createInvoice();
                *d = true;
            }(completion, &done));
            if (completes) {
                QuestionCard *print = nextQuestion(sale.window);
                QVERIFY(print);
                QTest::mouseClick(print->noButton(), Qt::LeftButton);
            }
            QVERIFY(waitUntil([&done] { return done; }));
        };
        const bool booked = killAt == KillPoint::ReadAndCommitted || killAt == KillPoint::AnswerNotStored;
        if (!booked) {
            // Nothing found while the server may still be working: nothing sent.
            press(false);
            QCOMPARE(posts, postsBefore);
            QCOMPARE(sale.state->sentCheck(), OrderNewPageState::SentCheck::Waiting);
            Clock::advance(api::serverWorkingTime() + 30s);
        }
        press(true);
        QCOMPARE(posts, postsBefore + (booked ? 0 : 1));
        QCOMPARE(orders(), size_t(1));
        QVERIFY(!sale.state->isCartLocked());
        QVERIFY(async::waitFor(HeldTicketStore::instance().loadTickets()).isEmpty());
        QVERIFY(storedTickets().isEmpty());
    }
};

QUENFOLD_TEST_MAIN(TestSaleSendCrash)
#include "tst_sale_send_crash.moc"
