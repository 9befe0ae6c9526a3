/*
 * Puts dialogs in front of the print and share services. Listing printers and printing to a named
 * one go on to the wrapped job service, while printing with a dialog bypasses it and paints the
 * PDF's pages through Qt's own printer. Sharing writes a file, either into the set folder or where
 * the user chooses.
 */
#include "shared/widgets/print_dialogs.h"

#include "platform/printing/cups_print_service.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>

// `jobs` must not be null: listing and direct printing use it unchecked.
DesktopPrintService::DesktopPrintService(std::unique_ptr<PrintService> jobs)
    : m_jobs(std::move(jobs))
{}

QCoro::Task<QList<PrinterInfo>> DesktopPrintService::listPrinters()
{
    const QList<PrinterInfo> printers = co_await m_jobs->listPrinters();
    co_return printers;
}

QCoro::Task<PrintOutcome> DesktopPrintService::printPdf(QByteArray pdf, QString printerName, QString jobTitle)
{
    const PrintOutcome outcome = co_await m_jobs->printPdf(std::move(pdf), std::move(printerName), std::move(jobTitle));
    co_return outcome;
}

QCoro::Task<PrintOutcome> DesktopPrintService::printPdfWithDialog(QByteArray pdf, QString jobTitle)
{
    // Results go through named locals ("Coroutine rules" in ARCHITECTURE.md).
    PrintOutcome outcome;
    // The buffer reads from `pdf` and the document from the buffer, so both must last until the
    // final page is rendered. Declared in this order, the document is destroyed first.
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) {
        outcome.message = QStringLiteral("The document cannot be read");
        co_return outcome;
    }

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobTitle);
    printer.setFromTo(1, document.pageCount());
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setWindowTitle(jobTitle);
    dialog.setMinMax(1, document.pageCount());
    // Cancelling is no error: the outcome goes back without a message.
    if (dialog.exec() != QDialog::Accepted)
        co_return outcome;

    // The printer counts pages from 1 and the document from 0, and a 0 from the printer means no
    // range was set. Pages 2 to 4 give 1 to 3 here; no range gives the whole document.
    const int first = printer.fromPage() > 0 ? printer.fromPage() - 1 : 0;
    const int last = printer.toPage() > 0 ? printer.toPage() - 1 : document.pageCount() - 1;
    QPainter painter;
    if (!painter.begin(&printer)) {
        outcome.message = QStringLiteral("The printer cannot be opened");
        co_return outcome;
    }
    for (int page = first; page <= last && page < document.pageCount(); ++page) {
        // Beginning to paint already opened the first sheet, so a new one is needed only between
        // pages.
        if (page > first)
            printer.newPage();
        // Each page rendered at the printer's resolution, fitted to its page.
        const QRect target = painter.viewport();
        const QSizeF points = document.pagePointSize(page);
        // The smaller ratio keeps the whole page on the sheet in its proportions. A page of 600 x
        // 800 points on 4800 x 6000 pixels has ratios 8 and 7.5, so it is drawn at 4500 x 6000.
        const double scale = std::min(target.width() / points.width(), target.height() / points.height());
        const QSize pixels((points * scale).toSize());
        const QImage image = document.render(page, pixels);
        painter.drawImage(QRect(target.topLeft(), pixels), image);
    }
    painter.end();
    outcome.printed = true;
    co_return outcome;
}

QCoro::Task<ShareOutcome> DesktopShareService::shareFile(QByteArray bytes, QString fileName)
{
    ShareOutcome outcome;
    if (const auto folder = shareFolder()) {
        outcome = writeShareFile(*folder, fileName, bytes);
        co_return outcome;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The toolkit's own dialog: the keys typed into it pass through the
    // application, whose guard keeps a scanner's Return from saving.
    const QString chosen = QFileDialog::getSaveFileName(
        QApplication::activeWindow(), QString(), QDir(documents).filePath(safeShareFileName(fileName)),
        QStringLiteral("PDF (*.pdf)"), nullptr, QFileDialog::DontUseNativeDialog);
    if (chosen.isEmpty())
        co_return outcome;
    // The write takes folder and name apart, so the chosen path is split.
    const QFileInfo info(chosen);
    outcome = writeShareFile(info.absolutePath(), info.fileName(), bytes);
    co_return outcome;
}

void installDesktopPrintAndShare()
{
    PrintService::setInstance(std::make_unique<DesktopPrintService>(std::make_unique<CupsPrintService>()));
    ShareService::setInstance(std::make_unique<DesktopShareService>());
}
