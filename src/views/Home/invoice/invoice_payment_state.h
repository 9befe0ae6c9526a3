#pragma once
// What the invoice payment screen holds and decides, apart from its widgets:
// the seller, the customer and its open invoices, the amount chosen per
// invoice, the amount typed per payment method, the totals, the one warning
// shown and whether Process may run. Loads store their answers only while
// the state lives; a customer's invoices only while it is still selected.
// Only the active organisation's invoices are offered: a payment and its
// allocation belong to one organisation. A batch whose answer was lost may
// be on the server: Process waits for that customer until its invoices have
// been read again after the server's working time. The wait is kept with the
// batch's stored record, not here: a new screen, session or run keeps it.
#include "platform/json.h"
#include "shared/session_ui.h"
#include "views/Home/invoice/invoice_payment_batch.h"
#include "views/Home/invoice/open_invoices.h"
#include "views/Home/invoice/possibly_sent_batch.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <functional>
#include <optional>
#include <vector>

// The screen's own reading of a typed or stored amount: a number unchanged;
// a text with every comma read as a point and parsed as a decimal number;
// anything unreadable, and a missing value, is 0. ("12,5" is 12.5, while
// "1.234,5" and "1.2.3" are 0.)
double invoiceScreenAmount(const Json &value);
double invoiceScreenAmount(const QString &text);
// The same without the comma rule (the cards and the invoice lines).
double invoiceScreenNumber(const Json &value);
// "$" and the amount with two decimals, a point, no grouping ("$-5.00").
QString invoiceScreenMoney(double amount);

// Where the screen reads from; the default is the server.
struct InvoicePaymentSource
{
    std::function<QCoro::Task<QList<Json>>(ScreenContext, QString)> searchCustomers;
    std::function<QCoro::Task<QList<Json>>()> paymentMethods;
    std::function<QCoro::Task<QList<Json>>()> salesReps;
    // Raises on failure.
    std::function<QCoro::Task<invoicepay::OpenInvoicesRead>(qint64 customerId, ScreenContext)> openInvoices;
    // The batches that may be on the server, as this run sees them.
    invoicepay::PossiblySentBatches batchesOut;

    static InvoicePaymentSource server();
};

// Opens the invoice dialog for an invoice and its amount chosen so far;
// gives the amount to pay, or none when cancelled.
using InvoiceDialogOpener
    = std::function<QCoro::Task<std::optional<double>>(Json invoice, std::optional<double> initial)>;

class InvoicePaymentPageState : public QObject
{
    Q_OBJECT
public:
    explicit InvoicePaymentPageState(InvoicePaymentSource source = InvoicePaymentSource::server(),
                                     QObject *parent = nullptr);

    void setInvoiceDialog(InvoiceDialogOpener opener) { m_dialog = std::move(opener); }
    // The screen whose session the lookups act for.
    void setContext(ScreenContext context) { m_context = std::move(context); }

    // ---- Loads and choices ----
    QCoro::Task<> _loadCustomers();
    QCoro::Task<std::vector<Json>> _searchCustomers(QString text);
    QCoro::Task<> _selectCustomer(Json customer);
    // Loads the invoices of the customer held now again (after a failure).
    QCoro::Task<> reloadInvoices();
    void _clearCustomerSelection();
    QCoro::Task<> _loadPaymentMethods();
    QCoro::Task<> _loadSalesReps();
    QCoro::Task<> _showInvoiceDialog(Json invoice);

    // The customer field's text changed: a selected customer whose name no
    // longer matches it exactly is forgotten.
    void setCustomerText(const QString &text);
    void setAmountText(qint64 methodId, const QString &text);
    // Fills the method's amount with what the other methods leave of the
    // allocated total (two decimals).
    void fillWithRemaining(qint64 methodId);
    void removeSelectedInvoice(qint64 invoiceId);
    void chooseSalesRep(std::optional<qint64> id);
    void setProcessing(bool processing);
    // After a payment: the customer and its invoices cleared, the default
    // seller back, every amount emptied, unlocked; one change.
    void resetAfterPayment();
    // Pays the selected invoices in one batch. Nothing while a payment is
    // out, when Process may not run or without an organisation. A failure
    // unlocks the screen; after a success it stays locked until
    // resetAfterPayment. The receipt goes into the history even when the
    // state is gone meanwhile: the payment is done on the server.
    QCoro::Task<std::optional<invoicepay::InvoicePaymentBatchResult>> processPayments();

