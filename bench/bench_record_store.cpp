// Record store figures, side by side with SQLite and LevelDB on the same
// product-like records. Each side encodes its values inside the timed loop:
// the store its binary frames, SQLite and LevelDB the JSON text. Every figure
// of a ratio comes from this one process, one right after the other.
//
// Durability is not the same on the three sides; each runs as shipped:
// - the store appends each batch with one write and syncs nothing but its
//   lock file when the box opens (a batch survives a crash of the program,
//   not a power cut);
// - SQLite runs in WAL mode with synchronous=NORMAL, one transaction per
//   batch: it syncs the log at every checkpoint;
// - LevelDB runs with its default options (no sync per write): it syncs each
//   table file and its manifest as it compacts.
// The putAll rows print how many syncs each side made in its pass (fsync and
// fdatasync calls of the process, counted below).
//
// Rows that other tools pick up have a fixed label and one line each:
//   "Opening 100 000 records / bare read + CRC of the same file"
//   "Memory per opened record (KB)"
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
#include <QTimer>

#include <leveldb/db.h>
#include <leveldb/write_batch.h>
#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// Counts every allocation of the process (Qt's containers call malloc
// directly) while `counting` is on; glibc's own functions do the work.
// AddressSanitizer replaces malloc itself: memory taken from glibc behind its
// back would be freed by its own free, so under it nothing is counted.
#if defined(__SANITIZE_ADDRESS__)
#define QUENFOLD_COUNTS_ALLOCATIONS 0
#else
#define QUENFOLD_COUNTS_ALLOCATIONS 1
#endif
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
}
namespace {
std::atomic<bool> counting = false;
std::atomic<long long> allocations = 0;
std::atomic<long long> allocatedBytes = 0;
inline void count(size_t n)
{
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
        allocatedBytes.fetch_add(qint64(n), std::memory_order_relaxed);
    }
}
} // namespace
#if QUENFOLD_COUNTS_ALLOCATIONS
extern "C" {
void *malloc(size_t n)
{
    count(n);
    return __libc_malloc(n);
}
void *calloc(size_t n, size_t size)
{
    count(n * size);
    return __libc_calloc(n, size);
}
void *realloc(void *p, size_t n)
{
    count(n);
    return __libc_realloc(p, n);
}
}
#endif

// Counts the syncs of the process (SQLite and LevelDB call these through the
// C library; so does the store's flush).
namespace {
std::atomic<long long> syncs = 0;
}
extern "C" {
int fsync(int fd)
{
    syncs.fetch_add(1, std::memory_order_relaxed);
    return int(syscall(SYS_fsync, fd));
}
int fdatasync(int fd)
{
    syncs.fetch_add(1, std::memory_order_relaxed);
    return int(syscall(SYS_fdatasync, fd));
}
}

using namespace record_store;

namespace {

constexpr int kRecords = 100000;

Json productJson(int i)
{
    Json p = Json::object();
    p["id"] = 1000000 + i;
    p["uid"] = QString("3f1c%1-aa19-4c1e-9d2b-77e0c0de%2")
                   .arg(i, 8, 16, QChar('0'))
                   .arg(i % 10000, 4, 10, QChar('0'))
                   .toStdString();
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

struct Timer
{
    QElapsedTimer t;
    Timer() { t.start(); }
    double ms() const { return double(t.nsecsElapsed()) / 1e6; }
};

struct Row
{
    QString name;
    QString store, sqlite, leveldb, note;
};
std::vector<Row> rows;

QString num(double v, int prec = 0) { return QString::number(v, 'f', prec); }

void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("benchmark step failed: ") + what);
}
void checkSqlite(int rc, int expected, sqlite3 *db, const char *what)
{
    if (rc != expected)
        throw std::runtime_error(std::string("SQLite ") + what + ": " + (db ? sqlite3_errmsg(db) : "?"));
}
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

double benchSqlitePut(const QString &dir, const std::vector<Json> &values, int batch)
{
    sqlite3 *db = nullptr;
    checkSqlite(sqlite3_open(QString(dir + "/put%1.sqlite").arg(batch).toUtf8().constData(), &db), SQLITE_OK, db,
                "open");
    checkSqlite(
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; CREATE TABLE kv(k TEXT PRIMARY KEY, v BLOB);",
                     nullptr, nullptr, nullptr),
        SQLITE_OK, db, "setup");
    sqlite3_stmt *stmt = nullptr;
    checkSqlite(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv(k, v) VALUES(?, ?)", -1, &stmt, nullptr), SQLITE_OK,
                db, "prepare");
    Timer t;
    for (int start = 0; start < kRecords; start += batch) {
        checkSqlite(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK, db, "BEGIN");
        for (int i = start; i < start + batch; ++i) {
            const std::string key = "p" + std::to_string(i);
            const std::string text = values[size_t(i)].dump();
            checkSqlite(sqlite3_bind_text(stmt, 1, key.c_str(), int(key.size()), SQLITE_TRANSIENT), SQLITE_OK, db,
                        "bind");
            checkSqlite(sqlite3_bind_blob(stmt, 2, text.data(), int(text.size()), SQLITE_TRANSIENT), SQLITE_OK, db,
                        "bind");
            checkSqlite(sqlite3_step(stmt), SQLITE_DONE, db, "step");
            checkSqlite(sqlite3_reset(stmt), SQLITE_OK, db, "reset");
        }
        checkSqlite(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK, db, "COMMIT");
    }
    const double ms = t.ms();
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return kRecords / (ms / 1000.0);
}

