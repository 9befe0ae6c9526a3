// One running copy per preferences file and record store. Every start here
// is a process of its own: the program as main() starts it, in this test's
// folders (this bundle started again as "program_copy", with a person at
// its screen), or the program's own executable. A second start says that
// the program is already open and ends without writing; of two started
// together one runs; a killed copy's lock stops no start; a start with a
// link still hands it to the running copy.
#include "platform/running_copy_lock.h"
#include "record_store/box/home_lock.h"
#include "shared/app/error_hooks.h"
#include "shared/localization/localization.h"
#include "shared/startup/already_open_message.h"
#include "shared/startup/program_start.h"
#include "shared/startup/startup_app.h"
#include "platform/json.h"
#include "platform/preferences.h"
#include "support/test_environment.h"
#include "views/Auth/login_page.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// ---- The copy ------------------------------------------------------------------

void copySays(const QByteArray &line)
{
    std::printf("copy: %s\n", line.constData());
    std::fflush(stdout);
}

QWidget *shownProgramWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (qobject_cast<StartupApp *>(window) && window->isVisible())
            return window;
    return nullptr;
}

// The person at the screen, told by the parent on standard input: "move"
// moves the program's window (its place is stored a moment later; the copy
// says "moved N" once it is), "close" closes it. The already-open window is
// read out ("said <text>") and closed with its button; each login screen
// made is counted ("login screen N").
int runProgramCopy(int argc, char *argv[])
{
    QuenfoldApplication app(argc, argv);
    int moves = 0;
    bool moveStoring = false;
    QString placeBeforeMove;
    QTimer person;
    person.setInterval(10);
    QObject::connect(&person, &QTimer::timeout, [&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *message = qobject_cast<AlreadyOpenMessage *>(window);
            if (message && message->isVisible()) {
                copySays("said " + message->text().toUtf8());
                QTest::mouseClick(message->closeButton(), Qt::LeftButton);
                return;
            }
        }
        QWidget *window = shownProgramWindow();
        if (!moveStoring || !window)
            return;
        const QString place = QString::fromLatin1(window->saveGeometry().toBase64());
        if (place != placeBeforeMove && Preferences::instance().getString(QStringLiteral("windowGeometry")) == place) {
            moveStoring = false;
            copySays("moved " + QByteArray::number(moves));
        }
    });
    person.start();

    QByteArray typed;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[256];
        const ssize_t read = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (read <= 0) {
            // The test went away: so does the copy.
            input.setEnabled(false);
            QCoreApplication::exit(3);
            return;
        }
        typed.append(chunk, qsizetype(read));
        while (typed.contains('\n')) {
            const QByteArray command = typed.left(typed.indexOf('\n'));
            typed.remove(0, command.size() + 1);
            QWidget *window = shownProgramWindow();
            if (!window)
                continue;
            if (command == "move") {
                ++moves;
                moveStoring = true;
                placeBeforeMove = QString::fromLatin1(window->saveGeometry().toBase64());
                window->move(window->pos() + QPoint(40, 30));
            } else if (command == "close") {
                window->close();
            }
        }
    });

    int logins = 0;
    return runProgram([&logins] {
        copySays("login screen " + QByteArray::number(++logins));
        return new LoginPage;
    });
}

[[maybe_unused]] const bool programCopyRegistered = testenv::registerTest("program_copy.cpp", runProgramCopy);

// ---- The parent's view of a start ---------------------------------------------

constexpr int kCopyWaitMs = 60000;

// One start in the test's folders, with a temporary folder of its own (where
// its start-up log would go).
class ProgramStart
{
public:
    enum class Program { Copy, Executable };

