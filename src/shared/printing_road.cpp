/*
 * Prints a document and falls back to the share dialog. printOrShare works on finished bytes;
 * printOrShareMade has them made first and, after a failure, tries once more with new ones.
 * makeBytes turns a maker's exception or empty result into a log entry and an empty array, so its
 * caller only tests for emptiness. The overloads without services pass in the shared instances.
 */
#include "shared/printing_road.h"

#include "shared/current_log_message.h"

namespace {

// The bytes, or none when they cannot be made (logged).
QCoro::Task<QByteArray> makeBytes(const PdfMaker &makePdf, const QString &name)
{
    // Set by an empty result, a std::exception or anything else thrown; all three then reach the
    // one log entry below.
    QString failure;
    try {
        QByteArray pdf = co_await makePdf();
        if (!pdf.isEmpty())
            co_return pdf;
        failure = QStringLiteral("documento vacío");
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("error desconocido");
    }
    CurrentLogMessage::add(QStringLiteral("No se pudo generar ") + name + QStringLiteral(": ") + failure,
                           QStringLiteral("printOrShare"), QStringLiteral("ERROR"));
    const QByteArray result;
    co_return result;
}

} // namespace

// The bytes and names are taken by value so that they live in the coroutine across each co_await;
// the two services are references and must outlive the task. An exception from either passes to
// the caller.
QCoro::Task<PrintingRoadOutcome> printOrShare(QByteArray pdf, QString jobTitle, QString shareFileName,
                                              PrintService &printer, ShareService &share)
{
    PrintingRoadOutcome outcome;
    const PrintOutcome printed = co_await printOnDefaultPrinter(printer, pdf, jobTitle);
    if (printed.printed) {
        outcome.printed = true;
        co_return outcome;
    }
    // Kept even when the share then succeeds, so the caller can still tell why nothing was
    // printed.
    outcome.printMessage = printed.message;
    outcome.share = co_await share.shareFile(pdf, shareFileName);
    outcome.shared = outcome.share.shared;
    co_return outcome;
}

QCoro::Task<PrintingRoadOutcome> printOrShare(QByteArray pdf, QString jobTitle, QString shareFileName)
{
    const PrintingRoadOutcome result
        = co_await printOrShare(std::move(pdf), std::move(jobTitle), std::move(shareFileName), PrintService::instance(),
                                ShareService::instance());
    co_return result;
}

QCoro::Task<PrintingRoadOutcome> printOrShareMade(PdfMaker makePdf, QString jobTitle, QString shareFileName,
                                                  PrintService &printer, ShareService &share)
{
    PrintingRoadOutcome outcome;
    const QByteArray pdf = co_await makeBytes(makePdf, shareFileName);
    if (!pdf.isEmpty()) {
        bool failed = false;
        try {
            // Copies, not moves: the file name is needed again for the second try.
            outcome = co_await printOrShare(pdf, jobTitle, shareFileName, printer, share);
            // A save dialog the user cancelled is no failure: nothing more is asked.
            failed = !outcome.printed && !outcome.shared && !outcome.share.message.isEmpty();
        } catch (...) {
            outcome = PrintingRoadOutcome{};
            failed = true;
        }
        if (!failed)
            co_return outcome;
    }
    // Last chance: fresh bytes to the share dialog; its failure is not told.
    const QByteArray again = co_await makeBytes(makePdf, shareFileName);
    // The outcome still holds what the first round left, such as its print message, or the
    // defaults if no bytes were made then either.
    if (again.isEmpty())
        co_return outcome;
    try {
        // The second round goes straight to the share dialog and does not try the printer again.
        outcome.share = co_await share.shareFile(again, shareFileName);
        outcome.shared = outcome.share.shared;
    } catch (...) {}
    co_return outcome;
}

QCoro::Task<PrintingRoadOutcome> printOrShareMade(PdfMaker makePdf, QString jobTitle, QString shareFileName)
{
    PrintingRoadOutcome outcome
        = co_await printOrShareMade(std::move(makePdf), std::move(jobTitle), std::move(shareFileName),
                                    PrintService::instance(), ShareService::instance());
    co_return outcome;
}
