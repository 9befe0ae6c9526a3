#pragma once
// Printing as the documents' callers see it: the printers with their default
// flag, PDF bytes printed on one of them as one job, and the system print
// dialog for full-page documents. The job part talks to CUPS; the dialog is
// widget code installed by the application (shared/widgets/print_dialogs).
// Every operation answers, it never hangs: a job that does not complete within
// the bound is cancelled and reported not printed, so the caller can share
// the bytes instead.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

struct PrinterInfo
{
    QString name;
    bool isDefault = false;

    bool operator==(const PrinterInfo &) const = default;
};

struct PrintOutcome
{
    bool printed = false;
    QString message; // why it was not printed; empty when printed

    static PrintOutcome done() { return {true, {}}; }
    static PrintOutcome notPrinted(const QString &why) { return {false, why}; }
};

class PrintService
{
public:
    virtual ~PrintService() = default;

    // The printers the system knows, in its order; empty when there is no
    // scheduler or no printer. Never throws.
    virtual QCoro::Task<QList<PrinterInfo>> listPrinters() = 0;

    // Prints PDF bytes on the named printer as one job. A roll page (75 mm
    // wide) is sent with its own media size so it is not scaled onto a sheet.
    // printed is true only when the job completed within the bound.
    virtual QCoro::Task<PrintOutcome> printPdf(QByteArray pdf, QString printerName, QString jobTitle) = 0;

    // Shows the system print dialog for PDF bytes (printer, copies, pages)
    // and prints what the user confirms. Not printed when cancelled.
    virtual QCoro::Task<PrintOutcome> printPdfWithDialog(QByteArray pdf, QString jobTitle) = 0;

    // The process-wide service; the CUPS service until the application
    // installs its own (with the dialog) or a test installs a fake.
    static PrintService &instance();
    static void setInstance(std::unique_ptr<PrintService> service);
};

// The printer a ticket goes to: the first marked as default, else the first
// listed; none when the list is empty.
std::optional<PrinterInfo> choosePrinter(const QList<PrinterInfo> &printers);

// Lists the printers, picks one by choosePrinter and prints there. With no
// printer it is not printed with the message "No hay impresoras disponibles".
QCoro::Task<PrintOutcome> printOnDefaultPrinter(PrintService &service, QByteArray pdf, QString jobTitle);
