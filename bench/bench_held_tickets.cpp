// Held tickets at a busy till: 20 tickets of 30 lines and one of 300 stored.
// A hold (save) and a load against the floor: the preferences store writing
// and reading the same text without any JSON work. Then the held tickets
// screen over 200 tickets: the live widgets and the heap one page costs,
// and the time it takes to show.
#include "API/token.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "platform/preferences.h"
#include "shared/localization/localization.h"
#include "support/test_environment.h"
#include "views/Home/order/held/held_ticket_page.h"
#include "views/Home/order/held/held_ticket_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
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

HeldTicket ticket(int number, int lines, bool isReturn = false)
{
    Json items = Json::array();
    for (int i = 0; i < lines; ++i)
        items.push_back(line(i));
    Json data{{"isRefund", isReturn},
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

// The bytes the heap has handed out and not taken back.
double heapMb()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct PageCost
{
    int widgets = 0;
    double heap = 0;
    double shownMs = 0;
};

// One held tickets screen over the stored tickets, shown until its list is drawn.
PageCost onePage()
{
    settle(50);
    const int widgetsBefore = int(QApplication::allWidgets().size());
    const double heapBefore = heapMb();
    QElapsedTimer clock;
    clock.start();
    auto *page = new HeldTicketPage;
    page->resize(1366, 768);
    page->show();
    while (page->loadState() == HeldTicketPage::LoadState::Loading)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    page->repaint();
    PageCost cost;
    cost.shownMs = clock.nsecsElapsed() / 1e6;
    settle(100);
    cost.widgets = int(QApplication::allWidgets().size()) - widgetsBefore;
    cost.heap = heapMb() - heapBefore;
    delete page;
    settle(50);
    return cost;
}

} // namespace

int main(int argc, char **argv)
{
    testenv::isolateProcess();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Localization::instance().setLanguage("es");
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

    // The screen, in a namespace of its own: 200 tickets of 2 to 9 lines, one in ten a return.
    Token::clientId = 12;
    constexpr int kPageTickets = 200;
    for (int i = 0; i < kPageTickets; ++i)
        async::waitFor(store.save(ticket(i + 1, 2 + i % 8, i % 10 == 0)));
    onePage(); // the first page pays for the fonts, icons and styles every later one shares
    PageCost page = onePage();
    std::printf("held tickets screen, %d tickets:\n", kPageTickets);
    std::printf("live widgets of one page                 %8d\n", page.widgets);
    std::printf("heap of one page, MB                     %8.1f\n", page.heap);
    std::printf("one page loaded and drawn, ms            %8.1f\n", page.shownMs);
    return 0;
}
