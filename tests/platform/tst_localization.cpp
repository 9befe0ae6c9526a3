#include "shared/localization/localization.h"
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
        QVERIFY2(onlyEs.isEmpty(), qPrintable("only in es: " + onlyEs.join(", ")));
        QVERIFY2(onlyEn.isEmpty(), qPrintable("only in en: " + onlyEn.join(", ")));
    }

    void switchingNotifiesAndPlaceholdersFill()
    {
        auto &loc = Localization::instance();
        QSignalSpy spy(&loc, &Localization::languageChanged);
        loc.setLanguage("en");
        loc.setLanguage("en");
        QCOMPARE(spy.count(), 1);
        QCOMPARE(loc.text("no-such-key"), QString("no-such-key"));
        loc.setLanguage("fr");   // unknown codes fall back to Spanish
        QCOMPARE(loc.language(), QString("es"));
    }
};

QUENFOLD_TEST_MAIN(TestLocalization)
#include "tst_localization.moc"
