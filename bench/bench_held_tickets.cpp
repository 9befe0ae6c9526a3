// Held tickets at a busy till: 20 tickets of 30 lines and one of 300 stored.
// A hold (save) and a load against the floor: the preferences store writing
// and reading the same text without any JSON work.
#include "API/token.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "platform/preferences.h"
#include "views/Home/order/held/held_ticket_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

Json line(int i)
{
    return Json{{"id", 1000 + i},
                {"name", "Producto de prueba " + std::to_string(i)},
                {"sku", "SKU-" + std::to_string(i)},
                {"upc", "7501234567" + std::to_string(i % 100)},
                {"price", 1.25 + i},
                {"quantity", 1 + i % 3},
                {"PriceList", 1.25 + i},
                {"Discount", 0.0},
                {"C_Tax_ID", 1000000},
                {"Description", ""},
                {"catalogPriceAtAdd", 1.25 + i},
                {"priceSyncState", "valid"},
                {"category", "Abarrotes"}};
}

HeldTicket ticket(int number, int lines)
{
    Json items = Json::array();
    for (int i = 0; i < lines; ++i)
        items.push_back(line(i));
    Json data{{"isRefund", false},
              {"doctypeID", 1000000},
              {"orderName", "Orden POS"},
              {"sourceOrderId", nullptr},
              {"customerId", 1000000},
              {"customerName", "Consumidor Final"},
              {"invoiceLines", items},
              {"payments", {{"1000000", "20.00"}, {"1000001", ""}}},
              {"subtotal", 100.0},
              {"iva", 7.0},
              {"total", 107.0}};
    const HeldTime now = heldTimeNow() - std::chrono::seconds(number);
    return HeldTicket("t" + QString::number(number), now, now, std::move(data));
}

template<typename F>
double medianMs(F &&f, int rounds = 21)
{
    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        samples.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    Preferences::setFilePath(dir.filePath("prefs.json"));
    Token::clientId = 11;
    UserData::id = 100;
    HeldTicketStore &store = HeldTicketStore::instance();
    for (int i = 0; i < 20; ++i)
        async::waitFor(store.save(ticket(i + 1, 30)));
    async::waitFor(store.save(ticket(100, 300)));
    const QString key = HeldTicketStore::_key();
    const QString text = Preferences::instance().getString(key).value_or(QString());

    const HeldTicket again = ticket(5, 30);
    const double save = medianMs([&] { async::waitFor(store.save(again)); });
    const double load = medianMs([&] { async::waitFor(store.loadTickets()); });
    const double floorWrite = medianMs([&] { Preferences::instance().setString(key, text); });
    const double floorRead = medianMs([&] {
        volatile auto n = Preferences::instance().getString(key)->size();
        (void)n;
    });
    std::printf("held tickets: 20 x 30 lines + 1 x 300 lines, %lld bytes stored\n",
                static_cast<long long>(text.toUtf8().size()));
    std::printf("%-28s %10s %10s %8s\n", "operation", "ms", "floor ms", "ratio");
    std::printf("%-28s %10.2f %10.2f %8.2f\n", "save (hold)", save, floorWrite, save / floorWrite);
    std::printf("%-28s %10.2f %10.2f %8.2f\n", "load", load, floorRead, load / floorRead);
    std::printf("goal: under 100 ms each: %s\n", save < 100 && load < 100 ? "met" : "missed");
    return 0;
}