    ProgramStart(const QString &root, const QString &name, const QProcessEnvironment &environment,
                 Program program = Program::Copy, const QStringList &arguments = {})
        : m_tmp(root + QStringLiteral("/tmp-") + name)
    {
        QDir().mkpath(m_tmp);
        QProcessEnvironment env = environment;
        env.insert(QStringLiteral("TMPDIR"), m_tmp);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        if (program == Program::Copy)
            m_process.start(QCoreApplication::applicationFilePath(),
                            QStringList{QStringLiteral("program_copy")} + arguments);
        else
            m_process.start(qEnvironmentVariable("QUENFOLD_TEST_BINARY_DIR") + QStringLiteral("/quenfold"), arguments);
    }
    ~ProgramStart()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    QByteArray output()
    {
        m_output += m_process.readAllStandardOutput();
        return m_output;
    }
    QByteArray errors()
    {
        m_errors += m_process.readAllStandardError();
        return m_errors;
    }
    bool said(const QByteArray &line) { return output().contains("copy: " + line + "\n"); }
    bool waitSaid(const QByteArray &line)
    {
        return QTest::qWaitFor([&] { return said(line); }, kCopyWaitMs);
    }
    bool finished() const { return m_process.state() == QProcess::NotRunning; }
    bool waitFinished()
    {
        return QTest::qWaitFor([&] { return finished(); }, kCopyWaitMs);
    }
    int exitCode() const { return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1; }
    QString startupLogPath() const { return m_tmp + QStringLiteral("/quenfold-startup.log"); }
    // Past its start: the main application has drawn its first frame.
    bool runs() const
    {
        QFile log(startupLogPath());
        return !finished() && log.open(QIODevice::ReadOnly) && log.readAll().contains("APP_FRAME");
    }
    bool waitRuns()
    {
        return QTest::qWaitFor([&] { return runs(); }, kCopyWaitMs);
    }
    void tell(const QByteArray &command) { m_process.write(command + "\n"); }
    void killHard()
    {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(10000);
    }
    QString report() { return QString::fromUtf8(output() + errors()); }

private:
    QString m_tmp;
    QProcess m_process;
    QByteArray m_output;
    QByteArray m_errors;
};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file of a folder with its size and time of change.
QStringList folderListing(const QString &folder)
{
    QStringList out;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &entry : entries)
        out << QStringLiteral("%1 %2 %3")
                   .arg(entry.fileName())
                   .arg(entry.size())
                   .arg(entry.lastModified().toMSecsSinceEpoch());
    return out;
}

QByteArray alreadyOpenText(const QString &language)
{
    return Localization::table(language).value(QStringLiteral("alreadyOpen")).toUtf8();
}

} // namespace

