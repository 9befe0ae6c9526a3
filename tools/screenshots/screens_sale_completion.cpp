/*
 * Builds sample widgets for the sale dialogs and the held-ticket list and hands each to a static
 * RegisterScreen as a name with a factory lambda. The dialog cards go through backdrop, while the
 * ticket list lays out a screen of its own. Static objects are constructed before main, and Qt
 * needs a QApplication before any widget exists, so the widget code stays inside the lambdas.
 */
#include "screen_registry.h"

#include "shared/localization/localization.h"
#include "shared/widgets/question_dialog.h"
#include "shared/widgets/widget_theme.h"
#include "views/Home/order/held/held_ticket_cards.h"
#include "views/Home/order/sale/sale_completion_dialogs.h"
#include "views/Home/order/sale/yappy_qr_payment.h"

#include <QLabel>
#include <QVBoxLayout>

// The dialogs of a completed sale and the held-ticket cards, each on the
// screen's background as it shows over the sale.
namespace {

// Returns a screen with no parent, so the caller owns it and, through it, the card and the
// content. The width is that of the card: at 360 the 24 px margins leave 312 for the content.
QWidget *backdrop(QWidget *content, int width)
{
    auto *screen = new QWidget;
    screen->setObjectName(QStringLiteral("screen"));
    auto *column = new QVBoxLayout(screen);
    column->setAlignment(Qt::AlignCenter);
    auto *card = new QFrame(screen);
    card->setObjectName(QStringLiteral("shotCard"));
    // The id selector keeps the background and radius off the widgets inside the card. The colour
    // is written into the string here, so a later theme change does not reach a screen already
    // built.
    card->setStyleSheet(
        QStringLiteral("#shotCard { background: %1; border-radius: 16px; }").arg(WidgetTheme::current().card.name()));
    card->setFixedWidth(width);
    auto *inner = new QVBoxLayout(card);
    inner->setContentsMargins(24, 24, 24, 24);
    content->setParent(card);
    inner->addWidget(content);
    column->addWidget(card, 0, Qt::AlignCenter);
    return screen;
}

HeldTicket sampleTicket(bool isReturn)
{
    Json lines = Json::array({Json{{"name", "Arroz Blanco 5 lb"}, {"quantity", 2}},
                              Json{{"name", "Aceite Vegetal 1 L"}, {"quantity", 1}},
                              Json{{"name", "Café molido 425 g"}, {"quantity", 3}}});
    // The two payments, 20.00 and 12.50, add up to the total of 32.5; keep them in step when
    // changing either. Both arms of orderName are wrapped in Json because the conditional operator
    // needs a common type.
    Json data{{"isRefund", isReturn},
              {"orderName", isReturn ? Json(nullptr) : Json("Orden POS")},
              {"customerName", "María Fernanda Castillo"},
              {"invoiceLines", lines},
              {"paymentDetails",
               Json::array({Json{{"id", 1}, {"name", "Efectivo"}, {"amount", "20.00"}},
                            Json{{"id", 2}, {"name", "Yappy"}, {"amount", "12.50"}}})},
              {"total", 32.5}};
    const HeldTime now = heldTimeNow();
    return HeldTicket(isReturn ? QStringLiteral("r") : QStringLiteral("s"), now, now, data);
}

QWidget *ticketCards()
{
    auto *screen = new QWidget;
    screen->setObjectName(QStringLiteral("screen"));
    auto *column = new QVBoxLayout(screen);
    column->setContentsMargins(60, 30, 60, 30);
    auto *cards = new HeldTicketCardList(screen);
    cards->setTickets({sampleTicket(false), sampleTicket(true)}, {});
    // Comes after setTickets, so that there are cards to expand.
    cards->setExpanded(0, true);
    column->addWidget(cards);
    column->addStretch();
    return screen;
}

static RegisterScreen change("sale_change_dialog", [] { return backdrop(new ChangeCard(4.5), 360); });
static RegisterScreen printQuestion("sale_print_question", [] {
    // The texts are looked up when the screen is built, so they follow the language in force then,
    // not the one at static initialisation.
    Question q;
    q.title = tx(QStringLiteral("confirmPrintTicket"));
    q.text = tx(QStringLiteral("printTicketMessage"));
    q.noText = tx(QStringLiteral("no"));
    q.yesText = tx(QStringLiteral("yes"));
    return backdrop(new QuestionCard(q), 420);
});
static RegisterScreen qr("sale_qr_dialog",
                         [] {
                             auto *holder = new QWidget;
                             auto *session = new YappyQrSession(QStringLiteral("TX-1001"), holder);
                             auto *card = new YappyQrCard(QStringLiteral("YAPPY-DYN|TX-1001"), *session, holder);
                             auto *screen = backdrop(holder, 640);
                             // The holder gets its layout after backdrop has already placed it,
                             // which works because backdrop only needs the widget itself. Zero
                             // margins leave the card's own 24 px as the only padding.
                             auto *column = new QVBoxLayout(holder);
                             column->setContentsMargins(0, 0, 0, 0);
                             column->addWidget(card);
                             return screen;
                         },
                         {1280, 900});
static RegisterScreen heldCards("held_tickets_cards", [] { return ticketCards(); });

} // namespace
