// The order ticket on the 75 mm roll and on A4 pages.
#include "views/Home/order/tickets/my_order_print_generator.h"

#include "API/pos.h"
#include "platform/pdf/pdf_document.h"
#include "shared/document_number_barcode.h"
#include "shared/format/formatters.h"
#include "shared/format/money_text.h"
#include "shared/localization/localization.h"
#include "views/Home/order/tickets/order_line_helper.h"
#include "views/Home/order/tickets/print_layout_parts.h"

using namespace pdf;
using printparts::member;

namespace {

// Reads the Spanish table directly, whatever language the interface is set to; ticketText follows
// the interface instead.
QString spanish(const char *key) { return Localization::table(QStringLiteral("es")).value(QString::fromLatin1(key)); }

QString ticketText(const char *key) { return tx(QString::fromLatin1(key)); }

bool interfaceInEnglish() { return Localization::instance().language() == QLatin1String("en"); }

// Whatever json::number cannot read as a number, such as a missing price, counts as 0, so a gap in
// the record prints as a zero amount and does not stop the ticket.
double amount(const Json &value) { return json::number(value).value_or(0); }

// "B/." and formatAmount: the roll form's money (B/.-2.50 for a negative).
QString rollMoney(double value) { return QStringLiteral("B/.") + formatAmount(value); }

// The page form's en_US currency: -B/.1,234.50 for a negative.
QString pageMoney(double value)
{
    // The sign is decided after rounding: -0.004 formats as "0.00" and so prints "B/.0.00", with
    // no minus before a zero. Formatting the absolute value keeps the minus ahead of the currency
    // sign.
    const QString digits = formatAmount(std::fabs(value));
    const bool negative = value < 0 && digits != QLatin1String("0.00");
    return (negative ? QStringLiteral("-B/.") : QStringLiteral("B/.")) + digits;
}

// The order's fields as both ticket forms print them, read once by readOrder so that the two
// layouts agree on fallbacks and checks.
struct OrderValues
{
    QString documentNo;
    QString date;
    QString salesRep;
    QString identification;
    QString customer;
    QString address;
    QString phone;
    // Points to the list readOrder found and does not own it; the order passed to readOrder must
    // outlive this struct. Set on every return of readOrder, so the layouts dereference it
    // unchecked.
    const Json *lines = nullptr;
};

OrderValues readOrder(const OrderRecord &order)
{
    printparts::requireMap(order, "the order");
    // Checked here as well as in electronicInvoiceOfOrder, because the build functions can be
    // called directly with a record that never went through the lookup. An absent or null id is
    // accepted.
    if (order.contains("id") && !order.at("id").is_null() && !order.at("id").is_number_integer())
        throw DocumentRecordError("the order's id is not an integer");
    const Json &bpartner = printparts::mapOrNull(order, "bpartner");
    const Json &salesRep = printparts::mapOrNull(order, "SalesRep_ID");
    OrderValues v;
    v.documentNo = printText(member(order, "DocumentNo"));
    v.date = printparts::orderTimeText(order);
    v.salesRep = printText(member(salesRep, "name"));
    v.identification = printText(member(bpartner, "taxID"));
    const QString name = printText(member(bpartner, "name"));
    // An order without a customer name gets the cash customer label, so the customer line is never
    // blank for that reason.
    v.customer = name.isEmpty() ? ticketText("ticketCashCustomerLabel") : name;
    v.address = printText(member(bpartner, "location"));
    v.phone = printText(member(bpartner, "phone"));
    v.lines = &printparts::listOrEmpty(order, "C_OrderLine");
    return v;
}

// The company lines both forms print (the roll form adds the header lines).
std::vector<BlockPtr> companyLines(const TextStyle &style, bool withHeaderLines)
{
    std::vector<BlockPtr> out;
    // Skips a setting that is unset, empty or "?" together with its prefix, so no lone "RUC: " is
    // printed.
    auto add = [&](const std::optional<QString> &value, const QString &prefix = {}) {
        if (_hasHeaderValue(value))
            out.push_back(text(prefix + *value, style, HAlign::Center));
    };
    add(POS::printerName);
    add(POS::printerAddress);
    add(POS::printerTaxId, QStringLiteral("RUC: "));
    add(POS::printerDv, QStringLiteral("DV: "));
    add(POS::printerPhone, ticketText("ticketPhoneShortLabel") + QStringLiteral(": "));
    add(POS::printerEmail);
    if (withHeaderLines)
        for (const auto *line :
             {&POS::printerHeader1, &POS::printerHeader2, &POS::printerHeader3, &POS::printerHeader4})
            add(*line);
    return out;
}

// The four footer settings in order, with blank ones skipped so they leave no gap; with none set
// the result is an empty list.
std::vector<BlockPtr> footerLines(const TextStyle &style)
{
    std::vector<BlockPtr> out;
    for (const auto *line : {&POS::printerFooter1, &POS::printerFooter2, &POS::printerFooter3, &POS::printerFooter4})
        if (_hasHeaderValue(*line))
            out.push_back(text(**line, style, HAlign::Center));
    return out;
}

// The electronic-invoice texts under the totals; the roll form adds the
// invitation to scan and the QR code.
std::vector<BlockPtr> electronicInvoiceBlocks(const ElectronicInvoiceInfo &info, bool roll)
{
    const TextStyle small{roll ? 6.0 : 8.0};
    std::vector<BlockPtr> out{
        rule(), spacer(roll ? 8 : 6),
        text(ticketText("ticketElectronicInvoiceTitle"), TextStyle{roll ? 8.0 : 10.0, true}, HAlign::Center),
        spacer(roll ? 6 : 4)};
    // The protocol line depends on its value, while the consultation text and the lookup address
    // below are printed for every electronic invoice.
    if (_hasHeaderValue(member(info, "protocolo")))
        out.push_back(text(ticketText("ticketAuthorizationProtocolLabel") + QStringLiteral(": ")
                               + printText(member(info, "protocolo")),
                           small));
    out.push_back(text(ticketText("ticketInvoiceAccessKeyConsultation"), small));
    out.push_back(text(feLookupAddress(), small));
    const QString cufe = electronicInvoiceCUFE(info);
    if (!cufe.isEmpty()) {
        out.push_back(text(ticketText("ticketUsingCUFE"), small));
        out.push_back(text(cufe, small));
    }
    out.push_back(spacer(6));
    // The page form has its QR code beside the header already, so it is added here for the roll
    // only; both encode the invoice's "url".
    if (roll) {
        out.push_back(text(ticketText("ticketScanInvoiceQRCode"), TextStyle{8}));
        out.push_back(spacer(6));
        out.push_back(printparts::qrBlock(printText(member(info, "url")), 120, HAlign::Center));
        out.push_back(spacer(10));
    }
    return out;
}

// The tax authority's logo over the auxiliary title, in Spanish always and
// in English too when the interface is.
std::vector<BlockPtr> auxiliaryTitle(double logoWidth, double gap, double size, double gapAfter)
{
    // Sizes and gaps come from the caller, as the two forms differ: the roll passes 32, 3, 6 and
    // 0, the page 50, 4, 9 and 10. A gapAfter of 0 adds no spacer.
    std::vector<BlockPtr> out{imageOfWidth(printparts::taxAuthorityLogo(), logoWidth), spacer(gap)};
    out.push_back(text(spanish("ticketElectronicInvoiceAuxiliaryTitle"), TextStyle{size, true}, HAlign::Center));
    if (interfaceInEnglish())
        out.push_back(text(ticketText("ticketElectronicInvoiceAuxiliaryTitle"), TextStyle{size}, HAlign::Center));
    if (gapAfter > 0)
        out.push_back(spacer(gapAfter));
    return out;
}

// The order's electronic-invoice data, read before either layout is drawn;
// none for an order without an id.
QCoro::Task<std::optional<ElectronicInvoiceInfo>> electronicInvoiceOfOrder(OrderRecord order)
{
    // Must come before the id is looked up, so a record that is no map ends in an error and not in
    // a request.
    printparts::requireMap(order, "the order");
    std::optional<ElectronicInvoiceInfo> info;
    const Json &id = member(order, "id");
    // Without an id there is nothing to ask the server for: info stays empty and the ticket is
    // built in its plain form, without the invoice parts.
    if (!id.is_null()) {
        if (!id.is_number_integer())
            throw DocumentRecordError("the order's id is not an integer");
        info = co_await fetchElectronicInvoiceInfo(id.get<qint64>());
    }
    co_return info;
}

} // namespace