class TestRunningCopy : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    QString preferences;
    QString store;
    int starts = 0;

    QProcessEnvironment environment(const QString &locale = QStringLiteral("es_PA.UTF-8")) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUENFOLD_PREFERENCES_FILE"), preferences);
        env.insert(QStringLiteral("QUENFOLD_RECORD_STORE_DIR"), store);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LANG"), locale);
        env.insert(QStringLiteral("LC_ALL"), locale);
        return env;
    }
    std::unique_ptr<ProgramStart> start(ProgramStart::Program program = ProgramStart::Program::Copy,
                                        const QStringList &arguments = {},
                                        const QString &locale = QStringLiteral("es_PA.UTF-8"))
    {
        return std::make_unique<ProgramStart>(dir->path(), QString::number(++starts), environment(locale), program,
                                              arguments);
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        preferences = dir->filePath(QStringLiteral("config/preferences.json"));
        store = dir->filePath(QStringLiteral("records"));
        // What a till keeps: the server, the user and a held sale.
        QDir().mkpath(QFileInfo(preferences).path());
        QFile file(preferences);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json::dump(Json{{"baseURL", "https://erp.example.com"},
                                   {"cPosID", "1000000"},
                                   {"rememberUser", true},
                                   {"usuario", "cajero"},
                                   {"held_tickets_v1_x", R"([{"id":"a","lines":[]}])"}}));
    }
    void cleanup() { dir.reset(); }

    // While the first copy runs, the second says so and ends: nothing of
    // either store changed, and what the first writes later stays, also
    // once both have closed. So too when the second is given a preferences
    // file that is a link to the first one's (straight, a relative link to
    // such a link, or a relative link inside a linked folder, whose target
    // the system reads from where that folder leads) with a record store of
    // its own: nothing is written beside the links, and its store is not
    // made.
    void aSecondStartSaysTheProgramIsOpenAndWritesNothing_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("links");
        QTest::newRow("a Spanish system") << "es_PA.UTF-8"
                                          << "es" << 0;
        QTest::newRow("an English system") << "en_US.UTF-8"
                                           << "en" << 0;
        QTest::newRow("through a link to the running copy's file") << "es_PA.UTF-8"
                                                                   << "es" << 1;
        QTest::newRow("through a relative link to that link") << "es_PA.UTF-8"
                                                              << "es" << 2;
        QTest::newRow("through a relative link inside a linked folder") << "es_PA.UTF-8"
                                                                        << "es" << 3;
    }
    void aSecondStartSaysTheProgramIsOpenAndWritesNothing()
    {
        QFETCH(QString, locale);
        QFETCH(QString, language);
        QFETCH(int, links);
        const auto first = start();
        QVERIFY2(first->waitRuns(), qPrintable(first->report()));
        first->tell("move");
        QVERIFY2(first->waitSaid("moved 1"), qPrintable(first->report()));
        const QByteArray before = fileBytes(preferences);
        const QStringList storeBefore = folderListing(store);
        const QStringList preferencesFolderBefore = folderListing(QFileInfo(preferences).path());

        const QString other = dir->filePath(QStringLiteral("other"));
        const QString ownStore = dir->filePath(QStringLiteral("other-records"));
        QString secondPreferences = preferences;
        // Read beside the linked folder's own name, the relative link's
        // target would be a file nobody runs on.
        const QString besideTheLink = dir->filePath(QStringLiteral("real"));
        if (links == 3) {
            // other -> deep/x, other/preferences.json -> ../real/preferences.json,
            // and deep/real is the running copy's folder.
            QVERIFY(QDir().mkpath(dir->filePath(QStringLiteral("deep/x"))));
            QVERIFY(QFile::link(QFileInfo(preferences).path(), dir->filePath(QStringLiteral("deep/real"))));
            QVERIFY(::symlink("deep/x", qPrintable(other)) == 0);
            QVERIFY(::symlink("../real/preferences.json", qPrintable(other + QStringLiteral("/preferences.json")))
                    == 0);
            secondPreferences = other + QStringLiteral("/preferences.json");
        } else if (links > 0) {
            QVERIFY(QDir().mkpath(other));
            secondPreferences = other + QStringLiteral("/preferences.json");
            QVERIFY(QFile::link(preferences, secondPreferences));
        }
        if (links == 2) {
            QVERIFY(::symlink("preferences.json", qPrintable(other + QStringLiteral("/chained.json"))) == 0);
            secondPreferences = other + QStringLiteral("/chained.json");
        }
        const QStringList otherBefore = folderListing(other);
        const QString runningPreferences = preferences;
        const QString runningStore = store;
        preferences = secondPreferences;
        if (links > 0)
            store = ownStore;
        const auto second = start(ProgramStart::Program::Copy, {}, locale);
        preferences = runningPreferences;
        store = runningStore;
        QVERIFY2(second->waitFinished(), qPrintable(second->report()));
        QVERIFY2(second->said("said " + alreadyOpenText(language)), qPrintable(second->report()));
        QCOMPARE(second->exitCode(), kAlreadyOpenExitCode);
        QVERIFY(!second->said("login screen 1"));
        QVERIFY(!QFile::exists(second->startupLogPath()));
        QCOMPARE(fileBytes(preferences), before);
        QCOMPARE(folderListing(store), storeBefore);
        QCOMPARE(folderListing(QFileInfo(preferences).path()), preferencesFolderBefore);
        QCOMPARE(folderListing(other), otherBefore);
        QVERIFY(!QFileInfo::exists(ownStore));
        QVERIFY(!QFileInfo::exists(besideTheLink));

        // The first copy goes on: what it writes now stays, its close included.
        first->tell("move");
        QVERIFY2(first->waitSaid("moved 2"), qPrintable(first->report()));
        const QByteArray moved = fileBytes(preferences);
        QVERIFY(moved != before);
        first->tell("close");
        QVERIFY(first->waitFinished());
        QCOMPARE(first->exitCode(), 0);
        QCOMPARE(fileBytes(preferences), moved);
        const Json kept = json::parse(moved);
        QCOMPARE(kept.value("usuario", Json()), Json("cajero"));
        QCOMPARE(kept.value("held_tickets_v1_x", Json()), Json(R"([{"id":"a","lines":[]}])"));
    }

    // Checking and taking the lock are one step: of two copies started
    // together exactly one runs, whichever it is, round after round.
    void twoStartedTogetherOneRuns()
    {
        for (int round = 1; round <= 3; ++round) {
            const auto a = start();
            const auto b = start();
            QVERIFY2(QTest::qWaitFor([&] { return (a->finished() && b->runs()) || (b->finished() && a->runs()); },
                                     kCopyWaitMs),
                     qPrintable(QStringLiteral("round %1\n%2\n%3").arg(round).arg(a->report(), b->report())));
            ProgramStart &refused = a->finished() ? *a : *b;
            ProgramStart &running = a->finished() ? *b : *a;
            QCOMPARE(refused.exitCode(), kAlreadyOpenExitCode);
            QVERIFY(refused.said("said " + alreadyOpenText(QStringLiteral("es"))));
            QVERIFY(!QFile::exists(refused.startupLogPath()));
            running.tell("close");
            QVERIFY(running.waitFinished());
            QCOMPARE(running.exitCode(), 0);
        }
    }

    // The system drops a killed copy's locks; their files stay and stop no
    // start.
    void aLockLeftByAKilledCopyStopsNoStart()
    {
        const auto killed = start();
        QVERIFY2(killed->waitRuns(), qPrintable(killed->report()));
        killed->killHard();
        QVERIFY(QFile::exists(RunningCopyLock::preferencesLockPath(preferences)));
        QVERIFY(QFile::exists(record_store::HomeLock::filePath(store)));

        const auto next = start();
        QVERIFY2(next->waitRuns(), qPrintable(next->report()));
        QVERIFY(!next->output().contains("said "));
        next->tell("close");
        QVERIFY(next->waitFinished());
        QCOMPARE(next->exitCode(), 0);
    }

    // The program's own executable started with a link while a copy runs:
    // the running copy takes the link (a new login screen) and the start
    // ends at once, without a window and without writing.
    void aStartWithALinkHandsItToTheRunningCopy()
    {
        const auto running = start();
        QVERIFY2(running->waitRuns(), qPrintable(running->report()));
        QVERIFY(running->said("login screen 1"));
        // The running copy's own window write is done before the file is taken
        // as it was: only the linked start's writes would change it.
        running->tell("move");
        QVERIFY2(running->waitSaid("moved 1"), qPrintable(running->report()));
        const QByteArray before = fileBytes(preferences);

        const auto linked = start(ProgramStart::Program::Executable, {QStringLiteral("quenfold://login")});
        QVERIFY2(linked->waitFinished(), qPrintable(linked->report()));
        QCOMPARE(linked->exitCode(), 0);
        QVERIFY2(!linked->errors().contains(alreadyOpenText(QStringLiteral("es"))), qPrintable(linked->report()));
        QVERIFY(!QFile::exists(linked->startupLogPath()));
        QVERIFY2(running->waitSaid("login screen 2"), qPrintable(running->report()));
        QCOMPARE(fileBytes(preferences), before);
        running->tell("close");
        QVERIFY(running->waitFinished());
    }
};

QUENFOLD_TEST_MAIN(TestRunningCopy)
#include "tst_running_copy.moc"
