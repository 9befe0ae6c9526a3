/*
 * Exercises boxes on real files, in a new folder for each test: writing and reopening, recovery of
 * damaged files, compaction, locking, arena memory and the cache front. The usual path is that a
 * DorvekImpl receives the folder and opens a box, the box is changed and closed, and another
 * opening of the same files shows what reached the disk. The close has to come first, because an
 * open box holds a lock that refuses other stores. Tests of failures and timing pass in a
 * FaultyFileSystem whose hooks throw or block; tests of damaged files build the bytes themselves
 * and write them before opening.
 */
#include "platform/async.h"
#include "platform/clock.h"
#include "record_store/adapters/value_types.h"
#include "record_store/binary/binary_writer_impl.h"
#include "record_store/box/box_impl.h"
#include "record_store/box/dorvek_impl.h"
#include "record_store/crypto/crc32.h"
#include "record_store/util/dorvek_error.h"
#include "record_store/util/logger.h"
#include "record_store_test_util.h"
#include "shared/cache/cache_timeout_error.h"
#include "shared/cache/local_cache_storage.h"
#include "support/test_environment.h"

#include <QFileInfo>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cerrno>

using namespace record_store;
using rstest::hex;

namespace {
// Encodes one frame with the real writer, so that a test can build a box file without opening a
// box. The registry is there for the writer's constructor and needs no folder.
QByteArray frameBytes(const Frame &f)
{
    DorvekImpl registry;
    BinaryWriterImpl w(registry);
    w.writeFrame(f);
    return w.toBytes().toByteArray();
}
// Puts a correct length and checksum around a handmade body, so that the opening gets past the
// corruption checks and meets the body itself. The length counts its own 4 bytes and the 4 of the
// checksum: a body of 4 bytes gives 4 + 8 = 12, the size of the whole frame.
QByteArray withCrc(QByteArray body)
{
    QByteArray out(4, 0);
    const uint32_t len = uint32_t(body.size() + 8);
    std::memcpy(out.data(), &len, 4);
    out += body;
    // The checksum covers the length field and the body, so it has to be computed after both are
    // in place and before it is appended itself.
    const uint32_t crc = Crc32::compute(out.constData(), 0, out.size());
    out.append(reinterpret_cast<const char *>(&crc), 4);
    return out;
}
// Reaches what the tests need beyond the Box interface, such as frames, the count of obsolete
// entries and the keystore. The result is null when the box is of another class.
std::shared_ptr<BoxImpl> asImpl(const std::shared_ptr<Box> &b) { return std::dynamic_pointer_cast<BoxImpl>(b); }
} // namespace

// QtTest runs each private slot as a test, with init before it and cleanup after it. A slot ending
// in _data fills the table for the slot of the same name, which then runs once per row, each row
// with its own folder.
class TestBox : public QObject
{
    Q_OBJECT
    QString dir;
    // Grows over the whole run and is not reset between tests, so no two tests or rows share a
    // folder and its leftover files.
    int counter = 0;

    QString freshDir()
    {
        const QString d = testenv::root() + "/boxes" + QString::number(++counter);
        QDir().mkpath(d);
        return d;
    }

private slots:
    void init() { dir = freshDir(); }
    // Runs after a failed test as well. The clock scale and the log sink outlive a test, and the
    // sinks set here hold references to local variables of the test, so both must be reset before
    // the next one starts.
    void cleanup()
    {
        Clock::reset();
        Logger::setInfoSink({});
    }

    void writesChangeMemoryAtOnceAndReachTheFile()
    {
        DorvekImpl store;
        // The trailing slash is deliberate: the path checked below must contain a single slash,
        // and the box name in lower case.
        store.init(dir + "/");
        auto box = async::waitFor(store.openBox("Things"));
        QCOMPARE(box->path().value(), dir + "/things.dorvek");
        QVERIFY(!box->get("a"));
        // The write is not awaited yet, so the next check sees the value in memory while the work
        // on the file may still be under way.
        auto pending = box->put("a", StoredValue::text("hi"));
        QCOMPARE(box->get("a")->toText(), QString("hi"));
        async::waitFor(std::move(pending));
        async::waitFor(box->putAll({{Key(3), StoredValue::integer(1)}, {Key("b"), StoredValue()}}));
        // Three records exist here: "a", 3 and "b". Deleting "b" twice and a key that was not
        // there removes just one, which leaves 2.
        async::waitFor(box->deleteAll({"b", "b", "absent"}));
        QCOMPARE(box->length(), 2);
        // Keys come in sorted order, integers before texts: 3 is first although "a" was written
        // earlier.
        QCOMPARE(box->keys().front().toInt(), 3);
        async::waitFor(box->close());
        QVERIFY(!QFile::exists(dir + "/things.lock"));

        // A second store has none of the first one's memory, so what it returns must have come
        // from the file.
        DorvekImpl again;
        again.init(dir);
        auto reopened = async::waitFor(again.openBox("things"));
        QCOMPARE(reopened->length(), 2);
        QCOMPARE(reopened->get("a")->toText(), QString("hi"));
        QVERIFY(!reopened->containsKey("b"));
        async::waitFor(reopened->close());
    }

    void closedBoxRefusesEverything()
    {
        DorvekImpl store;
        store.init(dir);
        auto box = async::waitFor(store.openBox("c"));
        async::waitFor(box->close());
        async::waitFor(box->close()); // a second close does nothing
        QVERIFY_THROWS_EXCEPTION(DorvekError, box->get("a"));
        QVERIFY_THROWS_EXCEPTION(DorvekError, box->length());
        // Caught by hand because the macro checks the type of the exception, while here the
        // message matters too.
        try {
            async::waitFor(box->put("a", StoredValue()));
            QFAIL("no error");
        } catch (const DorvekError &e) {
            QCOMPARE(e.message(), QString("Box has already been closed."));
        }
        QVERIFY_THROWS_EXCEPTION(DorvekError, async::waitFor(box->clear()));
        QVERIFY(!store.isBoxOpen("c"));
    }

