/*
 * Exercises the preferences store through its single shared instance and the file behind it. Most
 * tests change values, call reload() so that memory is filled again from the file, and then
 * compare; a check made before reload() looks at memory alone. The group tests also read the file
 * directly while a group is open, to see when changes reach the disk.
 */
#include "platform/preferences.h"
#include "support/blocked_preferences_folder.h"
#include "support/test_environment.h"

#include <QFile>
#include <QtTest>
#include <stdexcept>

class TestPreferences : public QObject
{
    Q_OBJECT
private slots:
    // The instance and its file outlast a single test, so each one starts from an emptied store;
    // the exact key lists and counts below depend on it.
    void init() { Preferences::instance().clear(); }

    void typedValuesRoundTripThroughTheFile()
    {
        auto &prefs = Preferences::instance();
        QVERIFY(prefs.setString("baseURL", "https://shop.example"));
        QVERIFY(prefs.setInt("cPosID", 1000001));
        QVERIFY(prefs.setBool("rememberUser", true));
        QVERIFY(prefs.setStringList("list", {"a", "b"}));
        // The slash and backslash are plain characters of one flat key: it reads back whole, and
        // the part before the slash is not a key of its own.
        QVERIFY(prefs.setString("clientId_a/b\\c", "11"));
        prefs.reload();
        QCOMPARE(prefs.getString("baseURL").value(), QString("https://shop.example"));
        QCOMPARE(prefs.getInt("cPosID").value(), 1000001);
        QCOMPARE(prefs.getBool("rememberUser").value(), true);
        QCOMPARE(prefs.getStringList("list").value(), QStringList({"a", "b"}));
        QCOMPARE(prefs.getString("clientId_a/b\\c").value(), QString("11"));
        QVERIFY(!prefs.getString("clientId_a").has_value());
        QVERIFY(!prefs.getInt("baseURL").has_value()); // a text is not an integer
        // Five values were set, and the two failed lookups above must not have added a key.
        QCOMPARE(prefs.keys().size(), 5);
    }

    void removeAndClear()
    {
        auto &prefs = Preferences::instance();
        prefs.setString("a", "1");
        prefs.setString("b", "2");
        QVERIFY(prefs.remove("a"));
        QVERIFY(!prefs.containsKey("a"));
        QVERIFY(prefs.clear());
        // Reading the file again shows that clear() emptied it too, not just memory.
        prefs.reload();
        QVERIFY(prefs.keys().isEmpty());
    }

    void groupedChangesReachTheFileTogetherOrNotAtAll()
    {
        auto &prefs = Preferences::instance();
        prefs.setString("ticket", "held");
        QFile file(Preferences::filePath());
        QVERIFY(prefs.writeTogether([&] {
            prefs.remove("ticket");
            prefs.setStringList("booked", {"7"});
            // Nothing reaches the file before the group ends.
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The removal has already been made in the group, yet the file still holds the old
            // entry.
            QVERIFY(file.readAll().contains("ticket"));
            file.close();
        }));
        prefs.reload();
        QVERIFY(!prefs.containsKey("ticket"));
        QCOMPARE(prefs.getStringList("booked"), QStringList{"7"});

        // A group that throws leaves memory and file as they were.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, prefs.writeTogether([&] {
            prefs.setString("half", "done");
            throw std::runtime_error("stop");
        }));
        // Checked before and after reload(): first that memory was rolled back, then that the file
        // never received the value.
        QVERIFY(!prefs.containsKey("half"));
        prefs.reload();
        QVERIFY(!prefs.containsKey("half"));

        // A group the file does not take leaves memory as the file holds it,
        // so a later write cannot put half of the group on disk.
        {
            BlockedPreferencesFolder blocked;
            // Without a folder that is really blocked, the failed write expected next would prove
            // nothing.
            QVERIFY(blocked.blocked());
            QVERIFY(!prefs.writeTogether([&] {
                prefs.remove("booked");
                prefs.setString("half", "done");
            }));
            // No reload() comes first here, because memory itself must already be back to the
            // file's contents.
            QCOMPARE(prefs.getStringList("booked"), QStringList{"7"});
            QVERIFY(!prefs.containsKey("half"));
        }
        // The folder is writable again once the block above has ended. If the failed group had
        // stayed in memory, this write would carry it to the file.
        QVERIFY(prefs.setString("later", "write"));
        prefs.reload();
        QCOMPARE(prefs.getStringList("booked"), QStringList{"7"});
        QVERIFY(!prefs.containsKey("half"));
    }

    // The store's values replaced by others: the file holds them and nothing
    // else, and with other changes in a group all reach it in the one write.
    void replacingAllValuesIsOneWrite()
    {
        auto &prefs = Preferences::instance();
        prefs.setString("usuario", "cajero");
        prefs.setString("held", "[1,2]");
        Json kept = Json::object();
        kept["held"] = "[2]";
        kept["booked"] = Json::array({"7"});
        QFile file(Preferences::filePath());
        QVERIFY(prefs.writeTogether([&] {
            QVERIFY(prefs.replaceAll(kept));
            prefs.setString("baseURL", "https://erp.example");
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray onDisk = file.readAll();
            file.close();
            // Inside the group the file still shows the state before replaceAll(): "usuario" is
            // there and "booked" is not.
            QVERIFY(onDisk.contains("usuario") && !onDisk.contains("booked"));
        }));
        prefs.reload();
        // The order counts: the keys of the replacing object come first, in the order they were
        // put in, then the one set afterwards. "usuario" is gone because replacing does not merge.
        QCOMPARE(prefs.keys(), (QStringList{"held", "booked", "baseURL"}));
        QCOMPARE(prefs.getString("held"), std::optional<QString>("[2]"));
        QCOMPARE(prefs.getStringList("booked"), QStringList{"7"});
        kept["baseURL"] = "https://erp.example";
        QCOMPARE(prefs.allValues(), kept);

        QVERIFY(prefs.replaceAll(Json::object()));
        prefs.reload();
        QVERIFY(prefs.keys().isEmpty());
    }

    void damagedFileStartsEmpty()
    {
        QFile f(Preferences::filePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Written past the instance and cut short as JSON, so only the reload() below meets it.
        // The result must be an empty store that still accepts writes.
        f.write("{broken");
        f.close();
        Preferences::instance().reload();
        QVERIFY(Preferences::instance().keys().isEmpty());
        QVERIFY(Preferences::instance().setString("x", "y"));
    }
};

QUENFOLD_TEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
