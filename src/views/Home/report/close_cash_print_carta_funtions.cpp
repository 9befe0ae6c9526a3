/*
 * Lays out a cash close as a US Letter PDF and returns its bytes. The record first goes through
 * readFigures, shared with the roll form, so both forms print the same terminal, cashier, dates,
 * counts and payments, and refuse the same malformed records. Blocks are then added to one
 * Document in reading order, from the merchant header down to the payment table, and render()
 * turns them into bytes at the end. Small helpers build the cells and section boxes, which gives
 * the totals sections and the payment table one look. Merchant texts and logo come from the POS
 * settings, not from the record.
 */
#include "views/Home/report/close_cash_print_carta_funtions.h"

#include "API/pos.h"
#include "platform/pdf/pdf_document.h"
#include "views/Home/order/tickets/print_layout_parts.h"
#include "views/Home/report/close_cash_print_pos_funtions.h"

using namespace pdf;
using namespace closecashprint;
using printparts::member;

namespace {

const QColor barColour(0x37, 0x47, 0x4F);
const QColor lineColour(0xE0, 0xE0, 0xE0);
const QColor totalFill(0xF5, 0xF5, 0xF5);
const QColor totalAmount(0x15, 0x65, 0xC0);
const TextStyle defaultStyle{10};
const TextStyle labelStyle{10, true};
// White text, readable only on a dark fill: a cell in this style must also be given barColour.
const TextStyle barStyle{12, true, false, Qt::white};

// The padding sits in a box inside the cell because the tables here set their own cell padding to
// zero. Padding in the table style as well would indent the text twice.
TableCell buildTableHeader(const QString &content)
{
    return {box(text(content, barStyle), BoxStyle{QMarginsF(6, 6, 6, 6)}), VAlign::Center, barColour};
}

TableCell buildCell(const QString &content, HAlign align = HAlign::Left, bool isBold = false)
{
    return {box(text(content, isBold ? labelStyle : defaultStyle, align), BoxStyle{QMarginsF(6, 6, 6, 6)}),
            VAlign::Top};
}

// One titled section as a bordered table of two rows: the title bar, then a single cell with the
// label and value lines, a rule and the total. The total is passed apart from the rows because it
// prints bold and below the rule.
BlockPtr sectionBox(const QString &title, const std::vector<std::pair<QString, QString>> &rows,
                    const std::pair<QString, QString> &total)
{
    std::vector<BlockPtr> body;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Gaps go between lines, not before the first: four rows get three gaps of 4 pt.
        if (i > 0)
            body.push_back(spacer(4));
        body.push_back(labelValue(rows[i].first, rows[i].second, defaultStyle));
    }
    body.push_back(rule(1, 9, lineColour));
    body.push_back(labelValue(total.first, total.second, labelStyle));
    TableStyle style;
    style.padding = QMarginsF(0, 0, 0, 0);
    style.border = lineColour;
    std::vector<std::vector<TableCell>> cells{{buildTableHeader(title)},
                                              {{box(column(std::move(body)), BoxStyle{QMarginsF(8, 8, 8, 8)})}}};
    // Zero heading rows: the title is an ordinary row here, unlike in the payment table, which
    // passes 1 to have its heading repeated.
    return std::make_shared<Table>(std::vector<Width>{Width::flex()}, std::move(cells), 0, style);
}

} // namespace

