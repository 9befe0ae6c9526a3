/*
 * Exercises the record store's binary format and the layers above it, from single values up to
 * frames, box files, key stores and JSON conversion. Typical data goes through a writer into bytes
 * and back through a reader or FrameHelper, and the result is compared with the original or with
 * fixed hex. The tests share one registry member that no test here adds adapters to; tests that
 * need adapters build their own store. Event tests rely on a running event loop, because
 * notifications arrive after the call that caused them.
 */
#include "record_store/adapters/adapters.h"
#include "record_store/binary/binary_reader_impl.h"
#include "record_store/binary/binary_writer_impl.h"
#include "record_store/binary/format.h"
#include "record_store/binary/frame_helper.h"
#include "record_store/box/change_notifier.h"
#include "record_store/box/dorvek_impl.h"
#include "record_store/box/keystore.h"
#include "record_store/crypto/crc32.h"
#include "record_store/object/dorvek_list_impl.h"
#include "record_store/util/dorvek_error.h"
#include "record_store/util/logger.h"
#include "platform/async.h"
#include "record_store_test_util.h"
#include "shared/cache/stored_value_json.h"
#include "support/test_environment.h"

#include <QtTest>
#include <cmath>

using namespace record_store;
using rstest::hex;
using rstest::toHex;

namespace {
QByteArray encodeFrame(const TypeRegistry &registry, const Frame &frame)
{
    BinaryWriterImpl writer(registry);
    writer.writeFrame(frame);
    return writer.toBytes().toByteArray();
}

// Each call uses a fresh writer and reader over the same registry, so the value must be fully
// described by its own bytes.
StoredValue roundTrip(const TypeRegistry &registry, const StoredValue &value)
{
    BinaryWriterImpl writer(registry);
    writer.write(value);
    const QByteArray bytes = writer.toBytes().toByteArray();
    BinaryReaderImpl reader(bytes, registry);
    StoredValue back = reader.read();
    // Equality alone would miss a reader that stops early. Leftover bytes would shift whatever is
    // decoded next, so they count as a failure here.
    if (reader.availableBytes() != 0)
        throw std::runtime_error("payload not consumed");
    return back;
}

// A frame with a valid CRC around any body (key and value bytes).
QByteArray frameAround(const QByteArray &body)
{
    QByteArray out(4, 0);
    // The stored length counts the whole frame, itself included: 4 bytes of length, the body, then
    // 4 bytes of CRC. A 3-byte body gives 11, or 0B 00 00 00 on a little-endian machine.
    const uint32_t length = uint32_t(body.size() + 8);
    std::memcpy(out.data(), &length, 4);
    out += body;
    // The checksum covers the length field as well as the body, so it has to be computed after
    // both are in place and before its own 4 bytes are appended.
    const uint32_t crc = Crc32::compute(out.constData(), 0, out.size());
    out.append(reinterpret_cast<const char *>(&crc), 4);
    return out;
}

// Collects logger warnings for as long as the object lives. The sink is global and holds a pointer
// to this object, so keep one instance at a time and do not copy it.
struct CapturedWarnings
{
    QStringList lines;
    CapturedWarnings()
    {
        Logger::setWarningSink([this](const QString &l) { lines << l; });
    }
    // Without this reset the logger would keep calling a lambda whose object is gone.
    ~CapturedWarnings() { Logger::setWarningSink({}); }
};

// A deliberately small adapter whose id is chosen by the test, so that id arithmetic, duplicate
// ids and competing adapters for one value type can be tried with the same class.
struct TestAdapter : TypeAdapter
{
    int id;
    explicit TestAdapter(int id)
        : id(id)
    {}
    int typeId() const override { return id; }
    std::type_index valueType() const override { return typeid(TimeOfDay); }
    QString typeName() const override { return "TimeOfDay"; }
    QString name() const override { return "TestAdapter"; }
    // One byte holds the hour and the minute comes back as 0, so 7:00 survives a round trip but
    // 7:30 would not.
    StoredValue read(BinaryReader &r) const override { return StoredValue::make<TimeOfDay>(r.readByte(), 0); }
    void write(BinaryWriter &w, const StoredValue &v) const override { w.writeByte(uint8_t(v.as<TimeOfDay>()->hour)); }
};
} // namespace

// Qt Test runs each private slot as a test; a slot named like another plus _data supplies its
// rows. The class instance is shared by all of them, so state added to the registry member would
// leak into later tests.
class TestCodec : public QObject
{
    Q_OBJECT
    DorvekImpl registry;

private slots:
    void crcMatchesTheStandardCheckValue()
    {
        QCOMPARE(Crc32::compute("123456789", 0, 9), 0xCBF43926u);
        // Same digits behind two leading bytes: the second argument is a start offset and the
        // third a byte count, not an end position.
        QCOMPARE(Crc32::compute("xx123456789", 2, 9), 0xCBF43926u);
    }

