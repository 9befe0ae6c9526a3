#pragma once
// The payment of a customer's open invoices: the seller, the customer and
// its invoices (each opened in the invoice dialog to choose what is paid now),
// the amounts per payment method, and the summary with its one warning and
// Process. Processing confirms, sends one batch, stores the receipt in the
// history, offers to print it and resets the screen.
#include "views/Home/invoice/invoice_payment_state.h"
#include "views/Home/order/tickets/invoice_payment_receipt.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>
#include <QWidget>

class ButtonPrimary;
class CustomSearchField;
class CustomSearchFieldController;
class PageFrame;
class InlineWarning;
class QLabel;
class QGridLayout;
class QToolButton;
class SearchableDropdown;
class SelectedInvoiceCard;
class TextfieldTheme;

class InvoicePaymentPage : public QWidget
{
    Q_OBJECT
public:
    explicit InvoicePaymentPage(QWidget *parent = nullptr);
    // Tests and tools hand in their own lookups.
    explicit InvoicePaymentPage(InvoicePaymentSource source, QWidget *parent = nullptr);

    InvoicePaymentPageState &state() { return *m_state; }
    const InvoicePaymentPageState &state() const { return *m_state; }

    // The parts a user works with.
    SearchableDropdown *sellerDropdown() const { return m_seller; }
    QWidget *salesRepRefreshButton() const { return m_salesRepRefresh; }
    CustomSearchField *customerField() const { return m_customerField; }
    QToolButton *customerTrailingButton() const { return m_customerTrailing; }
    // One button per listed invoice, in list order.
    QList<QWidget *> invoiceEntries() const { return m_invoiceEntries; }
    // Reads the customer's invoices again (after a failed read, or after a
    // batch whose answer was lost).
    QWidget *invoiceReloadButton() const { return m_invoiceReload; }
    // The note under the list of invoices in other organisations, if shown.
    QLabel *otherOrganizationsNote() const { return m_otherOrganizationsNote; }
    TextfieldTheme *amountField(qint64 methodId) const { return m_amountFields.value(methodId); }
    QToolButton *fillButton(qint64 methodId) const { return m_fillButtons.value(methodId); }
    QList<SelectedInvoiceCard *> selectedCards() const { return m_cards; }
    ButtonPrimary *processButton() const { return m_process; }
    bool showsProgressButton() const { return m_progressShown; }
    // The warning shown in the summary ("" when none).
    QString warningShown() const;
    // The five summary rows: label and value.
    QList<QPair<QString, QString>> summaryRows() const { return m_summaryRows; }
    // How many boxes share the first row at the present width.
    int boxesPerRow() const { return m_columns; }
    static constexpr int kNarrowBelow = 700;

    QCoro::Task<> _processPayments();
    QCoro::Task<std::optional<bool>> _confirmPrintReceipt();
    // Roll ticket printed or shared in point-of-sale mode (never raises);
    // the page receipt in the print dialog otherwise (raises on failure).
    QCoro::Task<> _printReceipt(InvoicePaymentReceipt receipt);
    QCoro::Task<> _openInvoicePaymentPrintDialog(InvoicePaymentReceipt receipt, QByteArray bytes);
    static QString receiptFileName(const InvoicePaymentReceipt &receipt);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildBoxes();
    void refresh();
    void refreshTitle();
    void placeBoxes();
    void rebuildSellerArea();
    void rebuildInvoiceArea();
    // The invoice list (or its empty state) with what goes under it: the note
    // of invoices in other organisations, the re-read after a lost batch.
    QWidget *withInvoiceNotes(QWidget *invoices);
    void rebuildPaymentArea();
    void rebuildSummary();
    void syncFields();
    void fixTabOrder();

    InvoicePaymentPageState *m_state;
    PageFrame *m_frame;
    QWidget *m_body = nullptr;
    QGridLayout *m_grid = nullptr;
    QWidget *m_customerBox = nullptr;
    QWidget *m_paymentBox = nullptr;
    QWidget *m_summaryBox = nullptr;
    QWidget *m_sellerArea = nullptr;
    QWidget *m_customerLoading = nullptr;
    QWidget *m_invoiceArea = nullptr;
    QWidget *m_paymentArea = nullptr;
    QWidget *m_summaryArea = nullptr;
    SearchableDropdown *m_seller = nullptr;
    QWidget *m_salesRepRefresh = nullptr;
    CustomSearchField *m_customerField = nullptr;
    CustomSearchFieldController *m_customerFocus = nullptr;
    QToolButton *m_customerTrailing = nullptr;
    QList<QWidget *> m_invoiceEntries;
    QWidget *m_invoiceReload = nullptr;
    QLabel *m_otherOrganizationsNote = nullptr;
    QMap<qint64, TextfieldTheme *> m_amountFields;
    QMap<qint64, QToolButton *> m_fillButtons;
    QList<SelectedInvoiceCard *> m_cards;
    ButtonPrimary *m_process = nullptr;
    InlineWarning *m_warning = nullptr;
    QList<QPair<QString, QString>> m_summaryRows;
    bool m_progressShown = false;
    bool m_started = false;
    bool m_paymentAreaBuiltLoading = true;
    int m_columns = 0;
    // What the seller and invoice areas were last built from.
    QString m_sellerKey;
    QString m_invoiceKey;
};
