// The gift receipt: the order without any price, amount, tax or payment.
#include "views/Home/order/tickets/my_order_print_generator.h"

#include "API/pos.h"
#include "platform/pdf/pdf_document.h"
#include "shared/document_number_barcode.h"
#include "shared/format/formatters.h"
#include "views/Home/order/tickets/order_line_helper.h"
#include "views/Home/order/tickets/print_layout_parts.h"

using namespace pdf;
using printparts::member;

namespace {

// "QtyOrdered", else "QtyEntered", else 0; a text read as a number, 0 when
// it is none.
double giftQuantity(const Json &line)
{
    // A pointer, so the fallback can be re-seated without copying the value. Only a null moves on
    // to "QtyEntered": an ordered 0 beside an entered 5 stays 0, and so does an unreadable text.
    const Json *value = &member(line, "QtyOrdered");
    if (value->is_null())
        value = &member(line, "QtyEntered");
    if (value->is_null())
        return 0;
    if (value->is_number())
        return value->get<double>();
    bool ok = false;
    const double parsed = printText(*value).trimmed().toDouble(&ok);
    return ok ? parsed : 0;
}

// Builds the centred block at the top from the POS printer settings. The prefixes "RUC" and "DV"
// are fixed, but the phone prefix comes from the caller's labels.
std::vector<BlockPtr> merchantHeader(bool roll, const GiftInvoiceLabels &labels, const TextStyle &style)
{
    std::vector<BlockPtr> out;
    const QImage logo = printparts::logo(POS::printerLogo);
    if (!logo.isNull())
        out.push_back(image(logo, roll ? 60 : 100, roll ? 60 : 100));
    // The check comes before the dereference, so an unset optional is never read. A value that is
    // empty or "?" drops its whole line, prefix included.
    auto add = [&](const std::optional<QString> &value, const QString &prefix = {}) {
        if (_hasHeaderValue(value))
            out.push_back(text(prefix + *value, style, HAlign::Center));
    };
    add(POS::printerName);
    add(POS::printerAddress);
    add(POS::printerTaxId, QStringLiteral("RUC: "));
    add(POS::printerDv, QStringLiteral("DV: "));
    add(POS::printerPhone, labels.phone + QStringLiteral(": "));
    add(POS::printerEmail);
    for (const auto *line : {&POS::printerHeader1, &POS::printerHeader2, &POS::printerHeader3, &POS::printerHeader4})
        add(*line);
    return out;
}

// The number and the date are printed even when their text is empty; the five details after them
// appear only with a value, so a receipt for an order without a customer carries no bare labels.
std::vector<BlockPtr> customerDetails(const OrderRecord &order, const GiftInvoiceLabels &labels, const TextStyle &style)
{
    const Json &salesRep = printparts::mapOrNull(order, "SalesRep_ID");
    const Json &bpartner = printparts::mapOrNull(order, "bpartner");
    std::vector<BlockPtr> out{
        text(labels.orderNumber + QStringLiteral(": ") + printText(member(order, "DocumentNo")), style),
        text(labels.date + QStringLiteral(": ") + printparts::orderTimeText(order), style)};
    auto add = [&](const QString &label, const QString &value) {
        if (!value.isEmpty())
            out.push_back(text(label + QStringLiteral(": ") + value, style));
    };
    add(labels.servedBy, printText(member(salesRep, "name")));
    add(labels.identification, printText(member(bpartner, "taxID")));
    add(labels.customer, printText(member(bpartner, "name")));
    add(labels.address, printText(member(bpartner, "location")));
    add(labels.phone, printText(member(bpartner, "phone")));
    return out;
}

std::vector<BlockPtr> footer(const TextStyle &style)
{
    std::vector<BlockPtr> out;
    for (const auto *line : {&POS::printerFooter1, &POS::printerFooter2, &POS::printerFooter3, &POS::printerFooter4})
        if (_hasHeaderValue(*line))
            out.push_back(text(**line, style, HAlign::Center));
    return out;
}

} // namespace

// One layout serves both forms: roll picks the page format, the type sizes, the logo size and the
// quantity column's width, while the order of the blocks stays the same. A record that is no map
// is refused before anything is drawn.
QByteArray _generateGiftInvoice(const OrderRecord &order, bool roll, const GiftInvoiceLabels &labels)
{
    printparts::requireMap(order, "the order");
    const Json &lines = printparts::listOrEmpty(order, "C_OrderLine");
    const TextStyle base{roll ? 8.0 : 10.0};
    const PageFormat format = roll ? PageFormat::roll(QMarginsF(14.173, 8, 14.173, 8))
                                   : PageFormat::fixed(a4Size, QMarginsF(56.693, 56.693, 56.693, 56.693));
    Document doc(format, labels.title);
    doc.add(merchantHeader(roll, labels, base));
    doc.add({spacer(12), text(labels.title, TextStyle{roll ? 12.0 : 16.0, true}, HAlign::Center), spacer(14)});
    doc.add(customerDetails(order, labels, base));
    doc.add(spacer(12));
    // Without lines the table is left out entirely, its heading row too, and the receipt goes on
    // with the barcode.
    if (!lines.empty()) {
        const TextStyle heading{roll ? 8.0 : 11.0, true};
        const TextStyle cellStyle{roll ? 7.0 : 10.0};
        std::vector<std::vector<TableCell>> rows;
        rows.push_back({{text(labels.product, heading), VAlign::Center},
                        {text(labels.quantity, heading, HAlign::Right), VAlign::Center}});
        // Each row holds two cells in the order of the heading and of the widths given to the
        // table below: the name takes the free width, the quantity a fixed column.
        for (const Json &line : lines)
            rows.push_back(
                {{text(orderLineDisplayName(line), cellStyle), VAlign::Center},
                 {text(printparts::quantityText(giftQuantity(line)), cellStyle, HAlign::Right), VAlign::Center}});
        doc.add(std::make_shared<Table>(std::vector<Width>{Width::flex(), Width::fixed(roll ? 32 : 55)},
                                        std::move(rows), 1));
    }
    doc.add(spacer(14));
    doc.add(documentNumberBarcode(printText(member(order, "DocumentNo")), roll));
    doc.add(footer(base));
    // The roll is as tall as its content, so this spacer lengthens the paper after the last footer
    // line; an A4 page has a fixed height and needs none.
    if (roll)
        doc.add(spacer(56));
    return doc.render().bytes;
}

// Takes its arguments by value, so the coroutine owns them for as long as it runs. It awaits
// nothing, since the gift receipt needs no electronic invoice; an exception from the layout
// reaches whoever awaits the task.
QCoro::Task<QByteArray> generateGiftPOSTicket(OrderRecord order, GiftInvoiceLabels labels)
{
    const QByteArray result = _generateGiftInvoice(order, true, labels);
    co_return result;
}

QCoro::Task<QByteArray> generateGiftOrderTicket(OrderRecord order, GiftInvoiceLabels labels)
{
    const QByteArray result = _generateGiftInvoice(order, false, labels);
    co_return result;
}
