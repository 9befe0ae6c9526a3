#include "shared/printing_road.h"

QCoro::Task<PrintingRoadOutcome> printOrShare(QByteArray pdf, QString jobTitle, QString shareFileName,
                                              PrintService &printer, ShareService &share)
{
    PrintingRoadOutcome outcome;
    const PrintOutcome printed = co_await printOnDefaultPrinter(printer, pdf, jobTitle);
    if (printed.printed) {
        outcome.printed = true;
        co_return outcome;
    }
    outcome.printMessage = printed.message;
    outcome.share = co_await share.shareFile(pdf, shareFileName);
    outcome.shared = outcome.share.shared;
    co_return outcome;
}

QCoro::Task<PrintingRoadOutcome> printOrShare(QByteArray pdf, QString jobTitle, QString shareFileName)
{
    co_return co_await printOrShare(std::move(pdf), std::move(jobTitle), std::move(shareFileName),
                                    PrintService::instance(), ShareService::instance());
}
