/*
 * Shows the sale screen in its variants, the line editor and the product picker, with no server
 * behind them. terminal() sets the global till, user and discount values before a widget is built.
 * saleScreen then creates the page, and 80 ms later fill() passes lookups, customer, cart and
 * payments to its state in that order. The waiting-ticket screen prepares the stored tickets
 * before calling saleScreen, and the category sheet adds its own step after fill() has run.
 */
#include "screen_registry.h"

#include "API/end_points.h"
#include "API/pos.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "platform/preferences.h"
#include "views/Home/order/held/held_ticket.h"
#include "views/Home/order/held/held_ticket_store.h"
#include "views/Home/order/sale/line_editor_dialog.h"
#include "views/Home/order/sale/order_new_page.h"
#include "views/Home/order/sale/product_selection_popup.h"
#include "views/Home/order/sale/sale_line_editor.h"

#include <QPushButton>
#include <QTabBar>
#include <QTimer>

namespace {

// Derives the flags from the code: X is cash, R the retire discount and G the global discount, and
// both R and G also count as a discount. Any other code, such as K, leaves the four flags false.
Json tender(qint64 id, const char *name, const char *code)
{
    // As a std::string the code is compared by its characters; comparing the const char pointers
    // with == would compare addresses.
    const std::string c = code;
    return Json{{"id", id},
                {"name", name},
                {"isCash", c == "X"},
                {"isRetireDiscount", c == "R"},
                {"isGlobalDiscount", c == "G"},
                {"isDiscount", c == "R" || c == "G"}};
}

// Called by every builder here, and it assigns each of its values in both modes, so a back office
// screen does not keep the till id or the multiple payments of a till screen shown before it.
void terminal(bool pos)
{
    // With no base URL the page's own reads have no server to reach, and fill() supplies the data
    // in their place.
    EndPoints::baseURL.reset();
    UserData::id = 100;
    UserData::name = QStringLiteral("María Fernández");
    POS::isPOSMode = pos;
    POS::multiplePayments = pos;
    POS::cPosID = pos ? std::optional<qint64>(1000000) : std::nullopt;
    POS::discountChargeID = 500;
    POS::discountTaxID = 1;
    POS::discountTaxRate = 7.0;
    POS::documentActions
        = {{{QStringLiteral("code"), QStringLiteral("CO")}, {QStringLiteral("name"), QStringLiteral("Completar")}},
           {{QStringLiteral("code"), QStringLiteral("PR")}, {QStringLiteral("name"), QStringLiteral("Preparar")}}};
}

// The sale as the cashier leaves it: a changed price, a discounted line,
// the retire discount, cash with change.
void fill(OrderNewPageState &s, bool filled)
{
    // Lookups go in before the choices that refer to them: the sales rep list before rep 100, the
    // document actions from terminal() before CO, the categories before category 3.
    s.applyTaxes(
        {Json{{"id", 1}, {"name", "ITBMS 7%"}, {"rate", 7}}, Json{{"id", 2}, {"name", "Exento"}, {"rate", 0}}});
    s.applySalesReps({Json{{"id", 100}, {"name", "María Fernández"}}});
    s.setSalesRep(100);
    s.applyPaymentMethods({tender(10, "Jubilado", "R"), tender(11, "Descuento", "G"), tender(12, "Efectivo", "X"),
                           tender(13, "Tarjeta", "K"), tender(14, "Pago Yappy", "Y")});
    s.applyCustomerSearch(QString(), {Json{{"id", 7}, {"name", "Consumidor Final"}, {"TaxID", "8-888-888"}}});
    s.applyCategories({Json{{"id", 3}, {"name", "Bebidas"}}});
    s.applyDocumentActions();
    s.applyProducts(s.products(), false);
    s.setDocAction(QStringLiteral("CO"));
    if (!filled) {
        // The empty screen keeps the lookups, so its selectors have entries, but has no customer,
        // cart or payment.
        s.clearCustomer();
        return;
    }
    s.setCustomer(7, QStringLiteral("Consumidor Final"), true, s.bpartnerPriceListID());
    s.setSelectedCategories({3});
    // The first line is marked changed, with a server price of 4.95 against 4.50. The second sells
    // at 0.80 from a list price of 1.00, a discount of 20 percent. The lines come to 9.00, 4.80
    // and 2.25, together 16.05 before tax.
    s.setLines({Json{{"id", 1},
                     {"name", "Café molido 500 g"},
                     {"price", 4.5},
                     {"PriceList", 4.5},
                     {"quantity", 2},
                     {"C_Tax_ID", 1},
                     {"priceSyncState", "changed"},
                     {"serverPrice", 4.95},
                     {"Description", "Tueste oscuro"}},
                Json{{"id", 2},
                     {"name", "Agua 1 L"},
                     {"price", 0.8},
                     {"PriceList", 1.0},
                     {"quantity", 6},
                     {"C_Tax_ID", 2},
                     {"priceSyncState", "valid"}},
                Json{{"id", 3},
                     {"name", "Galletas surtidas"},
                     {"price", 2.25},
                     {"PriceList", 2.25},
                     {"quantity", 1},
                     {"C_Tax_ID", 1},
                     {"priceSyncState", "valid"}}});
    // The retire discount is computed by the state, so it is read after the lines are set; taken
    // earlier, it would not reflect this cart.
    s.setPaymentText(10, sale::moneyText(s.retireDiscountAmount()));
    // With 7 percent on the first and third lines, the sale is about 16.84 before the discount, so
    // 20.00 in cash leaves change.
    s.setPaymentText(12, QStringLiteral("20.00"));
}

QWidget *saleScreen(bool pos, bool filled, bool refund)
{
    // Has to come before the page is constructed, so that the page starts in the right mode.
    terminal(pos);
    OrderNewPageArgs args;
    args.isRefund = refund;
    args.doctypeID = 1000050;
    args.orderName = refund ? QStringLiteral("Nota de crédito") : QStringLiteral("Ticket de venta");
    auto *page = new OrderNewPage(args);
    page->state().setExpectedDocumentNo(QStringLiteral("1005"));
    // After the reads of the screen (no server here) have ended.
    QTimer::singleShot(80, page, [page, filled] { fill(page->state(), filled); });
    return page;
}

// The sale screen with an earlier sale held whose order went out with no
// readable answer: the notice that it waits for its look-up.
QWidget *saleWithAWaitingTicket()
{
    terminal(true);
    // The entry under kPossiblySentAtKey is what marks this ticket as one whose order may have
    // reached the server.
    const Json waiting{{"version", 1},
                       {"id", "w1"},
                       {"createdAt", "2024-05-01T10:00:00.000"},
                       {"updatedAt", "2024-05-01T10:00:00.000"},
                       {"data", Json{{"orderName", "Ticket de venta"}, {kPossiblySentAtKey, "2024-05-01T10:00:00.000"}}}};
    const QString key = HeldTicketStore::_key();
    // Replaces whatever the key held with a list of this one ticket.
    Preferences::instance().setString(key, QString::fromUtf8(json::dump(Json::array({waiting}))));
    // Blocks until the store has read the preference again, so the ticket is already known when
    // the page is built below.
    async::waitFor(HeldTicketStore::instance().refresh());
    QWidget *page = saleScreen(true, true, false);
    // The next screens start without it.
    QObject::connect(page, &QObject::destroyed, [key] {
        // The key is captured as text, so the entry written above is the one removed, whatever the
        // globals hold by then. The second refresh makes the store forget the ticket as well.
        Preferences::instance().remove(key);
        async::waitFor(HeldTicketStore::instance().refresh());
    });
    return page;
}

// The sale screen with its "Categorías" sheet open: one category chosen,
// others not.
QWidget *saleWithCategorySheet()
{
    QWidget *page = saleScreen(true, true, false);
    // 160 ms falls after the 80 ms of saleScreen. Run earlier, these categories would be replaced
    // by the single one that fill() applies.
    QTimer::singleShot(160, page, [page] {
        // The cast holds because saleScreen always returns an OrderNewPage.
        auto *sale = static_cast<OrderNewPage *>(page);
        // Id 3 is the category fill() selected, so the sheet shows it chosen and 4 and 5 not.
        sale->state().applyCategories({Json{{"id", 3}, {"name", "Bebidas"}}, Json{{"id", 4}, {"name", "Panadería"}},
                                       Json{{"id", 5}, {"name", "Lácteos y huevos"}}});
        // The button is found by its object name; if no button has that name, the sheet stays
        // closed and the plain sale screen is shown.
        if (auto *button = page->findChild<QPushButton *>(QStringLiteral("categoriesButton")))
            button->click();
    });
    return page;
}

QWidget *lineEditor()
{
    terminal(false);
    // The list must not be empty, because first() is called on it below. That first tax is id 1,
    // while the line itself carries tax 2.
    const QList<TaxRecord> taxes{Json{{"id", 1}, {"name", "ITBMS 7%"}, {"rate", 7}},
                                 Json{{"id", 2}, {"name", "Exento"}, {"rate", 0}}};
    // The discount agrees with the prices: 0.80 is 20 percent below the list price of 1.00.
    const Json line{{"id", 2},        {"name", "Agua 1 L"}, {"price", 0.8},  {"PriceList", 1.0},
                    {"Discount", 20}, {"quantity", 6},      {"C_Tax_ID", 2}, {"Description", "Fría"}};
    return new LineEditorDialog(sale::lineEditorStart(line, true, taxes.first(), false, false), taxes);
}

QWidget *picker()
{
    terminal(true);
    // The cart already holds two of product 2, at the same price of 3.00 that the loop below gives
    // it.
    const QList<CartLine> cart{Json{{"id", 2}, {"name", "Producto 2"}, {"price", 3.0}, {"quantity", 2}}};
    auto *popup = new ProductSelectionPopup(std::nullopt, QString(), {}, cart);
    // The products are written straight into the state, so the loading flag is cleared by hand; no
    // read ends here to do it.
    popup->state().isLoading = false;
    for (int i = 1; i <= 12; ++i)
        popup->state().products.append(Json{{"id", i},
                                            {"name", "Producto " + std::to_string(i)},
                                            {"value", "P-" + std::to_string(100 + i)},
                                            {"price", 1.5 * i},
                                            {"QtyAvailable", i * 3}});
    // Product 2 is a favourite and in the cart as well, while product 1 is just a favourite.
    popup->state().favoriteIds = {1, 2};
    popup->tabs()->setCurrentIndex(ProductPickerState::Products);
    // Index 4 is the fifth product, id 5 at 7.50, so the products must have been appended first.
    // It adds a second product to the selection beside the one from the cart.
    popup->state()._incrementProduct(popup->state().products[4]);
    return popup;
}

RegisterScreen saleEmpty(
    "sale_empty", [] { return saleScreen(true, false, false); }, {1366, 768}, 300);
RegisterScreen saleFilled(
    "sale_filled", [] { return saleScreen(true, true, false); }, {1366, 768}, 300);
// The same once the products area has faded in: the cart lines as they stay.
RegisterScreen saleLines(
    "sale_lines", [] { return saleScreen(true, true, false); }, {1366, 768}, 900);
RegisterScreen saleLinesNarrow(
    "sale_lines_900", [] { return saleScreen(true, true, false); }, {900, 768}, 900);
RegisterScreen saleNarrow(
    "sale_filled_900", [] { return saleScreen(true, true, false); }, {900, 768}, 300);
// The same filled sale as a refund, which also changes the order name to the credit note's.
RegisterScreen saleCredit(
    "sale_credit_note", [] { return saleScreen(true, true, true); }, {1366, 768}, 300);
// Back office mode: terminal(false) leaves no till id and turns multiple payments off, while the
// cart and payments from fill() are the same.
RegisterScreen saleBackOffice(
    "sale_back_office", [] { return saleScreen(false, true, false); }, {1366, 768}, 300);
RegisterScreen saleBackOfficeNarrow(
    "sale_back_office_900", [] { return saleScreen(false, true, false); }, {900, 768}, 300);
RegisterScreen saleWaiting(
    "sale_waiting_notice", [] { return saleWithAWaitingTicket(); }, {1366, 768}, 300);
RegisterScreen saleCategorySheet(
    "sale_categories_sheet", [] { return saleWithCategorySheet(); }, {1366, 768}, 500);
RegisterScreen saleLineEditor(
    "sale_line_editor", [] { return lineEditor(); }, {420, 640}, 200);
RegisterScreen salePicker(
    "sale_picker", [] { return picker(); }, {1100, 760}, 200);

} // namespace
