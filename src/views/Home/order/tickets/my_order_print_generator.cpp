/*
 * Prepares what printed order documents show: the electronic invoice's details, the footer
 * legends, the ticket title and the tax figures. fetchElectronicInvoiceInfo queries the server and
 * passes the answer to electronicInvoiceInfoFromAnswer, whose result hasPrintableFE and
 * electronicInvoiceCUFE then read. _calculateTaxSummary groups order lines by tax, and
 * printedTaxTotals falls back on it when an order lacks its own totals. Missing values mostly
 * become empty text or zero, while lists of the wrong type raise DocumentRecordError.
 */
#include "views/Home/order/tickets/my_order_print_generator.h"

#include "API/authorized_request.h"
#include "API/end_points.h"
#include "API/fe_session.h"
#include "API/pos.h"
#include "API/server_read.h"
#include "API/token.h"
#include "platform/json_read.h"
#include "platform/printing/share_service.h"
#include "platform/query.h"
#include "shared/current_log_message.h"
#include "shared/format/money_text.h"
#include "shared/localization/localization.h"

#include <algorithm>

#ifndef QUENFOLD_FE_LOOKUP_URL
// A default that the build can replace by defining the macro; the value must be a quoted literal,
// because QStringLiteral takes it below.
#define QUENFOLD_FE_LOOKUP_URL "https://dgi-fep.mef.gob.pa/Consultas/FacturasPorCUFE"
#endif

namespace {

using json::member;

const QString kElectronicInvoiceTag = QStringLiteral("FE");

// A key that is absent and a key that holds null are treated alike.
bool presentNotNull(const Json &object, const char *key)
{
    return object.is_object() && object.contains(key) && !object.at(key).is_null();
}

// Returns a copy, empty when the log is missing or not a list, so callers can loop without further
// tests.
Json logRows(const Json &invoice)
{
    const Json &log = member(invoice, "FE_InvoiceResponseLog");
    return log.is_array() ? log : Json::array();
}

// A null id counts as 0 and so sorts behind positive ids; any other value that is not a number
// raises.
double logId(const Json &row)
{
    const Json &id = member(row, "id");
    if (id.is_null())
        return 0;
    if (!id.is_number())
        throw DocumentRecordError("log id is not a number: " + id.dump());
    return id.get<double>();
}

} // namespace