double benchLevelDbPut(const QString &dir, const std::vector<Json> &values, int batch)
{
    leveldb::DB *db = nullptr;
    leveldb::Options options;
    options.create_if_missing = true;
    const leveldb::Status opened
        = leveldb::DB::Open(options, QString(dir + "/put%1.ldb").arg(batch).toStdString(), &db);
    check(opened.ok(), "LevelDB open");
    Timer t;
    for (int start = 0; start < kRecords; start += batch) {
        leveldb::WriteBatch wb;
        for (int i = start; i < start + batch; ++i)
            wb.Put("p" + std::to_string(i), values[size_t(i)].dump());
        check(db->Write(leveldb::WriteOptions(), &wb).ok(), "LevelDB write");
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
    check(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "create box file");
    for (int c = 0; c < copies; ++c) {
        for (int start = 0; start < kRecords; start += 1000) {
            BinaryWriterImpl w(registry);
            for (int i = start; i < start + 1000; ++i)
                w.writeFrame(*Frame::make(Key(QString("p%1").arg(i)), values[size_t(i)]));
            check(f.write(w.toBytes().data(), w.toBytes().size()) == w.toBytes().size(), "write box file");
        }
    }
    return f.size();
}

double readAndCheckCrcs(const QString &path)
{
    Timer t;
    QFile f(path);
    check(f.open(QIODevice::ReadOnly), "read box file");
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

// Resident memory of the process.
qint64 residentBytes()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// Our CRC against zlib's on `size` bytes, repeated to about 64 MiB of work.
void benchCrc(qsizetype size, const QString &label)
{
    QByteArray buffer(size, Qt::Uninitialized);
    QRandomGenerator rng(3);
    for (qsizetype i = 0; i < size; ++i)
        buffer[i] = char(rng.bounded(256));
    const qint64 rounds = std::max<qint64>(1, (qint64(64) << 20) / size);
    uint32_t ours = 0;
    uLong theirs = 0;
    Timer a;
    for (qint64 r = 0; r < rounds; ++r)
        ours ^= Crc32::compute(buffer.constData(), 0, buffer.size()) + uint32_t(r);
    const double ams = a.ms();
    Timer b;
    for (qint64 r = 0; r < rounds; ++r)
        theirs ^= crc32_z(0L, reinterpret_cast<const Bytef *>(buffer.constData()), z_size_t(buffer.size())) + uLong(r);
    const double bms = b.ms();
    const double mb = double(size) * double(rounds) / 1e6;
    rows.push_back({"CRC-32 of " + label + " (MB/s)", num(mb / (ams / 1000.0)), "", "",
                    QString("zlib %1 MB/s; ours/zlib %2 (goal >= 0.9)%3")
                        .arg(num(mb / (bms / 1000.0)), ratio(bms, ams), uint32_t(theirs) == ours ? "" : " MISMATCH")});
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString dir = tmp.path();

    std::vector<StoredValue> values;
    std::vector<Json> jsons;
    values.reserve(kRecords);
    jsons.reserve(kRecords);
    qint64 encodedBytes = 0;
    qint64 jsonBytes = 0;
    DorvekImpl registry;
    for (int i = 0; i < kRecords; ++i) {
        jsons.push_back(productJson(i));
        values.push_back(cache::toStoredValue(jsons.back()));
        BinaryWriterImpl w(registry);
        w.write(values.back());
        encodedBytes += w.toBytes().size();
        jsonBytes += qint64(jsons.back().dump().size());
    }
    std::printf("records: %d product-like maps of %zu fields\n", kRecords, values[0].toMap().entries().size());
    std::printf("value sizes: store %lld bytes a record (binary), SQLite and LevelDB %lld bytes (JSON text)\n\n",
                encodedBytes / kRecords, jsonBytes / kRecords);

    for (int batch : {100, 1000}) {
        long long before = syncs;
        const double s = benchStorePut(dir, values, batch);
        const long long storeSyncs = syncs - before;
        before = syncs;
        const double q = benchSqlitePut(dir, jsons, batch);
        const long long sqliteSyncs = syncs - before;
        before = syncs;
        const double l = benchLevelDbPut(dir, jsons, batch);
        const long long levelDbSyncs = syncs - before;
        const QString goal = batch == 100 ? "goal >= 1.5x / >= 0.8x" : "goal >= 1.8x / >= 0.6x";
        rows.push_back({QString("putAll, batches of %1 (records/s)").arg(batch), num(s), num(q), num(l),
                        "store/SQLite " + ratio(s, q) + ", store/LevelDB " + ratio(s, l) + " (" + goal + "); syncs "
                            + QString("%1 / %2 / %3").arg(storeSyncs).arg(sqliteSyncs).arg(levelDbSyncs)});
    }

    {
        const QString path = dir + "/fresh.dorvek";
        const qint64 size = writeRawBox(path, values, 1);
        const double raw = readAndCheckCrcs(path);
        DorvekImpl store;
        store.init(dir);
        // A 1 ms timer on the event loop: the longest gap between its ticks
        // is how long the window would have been frozen.
        QElapsedTimer sinceTick;
        double longestGap = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        sinceTick.start();
        ticker.start();
        malloc_trim(0);
        const qint64 memoryBefore = residentBytes();
        allocations = 0;
        allocatedBytes = 0;
        counting = true;
        Timer t;
        auto box = async::waitFor(store.openBox("fresh"));
        const double ms = t.ms();
        counting = false;
        ticker.stop();
        malloc_trim(0);
        const double perRecord = double(residentBytes() - memoryBefore) / kRecords;
        rows.push_back({"Opening 100 000 records / bare read + CRC of the same file", ratio(ms, raw), "", "",
                        "open " + num(ms, 1) + " ms, read + CRC " + num(raw, 1) + " ms (goal <= 3x); file "
                            + num(size / 1e6, 1) + " MB"});
        rows.push_back({"Memory per opened record (KB)", num(perRecord / 1024.0, 2), "", "",
                        "resident memory the open box added (goal < 1.5 KB); " + num(double(size) / kRecords, 0)
                            + " bytes a record on disk"});
        if (QUENFOLD_COUNTS_ALLOCATIONS)
            rows.push_back({"  allocations at open, per record", num(double(allocations) / kRecords, 1), "", "",
                            num(allocatedBytes / 1e6, 0) + " MB requested in all"});
        else
            rows.push_back({"  allocations at open, per record", "-", "", "", "not counted under AddressSanitizer"});
        rows.push_back({"  longest event-loop stall during open (ms)", num(longestGap, 1), "", "",
                        "the file work runs on the box's worker thread"});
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
        rows.push_back({"random get of present keys (gets/s)", num(kRecords / (gms / 1000.0)), "", "",
                        QString("%1 hits").arg(hits)});
        rows.push_back({"full key walk of 100000 keys (ms)", num(wms, 2), "", "", ""});
        async::waitFor(box->close());
    }
    {
        // Compaction of a file whose first copy of every record is obsolete
        // (the opening is not timed: its figure would depend on the memory the
        // fresh opening left behind).
        const QString path = dir + "/halfobsolete.dorvek";
        writeRawBox(path, values, 2);
        DorvekImpl store;
        store.init(dir);
        auto box = async::waitFor(store.openBox("halfobsolete"));
        const qint64 before = QFileInfo(path).size();
        Timer c;
        async::waitFor(box->compact());
        const double cms = c.ms();
        rows.push_back({"compact 100000 records, 50 % obsolete (ms)", num(cms, 1), "", "",
                        QString("bytes %1 -> %2").arg(before).arg(QFileInfo(path).size())});
        async::waitFor(box->close());
    }

    // Inputs of Crc32::kZlibThreshold bytes or more go to zlib's crc32_z, so
    // longer rows would only compare zlib with itself.
    benchCrc(64, "64 B");

    std::printf("%-60s %14s %14s %14s  %s\n", "measure", "store", "SQLite", "LevelDB", "notes");
    std::printf("%s\n", QByteArray(140, '-').constData());
    for (const Row &r : rows)
        std::printf("%-60s %14s %14s %14s  %s\n", qPrintable(r.name), qPrintable(r.store), qPrintable(r.sqlite),
                    qPrintable(r.leveldb), qPrintable(r.note));
    std::printf("\nCRC-32: inputs of %lld bytes or more use zlib's crc32_z; the row above is our table.\n",
                (long long)Crc32::kZlibThreshold);
    std::printf("Durability: the store syncs only its lock file when a box opens; SQLite (WAL, synchronous=NORMAL) "
                "syncs at checkpoints; LevelDB "
                "(default options) syncs table files as it compacts. Syncs are counted per putAll pass "
                "(store / SQLite / LevelDB).\n");
    return 0;
}
