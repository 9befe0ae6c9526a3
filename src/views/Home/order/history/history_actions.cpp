/*
 * Asks the yes/no questions around an order and runs the printing and sharing of its papers. A
 * print road asks first, then builds the bytes through a layout function and hands them to the
 * printer or the share sheet; how it went comes back as a PrintRoadEnd. A layout that throws is
 * logged and turned into empty bytes, so the roads test for emptiness instead of catching. The
 * order ticket alone has a second attempt, in page form.
 */
#include "views/Home/order/history/history_actions.h"

#include "API/pos.h"
#include "shared/current_log_message.h"
#include "shared/localization/localization.h"
#include "shared/printing_road.h"
#include "shared/widgets/question_dialog.h"
#include "shared/widgets/widget_theme.h"
#include "shared/icons/icon.h"
#include "views/Home/invoice/invoice_payment_print_generator.h"
#include "views/Home/order/history/history_service.h"
#include "views/Home/order/tickets/my_order_print_generator.h"
#include "views/Home/order/history/order_card_logic.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <functional>

namespace {

// The fields are filled by position, with the "no" text before the "yes" text; swapping them would
// swap the labels of the answers.
Question question(const QString &title, const QString &text, const QIcon &icon)
{
    return Question{title, text, tx(QStringLiteral("no")), tx(QStringLiteral("yes")), icon};
}

// A question with a bold red warning under its text (none when empty).
QCoro::Task<bool> askWithWarning(QWidget *screen, Question q, QString warning)
{
    auto *card = new QuestionCard(q);
    // Without a warning the card is left as built, so one function serves both kinds of question.
    if (!warning.isEmpty()) {
        auto *column = qobject_cast<QVBoxLayout *>(card->layout());
        auto *text = card->findChild<QLabel *>(QStringLiteral("questionText"));
        auto *label = new QLabel(warning, card);
        label->setObjectName(QStringLiteral("questionWarning"));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        QFont bold = label->font();
        bold.setBold(true);
        bold.setPointSizeF(14 * 0.75);
        label->setFont(bold);
        // The theme's red, the shade that reads on the question's card.
        label->setStyleSheet(QStringLiteral("color: %1;").arg(WidgetTheme::current().error.name()));
        // The place is taken from the text label itself, so the warning stays right below it if
        // the card gains other parts above.
        if (column && text)
            column->insertWidget(column->indexOf(text) + 1, label);
    }
    const bool yes = co_await askWithCard(screen, card);
    co_return yes;
}

// A yes/no question under an icon of the given name and colour, with the
// optional warning. The ask functions return this task directly: their
// arguments are copied into its frame before they go.
QCoro::Task<bool> ask(QWidget *screen, QString title, QString text, QString iconName, QColor iconColor,
                      QString warning = {})
{
    const QIcon icon = icons::icon(iconName, iconColor, 45);
    const Question q = question(title, text, icon);
    const bool yes = co_await askWithWarning(screen, q, warning);
    co_return yes;
}

// Builds the bytes; empty (logged) when the layout fails.
QCoro::Task<QByteArray> build(std::function<QCoro::Task<QByteArray>()> layout, QString what)
{
    // The wait is inside the try, so a layout that throws later, after a suspension, is caught
    // like one that throws at once. The second handler takes what is not a std::exception and logs
    // the name of the paper alone.
    try {
        QByteArray pdf = co_await layout();
        co_return pdf;
    } catch (const std::exception &e) {
        CurrentLogMessage::add(what + QStringLiteral(": ") + QString::fromUtf8(e.what()), QStringLiteral("print"),
                               QStringLiteral("ERROR"));
    } catch (...) {
        CurrentLogMessage::add(what, QStringLiteral("print"), QStringLiteral("ERROR"));
    }
    // Empty bytes are the failure sign for the callers; a layout that returns nothing without
    // throwing counts as failed too, but leaves no log entry.
    const QByteArray result;
    co_return result;
}

// A share that failed (not one the user cancelled).
bool shareFailed(const PrintingRoadOutcome &outcome)
{
    // The message tells the cases apart: a cancelled share has none, a failed one does.
    return !outcome.printed && !outcome.shared && !outcome.share.message.isEmpty();
}

// Asks, builds the layout (roll or page, as it chooses when called) and
// prints or shares the bytes as fileName; a failed build ends the road
// without a fallback. The callers return this task directly: their
// arguments are copied into its frame.
QCoro::Task<PrintRoadEnd> askAndPrint(QWidget *screen, std::function<QCoro::Task<QByteArray>()> layout,
                                      QString fileName, QString what)
{
    // The screen can be destroyed while the question is open. The pointer then turns null, and
    // even a yes ends as Declined. After this point the screen is no longer used, so it may go
    // while the paper is built.
    QPointer<QWidget> self(screen);
    const bool yes = co_await askPrintTicket(screen);
    if (!yes || !self)
        co_return PrintRoadEnd::Declined;
    const QByteArray pdf = co_await build(layout, what);
    if (pdf.isEmpty())
        co_return PrintRoadEnd::Failed;
    const PrintingRoadOutcome outcome = co_await printOrShare(pdf, fileName, fileName);
    if (outcome.printed)
        co_return PrintRoadEnd::Printed;
    // Shared also covers a share the user cancelled, since that is no failure; a caller cannot
    // tell the two apart by this value.
    const PrintRoadEnd end = shareFailed(outcome) ? PrintRoadEnd::Failed : PrintRoadEnd::Shared;
    co_return end;
}

} // namespace

