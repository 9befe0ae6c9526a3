/*
 * Builds the PDF bytes of an invoice-payment receipt, as a roll ticket or as a Letter receipt.
 * Both forms get their blocks from _body, which puts the merchant header first, then the customer
 * lines, the two tables, the total and a barcode of the receipt number; the roll flag picks the
 * sizes. The merchant lines and the logo are read from the static POS settings at the moment of
 * building, the rest from the receipt. The two coroutines wrap the plain build functions and do no
 * other work.
 */
#include "views/Home/invoice/invoice_payment_print_generator.h"

#include "API/pos.h"
#include "platform/pdf/pdf_document.h"
#include "shared/document_number_barcode.h"
#include "views/Home/order/tickets/print_layout_parts.h"

using namespace pdf;

namespace {

// A value of blanks only counts as empty. The header and the roll height both ask this function,
// so a merchant value left off the ticket reserves no height either.
bool nonEmpty(const std::optional<QString> &value) { return value && !value->trimmed().isEmpty(); }

// Depends on the POS settings alone; the receipt is not read. With no settings and no logo it
// still gives the title between its two spacers.
std::vector<BlockPtr> _header(const InvoicePaymentReceipt &receipt, bool roll)
{
    Q_UNUSED(receipt);
    std::vector<BlockPtr> out;
    const QImage logo = printparts::logo(POS::printerLogo);
    if (!logo.isNull())
        out.push_back(image(logo, roll ? 72 : 90, roll ? 72 : 90));
    const TextStyle base{12};
    // Skips the whole line when the value is empty, so no bare "RUC: " or "Tel: " is printed. The
    // value is printed untrimmed.
    auto add = [&](const std::optional<QString> &value, const QString &prefix, const TextStyle &style) {
        if (nonEmpty(value))
            out.push_back(text(prefix + *value, style, HAlign::Center));
    };
    add(POS::printerName, {}, base.boldened());
    add(POS::printerAddress, {}, base);
    add(POS::printerTaxId, QStringLiteral("RUC: "), base);
    add(POS::printerDv, QStringLiteral("DV: "), base);
    add(POS::printerPhone, QStringLiteral("Tel: "), base);
    out.push_back(spacer(10));
    out.push_back(
        text(QStringLiteral("RECIBO DE PAGO A FACTURAS"), TextStyle{roll ? 12.0 : 16.0, true}, HAlign::Center));
    out.push_back(spacer(10));
    return out;
}

TableCell headingCell(const QString &content, double size, HAlign align)
{
    return {text(content, TextStyle{size, true}, align), VAlign::Center};
}

TableCell leftCell(const QString &content, double size) { return {text(content, TextStyle{size}), VAlign::Top}; }

TableCell amountCell(double value, double size)
{
    return {text(_money(value), TextStyle{size}, HAlign::Right), VAlign::Center};
}

// One row per invoice in the receipt's order under a heading row, which is there even when the
// receipt has no invoices. Each row must have three cells, to match the three widths given to the
// table.
BlockPtr _invoiceTable(const InvoicePaymentReceipt &receipt, bool roll)
{
    const double size = roll ? 8 : 10;
    std::vector<std::vector<TableCell>> rows{{headingCell(QStringLiteral("Factura"), size, HAlign::Center),
                                              headingCell(QStringLiteral("Valor"), size, HAlign::Right),
                                              headingCell(QStringLiteral("Aplicado"), size, HAlign::Right)}};
    for (const auto &invoice : receipt.invoices)
        rows.push_back({leftCell(invoice.documentNo, size), amountCell(invoice.originalAmount, size),
                        amountCell(invoice.appliedAmount, size)});
    return std::make_shared<Table>(std::vector<Width>(3, Width::proportional()), std::move(rows), 1);
}

// Same layout as the invoice table, with two text columns and only the last one an amount.
BlockPtr _paymentTable(const InvoicePaymentReceipt &receipt, bool roll)
{
    const double size = roll ? 8 : 10;
    std::vector<std::vector<TableCell>> rows{{headingCell(QStringLiteral("Pago"), size, HAlign::Center),
                                              headingCell(QStringLiteral("Método"), size, HAlign::Center),
                                              headingCell(QStringLiteral("Monto"), size, HAlign::Right)}};
    for (const auto &payment : receipt.payments)
        rows.push_back(
            {leftCell(payment.documentNo, size), leftCell(payment.methodName, size), amountCell(payment.amount, size)});
    return std::make_shared<Table>(std::vector<Width>(3, Width::proportional()), std::move(rows), 1);
}

} // namespace

