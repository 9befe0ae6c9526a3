/*
 * Holds the process-wide print service and prints on the default printer through whichever service
 * it is given. instance fills the shared slot with the CUPS service when it is empty, and
 * setInstance replaces its content.
 */
#include "platform/printing/print_service.h"

#include "platform/printing/cups_print_service.h"

namespace {

std::unique_ptr<PrintService> &printServiceSlot()
{
    // Created on first use, so setInstance works before instance was ever called.
    static std::unique_ptr<PrintService> service;
    return service;
}

} // namespace

PrintService &PrintService::instance()
{
    auto &service = printServiceSlot();
    if (!service)
        service = std::make_unique<CupsPrintService>();
    return *service;
}

// Destroys the previous service, so references taken from instance earlier must no longer be used.
// Passing null makes the next instance call create the CUPS service again.
void PrintService::setInstance(std::unique_ptr<PrintService> service) { printServiceSlot() = std::move(service); }

std::optional<PrinterInfo> choosePrinter(const QList<PrinterInfo> &printers)
{
    for (const auto &printer : printers)
        if (printer.isDefault)
            return printer;
    if (printers.isEmpty())
        return std::nullopt;
    return printers.first();
}

// service is held by reference across both waits and must outlive the task.
QCoro::Task<PrintOutcome> printOnDefaultPrinter(PrintService &service, QByteArray pdf, QString jobTitle)
{
    const QList<PrinterInfo> printers = co_await service.listPrinters();
    const auto printer = choosePrinter(printers);
    PrintOutcome outcome;
    if (!printer) {
        outcome.message = QStringLiteral("No hay impresoras disponibles");
        co_return outcome;
    }
    const QString name = printer->name;
    outcome = co_await service.printPdf(std::move(pdf), name, std::move(jobTitle));
    co_return outcome;
}
