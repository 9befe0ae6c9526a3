/*
 * Prints a cash close as a PDF for the receipt roll, and holds the readers that the letter form
 * uses too. readFigures turns the record into plain texts, counts and payments, while the amounts
 * stay raw in Figures and are formatted by money() when a line is laid out. Counts and container
 * shapes are checked strictly and throw; amounts and names are read leniently and fall back to
 * zero or "---". merchantLines supplies the header from the POS settings. The ticket builder then
 * adds blocks from top to bottom and renders them once.
 */
#include "views/Home/report/close_cash_print_pos_funtions.h"

#include "API/pos.h"
#include "platform/pdf/pdf_document.h"
#include "shared/format/money_text.h"
#include "views/Home/order/tickets/my_order_print_generator.h"
#include "views/Home/order/tickets/print_layout_parts.h"

using namespace pdf;
using printparts::member;

namespace closecashprint {

// Text is read with a decimal point whatever the system locale: " 12.50 " gives 12.5, while
// "12,50" and "1,234.50" do not parse and give 0. Booleans, lists and maps also give 0.
double toDouble(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        const double parsed = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        // QString parses "nan" and "inf" successfully, so ok alone would let them through to the
        // printed amount.
        return ok && std::isfinite(parsed) ? parsed : 0;
    }
    return 0;
}

QString money(const Json &value) { return QStringLiteral("B/.") + moneyText(toDouble(value)); }

bool hasHeaderValue(const std::optional<QString> &value) { return value && !value->isEmpty(); }

namespace {

qint64 count(const Json &record, const char *key)
{
    const Json &value = member(record, key);
    if (value.is_null())
        return 0;
    if (!value.is_number_integer())
        throw DocumentRecordError(std::string(key) + " is not an integer");
    return value.get<qint64>();
}

QString referenceName(const Json &record, const char *key)
{
    const Json &reference = printparts::mapOrNull(record, key);
    const Json &name = member(reference, "name");
    return name.is_null() ? QStringLiteral("---") : printText(name);
}

// Accepts several spellings of the method and amount keys, in order of preference. An entry that
// is not a map still yields a line, "---" with amount 0, so the number of printed payments matches
// the list.
Payment readPayment(const Json &entry)
{
    Payment payment{QStringLiteral("---"), 0};
    // The first key present decides, even when its value is null or a map without identifier and
    // name: the break then leaves "---" and later keys are not tried. {"TenderType": null,
    // "tender": "Cash"} therefore prints "---".
    for (const char *key : {"C_POSTenderType_ID", "TenderType", "tender", "PaymentMethod"}) {
        if (!entry.is_object() || !entry.contains(key))
            continue;
        const Json &method = entry.at(key);
        if (method.is_object()) {
            if (!member(method, "identifier").is_null())
                payment.method = printText(method.at("identifier"));
            else if (!member(method, "name").is_null())
                payment.method = printText(method.at("name"));
        } else if (!method.is_null()) {
            payment.method = printText(method);
        }
        break;
    }
    // The same rule for the amount: a null "PayAmt" gives 0 even if "Amount" holds a number.
    for (const char *key : {"PayAmt", "Amount", "Amt"})
        if (entry.is_object() && entry.contains(key)) {
            payment.amount = toDouble(entry.at(key));
            break;
        }
    return payment;
}

QString dateText(const Json &record, const char *key)
{
    const QString formatted = formatCloseCashDateUI(printText(member(record, key)));
    return formatted.isEmpty() ? QStringLiteral("---") : formatted;
}

} // namespace

// The map check comes first because the readers below look keys up in the record. Payments keep
// the order of the record's list.
Figures readFigures(const CloseCashRecord &record)
{
    printparts::requireMap(record, "the cash close");
    Figures f;
    f.terminal = referenceName(record, "C_POS_ID");
    f.cashier = referenceName(record, "SalesRep_ID");
    f.dateTrx = dateText(record, "DateTrx");
    f.dateFrom = dateText(record, "DateFrom");
    f.qtyOrders = count(record, "QtyOrders");
    f.qtyReturns = count(record, "QtyReturns");
    // A full copy, so Figures stays usable after the caller's record is gone.
    f.amounts = record;
    for (const Json &entry : printparts::listOrEmpty(record, "payments"))
        f.payments.push_back(readPayment(entry));
    return f;
}

