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

DesktopPrintService::DesktopPrintService(std::unique_ptr<PrintService> jobs)
    : m_jobs(std::move(jobs))
{
}

QCoro::Task<QList<PrinterInfo>> DesktopPrintService::listPrinters()
{
    co_return co_await m_jobs->listPrinters();
}

QCoro::Task<PrintOutcome> DesktopPrintService::printPdf(QByteArray pdf, QString printerName, QString jobTitle)
{
    co_return co_await m_jobs->printPdf(std::move(pdf), std::move(printerName), std::move(jobTitle));
}

QCoro::Task<PrintOutcome> DesktopPrintService::printPdfWithDialog(QByteArray pdf, QString jobTitle)
{
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
        co_return PrintOutcome::notPrinted(QStringLiteral("The document cannot be read"));

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobTitle);
    printer.setFromTo(1, document.pageCount());
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setWindowTitle(jobTitle);
    dialog.setMinMax(1, document.pageCount());
    if (dialog.exec() != QDialog::Accepted)
        co_return PrintOutcome::notPrinted({});

    const int first = printer.fromPage() > 0 ? printer.fromPage() - 1 : 0;
    const int last = printer.toPage() > 0 ? printer.toPage() - 1 : document.pageCount() - 1;
    QPainter painter;
    if (!painter.begin(&printer))
        co_return PrintOutcome::notPrinted(QStringLiteral("The printer cannot be opened"));
    for (int page = first; page <= last && page < document.pageCount(); ++page) {
        if (page > first)
            printer.newPage();
        // Each page rendered at the printer's resolution, fitted to its page.
        const QRect target = painter.viewport();
        const QSizeF points = document.pagePointSize(page);
        const double scale = std::min(target.width() / points.width(), target.height() / points.height());
        const QSize pixels((points * scale).toSize());
        const QImage image = document.render(page, pixels);
        painter.drawImage(QRect(target.topLeft(), pixels), image);
    }
    painter.end();
    co_return PrintOutcome::done();
}

QCoro::Task<ShareOutcome> DesktopShareService::shareFile(QByteArray bytes, QString fileName)
{
    if (const auto folder = shareFolder())
        co_return writeShareFile(*folder, fileName, bytes);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString chosen = QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(),
                                                        QDir(documents).filePath(safeShareFileName(fileName)),
                                                        QStringLiteral("PDF (*.pdf)"));
    if (chosen.isEmpty())
        co_return ShareOutcome{};
    const QFileInfo info(chosen);
    co_return writeShareFile(info.absolutePath(), info.fileName(), bytes);
}

void installDesktopPrintAndShare()
{
    PrintService::setInstance(std::make_unique<DesktopPrintService>(std::make_unique<CupsPrintService>()));
    ShareService::setInstance(std::make_unique<DesktopShareService>());
}