// Strings come out without quotes and other values as their JSON text: 12 gives "12" and true
// gives "true".
QString printText(const Json &value)
{
    if (value.is_null())
        return {};
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

QString documentFileName(const QString &prefix, const QString &number)
{
    return safeShareFileName(prefix + number + QStringLiteral(".pdf"));
}

QString feLookupAddress() { return QStringLiteral(QUENFOLD_FE_LOOKUP_URL); }

// Picks one invoice from the answer and reads the newest row of its response log. None means there
// is nothing to print, either because no invoice came or because the chosen one has no log rows;
// an answer of the wrong shape raises instead.
std::optional<ElectronicInvoiceInfo> electronicInvoiceInfoFromAnswer(const Json &answer)
{
    if (!answer.is_object())
        throw DocumentRecordError("the invoice answer is not a map");
    const Json &records = member(answer, "records");
    if (!records.is_null() && !records.is_array())
        throw DocumentRecordError("the invoice answer's records are not a list");
    if (records.is_null() || records.empty())
        return std::nullopt;

    // Three choices in order: the first unrelated invoice with a log, the first unrelated one,
    // then the first record. With A related and logged, B unrelated without a log and C unrelated
    // with one, C is chosen. Without C it is B, and the result is none even though A has a log.
    const Json *chosen = nullptr;
    for (const auto &invoice : records)
        if (!presentNotNull(invoice, "RelatedInvoice_ID") && !logRows(invoice).empty()) {
            chosen = &invoice;
            break;
        }
    if (!chosen)
        for (const auto &invoice : records)
            if (!presentNotNull(invoice, "RelatedInvoice_ID")) {
                chosen = &invoice;
                break;
            }
    if (!chosen)
        chosen = &records.front();

    // This copy must outlive the sorting, since the pairs below and the newest row point into it.
    Json rows = logRows(*chosen);
    if (rows.empty())
        return std::nullopt;
    std::vector<std::pair<double, const Json *>> ordered;
    for (const auto &row : rows)
        ordered.emplace_back(logId(row), &row);
    // Highest id first, so ids 3, 7 and 5 give 7. The sort is stable: among equal ids the row that
    // came first in the answer wins.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    const Json &newest = *ordered.front().second;

    ElectronicInvoiceInfo info = Json::object();
    info["responseCode"] = printText(member(newest, "FE_ResponseCode")).toStdString();
    info["responseMessage"] = printText(member(newest, "FE_ResponseMessage")).toStdString();
    const Json &cufe = member(newest, "FE_ResponseCUFE");
    // A blank or "?" code in the log row gives way to the fiscal number of the invoice itself.
    info["cufe"] = (_hasHeaderValue(cufe) ? printText(cufe) : printText(member(*chosen, "FE_FiscalInvoiceNumber")))
                       .toStdString();
    info["protocolo"] = printText(member(newest, "FE_NroProtocoloAutorizacion")).toStdString();
    info["url"] = printText(member(newest, "FE_ResponseQR")).toStdString();
    info["cInvoiceID"] = member(*chosen, "id");
    info["invoice"] = *chosen;
    return info;
}

// Gives none for a failed request as well as for an order without a logged invoice; only the
// failures leave a warning in the log.
QCoro::Task<std::optional<ElectronicInvoiceInfo>> fetchElectronicInvoiceInfo(qint64 orderId)
{
    try {
        const QUrl url = query::Url(EndPoints::cInvoice())
                             .filter(QStringLiteral("C_Order_ID eq ") + QString::number(orderId))
                             .expand(QStringLiteral("FE_InvoiceResponseLog"))
                             .url();
        const QByteArray contentType = serverread::contentTypeUtf8;
        const HttpResponse response = co_await api::authorizedGet(url, contentType);
        if (response.status != 200) {
            CurrentLogMessage::add(QStringLiteral("FE query HTTP ") + QString::number(response.status), kElectronicInvoiceTag,
                                   QStringLiteral("WARNING"));
            co_return std::nullopt;
        }
        const Json answer = serverread::decodeUtf8(response);
        const std::optional<ElectronicInvoiceInfo> info = electronicInvoiceInfoFromAnswer(answer);
        co_return info;
    } catch (const std::exception &e) {
        CurrentLogMessage::add(QStringLiteral("FE_InvoiceResponseLog: ") + QString::fromUtf8(e.what()), kElectronicInvoiceTag,
                               QStringLiteral("WARNING"));
    }
    co_return std::nullopt;
}

// Needs the electronic invoice configuration and a link text that is not blank; a response code or
// message alone is not enough.
bool hasPrintableFE(const std::optional<ElectronicInvoiceInfo> &info)
{
    if (!hasFEConfig || !info)
        return false;
    return !printText(member(*info, "url")).trimmed().isEmpty();
}

// Null, blank and a lone "?" all count as no value. A number such as 0 does count, since its text
// is "0".
bool _hasHeaderValue(const Json &value)
{
    if (value.is_null())
        return false;
    const QString trimmed = printText(value).trimmed();
    return !trimmed.isEmpty() && trimmed != QLatin1String("?");
}

bool _hasHeaderValue(const std::optional<QString> &value)
{
    if (!value)
        return false;
    const QString trimmed = value->trimmed();
    return !trimmed.isEmpty() && trimmed != QLatin1String("?");
}

// Builds one Spanish line, and a second one in English when that is the application's language.
// With none of the four values known there is no footer at all.
QStringList buildPACFooter()
{
    QStringList missing;
    if (!feLegalName)
        missing << QStringLiteral("FE_LegalName");
    if (!fePACTaxID)
        missing << QStringLiteral("TaxID");
    if (!feResolution)
        missing << QStringLiteral("FE_Resolution");
    if (!feResolutionDate)
        missing << QStringLiteral("FE_ResolutionDate");
    // Also logged when only some values are missing and a shorter footer is still printed.
    if (!missing.isEmpty())
        CurrentLogMessage::add(QStringLiteral("PAC missing: ") + missing.join(QStringLiteral(", ")), kElectronicInvoiceTag,
                               QStringLiteral("WARNING"));
    // The 4 is the number of checks above and must change along with them.
    if (missing.size() == 4)
        return {};

    const QString date = feResolutionDate ? feResolutionDate->date().toString(QStringLiteral("dd/MM/yyyy")) : QString();
    // Takes the text by value, so the looked-up legend itself is not altered. Values that are not
    // set are filled in as empty text.
    auto fill = [&](QString t) {
        t.replace(QStringLiteral("{name}"), feLegalName.value_or(QString()));
        t.replace(QStringLiteral("{taxId}"), fePACTaxID.value_or(QString()));
        t.replace(QStringLiteral("{resolution}"), feResolution.value_or(QString()));
        t.replace(QStringLiteral("{date}"), date);
        return t;
    };
    auto legend = [&](bool spanish) {
        const auto &es = Localization::table(QStringLiteral("es"));
        // Spanish is read straight from its table whatever the current language; the other line
        // goes through tx, which follows that language.
        auto lookup = [&](const char *key) {
            return spanish ? es.value(QString::fromLatin1(key)) : tx(QString::fromLatin1(key));
        };
        // The full legend needs all four values. Otherwise the line is joined from the parts at
        // hand: with only the name and the resolution known it has the validator, the qualified
        // provider and the resolution number, in that order.
        if (missing.isEmpty())
            return fill(lookup("pacValidationLegend"));
        QStringList parts;
        if (feLegalName)
            parts << fill(lookup("pacValidatedBy"));
        if (fePACTaxID)
            parts << fill(lookup("pacTaxId"));
        // Added whichever values are missing, and not passed through fill, so a placeholder in
        // this text would be printed as it stands.
        parts << lookup("pacQualifiedProvider");
        if (feResolution)
            parts << fill(lookup("pacResolutionNumber"));
        if (feResolutionDate)
            parts << fill(lookup("pacResolutionDate"));
        return parts.join(QStringLiteral(", ")) + QLatin1Char('.');
    };
    QStringList lines{legend(true)};
    if (Localization::instance().language() == QLatin1String("en"))
        lines << legend(false);
    return lines;
}

// Repeats the "?" test because the stored code may itself have come from an invoice number of "?";
// in that case the result is empty text.
QString electronicInvoiceCUFE(const ElectronicInvoiceInfo &info)
{
    const Json &cufe = member(info, "cufe");
    if (_hasHeaderValue(cufe))
        return printText(cufe);
    const Json &number = member(member(info, "invoice"), "FE_FiscalInvoiceNumber");
    return _hasHeaderValue(number) ? printText(number) : QString();
}

// Looks for the title in three places: the order's own document type, the session's list of types,
// and finally the type's name.
QString orderRollTicketTitle(const OrderRecord &order)
{
    const Json &reference = member(order, "doctypetarget");
    if (presentNotNull(reference, "FE_tipoDocumento"))
        return printText(reference.at("FE_tipoDocumento"));
    // The list is searched only when the key is absent. A key that is present but null goes
    // straight to the name.
    if (reference.is_object() && presentNotNull(reference, "id") && !reference.contains("FE_tipoDocumento")) {
        const QString id = printText(reference.at("id"));
        for (const Json &type : POS::docTypesComplete) {
            // Ids are compared as text, so the number 135 matches the string "135".
            if (printText(member(type, "id")) != id)
                continue;
            if (presentNotNull(type, "FE_tipoDocumento"))
                return printText(type.at("FE_tipoDocumento"));
            // The first type with this id ends the search, even when it has no title to give.
            break;
        }
    }
    return printText(member(reference, "name"));
}

// The rate is a percentage: 7 on 10.50 is 0.735, which rounds to 0.74.
double lineTax(double rate, double net) { return roundMoney(net * rate / 100); }

TaxSummary _calculateTaxSummary(const QList<OrderRecord> &orders)
{
    // The server charges a document-level tax (the usual one) once per order
    // and tax, on the sum of its lines, and a line-level tax line by line,
    // each rounded half up on the decimal amount: the summary charges the same
    // cents, since summing per-line roundings would print a cent the customer
    // was not charged.
    struct DocumentTax
    {
        // Decides which lines are taxed together, separately from the printed key, which two
        // different taxes may share.
        QString identity; // the tax's id, or its key and rate when it has none
        QString key;
        double rate = 0;
        double net = 0;
    };
    TaxSummary summary;
    // Finds or adds the entry of a key, keeping the order in which keys first appear. A later call
    // that adds a key may move the entries, so the returned reference must not be kept across
    // calls.
    auto entryOf = [&summary](const QString &key) -> TaxSummaryEntry & {
        auto it = std::find_if(summary.begin(), summary.end(), [&](const auto &e) { return e.first == key; });
        if (it == summary.end()) {
            summary.emplace_back(key, TaxSummaryEntry{});
            it = std::prev(summary.end());
        }
        return it->second;
    };
    for (const auto &order : orders) {
        if (!order.is_object() || !order.contains("C_OrderLine"))
            continue;
        const Json &lines = order.at("C_OrderLine");
        if (lines.is_null())
            continue;
        if (!lines.is_array())
            throw DocumentRecordError("C_OrderLine is not a list");
        // Started afresh for each order, because a document-level tax is charged once per order
        // and not across them.
        std::vector<DocumentTax> documentTaxes;
        for (const auto &line : lines) {
            const Json &tax = member(line, "C_Tax_ID");
            const double rate = json::number(member(tax, "Rate")).value_or(0);
            const double net = json::number(member(line, "LineNetAmt")).value_or(0);
            // The rate is written without decimals, so two taxes of one name whose rates print
            // alike share a row of the summary.
            const QString key
                = printText(member(tax, "Name")) + QStringLiteral(" (") + fixedDecimals(rate, 0) + QStringLiteral("%)");
            TaxSummaryEntry &entry = entryOf(key);
            entry.net += net;
            const Json &documentLevel = member(tax, "IsDocumentLevel");
            // Only an explicit false makes a tax line-level; a missing or null flag is taken as
            // document-level.
            if (documentLevel.is_boolean() && !documentLevel.get<bool>()) {
                entry.tax += lineTax(rate, net);
                continue;
            }
            const Json &taxId = member(tax, "id");
            // The "#" keeps ids apart from the keys used when there is no id. Seventeen digits are
            // enough to tell any two different rates apart, even when their printed keys are
            // equal.
            const QString identity = taxId.is_null()
                ? key + QLatin1Char('|') + QString::number(rate, 'g', 17)
                : QStringLiteral("#") + printText(taxId);
            auto same = std::find_if(documentTaxes.begin(), documentTaxes.end(),
                                     [&](const DocumentTax &d) { return d.identity == identity; });
            if (same == documentTaxes.end())
                documentTaxes.push_back({identity, key, rate, net});
            else
                same->net += net;
        }
        // The net is rounded before the rate is applied. Two lines of 10.50 at 7 percent give
        // 21.00 and a tax of 1.47, where rounding each line would give 0.74 twice, or 1.48.
        for (const DocumentTax &d : documentTaxes)
            entryOf(d.key).tax += lineTax(d.rate, roundMoney(d.net));
    }
    // The sums are rounded once at the end, and the total is taken from the rounded parts so that
    // the printed net and tax add up to it.
    for (auto &[key, entry] : summary) {
        entry.net = roundMoney(entry.net);
        entry.tax = roundMoney(entry.tax);
        entry.total = roundMoney(entry.net + entry.tax);
    }
    return summary;
}

// Prefers the order's own totals, with the tax as their difference: 100.00 and 107.00 give a net
// of 100.00 and a tax of 7.00. If either is missing, both figures come from the lines, so the two
// sources are not mixed.
OrderTaxTotals printedTaxTotals(const OrderRecord &order)
{
    const std::optional<double> totalLines = json::number(member(order, "TotalLines"));
    const std::optional<double> grandTotal = json::number(member(order, "GrandTotal"));
    if (totalLines && grandTotal)
        return {roundMoney(*totalLines), roundMoney(*grandTotal - *totalLines)};
    OrderTaxTotals sums;
    for (const auto &[key, entry] : _calculateTaxSummary({order})) {
        sums.net += entry.net;
        sums.tax += entry.tax;
    }
    return {roundMoney(sums.net), roundMoney(sums.tax)};
}
