#include "support/test_environment.h"
#include "record_store/record_store_test_util.h"

#include "API/token.h"
#include "platform/async.h"
#include "record_store/box/dorvek_impl.h"
#include "record_store/io/file_system.h"
#include "shared/cache/stored_value_json.h"
#include "views/Home/order/order_history_repository.h"

#include <QDir>
#include <QFileInfo>
#include <memory>
#include <stdexcept>

using record_store::Key;

// The history store over a real record store in a private folder.
class TestOrderHistoryRepository : public QObject
{
    Q_OBJECT

    std::shared_ptr<rstest::FaultyFileSystem> fs;
    std::unique_ptr<record_store::DorvekImpl> store;
    std::unique_ptr<OrderHistoryRepository> repo;
    int counter = 0;
    int notified = 0;

    void fresh()
    {
        auto *s = store.get();
        repo = std::make_unique<OrderHistoryRepository>(
            [s] { return s->openBox(QString::fromLatin1(OrderHistoryRepository::kBoxName)); });
        notified = 0;
        repo->addListener([this] { ++notified; });
    }
    std::optional<Json> stored(const QString &key)
    {
        const auto value = repo->box()->get(Key(key));
        return value ? std::optional<Json>(cache::toJson(*value)) : std::nullopt;
    }

private slots:
    void init()
    {
        Token::clientId = 11;
        fs = std::make_shared<rstest::FaultyFileSystem>();
        const QString dir = testenv::root() + "/store" + QString::number(++counter);
        QDir().mkpath(dir);
        store = std::make_unique<record_store::DorvekImpl>(fs);
        store->init(dir);
        fresh();
    }
    void cleanup()
    {
        repo.reset();
        store.reset();
    }

    void upsertStoresTheOrderOnceUnderItsClientKey()
    {
        const Json order = {{"id", 812}, {"DocumentNo", "A-1"}, {"GrandTotal", 12.5}};
        async::waitFor(repo->upsertOrder(order));
        QCOMPARE(stored("order:client:11:812")->dump(), order.dump());
        QCOMPARE(notified, 1);

        // The same JSON text again: nothing written, nobody told.
        async::waitFor(repo->upsertOrder(order));
        QCOMPARE(notified, 1);

        // Another key order is another text, and a change.
        const Json reordered = {{"DocumentNo", "A-1"}, {"id", 812}, {"GrandTotal", 12.5}};
        async::waitFor(repo->upsertOrder(reordered));
        QCOMPARE(notified, 2);
        QCOMPARE(stored("order:client:11:812")->dump(), reordered.dump());
    }

    void orderIdsAsTheStoreReadsThem_data()
    {
        QTest::addColumn<QByteArray>("order");
        QTest::addColumn<QString>("key");
        QTest::newRow("C_Order_ID when no id") << QByteArray(R"({"C_Order_ID":77})") << "order:client:11:77";
        QTest::newRow("null id, C_Order_ID") << QByteArray(R"({"id":null,"C_Order_ID":78})") << "order:client:11:78";
        QTest::newRow("id as text") << QByteArray(R"({"id":"123"})") << "order:client:11:123";
        QTest::newRow("id as reference") << QByteArray(R"({"id":{"id":124,"identifier":"x"}})") << "order:client:11:124";
        QTest::newRow("id as float") << QByteArray(R"({"id":125.9})") << "order:client:11:125";
        QTest::newRow("no id at all") << QByteArray(R"({"DocumentNo":"X"})") << QString();
        QTest::newRow("id not a number") << QByteArray(R"({"id":"abc"})") << QString();
    }
    void orderIdsAsTheStoreReadsThem()
    {
        QFETCH(QByteArray, order);
        QFETCH(QString, key);
        async::waitFor(repo->upsertOrder(json::parse(order)));
        if (key.isEmpty()) {
            QCOMPARE(repo->box()->length(), 0);
            QCOMPARE(notified, 0);
        } else {
            QVERIFY(stored(key));
            QCOMPARE(notified, 1);
        }
    }

    void anotherClientsKeysAreLeftAlone()
    {
        async::waitFor(repo->upsertOrder(Json{{"id", 5}, {"v", 1}}));
        Token::clientId = std::nullopt;
        async::waitFor(repo->upsertOrder(Json{{"id", 5}, {"v", 2}}));
        QCOMPARE((*stored("order:client:11:5"))["v"], Json(1));
        QCOMPARE((*stored("order:client:0:5"))["v"], Json(2));
    }

    void aFailedOpeningFailsEveryOperationWithoutRetry()
    {
        int openings = 0;
        OrderHistoryRepository broken([&openings]() -> QCoro::Task<std::shared_ptr<record_store::Box>> {
            ++openings;
            throw std::runtime_error("box is locked");
            co_return std::shared_ptr<record_store::Box>();
        });
        for (int i = 0; i < 2; ++i)
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, async::waitFor(broken.upsertOrder(Json{{"id", 1}})));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, async::waitFor(broken.clearCache()));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, async::waitFor(broken.cacheSizeBytes()));
        QCOMPARE(openings, 1);
    }

    void aStoreFailureReachesTheCaller()
    {
        async::waitFor(repo->initialize());
        fs->beforeWrite = [](const QString &path, qint64, record_store::io::RandomAccessFile &) {
            throw record_store::io::FileSystemError("disk full", path, 28);
        };
        QVERIFY_THROWS_EXCEPTION(record_store::io::FileSystemError, async::waitFor(repo->upsertOrder(Json{{"id", 9}})));
        QCOMPARE(notified, 0);
        fs->beforeWrite = nullptr;
        // The queue goes on after a failed operation.
        async::waitFor(repo->upsertOrder(Json{{"id", 9}}));
        QCOMPARE(notified, 1);
    }

    void clearCacheEmptiesEveryClientAndAlwaysNotifies()
    {
        async::waitFor(repo->clearCache());
        QCOMPARE(notified, 1);
        async::waitFor(repo->upsertOrder(Json{{"id", 1}, {"pad", std::string(4000, 'x')}}));
        Token::clientId = 12;
        async::waitFor(repo->upsertOrder(Json{{"id", 2}}));
        const qint64 full = *async::waitFor(repo->cacheSizeBytes());
        async::waitFor(repo->clearCache());
        QCOMPARE(repo->box()->length(), 0);
        QCOMPARE(notified, 4);
        const qint64 empty = *async::waitFor(repo->cacheSizeBytes());
        QVERIFY(empty < full);
        QCOMPARE(empty, QFileInfo(*repo->box()->path()).size());
    }
};

QUENFOLD_TEST_MAIN(TestOrderHistoryRepository)
#include "tst_order_history_repository.moc"
