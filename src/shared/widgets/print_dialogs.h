#pragma once
// The desktop side of printing and sharing: the system print dialog for PDF
// bytes (pages rendered into the chosen printer) and the save dialog of the
// share service. The CUPS jobs stay in platform/printing; these wrap them.
#include "platform/printing/print_service.h"
#include "platform/printing/share_service.h"

#include <memory>

class QWidget;

// Lists and prints through `jobs` (the CUPS service); adds the print dialog.
class DesktopPrintService final : public PrintService
{
public:
    explicit DesktopPrintService(std::unique_ptr<PrintService> jobs);

    QCoro::Task<QList<PrinterInfo>> listPrinters() override;
    QCoro::Task<PrintOutcome> printPdf(QByteArray pdf, QString printerName, QString jobTitle) override;
    QCoro::Task<PrintOutcome> printPdfWithDialog(QByteArray pdf, QString jobTitle) override;

private:
    std::unique_ptr<PrintService> m_jobs;
};

// The save dialog proposing the cleaned name in the documents folder; with a
// share folder set, writes there at once without asking.
class DesktopShareService final : public ShareService
{
public:
    QCoro::Task<ShareOutcome> shareFile(QByteArray bytes, QString fileName) override;
};

// Installs both as the process-wide services (the application does this at
// start; tests install fakes instead).
void installDesktopPrintAndShare();
