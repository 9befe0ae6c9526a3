// A scan on the sale screen, offscreen, against the fake server running in
// a thread of its own (as the demo's server runs in a process of its own):
// the thirteen keys of a bar code, each a turn of the event loop as the
// display server delivers them, then Return, until the frame that paints the
// new line's card has been drawn. A shop of 20 products (all of them loaded
// on the screen), and catalogues of 300 and 10 000 products with a page of
// 100 loaded. Goals:
// Return to line within a frame (16 ms) with 100 products loaded, and first
// key to line at most 1.5 times the 20-product shop's. Each figure is the
// median of the rounds; the machine's load and the cores the process may use
// are printed first.
//
// The screen opens the local caches and reads the preferences: the process
// gets a home of its own (as the tests do), never the user's.
#include "order/order_fixture.h"
#include "API/pos.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/http_settings.h"
#include "support/demo_shop.h"
#include "support/fake_idempiere.h"
#include "support/test_ca.h"
#include "support/test_environment.h"
#include "views/Home/order/sale/order_new_page.h"
#include "views/Home/order/sale/sale_line_list.h"
#include "views/Home/order/sale/sale_main_card.h"
#include "views/Home/product/product_repository.h"
#include "shared/widgets/custom_search_field.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <sched.h>
#include <vector>

