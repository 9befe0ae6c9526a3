/*
 * Gives a test process its own folders and environment, and runs the test class named on the
 * command line. Static initialisers register the runners before main starts; the chosen runner
 * then calls isolateProcess before it builds the QApplication. The root folder's path is shared by
 * the setup, root() and the clean-up at exit, and is empty until the setup has run.
 */
#include "support/test_environment.h"

#include <QDir>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace testenv {

namespace {
QString g_root;
}

void isolateProcess()
{
    const QByteArray base = qgetenv("TMPDIR").isEmpty() ? QByteArray("/tmp") : qgetenv("TMPDIR");
    // mkdtemp replaces the six X in place, so it needs this writable copy.
    QByteArray tmpl = base + "/quenfold-test-XXXXXX";
    char *made = mkdtemp(tmpl.data());
    if (!made)
        qFatal("cannot create a private test folder");
    g_root = QString::fromLocal8Bit(made);
    const QStringList sub{"home", "tmp", "runtime", "config", "data", "cache", "home/Documents"};
    for (const auto &s : sub)
        QDir().mkpath(g_root + "/" + s);
    // The XDG rules want a runtime folder that only its owner can enter.
    QFile::setPermissions(g_root + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto set = [](const char *name, const QString &value) { qputenv(name, value.toLocal8Bit()); };
    set("HOME", g_root + "/home");
    set("TMPDIR", g_root + "/tmp");
    set("XDG_RUNTIME_DIR", g_root + "/runtime");
    set("XDG_CONFIG_HOME", g_root + "/config");
    set("XDG_DATA_HOME", g_root + "/data");
    set("XDG_CACHE_HOME", g_root + "/cache");
    set("XDG_DOCUMENTS_DIR", g_root + "/home/Documents");
    set("QUENFOLD_PREFERENCES_FILE", g_root + "/config/preferences.json");
    // The path is a global constructed before this registration, so it still exists when the
    // handler runs.
    if (qEnvironmentVariableIsEmpty("QUENFOLD_KEEP_TEST_DIRS"))
        std::atexit([] { QDir(g_root).removeRecursively(); });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString root() { return g_root; }

std::chrono::milliseconds stretched(std::chrono::milliseconds limit)
{
    bool ok = false;
    const int factor = qEnvironmentVariableIntValue("QUENFOLD_TEST_SLOWDOWN", &ok);
    // A factor of 3 turns 300 ms into 900 ms; unset, unreadable, or 1 and below leaves the limit
    // alone.
    return ok && factor > 1 ? limit * factor : limit;
}

} // namespace testenv

namespace testenv {

namespace {
// Filled by static initialisers before main; never changed afterwards.
std::map<std::string, TestRunner> &registeredTests()
{
    // Local to the function, so it exists for the first registration whatever order the source
    // files initialise in.
    static std::map<std::string, TestRunner> tests;
    return tests;
}
} // namespace

bool registerTest(const char *sourceFile, TestRunner run)
{
    const std::string path(sourceFile);
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "tests/widgets/tst_icon_loader.cpp" becomes "tst_icon_loader".
    name = name.substr(0, name.find('.'));
    registeredTests()[name] = run;
    return true;
}

int runRegisteredTest(int argc, char *argv[])
{
    const auto &tests = registeredTests();
    if (argc < 2 || !tests.contains(argv[1])) {
        std::fprintf(stderr, "usage: %s <test> [QTest arguments]\ntests:", argc > 0 ? argv[0] : "tests");
        for (const auto &entry : tests)
            std::fprintf(stderr, " %s", entry.first.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    const TestRunner run = tests.at(argv[1]);
    // QTest sees the program name followed by its own arguments.
    std::vector<char *> rest{argv[0]};
    for (int i = 2; i < argc; ++i)
        rest.push_back(argv[i]);
    // argv ends with a null that argc doesn't count: "tests tst_icon_loader -v2" passes two
    // arguments on.
    rest.push_back(nullptr);
    return run(int(rest.size()) - 1, rest.data());
}

} // namespace testenv