std::vector<BlockPtr> _body(const InvoicePaymentReceipt &receipt, bool roll)
{
    std::vector<BlockPtr> out = _header(receipt, roll);
    const TextStyle base{12};
    out.push_back(text(QStringLiteral("Recibo: ") + receipt.displayDocumentNo(), base));
    // The stored time as it is, in 24-hour form.
    out.push_back(text(QStringLiteral("Fecha: ") + receipt.date.toString(QStringLiteral("dd/MM/yyyy HH:mm")), base));
    out.push_back(text(QStringLiteral("Cliente: ") + receipt.customerName, base));
    // Tax id, address and phone are left out when empty; customer name and representative keep
    // their label even without a value.
    if (!receipt.customerTaxId.isEmpty())
        out.push_back(text(QStringLiteral("Identificación: ") + receipt.customerTaxId, base));
    if (!receipt.customerAddress.isEmpty())
        out.push_back(text(QStringLiteral("Dirección: ") + receipt.customerAddress, base));
    if (!receipt.customerPhone.isEmpty())
        out.push_back(text(QStringLiteral("Teléfono: ") + receipt.customerPhone, base));
    out.push_back(text(QStringLiteral("Representante: ") + receipt.salesRepName, base));
    out.push_back(spacer(12));
    out.push_back(text(QStringLiteral("FACTURAS"), base.boldened()));
    out.push_back(spacer(4));
    out.push_back(_invoiceTable(receipt, roll));
    out.push_back(spacer(12));
    out.push_back(text(QStringLiteral("MÉTODOS DE PAGO"), base.boldened()));
    out.push_back(spacer(4));
    out.push_back(_paymentTable(receipt, roll));
    out.push_back(spacer(12));
    // The total is the receipt's own totalApplied(), not a sum made here from the table rows.
    out.push_back(richText(
        {{QStringLiteral("Total aplicado: "), base.boldened()}, {_money(receipt.totalApplied()), base.boldened()}},
        HAlign::Right));
    out.push_back(spacer(14));
    out.push_back(rule(1, 16));
    out.push_back(text(QStringLiteral("Este recibo acredita un pago y no reemplaza la factura original."),
                       TextStyle{roll ? 7.0 : 9.0}, HAlign::Center));
    out.push_back(documentNumberBarcode(receipt.displayDocumentNo(), roll));
    return out;
}

// Works in millimetres and converts at the end. Two invoices, one payment, four merchant values
// and a logo give 27 + 24 + 32 + 190 = 273 mm, about 773.9 points. A line added to _body needs its
// share here, or the page relies on growing.
double invoicePaymentRollHeight(const InvoicePaymentReceipt &receipt)
{
    int merchantValues = 0;
    for (const auto *value : {&POS::printerName, &POS::printerAddress, &POS::printerTaxId, &POS::printerDv,
                              &POS::printerPhone, &POS::printerEmail})
        merchantValues += nonEmpty(*value) ? 1 : 0;
    const bool logo = !printparts::logo(POS::printerLogo).isNull();
    const double mm = 9.0 * double(receipt.invoices.size() + receipt.payments.size()) + 6.0 * merchantValues
        + (logo ? 32 : 0) + 190;
    // Points per millimetre: 72 / 25.4.
    return mm * 2.834645669291339;
}

// The side margins of 14.173 points are 5 mm.
QByteArray buildInvoicePaymentPOSTicket(const InvoicePaymentReceipt &receipt)
{
    // The computed height is a minimum: a receipt whose texts wrap grows
    // rather than losing its last lines.
    Document doc(PageFormat::roll(QMarginsF(14.173, 8, 14.173, 8), invoicePaymentRollHeight(receipt)),
                 QStringLiteral("Recibo ") + receipt.displayDocumentNo());
    doc.add(_body(receipt, true));
    return doc.render().bytes;
}

// Uses the same blocks on Letter pages with margins of 36 points, half an inch; no height is
// computed because the page size is fixed.
QByteArray buildInvoicePaymentReceipt(const InvoicePaymentReceipt &receipt)
{
    Document doc(PageFormat::fixed(letterSize, QMarginsF(36, 36, 36, 36)),
                 QStringLiteral("Recibo ") + receipt.displayDocumentNo());
    doc.add(_body(receipt, false));
    return doc.render().bytes;
}

// Takes the receipt by value, so the coroutine owns its copy. There is no co_await inside: the PDF
// is built in one go on the thread that runs it, which is busy until then.
QCoro::Task<QByteArray> generateInvoicePaymentPOSTicket(InvoicePaymentReceipt receipt)
{
    const QByteArray result = buildInvoicePaymentPOSTicket(receipt);
    co_return result;
}

QCoro::Task<QByteArray> generateInvoicePaymentReceipt(InvoicePaymentReceipt receipt)
{
    const QByteArray result = buildInvoicePaymentReceipt(receipt);
    co_return result;
}