// Gives the answer and prints nothing itself. Both print roads, askAndPrint and printOrderTicket,
// begin with it.
QCoro::Task<bool> askPrintTicket(QWidget *screen)
{
    return ask(screen, tx(QStringLiteral("confirmPrintTicket")), tx(QStringLiteral("printTicketMessage")),
               QStringLiteral("print"), WidgetTheme::current().primary);
}

QCoro::Task<bool> askCompleteOrder(QWidget *screen)
{
    return ask(screen, tx(QStringLiteral("completeOrderTitle")), tx(QStringLiteral("completeOrderBody")),
               QStringLiteral("check"), WidgetTheme::current().success);
}

QCoro::Task<bool> askCreditNote(QWidget *screen)
{
    return ask(screen, tx(QStringLiteral("confirmCreditNoteTitle")), tx(QStringLiteral("confirmCreditNoteBody")),
               QStringLiteral("warning"), WidgetTheme::current().redAccent, tx(QStringLiteral("cannotUndoWarning")));
}

// The texts are fixed Spanish and do not follow the chosen language, unlike those of
// askCreditNote.
QCoro::Task<bool> askDetailCreditMemo(QWidget *screen)
{
    return ask(screen, QStringLiteral("Confirmar Nota de Crédito"),
               QStringLiteral("¿Seguro que quiere convertir a nota de crédito?"), QStringLiteral("warning"),
               QColor(0xF44336), QStringLiteral("Recuerde que esta acción no se puede deshacer."));
}

// Passes no warning, so the card shows the question alone, where askDetailCreditMemo adds a line
// that the step cannot be undone.
QCoro::Task<bool> askDetailReturn(QWidget *screen)
{
    return ask(screen, QStringLiteral("Confirmar Devolución"),
               QStringLiteral("¿Seguro que quiere hacer una devolución?"), QStringLiteral("warning"), QColor(0xF44336));
}

QCoro::Task<bool> askResendElectronicInvoice(QWidget *screen)
{
    return ask(screen, tx(QStringLiteral("syncFETitle")), tx(QStringLiteral("syncFEBody")), QStringLiteral("error"),
               QColor(0xF44336));
}

QString orderTicketFileName(const OrderRecord &order)
{
    // The type is tested first because value() raises on JSON that is not an object; such a
    // record, like one without the field, goes on with a null number.
    return documentFileName(QStringLiteral("Order_"),
                            printText(order.is_object() ? order.value("DocumentNo", Json()) : Json()));
}

// The layouts are a value handed to printOrderTicket, so a caller can give other ones without
// touching the order of steps there.
OrderTicketLayouts OrderTicketLayouts::standard()
{
    return {[](OrderRecord order) { return generatePOSTicket(std::move(order)); },
            [](OrderRecord order) { return generateOrderTicket(std::move(order)); }};
}

