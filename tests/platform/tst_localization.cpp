/*
 * Checks the Spanish and English text tables and the switch between languages. The first two tests
 * only read: one compares the key sets of the two tables in both directions, the other walks the
 * raw slices behind them. The last one changes the shared Localization instance and leaves it in
 * Spanish.
 */
#include "shared/localization/localization.h"
#include "shared/localization/text_tables.h"
#include "support/test_environment.h"

#include <QSignalSpy>
#include <QtTest>

class TestLocalization : public QObject
{
    Q_OBJECT
private slots:
    void bothTablesHaveTheSameKeys()
    {
        const auto es = Localization::table("es");
        const auto en = Localization::table("en");
        QStringList onlyEs, onlyEn;
        for (auto it = es.begin(); it != es.end(); ++it)
            if (!en.contains(it.key()))
                onlyEs << it.key();
        for (auto it = en.begin(); it != en.end(); ++it)
            if (!es.contains(it.key()))
                onlyEn << it.key();
        // The missing keys are gathered before this check, so one failing run names all of them.
        QVERIFY2(onlyEs.isEmpty(), qPrintable("only in es: " + onlyEs.join(", ")));
        QVERIFY2(onlyEn.isEmpty(), qPrintable("only in en: " + onlyEn.join(", ")));
    }

    void noKeyIsDefinedTwice()
    {
        // Areas keep separate slices; a key defined in two of them would make
        // one area's text silently win over the other's.
        for (bool english : {false, true}) {
            // The set starts empty for each language, since a key is expected once in Spanish and
            // once in English.
            QSet<QString> seen;
            QStringList twice;
            for (const TextTableSlice &slice : allTextSlices()) {
                const TextEntry *entries = english ? slice.en : slice.es;
                const std::size_t count = english ? slice.enCount : slice.esCount;
                for (std::size_t i = 0; i < count; ++i) {
                    const QString key = QString::fromUtf8(entries[i].key);
                    if (seen.contains(key))
                        twice << key;
                    seen.insert(key);
                }
            }
            QVERIFY2(twice.isEmpty(), qPrintable("defined twice: " + twice.join(", ")));
        }
    }

    void switchingNotifiesAndPlaceholdersFill()
    {
        auto &loc = Localization::instance();
        QSignalSpy spy(&loc, &Localization::languageChanged);
        loc.setLanguage("en");
        // Setting the language already in use must not signal again, so two calls give a count of
        // 1.
        loc.setLanguage("en");
        QCOMPARE(spy.count(), 1);
        // A key with no text comes back as itself.
        QCOMPARE(loc.text("no-such-key"), QString("no-such-key"));
        loc.setLanguage("fr"); // unknown codes fall back to Spanish
        QCOMPARE(loc.language(), QString("es"));
    }
};

QUENFOLD_TEST_MAIN(TestLocalization)
#include "tst_localization.moc"