    // ---- What the screen shows ----
    const QString &customerText() const { return m_customerText; }
    const QList<Json> &customers() const { return m_customers; }
    const QList<Json> &invoices() const { return m_invoices; }
    const QList<Json> &paymentMethods() const { return m_paymentMethods; }
    const QList<Json> &salesReps() const { return m_salesReps; }
    const QList<Json> &selectedInvoices() const { return m_selectedInvoices; }
    const Json *selectedInvoice(qint64 invoiceId) const;
    QString amountText(qint64 methodId) const { return m_amounts.value(methodId); }
    QList<qint64> amountIds() const { return m_amounts.keys(); }
    std::optional<qint64> selectedCustomerId() const { return m_selectedCustomerId; }
    std::optional<qint64> selectedSalesRepId() const { return m_selectedSalesRepId; }
    std::optional<QString> selectedCustomerName() const { return m_selectedCustomerName; }
    std::optional<QString> selectedCustomerTaxId() const { return m_selectedCustomerTaxId; }
    std::optional<QString> selectedCustomerLocationName() const { return m_selectedCustomerLocationName; }
    bool loadingCustomers() const { return m_loadingCustomers; }
    bool loadingInvoices() const { return m_loadingInvoices; }
    bool loadingPaymentMethods() const { return m_loadingPaymentMethods; }
    bool loadingSalesReps() const { return m_loadingSalesReps; }
    bool processing() const { return m_processing; }
    std::optional<QString> invoiceLoadError() const { return m_invoiceLoadError; }
    // The selected customer has open invoices in other organisations, which
    // are not offered here.
    bool hasInvoicesInOtherOrganizations() const { return m_invoicesElsewhere; }
    // A batch for the selected customer may be on the server (sent from
    // any screen or run), or was answered while its invoices were being
    // read: Process stays refused until they are read again from this
    // moment on. Nothing while this screen's own batch is out.
    std::optional<QDateTime> possiblySentSettlesAt() const;

    // ---- Totals and rules (plain sums, not rounded) ----
    std::optional<qint64> _defaultSalesRepId() const;
    double _selectedValue() const;
    double _allocatedValue() const;
    double _historicalPaidValue() const;
    double _outstandingDebtValue() const;
    double _historicalPaymentProgress() const;
    double _paymentValue() const;
    QList<Json> _usedPaymentMethods() const;
    bool _usedMethodsHaveTenderType() const;
    bool _paymentTotalsMatch() const;
    bool _canProcessPayments() const;
    // The key of the one warning the summary shows, first that applies:
    // a possibly sent batch, seller, bank account, totals, tender type.
    std::optional<QString> warningKey() const;
    // That warning's text ("" when none).
    QString warningText() const;

    // ---- What the batch gets ----
    // The used methods, each with "amount" as read from its field.
    QList<Json> paymentMethodsToSend() const;
    QString _selectedSalesRepName() const;

signals:
    void changed();
    // A single match was selected from the typed text: the field lets go of
    // the keyboard.
    void customerFocusReleased();

private:
    // The customer's invoices as read: the active organisation's offered,
    // the others only noted.
    void storeInvoices(const QList<Json> &invoices);
    void clearAmounts();
    // The customer, its invoices and their selection and load error.
    void forgetCustomer();

    InvoicePaymentSource m_source;
    InvoiceDialogOpener m_dialog;
    ScreenContext m_context;
    QString m_customerText;
    QMap<qint64, QString> m_amounts;
    QList<Json> m_customers;
    QList<Json> m_invoices;
    QList<Json> m_paymentMethods;
    QList<Json> m_salesReps;
    QList<Json> m_selectedInvoices; // order of first selection
    std::optional<qint64> m_selectedCustomerId;
    std::optional<qint64> m_selectedSalesRepId;
    std::optional<QString> m_selectedCustomerName;
    std::optional<QString> m_selectedCustomerTaxId;
    std::optional<QString> m_selectedCustomerLocationName;
    bool m_loadingCustomers = false;
    bool m_loadingInvoices = false;
    bool m_loadingPaymentMethods = true;
    bool m_loadingSalesReps = true;
    bool m_processing = false;
    std::optional<QString> m_invoiceLoadError;
    bool m_invoicesElsewhere = false;
    // The invoices were read while a batch for the customer was out or
    // unsettled: they may not show what it paid.
    bool m_invoicesReadWhileBatchOut = false;
};
