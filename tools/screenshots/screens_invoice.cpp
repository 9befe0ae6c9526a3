/*
 * Builds the invoice payment screens for the screenshot tool from fixed data: the payment page
 * empty and filled, the amount dialog and the receipt. The page gets its lookups from an
 * InvoicePaymentSource of coroutines that answer from memory, and a timer then drives its state to
 * choose a customer, settle two invoices and type amounts. The page reads process-wide sign-in
 * values, so a builder that changes them takes a Signed copy first, and inNavigator puts that copy
 * back when the screen is destroyed. The RegisterScreen objects are built before main, so they
 * hold lambdas and no widget exists until one is called.
 */
#include "screen_registry.h"

#include "API/pos.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "shared/app/navigator.h"
#include "shared/widgets/textfield_theme.h"
#include "shared/widgets/widget_theme.h"
#include "views/Home/invoice/invoice_payment_details_page.h"
#include "views/Home/invoice/invoice_payment_dialog.h"
#include "views/Home/invoice/invoice_payment_page.h"

#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The shop's organisation, the one the cashier signed in to.
constexpr qint64 kShopOrganizationId = 1000000;

// The balance and progress are derived from total and paid: 150 with 50 paid gives a balance of
// 100 and a progress of 0.33. The total must not be zero, because it is the divisor.
Json invoice(qint64 id, const char *number, double total, double paid, const char *description,
             qint64 organizationId = kShopOrganizationId)
{
    // The three product lines are the same for every invoice and come to 76.30, so they do not add
    // up to grandTotal. The last one has no productName, which shows how a line without a product
    // looks.
    return Json{{"id", id},
                {"organizationId", organizationId},
                {"documentNo", number},
                {"description", description},
                {"grandTotal", total},
                {"totalPaid", paid},
                {"outstandingDebt", total - paid},
                {"paymentProgress", paid / total},
                {"lines",
                 Json::array({Json{{"productName", "Agua mineral 600 ml"}, {"quantity", 24}, {"price", 0.85}},
                              Json{{"productName", "Café molido 500 g"}, {"quantity", 6}, {"price", 7.25}},
                              Json{{"quantity", 1}, {"price", 12.4}}})}};
}

// Lookups of a small shop, answered at once.
InvoicePaymentSource shopSource()
{
    // None of these lambdas captures anything or suspends, so a lookup is finished as soon as it
    // is called and does not depend on the life of this local.
    InvoicePaymentSource s;
    s.searchCustomers = [](ScreenContext, QString) -> QCoro::Task<QList<Json>> {
        // The search text is ignored, so both customers are found whatever is typed. The second
        // has no locationName, to show a result without one.
        QList<Json> found{
            Json{{"id", 71}, {"name", "Abril Navarro"}, {"TaxID", "8-712-1450"}, {"locationName", "Calle 12"}},
            Json{{"id", 72}, {"name", "Comercial del Istmo"}, {"TaxID", "155612-1-2019"}}};
        co_return found;
    };
    s.paymentMethods = []() -> QCoro::Task<QList<Json>> {
        QList<Json> methods{Json{{"id", 1}, {"name", "Efectivo"}, {"tenderTypeID", "X"}},
                            Json{{"id", 2}, {"name", "Tarjeta"}, {"tenderTypeID", "K"}},
                            Json{{"id", 3}, {"name", "Cheque"}, {"tenderTypeID", ""}}};
        co_return methods;
    };
    s.salesReps = []() -> QCoro::Task<QList<Json>> {
        QList<Json> reps{Json{{"id", 100}, {"name", "Yamileth Cajera"}},
                         Json{{"id", 101}, {"name", "Rogelio Gerente"}}};
        co_return reps;
    };
    s.openInvoices = [](qint64, ScreenContext) -> QCoro::Task<invoicepay::OpenInvoicesRead> {
        invoicepay::OpenInvoicesRead read;
        // The answer is the same for any customer. The balances of the shop's own invoices are
        // 100.00, 89.90 and 100.00; the fourth belongs to organisation 1000002.
        read.invoices = {invoice(801, "FAC-00012", 150.0, 50.0, "Venta a crédito"),
                         invoice(802, "FAC-00019", 89.9, 0, ""), invoice(803, "FAC-00023", 240.0, 140.0, ""),
                         // Owed to another shop of the client: not offered, noted.
                         invoice(804, "FAC-00031", 64.5, 0, "", kShopOrganizationId + 2)};
        co_return read;
    };
    return s;
}