QByteArray buildPOSTicket(const OrderRecord &order, const std::optional<ElectronicInvoiceInfo> &feInfo)
{
    // The order and its payments are read before the document is started, so a malformed list
    // raises an error before any block is laid out.
    const OrderValues v = readOrder(order);
    const Json &payments = printparts::listOrEmpty(order, "payments");
    // One flag decides the auxiliary title, the invoice block and the certification legend, so
    // they appear together or not at all. It also guards the dereference of feInfo further down.
    const bool fe = hasPrintableFE(feInfo);
    const QStringList pac = fe ? buildPACFooter() : QStringList();

    const TextStyle base{8};
    const TextStyle small{6};
    Document doc(PageFormat::roll(QMarginsF(14.173, 8, 14.173, 8)), QStringLiteral("Order ") + v.documentNo);

    if (fe)
        doc.add(auxiliaryTitle(32, 3, 6, 0));
    const QImage logo = printparts::logo(POS::printerLogo);
    if (!logo.isNull())
        doc.add(image(logo, 60, 60));
    doc.add(spacer(4));
    doc.add(companyLines(base, true));
    doc.add({spacer(12), text(orderRollTicketTitle(order), base.boldened(), HAlign::Center), spacer(18)});

    // Prints the label even for an empty value. The roll uses that for identification and address,
    // which keep their line when blank; only the seller and the phone are skipped by the checks at
    // the calls.
    auto line = [&](const char *key, const QString &value) {
        doc.add(text(ticketText(key) + QStringLiteral(": ") + value, base));
    };
    line("ticketReceiptNumberLabel", v.documentNo);
    line("ticketDateLabel", v.date);
    if (!v.salesRep.isEmpty())
        line("ticketServedByLabel", v.salesRep);
    line("ticketIdentificationLabel", v.identification);
    line("ticketCustomerLabel", v.customer);
    line("ticketAddressLabel", v.address);
    if (!v.phone.isEmpty())
        line("ticketPhoneLabel", v.phone);
    doc.add(spacer(12));

    if (!v.lines->empty()) {
        // The heading and the line rows share the flex widths 20 and 15, about 57% and 43% of the
        // row; change both together or the amounts no longer sit under their heading.
        doc.add(row({{column({text(ticketText("ticketItemLabel"), base, HAlign::Left, 1),
                              text(ticketText("ticketPriceTimesQuantityLabel"), small, HAlign::Left, 1)}),
                      Width::flex(20)},
                     {text(ticketText("ticketSubtotalLabel"), base, HAlign::Right, 1), Width::flex(15)}},
                    VAlign::Center));
        doc.add({rule(), spacer(6)});
        for (const Json &orderLine : *v.lines) {
            const QString name = orderLineDisplayName(orderLine);
            const double price = amount(member(orderLine, "PriceActual"));
            const double quantity = amount(member(orderLine, "QtyOrdered"));
            const double discount = amount(member(orderLine, "Discount"));
            const QString description = printText(member(orderLine, "Description"));
            const double net = amount(member(orderLine, "LineNetAmt"));
            // A line without a tax reference or a rate gets 0, so its printed amount is then its
            // net amount.
            const double rate = amount(member(printparts::mapOrNull(orderLine, "C_Tax_ID"), "Rate"));
            std::vector<BlockPtr> left{
                text(name, base),
                text(rollMoney(price) + QStringLiteral(" x ") + printparts::quantityText(quantity), small, HAlign::Left,
                     1)};
            // Shown only for a discount above 0; the percentage is information for the reader, and
            // no amount here is reduced by it.
            if (discount > 0)
                left.push_back(text(ticketText("ticketDiscountLabel") + QStringLiteral(": ")
                                        + fixedDecimals(discount, 2) + QStringLiteral("%"),
                                    small.italicised(), HAlign::Left, 1));
            // A description that merely repeats the name is dropped, so the same text is not
            // printed twice.
            if (!description.isEmpty() && description != name)
                left.push_back(text(description, small.italicised(), HAlign::Left, 1));
            // The right column includes tax, rounded to the cent by lineTax: a net of 10.05 at 7
            // percent gives 0.7035, so 0.70, and prints as B/.10.75.
            doc.add(row({{column(std::move(left)), Width::flex(20)},
                         {text(rollMoney(net + lineTax(rate, net)), base, HAlign::Right, 1), Width::flex(15)}},
                        VAlign::Top));
        }
        // Counts order lines, not pieces: a single line with a quantity of 5 prints 1.
        doc.add(
            {spacer(6), rule(),
             text(ticketText("ticketItemCountLabel") + QStringLiteral(": ") + QString::number(v.lines->size()), base),
             spacer(12)});
    }

    if (!payments.empty()) {
        doc.add(text(ticketText("ticketPaymentMethodsLabel"), base.boldened()));
        for (const Json &payment : payments) {
            const Json &tender = member(payment, "C_POSTenderType_ID");
            // A payment whose tender type has no identifier is still listed, under the label for
            // other methods, so its amount is not lost from the list.
            const Json &identifier = member(tender, "identifier");
            const QString method
                = identifier.is_null() ? ticketText("ticketOtherPaymentMethod") : printText(identifier);
            doc.add(text(QStringLiteral("- ") + method + QStringLiteral(": ")
                             + rollMoney(amount(member(payment, "PayAmt"))),
                         base));
        }
        doc.add(spacer(10));
    }

    // Net and tax come from the order as a whole and not from adding up the rounded line amounts
    // above. The total is the record's own "GrandTotal".
    const OrderTaxTotals charged = printedTaxTotals(order);
    doc.add(
        {text(ticketText("ticketNetBeforeITBMSLabel") + QStringLiteral(": ") + rollMoney(charged.net), base.boldened()),
         text(QStringLiteral("ITBMS: ") + rollMoney(charged.tax), base), spacer(12),
         text(ticketText("ticketTotalLabel") + QStringLiteral(": ") + rollMoney(amount(member(order, "GrandTotal"))),
              TextStyle{14, true}),
         spacer(10)});

    if (fe)
        doc.add(electronicInvoiceBlocks(*feInfo, true));
    doc.add(documentNumberBarcode(v.documentNo, true));
    // The list is empty without a printable electronic invoice, so the loop then adds nothing.
    for (const QString &pacLine : pac)
        doc.add(text(pacLine, TextStyle{7}, HAlign::Center));
    doc.add(footerLines(base));
    // Adds blank paper after the last printed line, as the roll ends where its content ends.
    doc.add(spacer(56));
    return doc.render().bytes;
}

