// The sale model at one keystroke: a 300-line cart over three taxes with
// the retire and a global discount. One amount keystroke costs one form
// validation plus the summary values the cards show; a change of lines
// costs one summary recomputation. The floor is one pass summing price x
// quantity over the lines.
#include "API/pos.h"
#include "views/Home/order/sale/order_new_page_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Builds a payment method as Json, deriving its flags from a one-letter code: "R" sets
// isRetireDiscount and isDiscount, while "K" matches no test and leaves every flag false. The code
// must not be null, since a std::string is built from it.
Json method(qint64 id, const char *name, const char *code)
{
    // As a std::string, == compares characters; on the bare pointers it would compare addresses.
    const std::string c = code;
    return Json{{"id", id},
                {"name", name},
                {"isCash", c == "X"},
                {"isRetireDiscount", c == "R"},
                {"isGlobalDiscount", c == "G"},
                {"isDiscount", c == "R" || c == "G"}};
}

// Times each call of f separately and returns the median in microseconds, so a few rounds slowed
// by the system barely move it. There must be at least one round; with 200, the result is sorted
// sample 100, the upper of the two middle ones.
template<typename F>
double medianMicros(F &&f, int rounds = 200)
{
    std::vector<double> samples;
    samples.reserve(size_t(rounds));
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        samples.push_back(t.nsecsElapsed() / 1000.0);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number gives 0 from atoi, which is raised to one line.
    const int lineCount = argc > 1 ? std::max(1, atoi(argv[1])) : 300;
    POS::isPOSMode = true;
    POS::multiplePayments = true;
    POS::discountChargeID = 500;
    POS::discountTaxID = 1;
    POS::discountTaxRate = 7.0;

    OrderNewPageState state(nullptr, [] { return true; });
    state.applyTaxes({Json{{"id", 1}, {"name", "ITBMS 7%"}, {"rate", 7}},
                      Json{{"id", 2}, {"name", "ITBMS 10%"}, {"rate", 10}},
                      Json{{"id", 3}, {"name", "Exento"}, {"rate", 0}}});
    state.applyPaymentMethods({method(10, "Jubilado", "R"), method(11, "Descuento", "G"), method(12, "Efectivo", "X"),
                               method(13, "Tarjeta", "K")});
    state.setCustomer(1, QString(), false, std::nullopt);
    QList<CartLine> lines;
    for (int i = 0; i < lineCount; ++i)
        lines.append(Json{{"id", 1000 + i},
                          {"name", "Producto"},
                          {"price", 0.37 + (i % 97) * 1.13},
                          {"quantity", 1 + i % 4},
                          {"PriceList", 0.5 + (i % 97) * 1.2},
                          {"C_Tax_ID", 1 + i % 3},
                          {"priceSyncState", "valid"}});
    state.setLines(lines);
    // The amount is read back from the state, so this comes after the lines are set.
    state.setPaymentText(10, sale::moneyText(state.retireDiscountAmount()));
    state.setPaymentText(11, "12.34");
    state.setPaymentText(12, "50.00");

    // Writes to a volatile must be kept, so the compiler cannot drop the measured sums as unused.
    volatile double sink = 0;
    const double floor = medianMicros([&] {
        double sum = 0;
        for (const Json &line : state.invoiceLines())
            sum += line["price"].get<double>() * line["quantity"].get<double>();
        sink = sink + sum;
    });
    const double keystroke = medianMicros([&] {
        state.setPaymentText(13, "100.00");
        state._validateForm();
        // What the summary and payment cards read after it.
        sink = sink + state.netTotalAmount() + state.lineDiscountTotal() + state.listSubtotal()
            + state.getTotalTaxAmount() + double(state.getGroupedTaxTotals().size())
            + double(state.specialDiscountSummary().size());
    });
    const double summary = medianMicros([&] { state._recalculateSummary(); });

    std::printf("lines                        %d\n", lineCount);
    std::printf("floor (sum price x qty)      %10.1f us\n", floor);
    std::printf("amount keystroke             %10.1f us   %6.1fx floor\n", keystroke, keystroke / floor);
    std::printf("_recalculateSummary          %10.1f us   %6.1fx floor\n", summary, summary / floor);
    // Printed for comparison only; the exit code does not depend on the figures.
    std::printf("frame budget                 %10.1f us\n", 16000.0);
    return 0;
}
