// Record store figures, side by side with SQLite (WAL, synchronous=NORMAL, one
// transaction per batch) and LevelDB (default options, no sync), on the same
// product-like records and with the same durability (no flush per batch).
#include "platform/async.h"
#include "record_store/binary/binary_writer_impl.h"
#include "record_store/binary/frame_helper.h"
#include "record_store/box/box_impl.h"
#include "record_store/box/dorvek_impl.h"
#include "record_store/box/keystore.h"
#include "record_store/crypto/crc32.h"
#include "shared/cache/stored_value_json.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <leveldb/db.h>
#include <leveldb/write_batch.h>
#include <sqlite3.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

using namespace record_store;

namespace {

constexpr int kRecords = 100000;

Json productJson(int i)
{
    Json p = Json::object();
    p["id"] = 1000000 + i;
    p["uid"] = QString("3f1c%1-aa19-4c1e-9d2b-77e0c0de%2").arg(i, 8, 16, QChar('0')).arg(i % 10000, 4, 10, QChar('0')).toStdString();
    p["Value"] = QString("SKU-%1").arg(i, 7, 10, QChar('0')).toStdString();
    p["Name"] = QString("Producto de prueba número %1 con descripción larga").arg(i).toStdString();
    p["Description"] = std::string(60 + (i % 120), 'd');
    p["UPC"] = QString("7501%1").arg(i, 9, 10, QChar('0')).toStdString();
    p["SKU"] = QString("SKU%1").arg(i).toStdString();
    p["PriceStd"] = 10.5 + (i % 1000) * 0.25;
    p["PriceList"] = 12.0 + (i % 700) * 0.5;
    p["PriceLimit"] = 9.99;
    p["QtyOnHand"] = i % 321;
    p["IsActive"] = true;
    p["IsStocked"] = (i % 3) != 0;
    p["M_Product_Category_ID"] = Json{{"id", 1000 + i % 40}, {"identifier", "Categoría " + std::to_string(i % 40)}};
    p["C_TaxCategory_ID"] = Json{{"id", 107}, {"identifier", "ITBMS 7%"}};
    p["C_UOM_ID"] = Json{{"id", 100}, {"identifier", "Each"}};
    p["ProductType"] = Json{{"id", "I"}, {"identifier", "Item"}};
    p["Weight"] = 0.0;
    p["Updated"] = "2024-05-17T10:22:31Z";
    p["Help"] = std::string(60 + (i % 100), 'h');
    return p;
}

struct Timer {
    QElapsedTimer t;
    Timer() { t.start(); }
    double ms() const { return double(t.nsecsElapsed()) / 1e6; }
};

struct Row {
    QString name;
    QString store, sqlite, leveldb, note;
};
std::vector<Row> rows;

QString num(double v, int prec = 0) { return QString::number(v, 'f', prec); }
QString ratio(double a, double b) { return b > 0 ? QString::number(a / b, 'f', 2) + "x" : "-"; }


double benchStorePut(const QString &dir, const std::vector<StoredValue> &values, int batch)
{
    DorvekImpl store;
    store.init(dir);
    auto box = async::waitFor(store.openBox(QString("put%1").arg(batch)));
    Timer t;
    for (int start = 0; start < kRecords; start += batch) {
        Box::Entries entries;
        entries.reserve(size_t(batch));
        for (int i = start; i < start + batch; ++i)
            entries.emplace_back(Key(QString("p%1").arg(i)), values[size_t(i)]);
        async::waitFor(box->putAll(std::move(entries)));
    }
    const double ms = t.ms();
    async::waitFor(box->close());
    return kRecords / (ms / 1000.0);
}

double benchSqlitePut(const QString &dir, const std::vector<std::string> &texts, int batch)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QString(dir + "/put%1.sqlite").arg(batch).toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; CREATE TABLE kv(k TEXT PRIMARY KEY, v BLOB);", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv(k, v) VALUES(?, ?)", -1, &stmt, nullptr);
    Timer t;
    for (int start = 0; start < kRecords; start += batch) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = start; i < start + batch; ++i) {
            const std::string key = "p" + std::to_string(i);
            sqlite3_bind_text(stmt, 1, key.c_str(), int(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(stmt, 2, texts[size_t(i)].data(), int(texts[size_t(i)].size()), SQLITE_STATIC);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    const double ms = t.ms();
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return kRecords / (ms / 1000.0);
}

double benchLevelDbPut(const QString &dir, const std::vector<std::string> &texts, int batch)
{
    leveldb::DB *db = nullptr;
    leveldb::Options options;
    options.create_if_missing = true;
    leveldb::DB::Open(options, QString(dir + "/put%1.ldb").arg(batch).toStdString(), &db);
    Timer t;
    for (int start = 0; start < kRecords; start += batch) {
        leveldb::WriteBatch wb;
        for (int i = start; i < start + batch; ++i)
            wb.Put("p" + std::to_string(i), texts[size_t(i)]);
        db->Write(leveldb::WriteOptions(), &wb);
    }
    const double ms = t.ms();
    delete db;
    return kRecords / (ms / 1000.0);
}

// A box file of the records, each written `copies` times (the last copy live).
qint64 writeRawBox(const QString &path, const std::vector<StoredValue> &values, int copies)
{
    DorvekImpl registry;
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (int c = 0; c < copies; ++c) {
        for (int start = 0; start < kRecords; start += 1000) {
            BinaryWriterImpl w(registry);
            for (int i = start; i < start + 1000; ++i)
                w.writeFrame(*Frame::make(Key(QString("p%1").arg(i)), values[size_t(i)]));
            f.write(w.toBytes().data(), w.toBytes().size());
        }
    }
    return f.size();
}

double readAndCheckCrcs(const QString &path)
{
    Timer t;
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    qint64 pos = 0;
    uint32_t sink = 0;
    while (pos + 8 <= bytes.size()) {
        uint32_t len;
        std::memcpy(&len, bytes.constData() + pos, 4);
        sink ^= Crc32::compute(bytes.constData(), pos, len - 4);
        pos += len;
    }
    const double ms = t.ms();
    if (sink == 0x12345678)
        std::puts("");
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString dir = tmp.path();

    std::vector<StoredValue> values;
    std::vector<std::string> texts;
    values.reserve(kRecords);
    texts.reserve(kRecords);
    qint64 encodedBytes = 0;
    DorvekImpl registry;
    for (int i = 0; i < kRecords; ++i) {
        const Json j = productJson(i);
        values.push_back(cache::toStoredValue(j));
        texts.push_back(j.dump());
        if (i < 1000) {
            BinaryWriterImpl w(registry);
            w.write(values.back());
            encodedBytes += w.toBytes().size();
        }
    }
    std::printf("records: %d product-like maps of %zu fields, about %lld bytes each encoded\n\n", kRecords,
                values[0].toMap().entries().size(), encodedBytes / 1000);

    for (int batch : {100, 1000}) {
        const double s = benchStorePut(dir, values, batch);
        const double q = benchSqlitePut(dir, texts, batch);
        const double l = benchLevelDbPut(dir, texts, batch);
        rows.push_back({QString("putAll, batches of %1 (records/s)").arg(batch), num(s), num(q), num(l),
                        "store/SQLite " + ratio(s, q) + ", store/LevelDB " + ratio(s, l)});
    }

    for (int copies : {1, 2}) {
        const QString name = copies == 1 ? "fresh" : "halfobsolete";
        const QString path = dir + "/" + name + ".dorvek";
        writeRawBox(path, values, copies);
        const double raw = readAndCheckCrcs(path);
        DorvekImpl store;
        store.init(dir);
        Timer t;
        auto box = async::waitFor(store.openBox(name));
        const double ms = t.ms();
        rows.push_back({QString("open 100000 records, %1 (ms)").arg(copies == 1 ? "fresh" : "50 % obsolete"), num(ms, 1), "", "",
                        "read + CRC alone " + num(raw, 1) + " ms, ratio " + ratio(ms, raw)});
        if (copies == 1) {
            QRandomGenerator rng(1);
            Timer g;
            qint64 hits = 0;
            for (int i = 0; i < kRecords; ++i)
                hits += box->get(QString("p%1").arg(rng.bounded(kRecords))) ? 1 : 0;
            const double gms = g.ms();
            Timer w;
            qint64 n = 0;
            for (const Key &k : box->keys())
                n += k.text().size();
            const double wms = w.ms();
            rows.push_back({"random get of present keys (gets/s)", num(kRecords / (gms / 1000.0)), "", "", QString("%1 hits").arg(hits)});
            rows.push_back({"full key walk of 100000 keys (ms)", num(wms, 2), "", "", ""});
        } else {
            const qint64 before = QFileInfo(path).size();
            Timer c;
            async::waitFor(box->compact());
            const double cms = c.ms();
            rows.push_back({"compact 100000 records, 50 % obsolete (ms)", num(cms, 1), "", "",
                            QString("bytes %1 -> %2").arg(before).arg(QFileInfo(path).size())});
        }
        async::waitFor(box->close());
    }

    {
        QByteArray buffer(64 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator rng(3);
        for (qsizetype i = 0; i < buffer.size(); i += 4) {
            const quint32 v = rng.generate();
            std::memcpy(buffer.data() + i, &v, 4);
        }
        Timer a;
        const uint32_t ours = Crc32::compute(buffer.constData(), 0, buffer.size());
        const double ams = a.ms();
        Timer b;
        const uLong theirs = crc32(0L, reinterpret_cast<const Bytef *>(buffer.constData()), uInt(buffer.size()));
        const double bms = b.ms();
        const double mb = buffer.size() / 1e6;
        rows.push_back({"CRC-32 of 64 MiB (MB/s)", num(mb / (ams / 1000.0)), "", "",
                        QString("zlib %1 MB/s, ratio %2%3").arg(num(mb / (bms / 1000.0)), ratio(bms, ams), ours == theirs ? "" : " MISMATCH")});
    }

    std::printf("%-46s %14s %14s %14s  %s\n", "measure", "store", "SQLite", "LevelDB", "notes");
    std::printf("%s\n", QByteArray(130, '-').constData());
    for (const Row &r : rows)
        std::printf("%-46s %14s %14s %14s  %s\n", qPrintable(r.name), qPrintable(r.store), qPrintable(r.sqlite),
                    qPrintable(r.leveldb), qPrintable(r.note));
    return 0;
}
