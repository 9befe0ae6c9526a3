// The HTTP client's network threads end with the application object. One
// still running while QCoreApplication is destroyed can deliver an event just
// as the destructor clears the application pointer, and Qt then reads that
// pointer as null (a crash at quit, when the server closes a kept-alive
// connection). Its own program: the check comes after the application is gone.
#include "support/fake_server.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "platform/async.h"
#include "platform/http_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

// Threads of this process that a QNetworkAccessManager started (Linux keeps
// the first 15 bytes of a thread's name).
int networkThreads()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("QNetworkAccess"))
            ++count;
    }
    return count;
}

} // namespace

int main(int argc, char *argv[])
{
    testenv::isolateProcess();
    // A write left under way at quit: its task never ends.
    std::unique_ptr<QCoro::Task<HttpResponse>> pendingWrite;
    {
        QCoreApplication app(argc, argv);
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
        FakeServer server;
        if (!server.start()) {
            std::fprintf(stderr, "FAIL: the fake server did not start\n");
            return 1;
        }
        server.route("GET", "/read", [](const FakeRequest &) { return FakeResponse::json(Json::object()); });
        server.route("POST", "/write", [](const FakeRequest &) { return FakeResponse::json(Json::object()); });
        server.route("POST", "/slow-write",
                     [](const FakeRequest &) { return FakeResponse::json(Json::object()).after(600000); });
        // A read keeps its connection alive, as the shared manager's do.
        async::waitFor(http::get(QUrl(server.baseUrl() + QStringLiteral("/read"))));
        async::waitFor(http::post(QUrl(server.baseUrl() + QStringLiteral("/write")), {}, "{}"));
        QEventLoop untilReceived;
        QObject::connect(&server, &FakeServer::requestReceived, &untilReceived, &QEventLoop::quit);
        pendingWrite = std::make_unique<QCoro::Task<HttpResponse>>(
            http::post(QUrl(server.baseUrl() + QStringLiteral("/slow-write")), {}, "{}"));
        untilReceived.exec();
        if (networkThreads() == 0) {
            std::fprintf(stderr, "FAIL: no network thread ran, so the check below proves nothing\n");
            return 1;
        }
    }
    // Deleting a manager stops its thread and waits for its end; the system
    // may list a finished thread a moment longer.
    for (int attempt = 0; attempt < 500 && networkThreads() > 0; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (const int left = networkThreads(); left > 0) {
        std::fprintf(stderr, "FAIL: %d network thread(s) outlived the application\n", left);
        return 1;
    }
    std::printf("PASS: every network thread ended with the application\n");
    // The pending write's frame waits for an answer that can no longer come.
    (void)pendingWrite.release();
    return 0;
}