QCoro::Task<QByteArray> generatePOSTicket(OrderRecord order)
{
    // The lookup is awaited before any drawing, which keeps buildPOSTicket synchronous. The order
    // is passed on by value, so this coroutine's own copy is still there for the layout
    // afterwards.
    const std::optional<ElectronicInvoiceInfo> info = co_await electronicInvoiceOfOrder(order);
    const QByteArray bytes = buildPOSTicket(order, info);
    co_return bytes;
}

// The page form shares the reading, company, footer and invoice helpers with the roll, but shows
// tax per line in a table and prints neither payments nor discounts.
QByteArray buildOrderTicket(const OrderRecord &order, const std::optional<ElectronicInvoiceInfo> &feInfo)
{
    const OrderValues v = readOrder(order);
    const bool fe = hasPrintableFE(feInfo);
    const TextStyle base{12};
    const TextStyle cellStyle{10};
    Document doc(PageFormat::fixed(a4Size, QMarginsF(56.69, 56.69, 56.69, 56.69)),
                 QStringLiteral("Order ") + v.documentNo);

    if (fe)
        doc.add(auxiliaryTitle(50, 4, 9, 10));

    // The header blocks are gathered in a list first, because they end up either in the left part
    // of a row beside the QR code or as a plain column across the page.
    std::vector<BlockPtr> left;
    const QImage logo = printparts::logo(POS::printerLogo);
    if (!logo.isNull()) {
        left.push_back(image(logo, 100, 100));
        left.push_back(spacer(4));
    }
    for (auto &block : companyLines(base, false))
        left.push_back(std::move(block));
    left.push_back(spacer(12));
    // The title is the name of the order's target document type, where the roll uses
    // orderRollTicketTitle.
    left.push_back(text(printText(member(printparts::mapOrNull(order, "doctypetarget"), "name")), TextStyle{14, true},
                        HAlign::Center));
    left.push_back(spacer(18));
    auto line = [&](const char *key, const QString &value) {
        left.push_back(text(ticketText(key) + QStringLiteral(": ") + value, base));
    };
    line("ticketOrderNumberLabel", v.documentNo);
    line("ticketDateLabel", v.date);
    if (!v.salesRep.isEmpty())
        line("ticketSalesRepresentativeLabel", v.salesRep);
    // Unlike the roll form, the page leaves out identification and address when they are empty.
    if (!v.identification.isEmpty())
        line("ticketIdentificationNumberLabel", v.identification);
    line("ticketCustomerLabel", v.customer);
    if (!v.address.isEmpty())
        line("ticketAddressLabel", v.address);
    if (!v.phone.isEmpty())
        line("ticketPhoneLabel", v.phone);
    // With an electronic invoice the header takes three fifths of the width and the QR code two
    // fifths; without one the header keeps the full width.
    if (fe)
        doc.add(row({{column(std::move(left)), Width::flex(3)},
                     {printparts::qrBlock(printText(member(*feInfo, "url")), 120, HAlign::Right), Width::flex(2)}},
                    VAlign::Top, 10));
    else
        doc.add(column(std::move(left)));
    doc.add(spacer(12));

    if (!v.lines->empty()) {
        const TextStyle heading{12, true};
        auto cell = [](BlockPtr b) { return TableCell{std::move(b), VAlign::Center}; };
        std::vector<std::vector<TableCell>> rows;
        // The heading, the line rows and the width list must keep the same six columns in the same
        // order; a column added to one has to be added to all three.
        rows.push_back({cell(text(ticketText("ticketProductLabel"), heading)),
                        cell(text(ticketText("ticketDescriptionLabel"), heading)),
                        cell(text(ticketText("ticketQuantityTimesPriceLabel"), heading, HAlign::Right)),
                        cell(text(ticketText("ticketTaxLabel"), heading, HAlign::Right)),
                        cell(text(ticketText("ticketSubtotalLabel"), heading, HAlign::Right)),
                        cell(text(ticketText("ticketTotalLabel"), heading, HAlign::Right))});
        for (const Json &orderLine : *v.lines) {
            // The quantity is printed as the server's own text, so it skips the number formatting
            // the roll applies; a null becomes "0" so that the "x" still has a number before it.
            const Json &qty = member(orderLine, "QtyOrdered");
            const double net = amount(member(orderLine, "LineNetAmt"));
            const double rate = amount(member(printparts::mapOrNull(orderLine, "C_Tax_ID"), "Rate"));
            // The last cell adds the tax to the net from the same rate shown in the tax column: 50
            // at 7 percent gives 50 + 3.5 and prints B/.53.50.
            rows.push_back({cell(text(orderLineDisplayName(orderLine), cellStyle)),
                            cell(text(printText(member(orderLine, "Description")), cellStyle)),
                            cell(text((qty.is_null() ? QStringLiteral("0") : printText(qty)) + QStringLiteral(" x ")
                                          + pageMoney(amount(member(orderLine, "PriceActual"))),
                                      cellStyle, HAlign::Right)),
                            cell(text(fixedDecimals(rate, 0) + QStringLiteral("%"), cellStyle, HAlign::Right)),
                            cell(text(pageMoney(net), cellStyle, HAlign::Right)),
                            cell(text(pageMoney(net + net * rate / 100), cellStyle, HAlign::Right))});
        }
        // Only the description column flexes: the five fixed columns take 355 together and it gets
        // whatever the margins leave.
        doc.add(std::make_shared<Table>(std::vector<Width>{Width::fixed(95), Width::flex(), Width::fixed(90),
                                                           Width::fixed(40), Width::fixed(65), Width::fixed(65)},
                                        std::move(rows), 1));
        doc.add(spacer(20));
    }

    // Both totals are taken straight from the record; no tax summary is worked out for this form.
    doc.add(
        {text(ticketText("ticketNetTotalLabel") + QStringLiteral(": ") + pageMoney(amount(member(order, "TotalLines"))),
              base.boldened()),
         text(ticketText("ticketGrandTotalLabel") + QStringLiteral(": ")
                  + pageMoney(amount(member(order, "GrandTotal"))),
              TextStyle{13, true}),
         spacer(16)});
    // Passing false leaves out the scan invitation and the QR code, which already stands beside
    // the header.
    if (fe)
        doc.add(electronicInvoiceBlocks(*feInfo, false));
    doc.add(documentNumberBarcode(v.documentNo, false));
    doc.add(footerLines(base));
    return doc.render().bytes;
}

QCoro::Task<QByteArray> generateOrderTicket(OrderRecord order)
{
    // The same sequence as generatePOSTicket: a malformed order or id throws before the layout
    // starts, and an empty lookup result still yields a ticket.
    const std::optional<ElectronicInvoiceInfo> info = co_await electronicInvoiceOfOrder(order);
    const QByteArray bytes = buildOrderTicket(order, info);
    co_return bytes;
}
