// Printing through a real CUPS scheduler: the private one of the test run
// (CUPS_SERVER) or one this test starts. The test adds queues of its own and
// never changes the default.
#include "platform/async.h"
#include "platform/preferences.h"
#include "platform/printing/cups_print_service.h"
#include "platform/printing/share_service.h"
#include "platform/pdf/pdf_document.h"
#include "printing/pdf_inspect.h"
#include "support/test_environment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

namespace {

// The folder where the scheduler keeps its configuration, as the installed CUPS tools report it;
// trimmed because the command ends its output with a newline.
QString serverRoot()
{
    return QString::fromUtf8(pdfinspect::run(QStringLiteral("cups-config"), {QStringLiteral("--serverroot")}))
        .trimmed();
}

// QProcess::execute waits for the command and gives a negative value when it can't start or
// crashes, so those cases count as failure too.
bool lpadmin(const QStringList &arguments) { return QProcess::execute(QStringLiteral("lpadmin"), arguments) == 0; }

// A roll page grows with its text, so the number of lines decides the height of the test ticket.
QByteArray rollPdf(int lines)
{
    pdf::Document doc(pdf::PageFormat::roll(QMarginsF(14.173, 8, 14.173, 8)), QStringLiteral("test"));
    for (int i = 0; i < lines; ++i)
        doc.add(pdf::text(QStringLiteral("Línea %1 del ticket").arg(i), pdf::TextStyle{8}));
    return doc.render().bytes;
}

// Bare file names in name order, so that two listings of the same folder can be compared.
QStringList pdfFiles(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
}

} // namespace

class TestCupsPrinting : public QObject
{
    Q_OBJECT
    // Under /tmp itself: the scheduler's filters run as the lp user and must
    // reach the spool and temporary folders (the test's own TMPDIR is private).
    QTemporaryDir m_dir{QStringLiteral("/tmp/quenfold-print-XXXXXX")};
    QString m_ownScheduler; // the folder of a scheduler this test started
    // The three queues share one output folder and differ in state: this one prints, the next
    // refuses jobs, the last takes them but holds them.
    QString m_pdfQueue;
    QString m_rejectingQueue;
    QString m_stoppedQueue;
    QString m_out;
    // These files lie in the scheduler's configuration folder, outside m_dir, so the temporary
    // folder's own removal does not reach them and cleanupTestCase deletes them by name.
    QStringList m_confFiles;

    // Adds a queue that writes its jobs as PDF files into m_out. The configuration file is tied to
    // the queue by name: queue q has the device cups-pdf:/q and reads cups-pdf-q.conf. It is
    // written first, so that the queue never exists without its settings.
    void addPdfQueue(const QString &name)
    {
        const QString conf = serverRoot() + QStringLiteral("/cups-pdf-") + name + QStringLiteral(".conf");
        QFile file(conf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("Out %1\nAnonDirName %1\nSpool %2\n").arg(m_out, m_dir.filePath("spool")).toUtf8());
        file.close();
        m_confFiles << conf;
        // After -p, the option -E enables the queue and makes it accept jobs. A new queue
        // therefore starts out working, and the other two states must be set afterwards.
        QVERIFY(lpadmin({"-p", name, "-E", "-v", "cups-pdf:/" + name, "-m", "lsb/usr/cups-pdf/CUPS-PDF_opt.ppd"}));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QDir().mkpath(m_dir.filePath("spool"));
        m_out = m_dir.filePath("out");
        QDir().mkpath(m_out);
        // QTemporaryDir makes a folder only its owner can enter. Others need read and enter rights
        // here, or the filters could not get to the folders inside.
        QFile::setPermissions(m_dir.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                  | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup
                                  | QFileDevice::ExeGroup);
        // The output folder needs one right more, since the printing backend creates its files
        // there as another user.
        QFile::setPermissions(m_out, QFile::permissions(m_dir.path()) | QFileDevice::WriteOther);
        // An empty variable counts as unset. In both cases a private scheduler is started, so the
        // test does not touch the one of the machine.
        if (qEnvironmentVariableIsEmpty("CUPS_SERVER")) {
            m_ownScheduler = m_dir.filePath("cups");
            const QString script
                = qEnvironmentVariable("QUENFOLD_SOURCE_DIR") + QStringLiteral("/scripts/cups-private");
            QProcess start;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The script reads the name of its own PDF queue from the environment; cleanupTestCase
            // must pass the same name when it stops the scheduler.
            env.insert("QUENFOLD_PDF_QUEUE", QStringLiteral("quenfold_t%1").arg(QCoreApplication::applicationPid()));
            start.setProcessEnvironment(env);
            start.start(script, {"start", m_ownScheduler});
            QVERIFY(start.waitForFinished(30000));
            QCOMPARE(start.exitCode(), 0);
            // Set for the whole process, so lpadmin and the other commands started below inherit
            // it and talk to the same scheduler as the service.
            qputenv("CUPS_SERVER", (m_ownScheduler + "/run/cups.sock").toUtf8());
        }
        // The process id keeps the queue names of parallel runs on one scheduler apart.
        const QString suffix = QString::number(QCoreApplication::applicationPid());
        m_pdfQueue = "quenfold_roll_" + suffix;
        m_rejectingQueue = "quenfold_reject_" + suffix;
        m_stoppedQueue = "quenfold_stopped_" + suffix;
        addPdfQueue(m_pdfQueue);
        addPdfQueue(m_rejectingQueue);
        addPdfQueue(m_stoppedQueue);
        // Rejecting and disabling differ: cupsreject makes the queue turn new jobs away,
        // cupsdisable lets it take them without printing.
        QCOMPARE(QProcess::execute("cupsreject", {m_rejectingQueue}), 0);
        QCOMPARE(QProcess::execute("cupsdisable", {m_stoppedQueue}), 0);
    }

