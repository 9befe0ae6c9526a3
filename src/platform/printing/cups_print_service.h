#pragma once
// Printing through the CUPS scheduler named by the environment (CUPS_SERVER)
// or the system's. Every libcups call runs on a worker thread with its own
// connection, so a slow or missing scheduler never blocks the event loop.
#include "platform/printing/print_service.h"

#include <QSizeF>
#include <chrono>
#include <optional>

class CupsPrintService final : public PrintService
{
public:
    QCoro::Task<QList<PrinterInfo>> listPrinters() override;
    // One job: cupsCreateJob, cupsStartDocument, the bytes, cupsFinishDocument;
    // then the job is watched until it completes, at most printJobTimeout()
    // from the start; past that it is cancelled and reported not printed.
    QCoro::Task<PrintOutcome> printPdf(QByteArray pdf, QString printerName, QString jobTitle) override;
    // The dialog needs widgets: without them nothing is printed.
    QCoro::Task<PrintOutcome> printPdfWithDialog(QByteArray pdf, QString jobTitle) override;
};

// How long a print job may take to complete: the preference
// "print_job_timeout_seconds", 30 when unset or not positive.
std::chrono::milliseconds printJobTimeout();
inline const QString printJobTimeoutKey = QStringLiteral("print_job_timeout_seconds");

// The first page box of PDF bytes in points, when it can be found.
std::optional<QSizeF> firstPdfPageSize(const QByteArray &pdf);
// The CUPS media of a roll page ("Custom.75x258mm"): width and height in
// whole millimetres, the height rounded up so nothing is cut; none for a page
// that is not a 75 mm roll (it keeps the printer's own media).
std::optional<QString> rollMediaFor(const QSizeF &pagePoints);