    // Each row lies just outside a limit: 256 characters where 255 fit, -1 below zero, 2^32 one
    // above the largest unsigned 32-bit number, and 256 digits where 255 fit.
    void valuesTheFormatCannotHoldAreRefusedBeforeMemoryChanges_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("long text key") << 0;
        QTest::newRow("negative key") << 1;
        QTest::newRow("key beyond 32 bits") << 2;
        QTest::newRow("big integer over 255 digits") << 3;
    }
    void valuesTheFormatCannotHoldAreRefusedBeforeMemoryChanges()
    {
        QFETCH(int, which);
        DorvekImpl store;
        store.init(dir);
        auto box = async::waitFor(store.openBox("limits"));
        QList<BoxEvent> events;
        box->watch([&](const BoxEvent &e) { events << e; });
        // The valid entry goes first, so a length of 0 afterwards shows that the batch is refused
        // as a whole and not just from the bad entry on.
        Box::Entries entries{{Key("fine"), StoredValue::integer(1)}};
        switch (which) {
        case 0: entries.emplace_back(Key(QString(256, 'k')), StoredValue()); break;
        case 1: entries.emplace_back(Key(-1), StoredValue()); break;
        case 2: entries.emplace_back(Key(qint64(1) << 32), StoredValue()); break;
        case 3: entries.emplace_back(Key("big"), StoredValue::make<BigIntValue>(QString(256, '9'))); break;
        }
        QVERIFY_THROWS_EXCEPTION(DorvekError, async::waitFor(box->putAll(entries)));
        QCOMPARE(box->length(), 0);
        QCOMPARE(QFileInfo(*box->path()).size(), 0);
        // Lets the event loop run for a moment, so that an event delivered late would be caught as
        // well.
        QTest::qWait(5);
        QVERIFY(events.isEmpty());
        async::waitFor(box->close());
    }

    void textsThatAreNotUnicodeAreRefusedAndTheRestReadBackAsAccepted()
    {
        DorvekImpl store;
        store.init(dir);
        auto box = async::waitFor(store.openBox("texts"));
        const Box::Entries accepted{
            {Key("ascii"), StoredValue::text("plain text long enough for a node")},
            {Key("latin1"), StoredValue::text(QString::fromUtf8("número ÿ, descripción larga del producto"))},
            {Key("wide"), StoredValue::text(QString::fromUtf8("ITBMS 7% € 日本 and more than thirty-two bytes"))},
            {Key("pair"), StoredValue::text(QString::fromUtf8("caja 📦"))},
            {Key("pair list"), StoredValue::textList({QString::fromUtf8("📦"), "b"})},
        };
        async::waitFor(box->putAll(accepted));
        // Size after the accepted texts. The refused writes below must leave it unchanged, which
        // shows that nothing of them was appended, not even for a moment's later clean-up.
        const qint64 size = QFileInfo(*box->path()).size();

        // The two halves of a surrogate pair. High followed by low would be a valid character, so
        // the wrong-order case puts the low one first.
        const QChar high(0xD800), low(0xDC00);
        StoredMap keyedByLone;
        keyedByLone.insert(QString("k") + high, StoredValue::integer(1));
        StoredMap holdingLone;
        holdingLone.insert("name", StoredValue::list({StoredValue::text(QString("x") + low)}));
        // The same fault is placed directly in a text, in a list, in a set, in a map key and
        // inside a list within a map, so the check has to descend into containers and look at keys
        // as well as values.
        const std::vector<std::pair<const char *, StoredValue>> refused{
            {"high surrogate alone", StoredValue::text(QString("a") + high + "b")},
            {"low surrogate alone", StoredValue::text(QString(low) + "b")},
            {"pair in the wrong order", StoredValue::text(QString("long enough text ") + low + high)},
            {"high surrogate at the end", StoredValue::text(QString::fromUtf8("é") + high)},
            {"in a text list", StoredValue::textList({"fine", QString("a") + high})},
            {"in a text set", StoredValue::textSet({QString("a") + high})},
            {"as a map key", StoredValue::map(keyedByLone)},
            {"nested in a map", StoredValue::map(holdingLone)},
        };
        for (const auto &[what, value] : refused) {
            try {
                // The target is a key that already holds a value, so a refusal that came after the
                // change in memory would show as a lost or altered "ascii".
                async::waitFor(box->put("ascii", value));
                QFAIL(what);
            } catch (const DorvekError &e) {
                QVERIFY2(e.message() == "Texts must be valid Unicode: a lone surrogate cannot be stored.", what);
            }
            QVERIFY2(box->get("ascii")->deepEquals(accepted[0].second), what);
        }
        QCOMPARE(box->length(), qsizetype(accepted.size()));
        QCOMPARE(QFileInfo(*box->path()).size(), size);
        async::waitFor(box->close());

        DorvekImpl again;
        again.init(dir);
        auto reopened = async::waitFor(again.openBox("texts"));
        QCOMPARE(reopened->length(), qsizetype(accepted.size()));
        for (const auto &[key, value] : accepted)
            QVERIFY2(reopened->get(key)->deepEquals(value), qPrintable(key.toString()));
        async::waitFor(reopened->close());
    }

    // U+FEFF is a character that text decoders often drop at the start of their input. The rows
    // put it at the start, in the middle, at the end, alone and doubled, so that a loss in any of
    // these positions shows.
    void byteOrderMarksStayWhereTheyWereWritten_data()
    {
        const QString bom(QChar(0xFEFF));
        QTest::addColumn<QString>("text");
        QTest::newRow("at the start") << bom + "x";
        QTest::newRow("in the middle") << "x" + bom + "y";
        QTest::newRow("at the end") << "x" + bom;
        QTest::newRow("alone") << bom;
        QTest::newRow("doubled") << bom + bom + "x";
        QTest::newRow("before a long wide text") << bom + QString::fromUtf8("Descripción € del producto número 7");
    }
    void byteOrderMarksStayWhereTheyWereWritten()
    {
        // Every place a text can take, beside the same text without the marks.
        QFETCH(QString, text);
        QString plain = text;
        // For the row "alone" nothing remains after the removal, so that row also stores an empty
        // key and an empty text.
        plain.remove(QChar(0xFEFF));
        StoredMap both;
        both.insert(text, StoredValue::text(text));
        both.insert(plain, StoredValue::text(plain));
        StoredMap ids;
        ids.insert("id", StoredValue::integer(1));
        // This key differs from "id" by the mark alone. If reading dropped the mark, both entries
        // would fall on one key and the map would hold 1 entry instead of 2.
        ids.insert(QChar(0xFEFF) + QString("id"), StoredValue::integer(2));
        const Box::Entries entries{
            {Key(text), StoredValue::text(text)},
            {Key(plain), StoredValue::text(plain)},
            {Key("text list"), StoredValue::textList({text, plain})},
            {Key("text set"), StoredValue::textSet({text, plain})},
            {Key("map"), StoredValue::map(both)},
            {Key("list"), StoredValue::list({StoredValue::text(text), StoredValue::map(both)})},
            {Key("ids"), StoredValue::map(ids)},
        };
        {
            // The inner block ends the first store before the second one opens the files, so the
            // values below cannot come from its memory.
            DorvekImpl store;
            store.init(dir);
            auto box = async::waitFor(store.openBox("marks"));
            async::waitFor(box->putAll(entries));
            async::waitFor(box->close());
        }
        DorvekImpl again;
        again.init(dir);
        auto reopened = async::waitFor(again.openBox("marks"));
        QCOMPARE(reopened->length(), qsizetype(entries.size()));
        for (const auto &[key, value] : entries)
            QVERIFY2(reopened->get(key)->deepEquals(value), qPrintable(key.toString()));
        QCOMPARE(reopened->get(text)->toText(), text);
        // Kept in a variable because readIds may refer into this value; a temporary would be gone
        // by the next line.
        const StoredValue idsValue = *reopened->get("ids");
        const StoredMap &readIds = idsValue.toMap();
        QCOMPARE(readIds.size(), 2);
        QCOMPARE(readIds.find("id")->toInt(), qint64(1));
        QCOMPARE(readIds.find(QChar(0xFEFF) + QString("id"))->toInt(), qint64(2));
        async::waitFor(reopened->close());
    }

    void failedAppendIsUndoneAndCutFromTheFile()
    {
        auto fs = std::make_shared<rstest::FaultyFileSystem>();
        DorvekImpl store(fs);
        store.init(dir);
        auto box = async::waitFor(store.openBox("fail"));
        async::waitFor(box->put("keep", StoredValue::text("old")));
        // The end of the last good frame, where the file must be cut back to and where the next
        // append must begin.
        const qint64 goodSize = QFileInfo(*box->path()).size();
        // The write puts half of the batch on disk, then fails.
        fs->beforeWrite = [](const QString &path, qint64 n, io::RandomAccessFile &f) {
            if (path.endsWith(".dorvek")) {
                const QByteArray half(int(n / 2), 'Z');
                f.write(half.constData(), half.size());
                throw io::FileSystemError("disk full", path, 28);
            }
        };
        // The batch replaces one key and adds another, so undoing it has to do two different
        // things: bring "old" back for "keep", and take "added" out again.
        QVERIFY_THROWS_EXCEPTION(
            io::FileSystemError,
            async::waitFor(box->putAll({{Key("keep"), StoredValue::text("new")}, {Key("added"), StoredValue()}})));
        QCOMPARE(box->get("keep")->toText(), QString("old"));
        QVERIFY(!box->containsKey("added"));
        QCOMPARE(QFileInfo(*box->path()).size(), goodSize);
        fs->beforeWrite = nullptr;
        async::waitFor(box->put("next", StoredValue::integer(2)));
        // The new frame starts exactly at the cut. Had the half batch stayed in between, the next
        // opening would stop at it and lose "next". The key sorts after "keep", so its frame is
        // the last one.
        QCOMPARE(asImpl(box)->getFrames().back()->offset, goodSize);
        async::waitFor(box->close());

        DorvekImpl again;
        again.init(dir);
        auto reopened = async::waitFor(again.openBox("fail"));
        QCOMPARE(reopened->length(), 2);
        QCOMPARE(reopened->get("keep")->toText(), QString("old"));
        async::waitFor(reopened->close());
    }

    // Finds the point where compaction starts by itself. The 70 records are written once and 60 of
    // them replaced, which leaves 60 obsolete frames and no compaction yet; the replacement number
    // 61 sets it off, and the count falls back to 0.
    void compactionThresholds()
    {
        DorvekImpl store;
        store.init(dir);
        auto box = asImpl(async::waitFor(store.openBox("compact")));
        Box::Entries first;
        for (int i = 0; i < 70; ++i)
            first.emplace_back(Key(i), StoredValue::integer(i));
        async::waitFor(box->putAll(first));
        for (int i = 0; i < 60; ++i)
            async::waitFor(box->put(i, StoredValue::integer(-i)));
        QCOMPARE(box->deletedEntries(), 60);
        const qint64 before = QFileInfo(*box->path()).size();
        async::waitFor(box->put(60, StoredValue::integer(-60)));
        QCOMPARE(box->deletedEntries(), 0);
        // The file shrinks although the same put also added a frame, since the obsolete ones are
        // gone.
        QVERIFY(QFileInfo(*box->path()).size() < before);
        // Offsets match the new file, and the next append goes to its end.
        qint64 expected = 0;
        auto frames = box->getFrames();
        // Put in file order, the frames must cover the file without gaps: the first begins at 0
        // and each next one where the one before ends, up to the size of the file.
        std::sort(frames.begin(), frames.end(), [](auto &a, auto &b) { return a->offset < b->offset; });
        for (const auto &f : frames) {
            QCOMPARE(f->offset, expected);
            expected += *f->length;
        }
        QCOMPARE(QFileInfo(*box->path()).size(), expected);
        async::waitFor(box->put("after", StoredValue::integer(1)));
        QCOMPARE(box->getFrames().back()->offset, expected);
        async::waitFor(box->close());

        DorvekImpl again;
        again.init(dir);
        auto reopened = async::waitFor(again.openBox("compact"));
        // 70 integer keys and "after" make 71. Key 5 was replaced and gives -5, while key 65 was
        // not touched and keeps 65.
        QCOMPARE(reopened->length(), 71);
        QCOMPARE(reopened->get(5)->toInt(), -5);
        QCOMPARE(reopened->get(65)->toInt(), 65);
        async::waitFor(reopened->close());
    }

    // Shows that the number of obsolete frames is not enough by itself. Here 100 of them, more
    // than the 61 that sufficed in compactionThresholds, stand against 1000 live records and
    // compaction stays away.
    void manyRecordsDoNotCompactBelowTheRatio()
    {
        DorvekImpl store;
        store.init(dir);
        auto box = asImpl(async::waitFor(store.openBox("ratio")));
        Box::Entries all;
        for (int i = 0; i < 1000; ++i)
            all.emplace_back(Key(i), StoredValue::integer(i));
        async::waitFor(box->putAll(all));
        // The values are the same as before, yet each rewrite still appends a frame and makes the
        // older one obsolete.
        Box::Entries again(all.begin(), all.begin() + 100);
        async::waitFor(box->putAll(again));
        QCOMPARE(box->deletedEntries(), 100);
        // Clearing empties the file, so there are no obsolete frames left to count either.
        async::waitFor(box->clear());
        QCOMPARE(box->deletedEntries(), 0);
        QCOMPARE(QFileInfo(*box->path()).size(), 0);
        async::waitFor(box->close());
    }

    void compactionKeepsWhatAnUndoneLaterWriteBringsBack()
    {
        // A write that began before the compaction ran and fails after it:
        // the value it displaced must still be in the compacted file.
        DorvekImpl store;
        store.init(dir);
        auto box = asImpl(async::waitFor(store.openBox("queued")));
        async::waitFor(box->put("k", StoredValue::text("O")));
        // The second write leaves the frame of "O" obsolete, which gives the compaction something
        // to drop.
        async::waitFor(box->put("k", StoredValue::text("O2")));
        // Changes memory without writing to the file, and so stands for a write still waiting for
        // its turn. From here "N" is the current value and "O2" lives on just for a possible undo.
        QVERIFY(box->keystore().beginTransaction({Frame::make("k", StoredValue::text("N"))}));
        async::waitFor(box->compact());
        // Brings "O2" back as the current value. The compaction must have copied its frame even
        // though it was not current then; otherwise the reopening below would not find it.
        box->keystore().cancelTransaction();
        QCOMPARE(box->get("k")->toText(), QString("O2"));
        async::waitFor(box->close());
        DorvekImpl again;
        again.init(dir);
        auto reopened = async::waitFor(again.openBox("queued"));
        QCOMPARE(reopened->get("k")->toText(), QString("O2"));
        async::waitFor(reopened->close());
    }

    // Each row gives the file, the number of records that survive and where the file is cut.
    // Recovery stops at the first damaged frame and does not look for good ones behind it: with
    // "a", a damaged b and an intact c, 1 record remains.
    void corruptionTable_data()
    {
        const QByteArray a = frameBytes(*Frame::make("a", StoredValue::text("hi")));
        const QByteArray b = frameBytes(*Frame::make(7, StoredValue::integer(42)));
        const QByteArray c = frameBytes(*Frame::make("c", StoredValue::boolean(true)));
        // Flipping one bit is sure to change the byte, so the checksum cannot match. The length
        // field is left alone, so the frame still has its proper bounds.
        auto flip = [](QByteArray bytes, int at) {
            bytes[at] = char(bytes[at] ^ 0x40);
            return bytes;
        };
        QByteArray shortLength = b;
        // A length counts itself and the checksum, 4 + 4 bytes, so 7 cannot belong to a frame.
        shortLength[0] = 7;
        QByteArray longLength = b;
        // Makes the frame claim 127 bytes. It is the last one in its file and much shorter, so the
        // claim runs past the end.
        longLength[0] = char(0x7F);

        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("records");
        QTest::addColumn<qint64>("cutAt"); // -1: file unchanged
        QTest::newRow("empty file") << QByteArray() << 0 << qint64(-1);
        QTest::newRow("intact") << a + b + c << 3 << qint64(-1);
        // Fewer than 4 bytes cannot even hold a length, so the file is cut back to the end of the
        // second frame.
        QTest::newRow("1 stray byte") << a + b + hex("01") << 2 << qint64(a.size() + b.size());
        QTest::newRow("3 stray bytes") << a + b + hex("01 02 03") << 2 << qint64(a.size() + b.size());
        QTest::newRow("length below 8") << a + shortLength + c << 1 << qint64(a.size());
        QTest::newRow("length past the end") << a + longLength << 1 << qint64(a.size());
        QTest::newRow("flipped key byte") << a + flip(b, 5) + c << 1 << qint64(a.size());
        QTest::newRow("flipped value byte") << a + flip(b, 12) + c << 1 << qint64(a.size());
        QTest::newRow("flipped crc byte") << a + flip(b, int(b.size()) - 2) + c << 1 << qint64(a.size());
    }
    void corruptionTable()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, records);
        QFETCH(qint64, cutAt);
        rstest::writeFile(dir + "/damaged.dorvek", file);
        QStringList info;
        Logger::setInfoSink([&](const QString &l) { info << l; });
        DorvekImpl store;
        store.init(dir);
        auto box = async::waitFor(store.openBox("damaged"));
        QCOMPARE(box->length(), records);
        const qint64 expectedSize = cutAt < 0 ? file.size() : cutAt;
        QCOMPARE(QFileInfo(dir + "/damaged.dorvek").size(), expectedSize);
        // The message must appear exactly when something was cut, so an intact or empty file has
        // to open without it.
        QCOMPARE(info.contains("Recovering corrupted box."), cutAt >= 0);
        async::waitFor(box->put("z", StoredValue::integer(1)));
        // The first append after a recovery must continue at the cut. "z" sorts behind the other
        // keys, so its frame is the last one.
        QCOMPARE(asImpl(box)->getFrames().back()->offset, expectedSize);
        async::waitFor(box->close());
    }

    // These frames have a correct length and checksum but a body that cannot be decoded. Unlike
    // damage, this must not be cut away: the opening fails and the file stays as it was.
    void intactButUndecodableFrameFailsTheOpening_data()
    {
        QTest::addColumn<QByteArray>("body");
        // The body is read as key kind 1, key length 1, the letter "a", then the type id of the
        // value, here 63 in hex.
        QTest::newRow("unknown type id") << hex("01 01 61 63");
        QTest::newRow("key kind 2") << hex("02 01 61 00");
        // The count says 16 (10 in hex) but 2 bytes follow before the checksum, so reading by the
        // count would leave the frame.
        QTest::newRow("count past the frame") << hex("01 01 61 04 10 00 00 00 68 69");
        QByteArray nested = hex("01 01 61");
        // Each round opens a list with one item and takes 5 bytes, 250,000 in all. Decoding has to
        // end with an exception; recursion that followed the data without a limit could exhaust
        // the stack.
        for (int i = 0; i < 50000; ++i)
            nested += hex("0A 01 00 00 00");
        QTest::newRow("lists nested 50 000 deep") << nested + hex("00");
    }
    void intactButUndecodableFrameFailsTheOpening()
    {
        QFETCH(QByteArray, body);
        // A good frame comes first, so a mistaken recovery would cut the file after it and the
        // comparison of the bytes would fail.
        const QByteArray file = frameBytes(*Frame::make("ok", StoredValue())) + withCrc(body);
        rstest::writeFile(dir + "/bad.dorvek", file);
        DorvekImpl store;
        store.init(dir);
        QVERIFY_THROWS_EXCEPTION(std::exception, async::waitFor(store.openBox("bad")));
        QCOMPARE(rstest::readFile(dir + "/bad.dorvek"), file); // not cut
        QVERIFY(!store.isBoxOpen("bad"));
        // The lock was released: the name can be tried again.
        rstest::writeFile(dir + "/bad.dorvek", frameBytes(*Frame::make("ok", StoredValue())));
        auto box = async::waitFor(store.openBox("bad"));
        QCOMPARE(box->length(), 1);
        async::waitFor(box->close());
    }

    void compactionFileRecovery()
    {
        const QByteArray a = frameBytes(*Frame::make("a", StoredValue::integer(1)));
        const QByteArray b = frameBytes(*Frame::make("b", StoredValue::integer(2)));
        // Only the compaction file: it becomes the box file.
        rstest::writeFile(dir + "/only.dorvekc", a);
        // Both: the compaction file is an unfinished one and goes.
        rstest::writeFile(dir + "/both.dorvek", a + b);
        // The compaction file lacks "b". Had it been taken in place of the box file, one record
        // would be found instead of 2.
        rstest::writeFile(dir + "/both.dorvekc", a);
        DorvekImpl store;
        store.init(dir);
        auto only = async::waitFor(store.openBox("only"));
        QCOMPARE(only->length(), 1);
        QVERIFY(!QFile::exists(dir + "/only.dorvekc"));
        auto both = async::waitFor(store.openBox("both"));
        QCOMPARE(both->length(), 2);
        QVERIFY(!QFile::exists(dir + "/both.dorvekc"));
        async::waitFor(only->close());
        async::waitFor(both->close());
    }

    void failedRenameKeepsTheOldFileUsable()
    {
        auto fs = std::make_shared<rstest::FaultyFileSystem>();
        DorvekImpl store(fs);
        store.init(dir);
        auto box = asImpl(async::waitFor(store.openBox("rename")));
        // Five writes to one key leave 4 obsolete frames, too few for an automatic compaction, so
        // the explicit calls below are the ones being tested.
        for (int i = 0; i < 5; ++i)
            async::waitFor(box->put("k", StoredValue::integer(i)));
        fs->beforeRename
            = [](const QString &from, const QString &) { throw io::FileSystemError("rename failed", from, 5); };
        QVERIFY_THROWS_EXCEPTION(io::FileSystemError, async::waitFor(box->compact()));
        QVERIFY(!QFile::exists(dir + "/rename.dorvekc"));
        fs->beforeRename = nullptr;
        // Shows that the old file is open for appending again after the failed rename.
        async::waitFor(box->put("k", StoredValue::integer(99)));
        async::waitFor(box->compact());
        // One live record remains, so a compaction that succeeded must have put its frame at the
        // very start of the file.
        QCOMPARE(box->getFrames().front()->offset, 0);
        async::waitFor(box->close());
        DorvekImpl again;
        again.init(dir);
        QCOMPARE(async::waitFor(again.openBox("rename"))->get("k")->toInt(), 99);
    }

    void directorySyncFailingAfterACompactionLosesNothing()
    {
        // The folder's sync fails right after a compaction's rename, and again
        // at the next flush: the records live in the renamed file from then on.
        auto fs = std::make_shared<rstest::FaultyFileSystem>();
        // Atomic because the hooks change the counters on the thread doing the file work while the
        // test reads them on its own.
        std::atomic<int> failingSyncs = 0;
        std::atomic<int> renames = 0;
        fs->beforeSyncDirectory = [&](const QString &path) {
            if (failingSyncs > 0) {
                --failingSyncs;
                throw io::FileSystemError("Cannot flush directory", path, EIO);
            }
        };
        fs->beforeRename = [&](const QString &, const QString &) { ++renames; };
        QStringList info;
        Logger::setInfoSink([&](const QString &l) { info << l; });
        auto record = [](int i, int round) {
            StoredMap m;
            m.insert("id", StoredValue::integer(i));
            m.insert("Name", StoredValue::text(QString("Producto %1, ronda %2").arg(i).arg(round)));
            return StoredValue::map(m);
        };
        DorvekImpl store(fs);
        store.init(dir);
        auto box = asImpl(async::waitFor(store.openBox("synced")));
        Box::Entries all;
        for (int i = 0; i < 300; ++i)
            all.emplace_back(Key(QString("r%1").arg(i)), record(i, 0));
        async::waitFor(box->putAll(all));
        async::waitFor(box->flush());

        // Set after the opening and the first flush, so that neither uses up a failure. The first
        // one is for the sync after the rename, the second for the flush that follows.
        failingSyncs = 2;
        int failedPuts = 0;
        int failedFlushes = 0;
        // Three rounds of 70 make 210 replacements. A compaction comes at each 61st, that is at
        // 61, 122 and 183, which gives the 3 renames checked at the end.
        for (int round = 1; round <= 3; ++round) {
            for (int i = 0; i < 70; ++i) {
                try {
                    async::waitFor(box->put(QString("r%1").arg(i), record(i, round)));
                } catch (const std::exception &) {
                    ++failedPuts;
                }
                // A put must succeed even when the sync after its compaction fails, but the flush
                // has to report that the folder could not be synced. Hence one failed flush and no
                // failed put.
                try {
                    async::waitFor(box->flush());
                } catch (const io::FileSystemError &e) {
                    ++failedFlushes;
                    QCOMPARE(e.osError(), EIO);
                }
            }
        }
        // The offsets follow the last compacted file.
        qint64 end = 0;
        for (const FramePtr &frame : box->getFrames())
            end = std::max(end, frame->offset + *frame->length);
        // Taken while the box is still open, so that the offsets in memory are compared with the
        // file they refer to.
        const qint64 size = QFileInfo(*box->path()).size();
        async::waitFor(box->close());

        DorvekImpl again;
        again.init(dir);
        auto reopened = async::waitFor(again.openBox("synced"));
        int intact = 0;
        for (int i = 0; i < 300; ++i) {
            const std::optional<StoredValue> value = reopened->get(QString("r%1").arg(i));
            // The first 70 records must hold their last round, 3; the others were written once, in
            // round 0.
            intact += value && value->deepEquals(record(i, i < 70 ? 3 : 0));
        }
        QCOMPARE(intact, 300);
        QCOMPARE(reopened->length(), 300);
        async::waitFor(reopened->close());
        QCOMPARE(failedPuts, 0);
        QCOMPARE(renames.load(), 3);
        QCOMPARE(failingSyncs.load(), 0); // the second failure went to a flush
        QCOMPARE(failedFlushes, 1);
        QCOMPARE(end, size);
        // The failure inside the compaction reaches no caller, so the log is where it must show.
        QVERIFY(std::any_of(info.begin(), info.end(),
                            [](const QString &l) { return l.contains("Cannot flush directory"); }));
    }

    void secondOpenerLeavesTheHoldersCompactionAlone()
    {
        // The holder's compaction waits in its first write to the compaction
        // file while another copy of the application tries to open the box.
        auto fs = std::make_shared<rstest::FaultyFileSystem>();
        // The file thread signals through copying that it is inside the compaction, then waits on
        // release. The wait ends after ten seconds in any case, so a failing test does not hang.
        QSemaphore copying, release;
        std::atomic<bool> held = false;
        std::atomic<int> renames = 0;
        fs->beforeRename = [&](const QString &, const QString &) { ++renames; };
        fs->beforeWrite = [&](const QString &path, qint64, io::RandomAccessFile &) {
            // The exchange gives false just once, so the first write to the compaction file is
            // held and the later ones pass.
            if (path.endsWith("shared.dorvekc") && !held.exchange(true)) {
                copying.release();
                release.tryAcquire(1, 10000);
            }
        };
        auto record = [](int i, int round) {
            StoredMap m;
            m.insert("Name", StoredValue::text(QString("Producto %1, ronda %2 ").arg(i).arg(round).repeated(20)));
            return StoredValue::map(m);
        };
        DorvekImpl holder(fs);
        holder.init(dir);
        auto box = asImpl(async::waitFor(holder.openBox("shared")));
        Box::Entries all;
        for (int i = 0; i < 300; ++i) // over 64000 bytes: the copy writes more than once
            all.emplace_back(Key(i), record(i, 0));
        async::waitFor(box->putAll(all));
        for (int i = 0; i < 60; ++i)
            async::waitFor(box->put(i, record(i, 1)));
        // The replacement number 61, which sets off the compaction. It is not awaited, because its
        // file work stops in the hook until the test releases it.
        auto compacting = box->put(60, record(60, 1));
        QTRY_COMPARE_WITH_TIMEOUT(copying.available(), 1, 10000);
        auto queued = box->put(61, record(61, 1)); // waits for the compaction

        DorvekImpl second;
        second.init(dir);
        // The second store sees a box file next to a compaction file, the state that
        // compactionFileRecovery cleans up. It has to fail on the lock before it gets that far, or
        // it would delete a file that the holder is still writing.
        for (int attempt = 0; attempt < 3; ++attempt)
            QVERIFY_THROWS_EXCEPTION(io::FileSystemError, async::waitFor(second.openBox("shared")));
        QVERIFY(QFile::exists(dir + "/shared.dorvekc"));
        release.release();
        async::waitFor(std::move(compacting));
        async::waitFor(std::move(queued));
        QCOMPARE(renames.load(), 1);
        QVERIFY(!QFile::exists(dir + "/shared.dorvekc"));
        async::waitFor(box->close());

        auto reopened = async::waitFor(second.openBox("shared"));
        QCOMPARE(reopened->length(), 300);
        // Keys 0 to 61 were replaced, the last of them by the queued write, so 62 records are at
        // round 1 and the rest at round 0.
        for (int i = 0; i < 300; ++i)
            QVERIFY2(reopened->get(i)->deepEquals(record(i, i <= 61 ? 1 : 0)), qPrintable(QString::number(i)));
        async::waitFor(reopened->close());
    }

    void aWriteDuringACompactionWaitsForItsFileToReopen()
    {
        // The compaction has closed the box file and holds in its folder's
        // sync (a busy disk) when the next write is given: the write waits
        // for the reopened file instead of failing as a closed box.
        auto fs = std::make_shared<rstest::FaultyFileSystem>();
        QSemaphore syncing, release;
        std::atomic<bool> held = false;
        fs->beforeSyncDirectory = [&](const QString &) {
            // Holds just the first sync of the folder; later ones pass, so the close at the end is
            // not delayed.
            if (!held.exchange(true)) {
                syncing.release();
                release.tryAcquire(1, 10000);
            }
        };
        auto record = [](int i, int round) {
            StoredMap m;
            m.insert("Name", StoredValue::text(QString("Producto %1, ronda %2").arg(i).arg(round)));
            return StoredValue::map(m);
        };
        DorvekImpl store(fs);
        store.init(dir);
        auto box = asImpl(async::waitFor(store.openBox("busy")));
        Box::Entries all;
        for (int i = 0; i < 100; ++i)
            all.emplace_back(Key(i), record(i, 0));
        async::waitFor(box->putAll(all));
        for (int i = 0; i < 60; ++i)
            async::waitFor(box->put(i, record(i, 1)));
        // The 61st replacement again starts the compaction. The test goes on once the file thread
        // reports that it has reached the sync.
        auto compacting = box->put(60, record(60, 1));
        QTRY_COMPARE_WITH_TIMEOUT(syncing.available(), 1, 10000);
        // Given while the compaction is still held, so it must be queued. Both results are awaited
        // after the release; waiting earlier would block until the hook's time limit.
        auto during = box->put(61, record(61, 1));
        release.release();
        async::waitFor(std::move(compacting));
        async::waitFor(std::move(during));
        async::waitFor(box->close());

        auto reopened = async::waitFor(store.openBox("busy"));
        QCOMPARE(reopened->length(), 100);
        for (int i = 0; i < 100; ++i)
            QVERIFY2(reopened->get(i)->deepEquals(record(i, i <= 61 ? 1 : 0)), qPrintable(QString::number(i)));
        async::waitFor(reopened->close());
    }

    void lockIsExclusiveAndOnlyTheHolderDeletesIt()
    {
        // Two stores in one process stand for two copies of the application, so the lock has to
        // keep them apart even here.
        DorvekImpl first, second;
        first.init(dir);
        second.init(dir);
        auto held = async::waitFor(first.openBox("locked"));
        QCOMPARE(rstest::readFile(dir + "/locked.lock"), QByteArray("{\"isolated\":false}"));
        QVERIFY_THROWS_EXCEPTION(io::FileSystemError, async::waitFor(second.openBox("locked")));
        // The failed opening closed its box without deleting the holder's lock file.
        QVERIFY(QFile::exists(dir + "/locked.lock"));
        QVERIFY(!second.isBoxOpen("locked"));
        // Closing by the holder removes the lock file, after which the store that was refused can
        // open the same box.
        async::waitFor(held->close());
        QVERIFY(!QFile::exists(dir + "/locked.lock"));
        auto now = async::waitFor(second.openBox("locked"));
        QVERIFY(now->isOpen());
        async::waitFor(now->close());
    }

    void storeFrontOpensOneObjectPerName()
    {
        DorvekImpl store;
        QVERIFY_THROWS_EXCEPTION(DorvekError, async::waitFor(store.openBox("x")));
        store.init(dir);
        // Both openings start before either is awaited and the names differ in case. They must
        // join into one object; two would compete for the same lock and append to the same file.
        auto one = store.openBox("order_history_cache_v1");
        auto two = store.openBox("ORDER_History_cache_v1");
        auto a = async::waitFor(std::move(one));
        auto b = async::waitFor(std::move(two));
        QCOMPARE(a.get(), b.get());
        QVERIFY(QFile::exists(dir + "/order_history_cache_v1.dorvek"));
        QVERIFY(QFile::exists(dir + "/order_history_cache_v1.lock"));
        // Exactly the box file and its lock file, so the other spelling of the name left nothing
        // behind.
        QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 2);
        async::waitFor(a->close());
    }

    void eventLoopRunsWhileALargeBoxOpens()
    {
        // A box of 20 000 records, written straight to its file.
        {
            // Writing the frames directly skips the box, so the opening is what the test exercises
            // and not 20,000 puts.
            DorvekImpl registry;
            BinaryWriterImpl w(registry);
            StoredMap record;
            record.insert("Name", StoredValue::text("Producto"));
            record.insert("PriceStd", StoredValue::floating(10.5));
            for (int i = 0; i < 20000; ++i)
                w.writeFrame(*Frame::make(Key(QString("p%1").arg(i)), StoredValue::map(record)));
            rstest::writeFile(dir + "/large.dorvek", w.toBytes().toByteArray());
        }
        // The box file's read waits until a timer of the event loop has
        // ticked three times; were the read done on the event loop, the timer
        // could not tick and the read would give up after ten seconds.
        auto fs = std::make_shared<rstest::FaultyFileSystem>();
        std::atomic<int> ticks = 0;
        std::atomic<int> ticksAtRead = -1;
        fs->beforeRead = [&](const QString &path) {
            // -1 means that no read has been measured yet. The first read of this file sets the
            // value and later reads return at once.
            if (!path.endsWith("large.dorvek") || ticksAtRead >= 0)
                return;
            QDeadlineTimer deadline(10000);
            while (ticks < 3 && !deadline.hasExpired())
                QThread::msleep(1);
            ticksAtRead = ticks.load();
        };
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start();
        DorvekImpl store(fs);
        store.init(dir);
        auto box = async::waitFor(store.openBox("large"));
        timer.stop();
        QVERIFY(ticksAtRead >= 3);
        QCOMPARE(box->length(), 20000);
        QCOMPARE(box->get("p19999")->toMap().find("Name")->toText(), QString("Producto"));
        async::waitFor(box->close());
    }

    // Follows the memory that texts decoded at opening share. It stays whole while many records
    // use it, shrinks when few are left, and is gone when the last is replaced. Values put by a
    // caller do not count towards it.
    void arenaFollowsTheRecordsStillReadFromTheFile()
    {
        // Texts past 32 bytes, so that the opening decodes them into the
        // arena; a list of maps; one record with more keys than maps share.
        auto record = [](int i, int round) {
            StoredMap label;
            label.insert("label",
                         StoredValue::text(QString("a label long enough for the arena, %1.%2").arg(i).arg(round)));
            StoredMap m;
            m.insert("name", StoredValue::text(QString("Producto de prueba número %1, ronda %2").arg(i).arg(round)));
            m.insert("title", StoredValue::text(QString::fromUtf8("Ωmega title of record %1 beyond Latin-1").arg(i)));
            m.insert("tags", StoredValue::list({StoredValue::map(label), StoredValue::integer(i)}));
            return StoredValue::map(m);
        };
        StoredMap manyKeys;
        for (int k = 0; k < 300; ++k)
            manyKeys.insert(QString("a key long enough to be held in the arena %1").arg(k), StoredValue::integer(k));
        const StoredValue wide = StoredValue::map(manyKeys);
        {
            // The file is written beforehand so that the box gets these values by reading them;
            // values put through the box would not be in the arena.
            DorvekImpl registry;
            BinaryWriterImpl w(registry);
            for (int i = 0; i < 1000; ++i)
                w.writeFrame(*Frame::make(Key(QString("p%1").arg(i)), record(i, 0)));
            w.writeFrame(*Frame::make(Key("wide"), wide));
            rstest::writeFile(dir + "/arena.dorvek", w.toBytes().toByteArray());
        }
        DorvekImpl store;
        store.init(dir);
        auto box = async::waitFor(store.openBox("arena"));
        const Keystore &keystore = asImpl(box)->keystore();
        const qint64 held = keystore.arenaBytes();
        QVERIFY(held > 0);
        // Puts the very value that was read, so "twin" and "p999" share it and both keep it in the
        // arena.
        async::waitFor(box->put("twin", *box->get("p999"))); // put as it was read
        auto replace = [&box, &record](int from, int to) {
            Box::Entries entries;
            for (int i = from; i < to; ++i)
                entries.emplace_back(Key(QString("p%1").arg(i)), record(i, 1));
            async::waitFor(box->putAll(entries));
        };
        // A failed check returns from this lambda and not from the test, but QtTest still counts
        // the test as failed.
        auto allReadBack = [&record](Box &b, int replaced, const StoredValue &wideValue) {
            for (int i = 0; i < 1000; ++i)
                QVERIFY2(b.get(QString("p%1").arg(i))->deepEquals(record(i, i < replaced ? 1 : 0)),
                         qPrintable(QString::number(i)));
            QVERIFY(b.get("wide")->deepEquals(wideValue));
        };

        // 600 of the 1000 numbered records are still as read, so the arena is left alone and its
        // size stays the same.
        replace(0, 400); // most of the arena still in use
        QCOMPARE(keystore.arenaBytes(), held);

        std::optional<StoredValue> kept = box->get("p998"); // a caller's copy
        // Now p900 to p999, "wide" and "twin" are what is left from the file, few enough for their
        // texts to be moved.
        replace(400, 900);
        // The survivors moved to a small arena; the copy still keeps the old one.
        QVERIFY(keystore.arenaBytes() > held);
        allReadBack(*box, 900, wide);
        QVERIFY(box->get("twin") == box->get("p999")); // still one value
        QCOMPARE(box->get("wide")->toMap().find(QString("a key long enough to be held in the arena 299"))->toInt(),
                 299);
        QVERIFY(kept->deepEquals(record(998, 0)));
        kept.reset();
        // The count is taken after one more write, now that no caller's copy holds the old arena.
        // What remains is the small one, at most a quarter of the first size.
        async::waitFor(box->put("p0", record(0, 1)));
        const qint64 survivors = keystore.arenaBytes();
        QVERIFY2(survivors > 0 && survivors <= held / 4, qPrintable(QString::number(survivors)));

        // Replaces or removes the last records read from the file. "twin" has to go as well, since
        // it shares its value with p999 and would keep the arena alive.
        replace(900, 1000);
        async::waitFor(box->put("wide", StoredValue::integer(1)));
        async::waitFor(box->deleteAll({"twin"}));
        QCOMPARE(keystore.arenaBytes(), 0);
        async::waitFor(box->close());

        DorvekImpl again;
        again.init(dir);
        auto reopened = async::waitFor(again.openBox("arena"));
        allReadBack(*reopened, 1000, StoredValue::integer(1));
        async::waitFor(reopened->close());
    }

    void openLimitFiresWhileTheFileWorkIsHeld()
    {
        Clock::setTimeScale(0.001); // the 30 s limit becomes 30 ms
        auto fs = std::make_shared<rstest::FaultyFileSystem>();
        QSemaphore release;
        // Holds the opening of the box file alone, so other files are not delayed.
        fs->beforeOpen = [&](const QString &path) {
            if (path.endsWith("held.dorvek"))
                release.tryAcquire(1, 10000);
        };
        DorvekImpl store(fs);
        LocalCacheStorage cache(store, [&store, this]() -> QCoro::Task<> {
            store.init(dir);
            co_return;
        });
        cache.setLogSink([](const QString &) {});
        // The time limit belongs to the cache front. It ends the caller's wait but not the opening
        // itself, which goes on in the store and is used below.
        QVERIFY_THROWS_EXCEPTION(cache::CacheTimeoutError, async::waitFor(cache.openBox("held")));
        // Once the file work goes on, the opening ends and its box is usable.
        release.release(10);
        auto box = async::waitFor(store.openBox("held"));
        async::waitFor(box->put("k", StoredValue::integer(1)));
        QCOMPARE(box->length(), 1);
        async::waitFor(box->close());
    }

    void boxFilesArePrivate()
    {
        // Boxes hold customers' names, tax ids and addresses.
        const QString home = testenv::root() + "/private" + QString::number(++counter) + "/boxes";
        DorvekImpl store;
        store.init(home);
        auto box = async::waitFor(store.openBox("bpartner_cache_v1"));
        async::waitFor(box->put("k", StoredValue::text("Ana")));
        const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        for (const char *file : {"/bpartner_cache_v1.dorvek", "/bpartner_cache_v1.lock"}) {
            const QFileInfo info(home + file);
            QVERIFY2(info.exists(), file);
            // Qt reports the rights of the current user beside those of the owner, so they are
            // masked out. What remains must be exactly reading and writing by the owner.
            QCOMPARE(info.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), owner);
        }
        const QFileInfo folder(home);
        QCOMPARE(folder.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
        async::waitFor(box->close());
    }

    void cacheFrontLogsAndKeepsItsOutcome()
    {
        DorvekImpl store;
        QStringList lines;
        LocalCacheStorage cache(store, [&store, this]() -> QCoro::Task<> {
            store.init(dir);
            co_return;
        });
        cache.setLogSink([&](const QString &l) { lines << l; });
        auto box = async::waitFor(cache.openBox("bpartner_cache_v1"));
        // Compares the whole list, so an extra line or another order fails too.
        QCOMPARE(lines, QStringList({"CACHE_OPEN_BEGIN bpartner_cache_v1", "CACHE_OPEN_OK bpartner_cache_v1"}));
        async::waitFor(box->close());
    }

    // A start that timed out is remembered: later calls fail with the same kind of error and do
    // not run the initializer again.
    void cacheFrontTimeOutIsSticky()
    {
        Clock::setTimeScale(0.001);
        DorvekImpl store;
        QStringList lines;
        int starts = 0;
        LocalCacheStorage cache(store, [&starts]() -> QCoro::Task<> {
            ++starts;
            // Far beyond the limit, even if the delay is scaled too: ten minutes would become 600
            // ms against 30 ms.
            co_await async::delay(std::chrono::minutes(10));
        });
        cache.setLogSink([&](const QString &l) { lines << l; });
        QVERIFY_THROWS_EXCEPTION(cache::CacheTimeoutError, async::waitFor(cache.openBox("product_cache_v1")));
        QVERIFY_THROWS_EXCEPTION(cache::CacheTimeoutError, async::waitFor(cache.openBox("product_cache_v1")));
        QVERIFY_THROWS_EXCEPTION(cache::CacheTimeoutError, async::waitFor(cache.initialize()));
        QCOMPARE(starts, 1);
        // Each of the two openings logs a begin and an error line, which makes 4. The direct call
        // of initialize adds none, and lines[2] is therefore the begin of the second opening.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[2], QString("CACHE_OPEN_BEGIN product_cache_v1"));
        QVERIFY(lines[3].startsWith("CACHE_OPEN_ERROR product_cache_v1: "));
    }
};

// The include after it is needed because the Q_OBJECT class is declared in a .cpp file: moc's code
// must be compiled where the class is visible.
QUENFOLD_TEST_MAIN(TestBox)
#include "tst_box.moc"
