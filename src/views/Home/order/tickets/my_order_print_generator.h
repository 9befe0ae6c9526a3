#pragma once
// The printed order documents: the ticket on a 75 mm roll and on A4 pages,
// the gift receipt in both forms, and the helpers they share (electronic
// invoice lookup, certification legend, tax summary). Layouts take plain
// records and give PDF bytes; printing and sharing are the caller's.
#include "platform/json.h"
#include "platform/pdf/pdf_blocks.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

// The electronic invoice of one order: {"responseCode", "responseMessage",
// "cufe", "protocolo", "url", "cInvoiceID", "invoice"}.
using ElectronicInvoiceInfo = Json;
using OrderRecord = Json;

struct TaxSummaryEntry
{
    double net = 0;
    double tax = 0;
    double total = 0;
};
// Keys in the order the lines first show them.
using TaxSummary = std::vector<std::pair<QString, TaxSummaryEntry>>;

// A record the layouts cannot read (a list that is no list, a reference that
// is no map, an id that is no integer).
class DocumentRecordError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// GET C_Invoice of the order with its FE_InvoiceResponseLog; nothing (after
// a WARNING under "FE") for a refused, malformed or empty answer. Never raises.
QCoro::Task<std::optional<ElectronicInvoiceInfo>> fetchElectronicInvoiceInfo(qint64 orderId);
// The choice behind it, on the decoded answer: the first invoice without
// RelatedInvoice_ID with a log, else the first without it, else the first;
// its newest log row. Throws DocumentRecordError for a log id that is no number.
std::optional<ElectronicInvoiceInfo> electronicInvoiceInfoFromAnswer(const Json &answer);

bool hasPrintableFE(const std::optional<ElectronicInvoiceInfo> &info);
// The value's text, trimmed, is neither empty nor "?".
bool _hasHeaderValue(const Json &value);
bool _hasHeaderValue(const std::optional<QString> &value);
// The certification legend: Spanish, then English when the interface is.
QStringList buildPACFooter();
QString electronicInvoiceCUFE(const ElectronicInvoiceInfo &info);
QString orderRollTicketTitle(const OrderRecord &order);
// The lines of the orders summed per tax key, each tax charged as the server
// charges it: once per order on the sum of its lines for a document-level tax,
// line by line for a line-level one ("IsDocumentLevel" false). Amounts in cents.
TaxSummary _calculateTaxSummary(const QList<OrderRecord> &orders);
// The tax of a net amount at a rate in percent, to the cent, half up.
double lineTax(double rate, double net);

// The net and the tax a ticket prints for an order: what the server charged,
// its own "TotalLines" and "GrandTotal" less them when the record carries
// both, else the sums of the order's tax summary.
struct OrderTaxTotals
{
    double net = 0;
    double tax = 0;
};
OrderTaxTotals printedTaxTotals(const OrderRecord &order);

// The address of the tax authority's page for looking up invoices by CUFE.
QString feLookupAddress();

// Roll ticket (75 mm, as tall as its content).
QCoro::Task<QByteArray> generatePOSTicket(OrderRecord order);
QByteArray buildPOSTicket(const OrderRecord &order, const std::optional<ElectronicInvoiceInfo> &feInfo);
// Page ticket (A4 pages).
QCoro::Task<QByteArray> generateOrderTicket(OrderRecord order);
QByteArray buildOrderTicket(const OrderRecord &order, const std::optional<ElectronicInvoiceInfo> &feInfo);

// The ten words of a gift receipt, filled by the screen that prints it.
struct GiftInvoiceLabels
{
    QString title;
    QString orderNumber;
    QString date;
    QString servedBy;
    QString identification;
    QString customer;
    QString address;
    QString phone;
    QString product;
    QString quantity;
};
QCoro::Task<QByteArray> generateGiftPOSTicket(OrderRecord order, GiftInvoiceLabels labels);
QCoro::Task<QByteArray> generateGiftOrderTicket(OrderRecord order, GiftInvoiceLabels labels);
QByteArray _generateGiftInvoice(const OrderRecord &order, bool roll, const GiftInvoiceLabels &labels);

// Shared by the layouts: the plain text of a server value (a number 123 as
// "123"; null or absent as "").
QString printText(const Json &value);
// A file name for the share dialog from server text ("Order_" + number).
QString documentFileName(const QString &prefix, const QString &number);