    void workedExamplesAreByteExact_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        // 0x12 is 18 bytes: 4 of length, 3 of key (kind 1, size 1, 'a'), type 04, a 4-byte count
        // of 2, the two characters and 4 of CRC.
        QTest::newRow("text key with text") << "a-hi"
                                            << "12 00 00 00 01 01 61 04 02 00 00 00 68 69 15 E3 52 92";
        // A deletion is a frame that ends after its key. Here 4 + 5 + 4 = 13 = 0x0D, where the key
        // is kind 0 followed by a 32-bit little-endian 7.
        QTest::newRow("delete integer key") << "del-7"
                                            << "0D 00 00 00 00 07 00 00 00 40 CB 91 8A";
        // Map entries are a key and a value, each with its own type byte. The integer 5 is stored
        // as the double 5.0, whose little-endian bytes end in 14 40.
        QTest::newRow("map with integer")
            << "p-map"
            << "20 00 00 00 01 01 70 0B 01 00 00 00 04 02 00 00 00 69 64 01 00 00 00 00 00 00 14 40 0B 63 1F BC";
        QTest::newRow("delete text key") << "del-k"
                                         << "0B 00 00 00 01 01 6B 22 68 D2 5D";
    }
    void workedExamplesAreByteExact()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        FramePtr frame;
        if (kind == "a-hi") {
            frame = Frame::make("a", StoredValue::text("hi"));
        } else if (kind == "del-7") {
            frame = Frame::deletion(7);
        } else if (kind == "p-map") {
            StoredMap m;
            m.insert("id", StoredValue::integer(5));
            frame = Frame::make("p", StoredValue::map(m));
        } else {
            frame = Frame::deletion("k");
        }
        const QByteArray bytes = encodeFrame(registry, *frame);
        // The fixed bytes matter more than the round trip below: a change made to writer and
        // reader alike would still round trip, yet could no longer read existing files.
        QCOMPARE(toHex(bytes), expected);

        // And back: the same frame, with its length and offset.
        BinaryReaderImpl reader(bytes, registry);
        FramePtr read = reader.readFrame(0);
        QVERIFY(read);
        // The reader takes the length from the bytes; a frame built in memory is compared only by
        // key, value and deletion flag.
        QCOMPARE(read->length.value(), int(bytes.size()));
        QCOMPARE(read->deleted, frame->deleted);
        QVERIFY(read->key == frame->key);
        QVERIFY(read->value.deepEquals(frame->value));
    }

    void valuesRoundTripWithTheirKinds()
    {
        StoredMap inner;
        inner.insert("n", StoredValue::integer(-3));
        StoredMap m;
        m.insert("z", StoredValue::integer(5));
        m.insert("a", StoredValue::floating(5.0));
        m.insert("list",
                 StoredValue::list(
                     {StoredValue::integer(1), StoredValue::text("x"), StoredValue(), StoredValue::map(inner)}));
        // Keys of a map need not be text; this integer key sits beside the text keys in the same
        // map.
        m.insert(StoredValue::integer(9), StoredValue::boolean(true));
        const std::vector<StoredValue> values = {
            StoredValue(),
            StoredValue::integer(5),
            StoredValue::floating(5.0),
            StoredValue::boolean(false),
            StoredValue::text("ñandú €"),
            StoredValue::bytes(hex("00 ff 10")),
            StoredValue::intList({1, -2, 3}),
            StoredValue::floatList({1.5, -0.0}),
            StoredValue::boolList({true, false}),
            StoredValue::textList({"a", "ü"}),
            StoredValue::intSet({3, 1, 3}),
            StoredValue::floatSet({2.5}),
            StoredValue::textSet({"q", "q", "r"}),
            StoredValue::map(m),
        };
        for (const StoredValue &v : values) {
            const StoredValue back = roundTrip(registry, v);
            QVERIFY2(back.deepEquals(v), qPrintable(v.toString() + " came back as " + back.toString()));
        }
        // Integers and floats both carry a whole 5 here, so the kind is checked on its own: only
        // the type byte tells them apart after reading.
        QCOMPARE(roundTrip(registry, StoredValue::integer(5)).kind(), StoredValue::Kind::Integer);
        QCOMPARE(roundTrip(registry, StoredValue::floating(5.0)).kind(), StoredValue::Kind::Float);
        const StoredValue keys = roundTrip(registry, StoredValue::map(m));
        // "z" was inserted before "a", so finding it first proves that maps keep insertion order
        // instead of sorting their keys.
        QCOMPARE(keys.toMap().entries()[0].first.toText(), QString("z"));
        QCOMPARE(keys.toMap().entries()[1].first.toText(), QString("a"));
        // A set of booleans has no id of its own: it becomes a set of values.
        const StoredValue bools
            = roundTrip(registry, StoredValue::valueSet({StoredValue::boolean(true), StoredValue::boolean(false)}));
        QCOMPARE(bools.kind(), StoredValue::Kind::ValueSet);
        QCOMPARE(bools.elements().size(), size_t(2));
    }

    // Texts are held in one of three forms (short inline, one byte a
    // character, UTF-16); every form must write the same UTF-8, read back to
    // the same text, compare and hash alike, and be found as a map key.
    void textsKeepTheirCharactersInEveryForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("short ASCII") << QString("Each");
        QTest::newRow("13 characters") << QString("7501000000001");
        QTest::newRow("14 characters") << QString("75010000000012");
        QTest::newRow("short Latin-1") << QString::fromUtf8("Categoría 5");
        QTest::newRow("long Latin-1") << QString::fromUtf8("Producto de prueba número 7 con descripción larga ÿ");
        QTest::newRow("beyond Latin-1") << QString::fromUtf8("ITBMS 7% € 日本");
        QTest::newRow("surrogate pair") << QString::fromUtf8("caja 📦 de cartón");
        // The explicit size of 3 is needed, since a plain C string would end at the NUL and leave
        // only "a".
        QTest::newRow("NUL inside") << QString::fromUtf8("a\0b", 3);
    }
    void textsKeepTheirCharactersInEveryForm()
    {
        QFETCH(QString, text);
        const StoredValue made = StoredValue::text(text);
        QCOMPARE(made.toText(), text);
        QVERIFY(made.isText(text));
        // Guards against a prefix comparison, which would accept a longer text that begins with
        // the same characters.
        QVERIFY(!made.isText(text + "x"));

        BinaryWriterImpl writer(registry);
        writer.write(made);
        // The first 5 bytes are the type id and a 32-bit count; what follows must be exactly the
        // UTF-8 form, whichever way the text is held in memory.
        QCOMPARE(writer.toBytes().toByteArray().mid(5), text.toUtf8());

        const StoredValue back = roundTrip(registry, made);
        QCOMPARE(back.toText(), text);
        QVERIFY(back == made);
        // Equal values must have equal hashes, or a text decoded from bytes would miss the entry
        // made from a QString in a hashed lookup.
        QCOMPARE(back.hash(), made.hash());
        QVERIFY(back != StoredValue::text(text + "x"));

        // As a map key, read from a box file: found by QString and by value.
        StoredMap m;
        for (int i = 0; i < 40; ++i) // past the size at which keys are indexed
            m.insert(QString("k%1").arg(i), StoredValue::integer(i));
        // The other entries hold 0 to 39, so -1 can only come from the key under test. It is
        // inserted last and therefore sits at index 40.
        m.insert(text, StoredValue::integer(-1));
        QByteArray file;
        // Two frames with the same keys are written and the second is the one examined, so keys
        // reused from an earlier map of the same shape are covered as well.
        for (int i = 0; i < 2; ++i)
            file += encodeFrame(registry, *Frame::make(Key(i), StoredValue::map(m)));
        auto keystore = std::make_unique<Keystore>(std::make_shared<ChangeNotifier>());
        // A result of -1 is what these tests expect when the whole buffer was read without a
        // damaged frame.
        QCOMPARE(FrameHelper::framesFromBytes(file, *keystore, registry), qint64(-1));
        // Taken by value on purpose: this copy has to keep what it needs alive once the keystore
        // is destroyed on the next line.
        const StoredValue stored = keystore->get(1)->value;
        keystore.reset(); // decoded values outlive the keystore and the file's bytes
        // Overwriting the buffer exposes any text or map that still points into it, as the lookups
        // below would then see EE bytes.
        file.fill('\xEE');
        QCOMPARE(stored.toMap().find(text)->toInt(), qint64(-1));
        QCOMPARE(stored.toMap().find(StoredValue::text(text))->toInt(), qint64(-1));
        QCOMPARE(stored.toMap().find("k39")->toInt(), qint64(39));
        QCOMPARE(stored.toMap().keyAt(40).toText(), text);
    }

    void mapsOfOneShapeShareTheirKeysButNotTheirValues()
    {
        StoredMap a;
        a.insert("id", StoredValue::integer(1));
        a.insert("Name", StoredValue::text("uno"));
        // Inserting an existing key replaces its value but keeps its position, so the map stays at
        // two entries in the order id, Name.
        a.insert("id", StoredValue::integer(2)); // first place, last value
        QByteArray file = encodeFrame(registry, *Frame::make("a", StoredValue::map(a)));
        a.insert("Name", StoredValue::text("dos"));
        // The second map has the same keys in the same order and differs only in one value, which
        // is the condition for sharing tested below.
        file += encodeFrame(registry, *Frame::make("b", StoredValue::map(a)));
        Keystore keystore(std::make_shared<ChangeNotifier>());
        QCOMPARE(FrameHelper::framesFromBytes(file, keystore, registry), qint64(-1));
        const StoredValue first = keystore.get("a")->value, second = keystore.get("b")->value;
        QCOMPARE(first.toMap().size(), 2);
        QCOMPARE(first.toMap().find("id")->toInt(), qint64(2));
        QCOMPARE(first.toMap().find("Name")->toText(), QString("uno"));
        QCOMPARE(second.toMap().find("Name")->toText(), QString("dos"));
        // Compares addresses, not contents: equal but separate key lists would fail. Anything that
        // alters a map must therefore leave the shared list untouched.
        QVERIFY(&first.toMap().keyAt(0) == &second.toMap().keyAt(0)); // one key list
        QVERIFY(first != second && first.deepEquals(first) && !first.deepEquals(second));

        // A copy grows on its own: the stored map and its shared keys stay.
        StoredMap copy = first.toMap();
        copy.insert("extra", StoredValue::boolean(true));
        copy.insert("id", StoredValue::integer(9));
        QCOMPARE(copy.size(), 3);
        QCOMPARE(first.toMap().size(), 2);
        QCOMPARE(first.toMap().find("id")->toInt(), qint64(2));
        QVERIFY(!second.toMap().find("extra"));
        const StoredValue grown = StoredValue::map(std::move(copy));
        QCOMPARE(grown.toMap().find("extra")->toBool(), true);
        // Overwriting id leaves it in front and the new key goes to the end, so the JSON text
        // checks order and values in one comparison.
        QCOMPARE(cache::toJson(grown).dump(), std::string(R"({"id":9,"Name":"uno","extra":true})"));
    }

    void referenceListsCarryTheirKeys()
    {
        // Written and read as the box name followed by each key, like a frame's key.
        auto list = std::make_shared<DorvekListImpl>("items", std::vector<Key>{Key(7), Key("b")}, nullptr);
        BinaryWriterImpl writer(registry);
        writer.write(StoredValue::referenceList(list));
        // Reads as type 0C, count 2, name size 5 and "items", then the key 7 as kind 0 with four
        // bytes and the key "b" as kind 1 with a size byte.
        QCOMPARE(toHex(writer.toBytes()), QString("0C 02 00 00 00 05 69 74 65 6D 73 00 07 00 00 00 01 01 62"));
        const StoredValue back = roundTrip(registry, StoredValue::referenceList(list));
        QCOMPARE(back.toReferenceList()->boxName(), QString("items"));
        QVERIFY(back.toReferenceList()->keys() == list->keys());
        // What was read writes back the same, without resolving against a box.
        QVERIFY(roundTrip(registry, back).deepEquals(back));
        // The count still promises two keys but the data ends after the first, so the reader must
        // throw instead of returning a shorter list.
        const QByteArray cutShort = hex("0C 02 00 00 00 05 69 74 65 6D 73 00 07 00 00 00");
        BinaryReaderImpl shortReader(cutShort, registry);
        QVERIFY_THROWS_EXCEPTION(RangeError, shortReader.read());
    }

    void nestingIsLimited()
    {
        // The innermost integer counts as a level: nested(1) is the bare integer and nested(3) is
        // a list holding a list holding it.
        auto nested = [](int levels) {
            StoredValue v = StoredValue::integer(1);
            for (int i = 1; i < levels; ++i)
                v = StoredValue::list({v});
            return v;
        };
        // At the limit: written, read and compared.
        const StoredValue deepest = nested(format::kMaxNestingDepth);
        QVERIFY(roundTrip(registry, deepest).deepEquals(deepest));

        // One level more: refused on write, without half a value left behind.
        BinaryWriterImpl writer(registry);
        writer.write(StoredValue::integer(1));
        const StoredValue tooDeep = nested(format::kMaxNestingDepth + 1);
        QVERIFY_THROWS_EXCEPTION(DorvekError, writer.write(tooDeep));
        // Comparison recurses just as writing does, so it needs the same limit, even when a value
        // is compared with itself.
        QVERIFY_THROWS_EXCEPTION(DorvekError, (void)tooDeep.deepEquals(tooDeep));
        // Printing is the exception: it shortens what lies too deep instead of throwing, so error
        // messages can still show such a value.
        QVERIFY(tooDeep.toString().contains("[...]"));
        // At the limit there are kMaxNestingDepth - 1 lists around the integer, hence that many
        // closing brackets and no shortening.
        QVERIFY(deepest.toString().endsWith(QString(format::kMaxNestingDepth - 1, ']')));

        // A frame with a good CRC and 50 000 nested lists fails to decode instead of
        // exhausting the stack; the frame before it is kept.
        QByteArray body = hex("01 01 61");
        // Each round opens one more list (type 0A) that holds a single element; the 00 after the
        // loop is the null in the innermost list.
        for (int i = 0; i < 50000; ++i)
            body += hex("0A 01 00 00 00");
        body += hex("00");
        Keystore keystore(std::make_shared<ChangeNotifier>());
        const QByteArray good = encodeFrame(registry, *Frame::make("ok", StoredValue::integer(1)));
        QVERIFY_THROWS_EXCEPTION(DorvekError,
                                 FrameHelper::framesFromBytes(good + frameAround(body), keystore, registry));
        // Only "ok" is stored. Frames decoded before the failure remain in the keystore although
        // the call as a whole throws.
        QCOMPARE(keystore.length(), 1);
    }

    void largeIntegersWarnAndLosePrecision()
    {
        CapturedWarnings warnings;
        // Integers are stored as doubles, which hold whole numbers exactly only up to 2^53. 2^53 +
        // 1 lies halfway between two doubles and rounds to the even one, 2^53.
        const qint64 big = (qint64(1) << 53) + 1;
        QCOMPARE(roundTrip(registry, StoredValue::integer(big)).toInt(), qint64(1) << 53);
        QCOMPARE(warnings.lines.size(), 1);
        QVERIFY(warnings.lines[0].startsWith("WARNING: Writing integer values greater than 2^53"));
        roundTrip(registry, StoredValue::integer(-big));
        roundTrip(registry, StoredValue::intList({big}));
        // Neither the negative value nor the list adds a line, so the count stays at the one
        // warning from the first write.
        QCOMPARE(warnings.lines.size(), 1);
    }

    void readingBadIntegersFailsCleanly_data()
    {
        QTest::addColumn<double>("stored");
        QTest::newRow("nan") << std::nan("");
        QTest::newRow("infinity") << HUGE_VAL;
        QTest::newRow("2^63") << 9223372036854775808.0;
        // This value would fit a signed 64-bit integer, yet the reader rejects it too, so the
        // accepted range is the same on both sides of zero.
        QTest::newRow("-2^63") << -9223372036854775808.0;
        QTest::newRow("1e300") << 1e300;
    }
    void readingBadIntegersFailsCleanly()
    {
        QFETCH(double, stored);
        // Type byte 1 marks an integer; the raw double goes in by hand because the writer takes a
        // qint64 and could not produce these rows.
        QByteArray bytes(1, char(1));
        bytes.append(reinterpret_cast<const char *>(&stored), 8);
        BinaryReaderImpl reader(bytes, registry);
        QVERIFY_THROWS_EXCEPTION(DorvekError, reader.read());
    }

    void writerGrowsByPowersOfTwo()
    {
        BinaryWriterImpl writer(registry);
        QCOMPARE(writer.capacity(), 4096);
        writer.writeRawBytes(QByteArray(4000, 'x'));
        writer.writeRawBytes(QByteArray(1000, 'y'));
        // 4000 bytes fit the initial buffer and 5000 do not. The capacity goes straight to 16384,
        // although 8192 would have held them; the size below still counts only the bytes written.
        QCOMPARE(writer.capacity(), 16384);
        QCOMPARE(writer.toBytes().size(), 5000);
    }

    void escapedTypeIds()
    {
        DorvekImpl store;
        store.registerAdapter(std::make_shared<TestAdapter>(300)); // stored 396
        BinaryWriterImpl writer(store);
        writer.write(StoredValue::make<TimeOfDay>(7, 0));
        // Ids above 255 do not fit the type byte, so 15 announces a 16-bit little-endian id: 396
        // is 0x018C, written 8C 01. The last byte is the hour from TestAdapter.
        QCOMPARE(toHex(writer.toBytes()), QString("15 8C 01 07"));
        // The escape with a built-in id reads as that id.
        const QByteArray escaped = hex("15 04 00 02 00 00 00 68 69");
        // After the escape comes id 4, text, then the usual count of 2 and "hi". The reader must
        // resolve the id first and only then choose between built-in types and adapters.
        BinaryReaderImpl reader(escaped, store);
        QCOMPARE(reader.read().toText(), QString("hi"));
    }

    // Each body goes into a frame with a correct checksum, so the error has to come from decoding
    // the key or value and not from the CRC check.
    void decodingErrors_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown type id") << hex(
            "01 01 61 63") << "DorvekError: Cannot read, unknown typeId: 99. Did you forget to register an adapter?";
        QTest::newRow("key kind 2") << hex("02 01 61 00")
                                    << "DorvekError: Unsupported key type. Frame might be corrupted.";
        // The count claims 16 bytes while 2 remain. The 4 checksum bytes behind them belong to the
        // frame and must not be taken as text.
        QTest::newRow("count past the frame") << hex("01 01 61 04 10 00 00 00 68 69") << "Not enough bytes available.";
        // A count of 4294967295 with one byte left has to be refused before memory is reserved for
        // that many elements.
        QTest::newRow("list count past the frame")
            << hex("01 01 61 0A FF FF FF FF 00") << "Not enough bytes available.";
        // The double holds 10^17 milliseconds. Times 1000 that is 10^20 microseconds, above the
        // 64-bit limit of about 9.2 * 10^18, so it must be checked before the conversion.
        QTest::newRow("duration beyond 64-bit microseconds")
            << hex("01 01 61 14 00 a0 d8 85 57 34 76 43")
            << "DorvekError: Stored time value out of range: 100000000000000000 ms.";
        // C3 opens a two-byte sequence, but 28 is an ordinary '(' and cannot continue it.
        QTest::newRow("malformed utf-8") << hex("01 01 61 04 02 00 00 00 C3 28") << "Malformed UTF-8 data.";
    }
    void decodingErrors()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        Keystore keystore(std::make_shared<ChangeNotifier>());
        const QByteArray good = encodeFrame(registry, *Frame::make("ok", StoredValue::integer(1)));
        try {
            FrameHelper::framesFromBytes(good + frameAround(body), keystore, registry);
            QFAIL("no error");
        } catch (const std::exception &e) {
            QCOMPARE(QString::fromUtf8(e.what()), message);
        }
        QCOMPARE(keystore.length(), 1); // the frame before it stays
    }

    void valueEndingBeforeItsFrameIsAccepted()
    {
        Keystore keystore(std::make_shared<ChangeNotifier>());
        // The value is type 03 with 01, true; the two EE bytes after it are ignored. Reading moves
        // on by the frame's stored length, not by where the value ended.
        QCOMPARE(FrameHelper::framesFromBytes(frameAround(hex("01 01 61 03 01 EE EE")), keystore, registry),
                 qint64(-1));
        QVERIFY(keystore.get("a")->value.toBool());
    }

    void writeRefusesWhatTheFormatCannotHold()
    {
        BinaryWriterImpl writer(registry);
        // The size of a text key is kept in one byte, so 256 is the first size that cannot be
        // written.
        QVERIFY_THROWS_EXCEPTION(DorvekError, writer.writeKey(Key(QString(256, 'x'))));
        // Integer keys take 32 unsigned bits: 4294967296 is one too many, -1 is one too few, and
        // 4294967295 is accepted below.
        QVERIFY_THROWS_EXCEPTION(DorvekError, writer.writeKey(Key(qint64(4294967296LL))));
        QVERIFY_THROWS_EXCEPTION(DorvekError, writer.writeKey(Key(-1)));
        // Big integers also keep their character count in one byte, so 256 digits are refused.
        QVERIFY_THROWS_EXCEPTION(DorvekError, writer.write(StoredValue::make<BigIntValue>(QString(256, '7'))));
        writer.writeKey(Key(qint64(4294967295LL)));
        writer.writeKey(Key(QString(127, QChar(0xE9)).left(127))); // 254 bytes
        try {
            struct Unknown : CustomValue
            {
                std::type_index type() const override { return typeid(Unknown); }
                QString typeName() const override { return "Unknown"; }
                bool equals(const CustomValue &) const override { return false; }
                QString toString() const override { return "?"; }
            };
            // The type is local to this test, so no adapter can be registered for it, and the
            // message has to name it so that the caller knows what to register.
            writer.write(StoredValue::make<Unknown>());
            QFAIL("no error");
        } catch (const DorvekError &e) {
            QCOMPARE(e.message(),
                     QString("Cannot write, unknown type: Unknown. Did you forget to register an adapter?"));
        }
    }

    void registryIdArithmetic()
    {
        // Adapter ids are shifted past the built-in ones: up to 223 by 32, so 223 becomes 255 and
        // still fits one byte.
        QCOMPARE(TypeRegistryImpl::calculateTypeId(0, false), 32);
        QCOMPARE(TypeRegistryImpl::calculateTypeId(223, false), 255);
        // From 224 on the shift is 96, so 224 becomes 320 and stored ids 256 to 319 stay free of
        // these. The top, 65439, lands on 65535, the largest 16-bit value.
        QCOMPARE(TypeRegistryImpl::calculateTypeId(224, false), 320);
        QCOMPARE(TypeRegistryImpl::calculateTypeId(65439, false), 65535);
        // With the second argument true, 40 is shifted by 224 to 264, inside the gap that the
        // other ids leave.
        QCOMPARE(TypeRegistryImpl::calculateTypeId(40, true), 264);
        // One past the top and one below zero. The message quotes the id as it was passed in, not
        // the shifted one.
        for (int bad : {65440, -1}) {
            try {
                TypeRegistryImpl::calculateTypeId(bad, false);
                QFAIL("no error");
            } catch (const DorvekError &e) {
                QCOMPARE(e.message(),
                         "TypeId " + QString::number(bad)
                             + " not allowed. Type ids must be in the range 0 <= typeId <= 65439.");
            }
        }
        DorvekImpl store;
        CapturedWarnings warnings;
        store.registerAdapter(std::make_shared<TestAdapter>(300));
        try {
            // Registering an id twice is an error and leaves the first adapter in place. It adds
            // no warning, as the count further down shows.
            store.registerAdapter(std::make_shared<TestAdapter>(300));
            QFAIL("no error");
        } catch (const DorvekError &e) {
            QCOMPARE(e.message(), QString("There is already a TypeAdapter for typeId 300."));
        }
        // Lookup by id takes the stored number, 300 + 96, whereas registration and its messages
        // use 300.
        QVERIFY(store.findAdapterForTypeId(396));
        // A different id for the same value type is allowed and only warns, since data written
        // under either id must stay readable.
        store.registerAdapter(std::make_shared<TestAdapter>(301));
        QCOMPARE(warnings.lines.size(), 1);
        QVERIFY(warnings.lines[0].contains("takes precedence"));
        // The first one registered still writes.
        QCOMPARE(store.findAdapterForValue(StoredValue::make<TimeOfDay>(1, 2))->typeId, 396);
    }

    void appStartRegistersItsAdaptersOnce()
    {
        DorvekImpl store;
        async::waitFor(DorvekX::initForApp(store));
        // The second call must return without throwing, although registering the same ids again
        // directly would fail as a duplicate.
        async::waitFor(DorvekX::initForApp(store));
        QVERIFY(store.isAdapterRegistered(200));
        // isAdapterRegistered takes the id before shifting and typeId holds the one after it,
        // hence 200 and 232 for the same adapter.
        QCOMPARE(store.findAdapterForValue(StoredValue::make<DorvekColor>(1, 0, 0, 0))->typeId, 232);
        QCOMPARE(store.findAdapterForValue(StoredValue::make<TimeOfDay>(1, 2))->typeId, 233);
    }

    void adapters()
    {
        DorvekImpl store;
        async::waitFor(DorvekX::initForApp(store));
        // Date-times: UTC stays UTC, rounding toward minus infinity.
        const StoredValue utc = StoredValue::make<DateTimeValue>(1700000000123456LL, true);
        BinaryWriterImpl w(store);
        w.write(utc);
        QCOMPARE(uint8_t(w.toBytes()[0]), uint8_t(18));
        const StoredValue back = roundTrip(store, utc);
        QVERIFY(back.as<DateTimeValue>()->isUtc());
        // Times are stored in whole milliseconds, so the last 456 microseconds are dropped.
        QCOMPARE(back.as<DateTimeValue>()->microsecondsSinceEpoch(), 1700000000123000LL);
        QVERIFY(!roundTrip(store, StoredValue::make<DateTimeValue>(5000, false)).as<DateTimeValue>()->isUtc());
        // -1500 microseconds lies between -2 and -1 milliseconds, and date-times go down to -2.
        QCOMPARE(roundTrip(store, StoredValue::make<DateTimeValue>(-1500, true))
                     .as<DateTimeValue>()
                     ->millisecondsSinceEpoch(),
                 -2);
        // Durations round toward zero instead, so the same -1500 gives -1. The two conversions
        // cannot share one helper.
        QCOMPARE(roundTrip(store, StoredValue::make<DurationValue>(-1500)).as<DurationValue>()->milliseconds(), -1);
        const StoredValue local = roundTrip(store, StoredValue::make<DateTimeWithoutTZ>(7000));
        // Checks the exact type: this value has its own type id, 16, and must not come back as a
        // plain DateTimeValue.
        QCOMPARE(local.toCustom()->type(), std::type_index(typeid(DateTimeWithoutTZ)));
        BinaryWriterImpl w16(store);
        w16.write(local);
        QCOMPARE(uint8_t(w16.toBytes()[0]), uint8_t(16));
        // Big integers: the length byte, then the characters.
        const QString digits = "-" + QString(20, '9');
        BinaryWriterImpl wb(store);
        wb.write(StoredValue::make<BigIntValue>(digits));
        // The sign counts as a character: 1 + 20 digits makes 21.
        QCOMPARE(uint8_t(wb.toBytes()[1]), uint8_t(21));
        QCOMPARE(roundTrip(store, StoredValue::make<BigIntValue>(digits)).as<BigIntValue>()->decimalText(), digits);
        // Colours: the field block, and the older ARGB form.
        const StoredValue color = StoredValue::make<DorvekColor>(1.0, 0.25, 0.5, 0.75, "displayP3");
        QVERIFY(roundTrip(store, color).deepEquals(color));
        // Alpha sits in the top byte, then red, green and blue. The fields are unsigned so that
        // 255 << 24 does not overflow an int, and a double holds the 32-bit result exactly.
        const double argb = double((255u << 24) | (51u << 16) | (102u << 8) | 153u);
        // E8 is 232, the stored id of the colour adapter, so one id covers both layouts and the
        // adapter has to tell them apart while reading.
        QByteArray old = hex("E8");
        old.append(reinterpret_cast<const char *>(&argb), 8);
        BinaryReaderImpl r(old, store);
        const StoredValue oldColor = r.read();
        const auto *c = oldColor.as<DorvekColor>();
        QCOMPARE(c->alpha, 1.0);
        // Channels become fractions of 255: 51 / 255 = 0.2, 102 / 255 = 0.4 and 153 / 255 = 0.6.
        QCOMPARE(c->red, 0.2);
        QCOMPARE(c->green, 0.4);
        QCOMPARE(c->blue, 0.6);
        QCOMPARE(c->colorSpace, QString("sRGB"));
        // The registered adapter keeps the minute, unlike TestAdapter above.
        QCOMPARE(roundTrip(store, StoredValue::make<TimeOfDay>(13, 45)).as<TimeOfDay>()->minute, 45);
    }

    void keyOrder()
    {
        Keystore keystore(std::make_shared<ChangeNotifier>());
        for (const Key &k : {Key(10), Key(2), Key("b"), Key("a"), Key("B")})
            keystore.insert(Frame::make(k, StoredValue()), false);
        QStringList order;
        for (const Key &k : keystore.getKeys())
            order << k.toString();
        // Integers come before texts and compare as numbers, so 2 precedes 10. Texts compare by
        // character code, which puts "B" (66) ahead of "a" (97).
        QCOMPARE(order, QStringList({"2", "10", "B", "a", "b"}));
    }

    void skipListStaysConsistentUnderChurn()
    {
        IndexableSkipList list;
        std::map<int, int> model;
        // A fixed seed replays the same operations on each run, so a failure can be reproduced.
        QRandomGenerator rng(7);
        for (int i = 0; i < 20000; ++i) {
            const int k = int(rng.bounded(2000));
            if (rng.bounded(3) == 0) {
                // About a third of the steps remove. The keys come from a range of 2000, so both
                // present and absent ones are hit, and remove must report which it was.
                QCOMPARE(bool(list.remove(k)), model.erase(k) == 1);
            } else {
                // Inserting a key that is already there replaces its frame without adding to the
                // length, as the assignment to the model does.
                list.insert(k, Frame::make(k, StoredValue::integer(i)));
                model[k] = i;
            }
            QVERIFY(list.height() >= 1 && list.height() <= 12);
        }
        QCOMPARE(list.length(), qsizetype(model.size()));
        auto keys = list.keys();
        size_t idx = 0;
        // std::map iterates in ascending order, so matching it index by index checks the order of
        // the list as well as its contents.
        for (const auto &[k, v] : model) {
            QCOMPARE(keys[idx].toInt(), qint64(k));
            QCOMPARE(list.get(k)->value.toInt(), qint64(v));
            ++idx;
        }
        for (const auto &[k, v] : model)
            list.remove(k);
        QCOMPARE(list.length(), 0);
        // An emptied list must be usable again, which fails if removal leaves stale links or a
        // wrong height behind.
        list.insert("again", Frame::make("again", StoredValue()));
        QCOMPARE(list.length(), 1);
    }

    void keystoreEventsAndCounts()
    {
        auto notifier = std::make_shared<ChangeNotifier>();
        Keystore keystore(notifier);
        QList<BoxEvent> events;
        notifier->watch([&](const BoxEvent &e) { events << e; });
        QVERIFY(keystore.beginTransaction({Frame::make("k", StoredValue::integer(1))}));
        QVERIFY(events.isEmpty()); // delivered later
        // Writing an equal value again is still a change: it sends a second event, and the frame
        // it replaces counts as a deleted entry.
        QVERIFY(keystore.beginTransaction({Frame::make("k", StoredValue::integer(1))}));
        QCOMPARE(keystore.deletedEntries(), 1);
        // False means there is nothing to write: an empty batch, or a deletion of a key that is
        // not present.
        QVERIFY(!keystore.beginTransaction({}));
        QVERIFY(!keystore.beginTransaction({Frame::deletion("absent")}));
        // Retries while the event loop runs, which delivery needs; a plain comparison here would
        // see an empty list.
        QTRY_COMPARE(events.size(), 2);
        QVERIFY(!events[1].deleted);
        // Equality of events looks at key and value and ignores the deleted flag, so tests must
        // check that flag separately.
        QVERIFY((BoxEvent{"k", StoredValue::integer(1), true} == BoxEvent{"k", StoredValue::integer(1), false}));
    }

    void cancelHandsOverToLaterBatches()
    {
        // k absent; T1 puts A, T2 puts B; both fail in turn.
        auto notifier = std::make_shared<ChangeNotifier>();
        Keystore ks(notifier);
        QList<BoxEvent> events;
        notifier->watch([&](const BoxEvent &e) { events << e; });
        ks.beginTransaction({Frame::make("k", StoredValue::text("A"))});
        ks.beginTransaction({Frame::make("k", StoredValue::text("B"))});
        QTRY_COMPARE(events.size(), 2);
        // Cancelling applies to the oldest pending batch, T1. T2 has already overwritten its
        // value, so the visible value stays B and nothing is announced.
        ks.cancelTransaction();
        QCOMPARE(ks.get("k")->value.toText(), QString("B"));
        // Gives the event loop time to deliver an unwanted event, so that the unchanged count
        // below means something.
        QTest::qWait(5);
        QCOMPARE(events.size(), 2);
        ks.cancelTransaction();
        QVERIFY(!ks.containsKey("k"));
        QTRY_COMPARE(events.size(), 3);
        QVERIFY(events[2].deleted);
        // A deletion event carries the value that disappeared, not an empty one.
        QCOMPARE(events[2].value.toText(), QString("B"));

        // k holds O; T1 puts A, T2 puts B; both fail: O comes back.
        ks.insert(Frame::make("k", StoredValue::text("O")), false);
        ks.beginTransaction({Frame::make("k", StoredValue::text("A"))});
        ks.beginTransaction({Frame::make("k", StoredValue::text("B"))});
        // T1 remembered O as the value to restore. Cancelling it first has to pass O on to T2, or
        // the second cancel would restore A, a value that was never stored.
        ks.cancelTransaction();
        QCOMPARE(ks.get("k")->value.toText(), QString("B"));
        ks.cancelTransaction();
        QCOMPARE(ks.get("k")->value.toText(), QString("O"));
        // Three events came before. The insert with false adds none, the two puts add two, the
        // first cancel none and the second one, making six.
        QTRY_COMPARE(events.size(), 6);
        QVERIFY(!events[5].deleted);
        QCOMPARE(events[5].value.toText(), QString("O"));
    }

    void jsonConversionKeepsOrderAndNumberKinds()
    {
        // Keys are out of alphabetical order, 1 and 1.0 differ only in kind, and 12345678901
        // exceeds 32 bits but lies below 2^53, so storing it as a double loses nothing.
        const Json in = Json::parse(R"({"z":1,"a":1.0,"list":[true,null,"x",{"q":-2}],"big":12345678901})");
        const StoredValue stored = cache::toStoredValue(in);
        QCOMPARE(stored.toMap().entries()[0].second.kind(), StoredValue::Kind::Integer);
        QCOMPARE(stored.toMap().entries()[1].second.kind(), StoredValue::Kind::Float);
        const Json back = cache::toJson(roundTrip(registry, stored));
        // Comparing the text, not the parsed values, is what catches reordered keys or 1.0 turning
        // into 1.
        QCOMPARE(QString::fromStdString(back.dump()), QString::fromStdString(in.dump()));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc code must be included here, after
// the class, or the program will not link.
QUENFOLD_TEST_MAIN(TestCodec)
#include "tst_codec.moc"