    void cleanupTestCase()
    {
        // A name is still empty when initTestCase stopped before setting it. The queues go first,
        // since lpadmin needs a scheduler that is still running.
        for (const QString &queue : {m_pdfQueue, m_rejectingQueue, m_stoppedQueue})
            if (!queue.isEmpty())
                lpadmin({"-x", queue});
        for (const QString &conf : m_confFiles)
            QFile::remove(conf);
        // Only a scheduler started here is stopped; one given through CUPS_SERVER is left running.
        if (!m_ownScheduler.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QUENFOLD_PDF_QUEUE", QStringLiteral("quenfold_t%1").arg(QCoreApplication::applicationPid()));
            QProcess stop;
            stop.setProcessEnvironment(env);
            stop.start(qEnvironmentVariable("QUENFOLD_SOURCE_DIR") + "/scripts/cups-private", {"stop", m_ownScheduler});
            stop.waitForFinished(30000);
        }
    }

    void listsQueuesWithTheDefaultUntouched()
    {
        CupsPrintService service;
        const auto printers = async::waitFor(service.listPrinters());
        QStringList names;
        for (const auto &p : printers) {
            names << p.name;
            if (p.name.startsWith("quenfold_roll_") || p.name.startsWith("quenfold_reject_"))
                QVERIFY(!p.isDefault);
        }
        QVERIFY2(names.contains(m_pdfQueue), qPrintable(names.join(", ")));
    }