namespace {

constexpr int kRounds = 15;
constexpr int kWarmUp = 3;

double ms(qint64 nanoseconds) { return nanoseconds / 1e6; }

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

// The demo shop on a fake server living in its own thread.
class ServerThread
{
public:
    ServerThread(const TestCa &ca, int products)
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context,
            [this, &ca, products] {
                m_fake = std::make_unique<FakeIdempiere>();
                m_fake->startWith(ca.serverCertFile, ca.serverKeyFile);
                DemoShopOptions options;
                options.products = products;
                DemoShop::seed(*m_fake, options);
                m_baseUrl = m_fake->baseUrl();
                m_token = m_fake->signIn(QString::fromLatin1(DemoShop::kCashierName));
                const auto idByName = [this](const QString &table, const char *name) {
                    for (const Json &row : m_fake->records(table))
                        if (row.value("Name", Json()) == name)
                            return std::optional<qint64>(row["id"].get<qint64>());
                    return std::optional<qint64>();
                };
                m_taxId = idByName(QStringLiteral("C_Tax"), "ITBMS 7%");
                m_docTypeId = idByName(QStringLiteral("C_DocType"), "Orden POS");
                m_refundDocTypeId = idByName(QStringLiteral("C_DocType"), "Devolución POS");
                for (const Json &row : m_fake->records(QStringLiteral("M_Product")))
                    m_codes.append(QString::fromStdString(row.value("UPC", std::string())));
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        QMetaObject::invokeMethod(&m_context, [this] { m_fake.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QString baseUrl() const { return m_baseUrl; }
    QString token() const { return m_token; }
    std::optional<qint64> taxId() const { return m_taxId; }
    std::optional<qint64> docTypeId() const { return m_docTypeId; }
    std::optional<qint64> refundDocTypeId() const { return m_refundDocTypeId; }
    const QStringList &codes() const { return m_codes; }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<FakeIdempiere> m_fake;
    QString m_baseUrl;
    QString m_token;
    std::optional<qint64> m_taxId;
    std::optional<qint64> m_docTypeId;
    std::optional<qint64> m_refundDocTypeId;
    QStringList m_codes;
};

// Runs the loop until `done`, waiting for events rather than spinning (the
// server's thread needs the cores as much as the screen does); false after 20 s
// (stretched by QUENFOLD_TEST_SLOWDOWN, as under the sanitizers).
template<typename F>
bool runUntil(F &&done)
{
    using namespace std::chrono_literals;
    const qint64 limitMs = testenv::stretched(20000ms).count();
    QElapsedTimer limit;
    limit.start();
    // A wake-up now and then, so the limit is seen with no event coming.
    QTimer tick;
    tick.start(50);
    while (!done()) {
        if (limit.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs the loop for `ms`, waiting for events.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A scanner's keys as the display hands them over: each stamped with the
// display's time of the key, a scanner's few milliseconds after the last,
// however long the screen then takes to handle them (a slow run, as under
// the sanitizers, would otherwise read the first key as a person's).
class ScannerKeys
{
public:
    // The scan's first key is stamped now; each next one a scanner's gap later.
    ScannerKeys() : m_stampMs(quint64(Clock::steadyMs())) {}

    void send(QWidget *target, int key, const QString &text)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        press.setTimestamp(m_stampMs);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        release.setTimestamp(m_stampMs);
        QCoreApplication::sendEvent(target, &release);
        m_stampMs += kScannerGapMs;
    }

private:
    static constexpr quint64 kScannerGapMs = 2;
    quint64 m_stampMs;
};

struct ScanTimes
{
    double firstKeyToLine = 0;
    double returnToLine = 0;
};

// Watches the window's frames for the one that paints a line's card: when
// that frame has been drawn, the cashier sees the line. A paint outside a
// frame (a widget painted at once) counts when it starts.
class CardPaintWatch : public QObject
{
public:
    CardPaintWatch(QWidget *window, SaleLineList *lines, const QElapsedTimer &clock)
        : m_window(window)
        , m_lines(lines)
        , m_clock(clock)
    {
        m_window->installEventFilter(this);
        m_lines->installEventFilter(this);
    }
    // From now on, waits for card `index`.
    void expect(int index)
    {
        m_index = index;
        m_paintedAt.reset();
    }
    std::optional<qint64> paintedAt() const { return m_paintedAt; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_lines && event->type() == QEvent::Paint && m_index >= 0 && m_index < m_lines->count()
            && static_cast<QPaintEvent *>(event)->region().intersects(m_lines->cardRect(m_index))) {
            m_cardInFrame = true;
            if (!m_inFrame && !m_paintedAt)
                m_paintedAt = m_clock.nsecsElapsed();
        }
        if (watched == m_window && event->type() == QEvent::UpdateRequest && !m_inFrame) {
            // The whole frame, painted and flushed, then its time.
            m_inFrame = true;
            m_cardInFrame = false;
            static_cast<QObject *>(m_window)->event(event);
            m_inFrame = false;
            if (m_cardInFrame && !m_paintedAt)
                m_paintedAt = m_clock.nsecsElapsed();
            return true;
        }
        return false;
    }

private:
    QWidget *m_window;
    SaleLineList *m_lines;
    const QElapsedTimer &m_clock;
    int m_index = -1;
    bool m_inFrame = false;
    bool m_cardInFrame = false;
    std::optional<qint64> m_paintedAt;
};

// Why a scan's line did not come, said at once (a run under the sanitizers
// may end before its buffered figures are written).
void sayWhyNoLine(OrderNewPage &page, const QString &code, const char *why, qint64 longestKeyGapMs,
                  const QString &notFound)
{
    QWidget *focus = QApplication::focusWidget();
    std::printf("code %s: %s; lines in the sale %d, product field \"%s\", keyboard in %s, longest turn of "
                "one of its keys %lld ms, not found: \"%s\"\n",
                qPrintable(code), why, int(page.state().invoiceLines().size()),
                qPrintable(page.mainCard()->productField()->text()),
                focus ? focus->metaObject()->className() : "nothing", longestKeyGapMs, qPrintable(notFound));
    std::fflush(stdout);
}

// One code scanned into the focused product field: each key a turn of the
// loop, Return, then the loop until the frame that paints the new line's
// card has been drawn.
std::optional<ScanTimes> scanOnce(OrderNewPage &page, const QString &code)
{
    SaleLineList *lines = page.mainCard()->lineList();
    const int before = lines->count();
    QElapsedTimer clock;
    clock.start();
    CardPaintWatch watch(page.window(), lines, clock);
    watch.expect(before);
    QString notFound;
    const QMetaObject::Connection unmatched = QObject::connect(
        page.mainCard(), &SaleMainCard::productNotFound, [&notFound](const QString &text) { notFound = text; });
    const auto disconnect = qScopeGuard([&] { QObject::disconnect(unmatched); });
    qint64 longestGap = 0;
    qint64 lastKey = -1;
    ScannerKeys keys;
    for (const QChar c : code) {
        QWidget *target = QApplication::focusWidget();
        if (!target) {
            sayWhyNoLine(page, code, "the keyboard was in no field", longestGap, notFound);
            return std::nullopt;
        }
        const qint64 now = clock.elapsed();
        if (lastKey >= 0)
            longestGap = std::max(longestGap, now - lastKey);
        lastKey = now;
        keys.send(target, c.toUpper().unicode(), QString(c));
        QCoreApplication::processEvents();
    }
    const qint64 atReturn = clock.nsecsElapsed();
    QWidget *target = QApplication::focusWidget();
    if (!target) {
        sayWhyNoLine(page, code, "the keyboard was in no field", longestGap, notFound);
        return std::nullopt;
    }
    keys.send(target, Qt::Key_Return, QStringLiteral("\r"));
    if (!runUntil([&] { return watch.paintedAt().has_value(); })) {
        sayWhyNoLine(page, code, "its line's card was not drawn in time", longestGap, notFound);
        return std::nullopt;
    }
    const qint64 atLine = *watch.paintedAt();
    return ScanTimes{ms(atLine), ms(atLine - atReturn)};
}

struct Figures
{
    double firstKeyToLine = 0;
    double returnToLine = 0;
};

// Rounds of scans with `loaded` products on the screen, one of `codes`
// each; the cart is emptied after each, with the loop settled, so every
// round starts alike.
std::optional<Figures> measure(OrderNewPage &page, const QList<Json> &loaded, const QStringList &codes)
{
    OrderNewPageState &state = page.state();
    state.applyProducts(loaded, false);
    std::vector<double> firstKey;
    std::vector<double> fromReturn;
    for (int round = 0; round < kWarmUp + kRounds; ++round) {
        const QString code = codes[round];
        const std::optional<ScanTimes> times = scanOnce(page, code);
        if (!times)
            return std::nullopt;
        if (round >= kWarmUp) {
            firstKey.push_back(times->firstKeyToLine);
            fromReturn.push_back(times->returnToLine);
        }
        state.setLines({});
        // The debounced searches of the keys end, and the screen settles.
        settle(400);
    }
    return Figures{median(firstKey), median(fromReturn)};
}

QString loadText()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

int coresAllowed()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return -1;
    return CPU_COUNT(&set);
}

} // namespace

int main(int argc, char **argv)
{
    testenv::isolateProcess();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("load average (1, 5, 15 min)   %s\n", qPrintable(loadText()));
    std::printf("cores this process may use    %d\n", coresAllowed());
    const TestCa &ca = TestCa::shared();
    HttpSettings::setExtraCaFile(ca.caFile);

    int status = 0;
    // The shop of 20 products (all of them on the screen) is the baseline of
    // the first key's figure.
    std::optional<Figures> baseline;
    for (const int catalogue : {20, 300, 10000}) {
        auto server = std::make_unique<ServerThread>(ca, catalogue);
        signInAsDemoCashier(server->baseUrl(), server->token(), server->taxId(), server->docTypeId(),
                            server->refundDocTypeId());
        // A terminal: a scanned code is added at once.
        POS::cPosID = DemoShop::kPosId;
        async::waitFor(ProductRepository::instance().clearCache());
        auto page = std::make_unique<OrderNewPage>(OrderNewPageArgs{});
        page->resize(1366, 768);
        page->show();
        page->activateWindow();
        QLineEdit *field = page->mainCard()->productField()->lineEdit();
        const int shown = std::min(catalogue, 100);
        const bool opened = runUntil([&] {
            const OrderNewPageState &s = page->state();
            return !s.isLoadingTaxes() && !s.isLoadingSalesReps() && !s.isLoadingPaymentMethods()
                && !s.isLoadingCustomers() && !s.isLoadingInitialProducts() && !s.isLoadingCategories()
                && s.customerId() && page->mainCard()->showsProductsSection() && s.products().size() >= shown
                && field->hasFocus();
        });
        if (!opened) {
            std::printf("catalogue %d: the sale screen did not open with its products\n", catalogue);
            status = 1;
            continue;
        }
        // Codes spread over the catalogue. The fake server filters its whole
        // table for a code it has not been asked before (a real server looks
        // it up in an index): each is scanned once first, unmeasured, so the
        // figures are the screen's and the network's, not the fake's search.
        QStringList codes;
        for (int round = 0; round < kWarmUp + kRounds; ++round)
            codes << server->codes()[int((qint64(round) * 7919) % server->codes().size())];
        const QList<Json> loaded = page->state().products();
        std::optional<Figures> figures;
        if (measure(*page, loaded, codes))
            figures = measure(*page, loaded, codes);
        if (!figures) {
            std::printf("catalogue %d: a scanned line did not come\n", catalogue);
            status = 1;
            continue;
        }
        std::printf("catalogue %d, %d loaded: Return to line, ms           %8.2f\n", catalogue, int(loaded.size()),
                    figures->returnToLine);
        std::printf("catalogue %d, %d loaded: first key to line, ms        %8.2f\n", catalogue, int(loaded.size()),
                    figures->firstKeyToLine);
        if (catalogue == 20)
            baseline = figures;
        else if (baseline)
            std::printf("catalogue %d: first key to line / the 20-product shop's  %8.2f x\n", catalogue,
                        figures->firstKeyToLine / baseline->firstKeyToLine);
        page.reset();
        server.reset();
    }
    std::printf("goals: Return to line <= 16 ms with 100 loaded; first key to line <= 1.5 x the 20-product shop's\n");
    return status;
}
