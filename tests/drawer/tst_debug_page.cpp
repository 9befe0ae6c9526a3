// The diagnostic console: the in-app log as lines, levels coloured, and
// emptying the log.
#include "shared/current_log_message.h"
#include "support/test_environment.h"
#include "views/Home/settings/debug_page.h"

#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>

// Fills the static CurrentLogMessage::log by hand, builds a DebugPage over it and reads the result
// back from the page's text view. The page takes the entries when it is constructed, so the log
// has to be set before that. Level colours are checked twice, as plain results of levelColor() and
// as the character format that reaches the document. Clearing goes through the page's button and
// must empty the log and the view together.
class TestDebugPage : public QObject
{
    Q_OBJECT

private slots:
    // The log is static and outlives each test, so entries left by one test would show up in the
    // next.
    void init() { CurrentLogMessage::log.clear(); }

    void levelColours_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("error") << "ERROR" << DebugPage::levelColor("ERROR");
        QTest::newRow("warning contains WARN") << "WARNING" << DebugPage::levelColor("WARN");
        QTest::newRow("info") << "INFO" << DebugPage::levelColor("INFO");
        // A level without a colour of its own yields a default-constructed QColor, which is
        // invalid.
        QTest::newRow("other") << "DEBUG" << QColor();
    }

    void levelColours()
    {
        QFETCH(QString, level);
        QFETCH(QColor, colour);
        QCOMPARE(DebugPage::levelColor(level), colour);
        QVERIFY(DebugPage::levelColor("ERROR") != DebugPage::levelColor("WARN"));
        QVERIFY(DebugPage::levelColor("WARN") != DebugPage::levelColor("INFO"));
    }

    void listsTheLogInOrderAndClearsIt()
    {
        CurrentLogMessage::log = {LogEntry{"2024-05-01T10:00:00.000", "INFO", "a", "first"},
                                  LogEntry{"2024-05-01T10:00:01.000", "ERROR", "b", "<b>not markup</b>"},
                                  LogEntry{"2024-05-01T10:00:02.000", "WARN", "c", "third"}};
        DebugPage page;
        const QStringList lines = page.view()->toPlainText().split('\n');
        // Levels are padded to five characters so the colons line up: "INFO" gains a space,
        // "ERROR" does not. Tags in a message stay literal text.
        QCOMPARE(lines, (QStringList{"[2024-05-01T10:00:00.000] INFO : first",
                                     "[2024-05-01T10:00:01.000] ERROR: <b>not markup</b>",
                                     "[2024-05-01T10:00:02.000] WARN : third"}));
        QCOMPARE(lines[1], DebugPage::lineText(CurrentLogMessage::log[1]));

        // The level of the second line carries the error colour.
        const QTextBlock second = page.view()->document()->findBlockByNumber(1);
        QTextCursor cursor(second);
        // The prefix is 26 characters long. One step further puts the cursor just behind the "E"
        // of "ERROR", because charFormat() reports the character before the cursor.
        cursor.setPosition(second.position() + QString("[2024-05-01T10:00:01.000] ").size() + 1);
        QCOMPARE(cursor.charFormat().foreground().color(), DebugPage::levelColor("ERROR"));

        QVERIFY(page.clearButton()->isEnabled());
        page.clearButton()->click();
        QVERIFY(CurrentLogMessage::log.isEmpty());
        QVERIFY(page.view()->toPlainText().isEmpty());
        QVERIFY(!page.clearButton()->isEnabled());
    }
};

QUENFOLD_TEST_MAIN(TestDebugPage)
#include "tst_debug_page.moc"