// A customer chosen, two invoices paid in full and amounts that fall short.
QCoro::Task<> fillIn(QPointer<InvoicePaymentPage> p)
{
    // The page can be destroyed while a co_await is pending. The QPointer is held by value in the
    // coroutine, turns null in that case, and is tested again after each wait before the page is
    // touched.
    const Json customer{{"id", 71}, {"name", "Abril Navarro"}};
    co_await p->state()._selectCustomer(customer);
    if (!p)
        co_return;
    // This is a copy, so the two entries used below stay valid even if the state changes its own
    // list during the waits.
    const QList<Json> invoices = p->state().invoices();
    if (invoices.size() < 2)
        co_return;
    // The invoices are settled one after the other, since each call is awaited before the next.
    // The handler installed by paymentPage answers with the whole balance, 100.00 for FAC-00012
    // and 89.90 for FAC-00019.
    co_await p->state()._showInvoiceDialog(invoices[0]);
    if (!p)
        co_return;
    co_await p->state()._showInvoiceDialog(invoices[1]);
    if (!p)
        co_return;
    // Against 189.90 of chosen invoices the amounts come to 179.90, which leaves 10.00 uncovered.
    // The second one is typed with a decimal comma.
    p->state().setAmountText(1, QStringLiteral("100"));
    p->state().setAmountText(2, QStringLiteral("79,90"));
}

// A snapshot of the global sign-in values. The member initialisers read the globals at
// construction, so an object has to be created before the first of them is overwritten; a copy
// carries the saved values and does not read again.
struct Signed
{
    std::optional<qint64> id = UserData::id;
    std::optional<QString> name = UserData::name;
    std::optional<qint64> bank = POS::bankAccountID;
    bool pos = POS::isPOSMode;
    std::optional<qint64> organization = Token::organizationId;
    // Writes back empty optionals too, so a value that was unset before the screen is unset again
    // after it. It is const because inNavigator calls it on a copy captured by a lambda that is
    // not mutable.
    void restore() const
    {
        Token::organizationId = organization;
        UserData::id = id;
        UserData::name = name;
        POS::bankAccountID = bank;
        POS::isPOSMode = pos;
    }
};

// The snapshot is captured by value because the caller's own is a local that ends when the builder
// returns, long before the navigator is destroyed.
QWidget *inNavigator(QWidget *screen, const Signed &saved)
{
    auto *nav = new Navigator;
    nav->push(screen);
    QObject::connect(nav, &QObject::destroyed, [saved] { saved.restore(); });
    return nav;
}

QWidget *paymentPage(bool filled)
{
    // Must stay ahead of the assignments below, or the sample cashier would be saved as the value
    // to restore. The page is constructed after them so that it starts with the sample values.
    const Signed saved;
    UserData::id = 100;
    UserData::name = QStringLiteral("Yamileth Cajera");
    POS::bankAccountID = 7;
    POS::isPOSMode = true;
    Token::organizationId = kShopOrganizationId;
    auto *page = new InvoicePaymentPage(shopSource());
    if (filled) {
        // With the page as context, the timer does not fire once the page is gone, so the raw
        // pointer is valid inside.
        QTimer::singleShot(120, page, [page] {
            InvoicePaymentPageState &s = page->state();
            // Stands in for the amount dialog and has to be installed before fillIn runs, which
            // would otherwise meet the real dialog with nobody to answer it. The suggested amount
            // is ignored; an invoice without a balance would give 0.
            s.setInvoiceDialog([](Json inv, std::optional<double>) -> QCoro::Task<std::optional<double>> {
                std::optional<double> all = inv.value("outstandingDebt", 0.0);
                co_return all;
            });
            async::spawn(fillIn(QPointer<InvoicePaymentPage>(page)));
        });
    }
    return inNavigator(page, saved);
}

