#pragma once
// The receipt of one payment of customer invoices: one server allocation that
// applied one or more payments to one or more invoices of one customer. Plain
// values, set once when built and shared read-only by the history, the
// screens and the printed receipts.
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

struct InvoicePaymentReceiptInvoice
{
    qint64 id = 0;
    QString documentNo; // the invoice id in decimal when it has no number
    double originalAmount = 0; // the invoice's grand total
    double appliedAmount = 0; // the part this receipt paid, whole cents

    bool operator==(const InvoicePaymentReceiptInvoice &) const = default;
};

struct InvoicePaymentReceiptPayment
{
    qint64 id = 0;
    QString documentNo; // the payment id in decimal when it has no number
    QString methodName; // the tender type's name
    double amount = 0;

    bool operator==(const InvoicePaymentReceiptPayment &) const = default;
};

struct InvoicePaymentReceipt
{
    qint64 allocationId = 0; // keys the receipt; 0 when unreadable
    std::optional<QString> documentNo; // trimmed; absent when blank
    QDateTime date;
    qint64 customerId = 0;
    QString customerName;
    QString customerTaxId;
    QString customerAddress;
    QString customerPhone;
    qint64 salesRepId = 0;
    QString salesRepName;
    std::optional<qint64> posId;
    QString posName;
    QList<InvoicePaymentReceiptInvoice> invoices;
    QList<InvoicePaymentReceiptPayment> payments;
    bool hasTraceConflict = false; // traces name more than one rep or terminal

    // The receipt's number wherever one is shown or a file is named: the
    // trimmed document number, else the allocation id in decimal.
    QString displayDocumentNo() const;
    // The applied amounts summed in list order from 0, not rounded.
    double totalApplied() const;

    bool operator==(const InvoicePaymentReceipt &) const = default;
};

// "B/." and the amount with exactly two decimals, no grouping, the minus
// sign after the prefix (B/.-5.00); rounded by the money rule (1.005 gives
// B/.1.01). The receipt's screen and its printed forms write every amount so.
QString _money(double amount);