// The POS settings are read during the call, so they must be filled in beforehand. A malformed
// record throws from readFigures before any block is made.
QByteArray buildCloseCashCartaTicket(const CloseCashRecord &record)
{
    const Figures f = readFigures(record);
    Document doc(PageFormat::fixed(letterSize, QMarginsF(40, 40, 40, 40)), QStringLiteral("Cierre de Caja"));

    // The 120 pt logo place keeps its size without a logo of the organisation's own.
    QImage logo;
    if (POS::printerLogoIsCustom)
        logo = printparts::logo(POS::printerLogo);
    std::vector<BlockPtr> merchant;
    bool first = true;
    // merchantLines leaves out empty settings, so the first line need not be the name. Both tests
    // are needed: without a printer name the address may come first, and it must keep the ordinary
    // style.
    for (const QString &line : merchantLines()) {
        merchant.push_back(
            text(line, first && hasHeaderValue(POS::printerName) ? TextStyle{16, true} : defaultStyle, HAlign::Right));
        first = false;
    }
    doc.add(row({{logo.isNull() ? emptyBox(120, 120) : image(logo, 120, 120, HAlign::Left), Width::fixed(120)},
                 {column(std::move(merchant)), Width::flex()}},
                VAlign::Top));
    doc.add({spacer(20), rule(1, 16), spacer(10),
             text(QStringLiteral("REPORTE DE CIERRE DE CAJA"), TextStyle{18, true}, HAlign::Center), spacer(20)});
    doc.add(row(
        {{column({richText({{QStringLiteral("Terminal: "), labelStyle}, {f.terminal, defaultStyle}}), spacer(4),
                  richText({{QStringLiteral("Cajero/Responsable: "), labelStyle}, {f.cashier, defaultStyle}})}),
          Width::flex()},
         {column({richText({{QStringLiteral("Desde Fecha: "), labelStyle}, {f.dateFrom, defaultStyle}}, HAlign::Right),
                  spacer(4),
                  richText({{QStringLiteral("Fecha de Cierre: "), labelStyle}, {f.dateTrx, defaultStyle}},
                           HAlign::Right)}),
          Width::flex()}},
        VAlign::Top));
    doc.add(spacer(25));
    // A missing amount comes out of money() as zero, so a gap in the record does not stop the
    // report.
    auto m = [&](const char *key) { return money(member(f.amounts, key)); };
    doc.add(row({{sectionBox(QStringLiteral("ÓRDENES"),
                             {{QStringLiteral("Cantidad de Órdenes:"), QString::number(f.qtyOrders)},
                              {QStringLiteral("Base Impuesto:"), m("TaxBaseAmt")},
                              {QStringLiteral("Total Impuesto:"), m("TaxAmt")},
                              {QStringLiteral("Total Exento:"), m("ExemptAmt")}},
                             {QStringLiteral("Total Órdenes:"), m("TotalOrdersAmt")}),
                  Width::flex()},
                 {sectionBox(QStringLiteral("DEVOLUCIONES"),
                             {{QStringLiteral("Cantidad de Devoluciones:"), QString::number(f.qtyReturns)},
                              {QStringLiteral("Base Imp. (Devolución):"), m("ReturnTaxBaseAmt")},
                              {QStringLiteral("Impuesto (Devolución):"), m("ReturnTaxAmt")},
                              {QStringLiteral("Exento (Devolución):"), m("ReturnExemptAmt")}},
                             {QStringLiteral("Total Devoluciones:"), m("TotalReturnsAmt")}),
                  Width::flex()}},
                VAlign::Top, 15));
    doc.add(spacer(25));
    doc.add(
        box(row({{text(QStringLiteral("GRAN TOTAL"), TextStyle{16, true}), Width::flex()},
                 {text(m("GrandTotal"), TextStyle{16, true, false, totalAmount}, HAlign::Right), Width::intrinsic()}},
                VAlign::Center),
            BoxStyle{QMarginsF(12, 12, 12, 12), totalFill, lineColour, 1, 4}));
    doc.add(spacer(25));
    if (!f.payments.empty()) {
        doc.add({text(QStringLiteral("MÉTODOS DE PAGO"), TextStyle{14, true}), spacer(8)});
        TableStyle style;
        style.padding = QMarginsF(0, 0, 0, 0);
        style.border = lineColour;
        // The "Monto" heading is spelled out because buildTableHeader takes no alignment, and this
        // one must sit right-aligned above its amounts.
        std::vector<std::vector<TableCell>> rows{
            {buildTableHeader(QStringLiteral("Método")),
             {box(text(QStringLiteral("Monto"), barStyle, HAlign::Right), BoxStyle{QMarginsF(6, 6, 6, 6)}),
              VAlign::Center, barColour}}};
        for (const auto &payment : f.payments)
            rows.push_back({buildCell(payment.method), buildCell(money(payment.amount), HAlign::Right)});
        // A list too long for the page continues on the next one under its
        // repeated heading.
        doc.add(std::make_shared<Table>(std::vector<Width>{Width::flex(3), Width::flex(1)}, std::move(rows), 1, style));
    }
    doc.add(filler());
    return doc.render().bytes;
}

// Takes the record by value so that the coroutine owns its copy whatever the caller does with the
// original. Nothing is awaited inside, so the page is built in one go on the calling thread.
QCoro::Task<QByteArray> generateCloseCashCartaTicket(CloseCashRecord record)
{
    const QByteArray result = buildCloseCashCartaTicket(record);
    co_return result;
}