// Goes its own way instead of through askAndPrint because a failure here leads to a second
// attempt. It ends as Printed, as Shared, as PageFallback when the second attempt was shared, as
// Failed when that did not work either, or as Declined.
QCoro::Task<PrintRoadEnd> printOrderTicket(QWidget *screen, OrderRecord order, OrderTicketLayouts layouts)
{
    QPointer<QWidget> self(screen);
    const bool yes = co_await askPrintTicket(screen);
    if (!yes || !self)
        co_return PrintRoadEnd::Declined;
    const QString fileName = orderTicketFileName(order);
    // The mode is read once, after the yes, and decides the first form: the roll in POS mode, the
    // page otherwise. The file name is the same for both forms.
    const bool roll = POS::isPOSMode;
    const auto first = roll ? layouts.roll : layouts.page;
    const std::function<QCoro::Task<QByteArray>()> ticket = [order, first] { return first(order); };
    const QString ticketWhat = QStringLiteral("Order ticket");
    const QByteArray pdf = co_await build(ticket, ticketWhat);
    if (!pdf.isEmpty()) {
        const PrintingRoadOutcome outcome = co_await printOrShare(pdf, fileName, fileName);
        if (outcome.printed)
            co_return PrintRoadEnd::Printed;
        // A cancelled share stops here as Shared; the user is not offered the page form after
        // turning the first one down.
        if (!shareFailed(outcome))
            co_return PrintRoadEnd::Shared;
    }
    // The ticket could not be built or shared: offer the page form instead.
    const auto pageLayout = layouts.page;
    // The second attempt uses the page layout in either mode, so outside POS mode the same layout
    // is built once more.
    const std::function<QCoro::Task<QByteArray>()> pageTicket = [order, pageLayout] { return pageLayout(order); };
    const QString pageWhat = QStringLiteral("Order page ticket");
    const QByteArray page = co_await build(pageTicket, pageWhat);
    if (page.isEmpty())
        co_return PrintRoadEnd::Failed;
    // Goes straight to sharing and does not try the printer again.
    const ShareOutcome shared = co_await ShareService::instance().shareFile(page, fileName);
    const PrintRoadEnd end = shared.shared ? PrintRoadEnd::PageFallback : PrintRoadEnd::Failed;
    co_return end;
}

QCoro::Task<PrintRoadEnd> printGiftInvoice(QWidget *screen, OrderRecord order)
{
    const QString fileName = documentFileName(
        QStringLiteral("Factura_Regalo_"), printText(order.is_object() ? order.value("DocumentNo", Json()) : Json()));
    // The labels and the POS mode are read when the layout runs, after the question, so a change
    // made while it was open takes effect. The order is captured as a copy, because this function
    // returns its task before the layout is called.
    const std::function<QCoro::Task<QByteArray>()> layout = [order] {
        const GiftInvoiceLabels labels = giftInvoiceLabels();
        return POS::isPOSMode ? generateGiftPOSTicket(order, labels) : generateGiftOrderTicket(order, labels);
    };
    return askAndPrint(screen, layout, fileName, QStringLiteral("Gift receipt"));
}

QCoro::Task<PrintRoadEnd> printInvoicePaymentReceipt(QWidget *screen, InvoicePaymentReceipt receipt)
{
    const QString fileName = documentFileName(QStringLiteral("Recibo_Pago_"), receipt.displayDocumentNo());
    // The receipt is copied into the layout for the same reason as the order in printGiftInvoice,
    // and the mode is likewise chosen at build time.
    const std::function<QCoro::Task<QByteArray>()> layout = [receipt] {
        return POS::isPOSMode ? generateInvoicePaymentPOSTicket(receipt) : generateInvoicePaymentReceipt(receipt);
    };
    return askAndPrint(screen, layout, fileName, QStringLiteral("Payment receipt"));
}

// Asks nothing and needs no screen. It builds the page form even in POS mode and shares it without
// trying a printer.
QCoro::Task<PrintRoadEnd> shareOrderTicket(OrderRecord order)
{
    const std::function<QCoro::Task<QByteArray>()> layout = [order] { return generateOrderTicket(order); };
    const QString what = QStringLiteral("Order page ticket");
    const QByteArray page = co_await build(layout, what);
    if (page.isEmpty())
        co_return PrintRoadEnd::Failed;
    const QString fileName = orderTicketFileName(order);
    const ShareOutcome shared = co_await ShareService::instance().shareFile(page, fileName);
    // A share that did not go through is Failed here whatever its message; shareFailed is not
    // consulted.
    const PrintRoadEnd end = shared.shared ? PrintRoadEnd::Shared : PrintRoadEnd::Failed;
    co_return end;
}
