#pragma once
// Stand-ins for the print and share services that record what they were
// asked, for screen tests. Install with PrintService::setInstance /
// ShareService::setInstance (they take ownership; keep a raw pointer), or
// both at once with installRecordingOutputs.
#include "platform/printing/print_service.h"
#include "platform/printing/share_service.h"

#include <memory>

class RecordingPrintService final : public PrintService
{
public:
    struct Job
    {
        QByteArray pdf;
        QString printer; // empty for the dialog
        QString title;
        bool viaDialog = false;
    };

    QList<PrinterInfo> printers{{QStringLiteral("Roll printer"), true}};
    bool printSucceeds = true;
    QList<Job> jobs;

    QCoro::Task<QList<PrinterInfo>> listPrinters() override
    {
        // A named copy, not the member itself ("Coroutine rules" in ARCHITECTURE.md).
        QList<PrinterInfo> copy = printers;
        co_return copy;
    }
    QCoro::Task<PrintOutcome> printPdf(QByteArray pdf, QString printerName, QString jobTitle) override
    {
        jobs.append({pdf, printerName, jobTitle, false});
        PrintOutcome outcome{printSucceeds, printSucceeds ? QString() : QStringLiteral("refused")};
        co_return outcome;
    }
    QCoro::Task<PrintOutcome> printPdfWithDialog(QByteArray pdf, QString jobTitle) override
    {
        jobs.append({pdf, {}, jobTitle, true});
        PrintOutcome outcome{printSucceeds, printSucceeds ? QString() : QStringLiteral("refused")};
        co_return outcome;
    }
};

class RecordingShareService final : public ShareService
{
public:
    struct File
    {
        QByteArray bytes;
        QString fileName;
    };
    bool shareSucceeds = true;
    QList<File> files;

    QCoro::Task<ShareOutcome> shareFile(QByteArray bytes, QString fileName) override
    {
        files.append({bytes, fileName});
        ShareOutcome outcome;
        outcome.shared = shareSucceeds;
        outcome.path = fileName;
        co_return outcome;
    }
};

// Both stand-ins installed as the process's services; `printer` and `share`
// point at them until the next install.
inline void installRecordingOutputs(RecordingPrintService *&printer, RecordingShareService *&share)
{
    auto p = std::make_unique<RecordingPrintService>();
    auto s = std::make_unique<RecordingShareService>();
    printer = p.get();
    share = s.get();
    PrintService::setInstance(std::move(p));
    ShareService::setInstance(std::move(s));
}