// A plain QWidget does not paint the Window colour of its palette as a child unless
// autoFillBackground is on, so the card needs both settings. When editing, the dialog opens with
// 60.50 of a balance of 100; when adding, it gets no amount.
QWidget *dialog(bool edit)
{
    auto *card = new QWidget;
    card->setAutoFillBackground(true);
    QPalette p = card->palette();
    p.setColor(QPalette::Window, WidgetTheme::current().card);
    card->setPalette(p);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->addWidget(new InvoicePaymentDialog(invoice(801, "FAC-00012", 150.0, 50.0, ""),
                                               edit ? std::optional<double>(60.5) : std::nullopt));
    return card;
}

// The dialog after Add refused an amount above the balance: the field in
// error and its message, the focus left on Add as a click leaves it.
QWidget *refusedDialog()
{
    // The layout made the dialog a child of the card, which is why findChild reaches it and why
    // the pointer lasts as long as the card that guards the timer.
    QWidget *card = dialog(false);
    auto *shown = card->findChild<InvoicePaymentDialog *>();
    QTimer::singleShot(120, card, [shown] {
        // 500 exceeds the balance of 100, so Add refuses it. The text must be set before the
        // click, and the focus is moved by hand because click() called from code does not move it.
        shown->amountField()->setText(QStringLiteral("500"));
        shown->submitButton()->setFocus();
        shown->submitButton()->click();
    });
    return card;
}

QWidget *receiptPage()
{
    const Signed saved;
    // The invoices and the payments both add up to 189.90, so the receipt balances: 100.00 in cash
    // and 89.90 by card.
    InvoicePaymentReceipt r;
    r.allocationId = 1000231;
    r.documentNo = QStringLiteral("RC-0042");
    r.date = QDateTime(QDate(2026, 3, 7), QTime(10, 30));
    r.customerName = QStringLiteral("Abril Navarro");
    r.customerTaxId = QStringLiteral("8-712-1450");
    r.salesRepName = QStringLiteral("Yamileth Cajera");
    r.posId = 1000000;
    r.posName = QStringLiteral("Caja Principal");
    r.invoices = {{801, QStringLiteral("FAC-00012"), 150.0, 100.0}, {802, QStringLiteral("FAC-00019"), 89.9, 89.9}};
    r.payments = {{901, QStringLiteral("PAG-0101"), QStringLiteral("Efectivo"), 100.0},
                  {902, QStringLiteral("PAG-0102"), QStringLiteral("Tarjeta"), 89.9}};
    r.hasTraceConflict = true;
    // With the default logo the sign-in puts in place, as the header shows it.
    const std::optional<QByteArray> logo = POS::printerLogo;
    // printerLogo is not part of Signed, so it is swapped here just around the constructor, and
    // the page has to take the logo while it is being built. If the resource cannot be opened, the
    // current logo stays.
    QFile builtIn(QStringLiteral(":/assets/img/logo.png"));
    if (builtIn.open(QIODevice::ReadOnly))
        POS::printerLogo = builtIn.readAll();
    auto *page = new InvoicePaymentDetailsPage(r);
    POS::printerLogo = logo;
    return inNavigator(page, saved);
}

RegisterScreen paymentEmpty(
    "invoice_payment", [] { return paymentPage(false); }, {1280, 900}, 600);
RegisterScreen paymentFilled(
    "invoice_payment_filled", [] { return paymentPage(true); }, {1280, 1300}, 900);
RegisterScreen paymentNarrow(
    "invoice_payment_narrow", [] { return paymentPage(true); }, {600, 2200}, 900);
RegisterScreen dialogAdd(
    "invoice_dialog_add", [] { return dialog(false); }, {680, 760}, 300);
RegisterScreen dialogEdit(
    "invoice_dialog_edit", [] { return dialog(true); }, {680, 760}, 300);
RegisterScreen dialogRefused(
    "invoice_dialog_refused", [] { return refusedDialog(); }, {680, 760}, 400);
RegisterScreen receiptDetail(
    "invoice_receipt_detail", [] { return receiptPage(); }, {900, 1100}, 300);

} // namespace
