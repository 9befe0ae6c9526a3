#pragma once
// One invoice payment receipt as a card: the organisation's header, the
// receipt number, customer, representative and terminal, the invoices paid and
// the payments that paid them, and the total applied. Its top bar prints the
// receipt (roll in point-of-sale mode, page otherwise) or shares it as a PDF.
// Fixed Spanish texts; it never changes the receipt or the server.
#include "views/Home/order/tickets/invoice_payment_receipt.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QWidget>

class PageFrame;
class QLabel;
class QToolButton;

class InvoicePaymentDetailsPage : public QWidget
{
    Q_OBJECT
public:
    explicit InvoicePaymentDetailsPage(InvoicePaymentReceipt receipt, QWidget *parent = nullptr);

    const InvoicePaymentReceipt &receipt() const { return m_receipt; }
    QString title() const;
    // "Recibo_Pago_" + the receipt's number + ".pdf".
    QString fileName() const;
    // The label and value rows of the card, in order.
    QList<QPair<QString, QString>> infoRows() const { return m_rows; }
    QString headerTitle() const;
    bool showsTraceWarning() const;
    QToolButton *printButton() const { return m_print; }
    QToolButton *shareButton() const { return m_share; }

    // The roll ticket in point-of-sale mode, else the US Letter page.
    QCoro::Task<QByteArray> _pdf();
    QCoro::Task<> _print();
    QCoro::Task<bool> _printConfirmation();
    QCoro::Task<> _share();

private:
    QWidget *buildCard();
    void refreshTheme();

    InvoicePaymentReceipt m_receipt;
    QList<QPair<QString, QString>> m_rows;
    PageFrame *m_frame = nullptr;
    QWidget *m_bar = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_header = nullptr;
    QWidget *m_warning = nullptr;
    QWidget *m_card = nullptr;
    QToolButton *m_print = nullptr;
    QToolButton *m_share = nullptr;
    QToolButton *m_back = nullptr;
};
