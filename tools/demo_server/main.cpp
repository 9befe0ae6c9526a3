// The demo iDempiere server: the fake server with a small Panama shop, on
// 127.0.0.1 only. Prints its address, the CA file to trust, the demo users
// and the terminal id.
#include "support/demo_server_data.h"
#include "support/fake_idempiere.h"
#include "support/fake_yappy.h"
#include "support/test_ca.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: the event loop picks the byte up.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// The number of earlier starts on `stateDir`, counted up at once so that a
// server killed without warning still counts. Each start seeds the same shop
// but has lost what the earlier one stored: its new records take ids that no
// earlier start gave.
qint64 countStart(const QString &stateDir)
{
    QFile file(stateDir + QStringLiteral("/starts"));
    qint64 earlier = 0;
    if (file.open(QIODevice::ReadOnly))
        earlier = std::max<qint64>(0, QString::fromLatin1(file.readAll()).trimmed().toLongLong());
    file.close();
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::number(earlier + 1));
    return earlier;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("quenfold demo server");
    parser.addHelpOption();
    QCommandLineOption stateOpt("state", "Folder for the CA, the certificate and the count of starts.", "dir",
                                QDir::tempPath() + "/quenfold-demo");
    QCommandLineOption portOpt("port", "Port to listen on (0 picks one).", "port", "0");
    QCommandLineOption productsOpt("products", "Number of products in the shop.", "n", "300");
    parser.addOption(stateOpt);
    parser.addOption(portOpt);
    QCommandLineOption customersOpt("customers", "Number of customers in the shop.", "n", "60");
    parser.addOption(productsOpt);
    parser.addOption(customersOpt);
    parser.process(app);

    bool ok = false;
    const int products = parser.value(productsOpt).toInt(&ok);
    if (!ok || products < 1 || products > 100000) {
        QTextStream(stderr) << "demo server: --products takes a number from 1 to 100000\n";
        return 2;
    }
    const int customers = parser.value(customersOpt).toInt(&ok);
    if (!ok || customers < 0 || customers > 100000) {
        QTextStream(stderr) << "demo server: --customers takes a number from 0 to 100000\n";
        return 2;
    }
    const quint16 port = parser.value(portOpt).toUShort(&ok);
    if (!ok) {
        QTextStream(stderr) << "demo server: --port takes a port number\n";
        return 2;
    }

    if (::pipe(signalPipe) != 0) {
        QTextStream(stderr) << "demo server: cannot set up signal handling\n";
        return 1;
    }
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    const TestCa &ca = TestCa::in(parser.value(stateOpt) + "/ca");
    FakeIdempiere fake;
    if (!fake.startWith(ca.serverCertFile, ca.serverKeyFile, port)) {
        QTextStream(stderr) << "demo server: cannot listen\n";
        return 1;
    }
    DemoShopOptions options;
    options.products = products;
    options.customers = customers;
    options.yappyBaseUrl = fake.baseUrl() + "/yappy";
    const std::unique_ptr<FakeHistory> history = seedDemoServerData(fake, options);
    // The first start's ids are those the shop is seeded with; a later start
    // gives its new records ids ten million apart from every earlier one's.
    constexpr qint64 kIdsPerStart = 10000000;
    const qint64 earlierStarts = countStart(parser.value(stateOpt));
    if (earlierStarts > 0)
        fake.takeNewIdsFrom(1000000 + earlierStarts * kIdsPerStart);
    // The payment service where the terminal points: a code is paid after a few polls.
    FakeYappy yappy(fake.server());
    yappy.completeAfterPolls = 4;

    QTextStream out(stdout);
    out << "url=" << fake.baseUrl() << "\n"
        << "ca=" << ca.caFile << "\n"
        << "Demo users (demo data, not secrets):\n"
        << "  cashier (point of sale): user " << DemoShop::kCashierName << "  password " << DemoShop::kCashierPassword
        << "\n"
        << "  back office:             user " << DemoShop::kAdminName << "  password " << DemoShop::kAdminPassword
        << "\n"
        << "Terminal id for the server dialog (point-of-sale mode): " << DemoShop::kPosId << "\n"
        << "Leave the terminal id empty for back-office mode.\n"
        << "Products: " << products << ". Stop with Ctrl+C.\n";
    out.flush();

    const int rc = app.exec();
    QTextStream(stdout) << "demo server stopped\n";
    return rc;
}
