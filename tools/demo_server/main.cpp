// The demo iDempiere server: the fake server with a small Panama shop, on
// 127.0.0.1 only. Prints its address and the CA file to trust.
#include "support/fake_server.h"
#include "support/test_ca.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>
#include <csignal>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("quenfold demo server");
    parser.addHelpOption();
    QCommandLineOption stateOpt("state", "Folder for the CA and certificate.", "dir",
                                QDir::tempPath() + "/quenfold-demo");
    QCommandLineOption portOpt("port", "Port to listen on (0 picks one).", "port", "0");
    parser.addOption(stateOpt);
    parser.addOption(portOpt);
    parser.process(app);

    const TestCa &ca = TestCa::in(parser.value(stateOpt) + "/ca");
    FakeServer server;
    if (!server.startWith(ca.serverCertFile, ca.serverKeyFile, parser.value(portOpt).toUShort())) {
        QTextStream(stderr) << "demo server: cannot listen\n";
        return 1;
    }
    // Stop cleanly on SIGINT/SIGTERM.
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });

    QTextStream out(stdout);
    out << "url=" << server.baseUrl() << "\n"
        << "ca=" << ca.caFile << "\n";
    out.flush();
    return app.exec();
}
