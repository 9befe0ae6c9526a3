// The sale screen's own cost over the sale model, offscreen: a 300-line
// sale on screen, one keystroke in an amount field until the cards are
// redrawn, and adding the 301st line; the picker drawing its first page of
// 100 cards. The floor is the model's recompute alone (validation and the
// summary values for a keystroke, the summary for a line), so each ratio
// is what the view adds. The goal is one frame (16 ms).
//
// The screen opens the local caches and reads the preferences: the process
// gets a home of its own (as the tests do), never the user's.
#include "API/pos.h"
#include "support/test_environment.h"
#include "views/Home/order/sale/order_new_page.h"
#include "views/Home/order/sale/product_selection_popup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabBar>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

Json method(qint64 id, const char *name, const char *code)
{
    const std::string c = code;
    return Json{{"id", id},
                {"name", name},
                {"isCash", c == "X"},
                {"isRetireDiscount", c == "R"},
                {"isGlobalDiscount", c == "G"},
                {"isDiscount", c == "R" || c == "G"}};
}

Json line(int i)
{
    return Json{{"id", 1000 + i},           {"name", "Producto de prueba"},      {"price", 0.37 + (i % 97) * 1.13},
                {"quantity", 1 + i % 4},    {"PriceList", 0.5 + (i % 97) * 1.2}, {"C_Tax_ID", 1 + i % 3},
                {"priceSyncState", "valid"}};
}

template<typename F>
double medianMicros(F &&f, int rounds = 30)
{
    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        samples.push_back(t.nsecsElapsed() / 1000.0);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

void feed(OrderNewPageState &state, int lines)
{
    state.applyTaxes({Json{{"id", 1}, {"name", "ITBMS 7%"}, {"rate", 7}},
                      Json{{"id", 2}, {"name", "ITBMS 10%"}, {"rate", 10}},
                      Json{{"id", 3}, {"name", "Exento"}, {"rate", 0}}});
    state.applyPaymentMethods({method(10, "Jubilado", "R"), method(11, "Descuento", "G"), method(12, "Efectivo", "X"),
                               method(13, "Tarjeta", "K")});
    state.setCustomer(1, QString(), true, std::nullopt);
    state.applyProducts({}, false);
    state.applyCategories({});
    QList<CartLine> cart;
    for (int i = 0; i < lines; ++i)
        cart.append(line(i));
    state.setLines(cart);
}

} // namespace

int main(int argc, char **argv)
{
    testenv::isolateProcess();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lineCount = argc > 1 ? std::max(1, atoi(argv[1])) : 300;
    POS::isPOSMode = true;
    POS::multiplePayments = true;
    POS::cPosID = 1;
    POS::discountChargeID = 500;
    POS::discountTaxID = 1;
    POS::discountTaxRate = 7.0;

    // The model alone.
    OrderNewPageState model(nullptr, [] { return true; });
    feed(model, lineCount);
    volatile double sink = 0;
    int flip = 0;
    const double modelKeystroke = medianMicros([&] {
        model.setPaymentText(13, (++flip % 2) ? QStringLiteral("10.00") : QStringLiteral("10.0"));
        model._validateForm();
        sink = sink + model.netTotalAmount() + model.lineDiscountTotal() + model.listSubtotal()
            + model.getTotalTaxAmount() + double(model.specialDiscountSummary().size());
    });
    // One line added and removed again, each recomputing the totals and validity: half of it per change.
    const double modelLine = medianMicros([&] {
                                 model._addCartLine(line(lineCount));
                                 model.removeLine(lineCount);
                             })
        / 2;

    // The screen.
    OrderNewPage page(OrderNewPageArgs{});
    page.resize(1366, 768);
    page.show();
    feed(page.state(), lineCount);
    QCoreApplication::processEvents();
    const double screenKeystroke = medianMicros([&] {
        page.state().onPaymentTyped(13, (++flip % 2) ? QStringLiteral("10.00") : QStringLiteral("10.0"));
        QCoreApplication::processEvents();
        page.repaint();
    });
    const double screenLine = medianMicros(
                                  [&] {
                                      page.state()._addCartLine(line(lineCount));
                                      QCoreApplication::processEvents();
                                      page.repaint();
                                      page.state().removeLine(lineCount);
                                      QCoreApplication::processEvents();
                                  },
                                  10)
        / 2;

    // The picker's first page.
    ProductSelectionPopup picker(std::nullopt, QString(), {}, {}, &page);
    picker.resize(1000, 760);
    static_cast<QWidget &>(picker).show();
    QList<Json> hundred;
    for (int i = 0; i < 100; ++i)
        hundred.append(Json{
            {"id", i + 1}, {"name", "Producto de prueba"}, {"value", "SKU"}, {"price", 1.5 + i}, {"QtyAvailable", i}});
    picker.tabs()->setCurrentIndex(ProductPickerState::Products);
    const double pickerPage = medianMicros(
        [&] {
            picker.state().products = hundred;
            picker.state().isLoading = false;
            ++picker.state().loadGeneration;
            picker.state().selection.quantities.insert(1, flip++); // forces a new grid
            emit picker.state().changed();
            QCoreApplication::processEvents();
            picker.repaint();
        },
        10);

    std::printf("lines                               %d\n", lineCount);
    std::printf("floor: model keystroke              %10.1f us\n", modelKeystroke);
    std::printf("screen keystroke (cards redrawn)    %10.1f us   %6.1fx floor\n", screenKeystroke,
                screenKeystroke / modelKeystroke);
    std::printf("floor: model adds a line            %10.1f us\n", modelLine);
    std::printf("screen adds line %d                %10.1f us   %6.1fx floor\n", lineCount + 1, screenLine,
                screenLine / modelLine);
    std::printf("picker first page of 100 cards      %10.1f us\n", pickerPage);
    std::printf("frame budget                        %10.1f us\n", 16000.0);
    return 0;
}
