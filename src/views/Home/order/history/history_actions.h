#pragma once
// The questions and print roads the history cards and the order detail
// share. Every print asks first, prints on the default printer and hands the
// same bytes to the save dialog when nothing printed them.
#include "API/action_result.h"
#include "views/Home/order/tickets/invoice_payment_receipt.h"
#include "views/Home/order/order_record.h"

#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// The yes/no questions; true only for an explicit yes.
QCoro::Task<bool> askPrintTicket(QWidget *screen);
QCoro::Task<bool> askCompleteOrder(QWidget *screen);
// The credit-note question of the cards (refund and credit memo alike).
QCoro::Task<bool> askCreditNote(QWidget *screen);
// The detail screen's credit-memo and return questions.
QCoro::Task<bool> askDetailCreditMemo(QWidget *screen);
QCoro::Task<bool> askDetailReturn(QWidget *screen);
QCoro::Task<bool> askResendElectronicInvoice(QWidget *screen);

// Where a print ended (for tests and the log).
enum class PrintRoadEnd { Declined, Printed, Shared, PageFallback, Failed };

// The two order-ticket layouts; the generators by default (tests put in a
// failing roll layout).
struct OrderTicketLayouts
{
    std::function<QCoro::Task<QByteArray>(OrderRecord)> roll;
    std::function<QCoro::Task<QByteArray>(OrderRecord)> page;
    static OrderTicketLayouts standard();
};

// Asks, builds the ticket (roll in point-of-sale mode, else page), prints
// or shares it as "Order_<DocumentNo>.pdf"; a failed build or share falls
// back to sharing the page ticket.
QCoro::Task<PrintRoadEnd> printOrderTicket(QWidget *screen, OrderRecord order,
                                           OrderTicketLayouts layouts = OrderTicketLayouts::standard());
// The gift receipt as "Factura_Regalo_<DocumentNo>.pdf"; a failed build ends silently.
QCoro::Task<PrintRoadEnd> printGiftInvoice(QWidget *screen, OrderRecord order);
// The payment receipt as "Recibo_Pago_<number>.pdf".
QCoro::Task<PrintRoadEnd> printInvoicePaymentReceipt(QWidget *screen, InvoicePaymentReceipt receipt);
// No question: the page ticket straight to the save dialog.
QCoro::Task<PrintRoadEnd> shareOrderTicket(OrderRecord order);

QString orderTicketFileName(const OrderRecord &order);