    void rollReachesThePdfQueueAtRollWidth()
    {
        // Other jobs may have left files in the shared folder, so the new file is found by
        // comparing with this listing.
        const QStringList before = pdfFiles(m_out);
        const QByteArray pdf = rollPdf(40);
        const double height = pdfinspect::info(pdf).pageSize.height();
        CupsPrintService service;
        const PrintOutcome outcome = async::waitFor(service.printPdf(pdf, m_pdfQueue, "Order_000123"));
        QVERIFY2(outcome.printed, qPrintable(outcome.message));
        QStringList created;
        // The file may appear after the job is reported as printed. Up to 100 waits of 100 ms give
        // it about ten seconds.
        for (int i = 0; i < 100 && created.isEmpty(); ++i) {
            QTest::qWait(100);
            for (const QString &f : pdfFiles(m_out))
                if (!before.contains(f))
                    created << f;
        }
        QCOMPARE(created.size(), 1);
        QFile file(QDir(m_out).filePath(created.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto printed = pdfinspect::info(file.readAll());
        // Sizes are in points. A few points of slack allow for media named in whole millimetres,
        // while a scaling to A4 or Letter would still fail.
        QVERIFY2(qAbs(printed.pageSize.width() - pdf::rollWidth) <= 3,
                 qPrintable(QString("%1 x %2").arg(printed.pageSize.width()).arg(printed.pageSize.height())));
        QVERIFY(qAbs(printed.pageSize.height() - height) <= 4);
    }

    void refusedOrStoppedIsNotPrinted()
    {
        CupsPrintService service;
        // A refusal must come back as an outcome with a message for the user, not as an exception.
        PrintOutcome outcome = async::waitFor(service.printPdf(rollPdf(3), m_rejectingQueue, "x"));
        QVERIFY(!outcome.printed);
        QVERIFY(!outcome.message.isEmpty());

        outcome = async::waitFor(service.printPdf(rollPdf(3), "quenfold_no_such_queue", "x"));
        QVERIFY(!outcome.printed);

        // A stopped printer holds the job: cancelled at the bound.
        Preferences::instance().setInt(printJobTimeoutKey, 2);
        QElapsedTimer clock;
        clock.start();
        outcome = async::waitFor(service.printPdf(rollPdf(3), m_stoppedQueue, "x"));
        QVERIFY(!outcome.printed);
        // The bound is 2 seconds. The lower limit shows that the service waited for the job, the
        // upper one that it did not wait forever.
        QVERIFY(clock.elapsed() >= 1900 && clock.elapsed() < 15000);
        Preferences::instance().remove(printJobTimeoutKey);
        // lpstat -o lists the jobs still pending on the queue. Empty output proves that the held
        // job was cancelled, so it can't print later when the printer is started again.
        const QString jobs = QString::fromUtf8(pdfinspect::run("lpstat", {"-o", m_stoppedQueue}));
        QVERIFY2(jobs.trimmed().isEmpty(), qPrintable(jobs));
    }

    void missingSchedulerIsNotPrinted()
    {
        // The scheduler's address is process-wide, so it is kept here and put back at the end for
        // the tests that follow.
        const QByteArray saved = qgetenv("CUPS_SERVER");
        // Nothing creates this socket, so connecting fails as it would with no scheduler running.
        qputenv("CUPS_SERVER", m_dir.filePath("none/cups.sock").toUtf8());
        CupsPrintService service;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(async::waitFor(service.listPrinters()).isEmpty());
        const PrintOutcome outcome = async::waitFor(printOnDefaultPrinter(service, rollPdf(2), "x"));
        QVERIFY(!outcome.printed);
        QCOMPARE(outcome.message, QStringLiteral("No hay impresoras disponibles"));
        QVERIFY(!async::waitFor(service.printPdf(rollPdf(2), m_pdfQueue, "x")).printed);
        // One clock covers all three calls, so none of them may hang on the dead socket.
        QVERIFY(clock.elapsed() < 15000);
        qputenv("CUPS_SERVER", saved);
    }

    void rollMedia()
    {
        // Points to whole millimetres: 213 × 25.4 / 72 = 75.1 gives 75, and 731 × 25.4 / 72 =
        // 257.9 gives 258. The exact size on the next line must name the same media.
        QCOMPARE(rollMediaFor(QSizeF(213, 731)), QStringLiteral("Custom.75x258mm"));
        QCOMPARE(rollMediaFor(QSizeF(212.598, 731.339)), QStringLiteral("Custom.75x258mm"));
        // An A4 page is no roll and gets no custom media name.
        QVERIFY(!rollMediaFor(QSizeF(595, 842)));
        QCOMPARE(firstPdfPageSize(rollPdf(1))->width(), 213.0);
    }

    void shareKeepsFilesInTheFolder()
    {
        const QString folder = m_dir.filePath("share");
        qputenv("QUENFOLD_SHARE_DIR", folder.toUtf8());
        const ShareOutcome outcome
            = async::waitFor(ShareService::instance().shareFile(QByteArray("%PDF-1.4"), "../x/Order_1\n.pdf"));
        // The name tries to climb out of the folder and holds a line break. The leading dots go,
        // and each slash and the break become "_", which gives _x_Order_1_.pdf.
        QVERIFY2(outcome.shared, qPrintable(outcome.message));
        QCOMPARE(QFileInfo(outcome.path).absolutePath(), QDir(folder).absolutePath());
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"_x_Order_1_.pdf"});
        // Where the file would have landed had "../x" been followed from the share folder.
        QVERIFY(!QFile::exists(m_dir.filePath("x")));
        qunsetenv("QUENFOLD_SHARE_DIR");
    }
};

QUENFOLD_TEST_MAIN(TestCupsPrinting)
#include "tst_cups_printing.moc"
