#pragma once
// The road of a roll document: print it on the default printer (else the
// first one); when there is no printer or the job is not printed, hand the
// same bytes to the share / save dialog under the document's file name.
#include "platform/printing/print_service.h"
#include "platform/printing/share_service.h"

#include <QByteArray>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>

struct PrintingRoadOutcome
{
    bool printed = false;
    bool shared = false; // went to the share dialog instead
    QString printMessage; // why it was not printed
    ShareOutcome share;
};

QCoro::Task<PrintingRoadOutcome> printOrShare(QByteArray pdf, QString jobTitle, QString shareFileName,
                                              PrintService &printer, ShareService &share);
// The same with the process-wide services.
QCoro::Task<PrintingRoadOutcome> printOrShare(QByteArray pdf, QString jobTitle, QString shareFileName);

// Makes the document's bytes; may raise, or give none, when it cannot.
using PdfMaker = std::function<QCoro::Task<QByteArray>()>;

// The road of a document made on demand: the bytes are made and printed or
// shared as above; when they cannot be made, or the share fails, new bytes
// are made and shared once more, and a failure of that last step is ignored.
// Never raises.
QCoro::Task<PrintingRoadOutcome> printOrShareMade(PdfMaker makePdf, QString jobTitle, QString shareFileName,
                                                  PrintService &printer, ShareService &share);
QCoro::Task<PrintingRoadOutcome> printOrShareMade(PdfMaker makePdf, QString jobTitle, QString shareFileName);