// Empty settings leave no line and no bare prefix: without a tax id there is no "RUC: " line. The
// name must stay first, since the letter form gives its large style to the first line when a name
// is set.
std::vector<QString> merchantLines()
{
    std::vector<QString> out;
    auto add = [&](const std::optional<QString> &value, const QString &prefix = {}) {
        if (hasHeaderValue(value))
            out.push_back(prefix + *value);
    };
    add(POS::printerName);
    add(POS::printerAddress);
    add(POS::printerTaxId, QStringLiteral("RUC: "));
    add(POS::printerDv, QStringLiteral("DV: "));
    add(POS::printerPhone, QStringLiteral("Tel: "));
    add(POS::printerEmail);
    // Goes through pointers to the settings so that the optional texts are not copied just to be
    // tested.
    for (const auto *line : {&POS::printerHeader1, &POS::printerHeader2, &POS::printerHeader3, &POS::printerHeader4})
        add(*line);
    return out;
}

} // namespace closecashprint

using namespace closecashprint;

// The order of the add calls is the order on paper. Figures are read before the document is
// created, so a malformed record throws without a half-built ticket.
QByteArray buildCloseCashPOSTicket(const CloseCashRecord &record)
{
    const Figures f = readFigures(record);
    const TextStyle base{8};
    const TextStyle bold = base.boldened();
    Document doc(PageFormat::roll(QMarginsF(10, 15, 10, 15)), QStringLiteral("Cierre de Caja"));

    // Only the organisation's own logo: the application's is never printed.
    if (POS::printerLogoIsCustom) {
        const QImage logo = printparts::logo(POS::printerLogo);
        // Without a usable logo nothing is added and the text moves up; the letter form reserves
        // the space instead.
        if (!logo.isNull())
            doc.add(image(logo, 100, 100));
    }
    doc.add(spacer(4));
    for (const QString &line : merchantLines())
        doc.add(text(line, base, HAlign::Center));
    doc.add({spacer(12), text(QStringLiteral("Cierre de Caja"), TextStyle{10, true}, HAlign::Center), spacer(12)});
    doc.add({text(QStringLiteral("Terminal: ") + f.terminal, base),
             text(QStringLiteral("Representante: ") + f.cashier, base),
             text(QStringLiteral("Fecha: ") + f.dateTrx, base), text(QStringLiteral("Desde: ") + f.dateFrom, base)});

    // Takes the key rather than the amount, so lookup, the zero for a missing value and formatting
    // are the same on each amount line.
    auto amountRow = [&](const QString &label, const char *key, const TextStyle &style) {
        doc.add(labelValue(label, money(member(f.amounts, key)), style));
    };
    doc.add({spacer(12), text(QStringLiteral("--- ÓRDENES ---"), bold), spacer(4)});
    doc.add(labelValue(QStringLiteral("Cantidad:"), QString::number(f.qtyOrders), base));
    amountRow(QStringLiteral("Base Impuesto:"), "TaxBaseAmt", base);
    amountRow(QStringLiteral("Impuesto:"), "TaxAmt", base);
    amountRow(QStringLiteral("Exento:"), "ExemptAmt", base);
    amountRow(QStringLiteral("Total Órdenes:"), "TotalOrdersAmt", bold);
    doc.add({spacer(8), text(QStringLiteral("--- DEVOLUCIONES ---"), bold), spacer(4)});
    doc.add(labelValue(QStringLiteral("Cantidad:"), QString::number(f.qtyReturns), base));
    amountRow(QStringLiteral("Base Imp. Dev:"), "ReturnTaxBaseAmt", base);
    amountRow(QStringLiteral("Impuesto Dev:"), "ReturnTaxAmt", base);
    amountRow(QStringLiteral("Exento Dev:"), "ReturnExemptAmt", base);
    amountRow(QStringLiteral("Total Devoluciones:"), "TotalReturnsAmt", bold);
    doc.add(spacer(12));
    doc.add(box(labelValue(QStringLiteral("GRAN TOTAL:"), money(member(f.amounts, "GrandTotal")), TextStyle{10, true}),
                BoxStyle{QMarginsF(4, 4, 4, 4), Qt::transparent, Qt::black, 1, 0}));
    doc.add(spacer(12));
    // Without payments the heading and its closing gap are left out too.
    if (!f.payments.empty()) {
        doc.add({text(QStringLiteral("--- MÉTODOS DE PAGO ---"), bold), spacer(6)});
        for (const auto &payment : f.payments)
            doc.add({labelValue(payment.method, money(payment.amount), base), spacer(2)});
        doc.add(spacer(12));
    }
    return doc.render().bytes;
}

// The by-value record lives in the coroutine, so the caller's own may go away. The ticket is built
// without suspending, on the calling thread.
QCoro::Task<QByteArray> generateCloseCashPOSTicket(CloseCashRecord record)
{
    const QByteArray result = buildCloseCashPOSTicket(record);
    co_return result;
}
