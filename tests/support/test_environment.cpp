#include "support/test_environment.h"

#include <QDir>
#include <QStandardPaths>
#include <cstdlib>

namespace testenv {

namespace {
QString g_root;
}

void isolateProcess()
{
    const QByteArray base = qgetenv("TMPDIR").isEmpty() ? QByteArray("/tmp") : qgetenv("TMPDIR");
    QByteArray tmpl = base + "/quenfold-test-XXXXXX";
    char *made = mkdtemp(tmpl.data());
    if (!made)
        qFatal("cannot create a private test folder");
    g_root = QString::fromLocal8Bit(made);
    const QStringList sub{"home", "tmp", "runtime", "config", "data", "cache", "home/Documents"};
    for (const auto &s : sub)
        QDir().mkpath(g_root + "/" + s);
    QFile::setPermissions(g_root + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto set = [](const char *name, const QString &value) { qputenv(name, value.toLocal8Bit()); };
    set("HOME", g_root + "/home");
    set("TMPDIR", g_root + "/tmp");
    set("XDG_RUNTIME_DIR", g_root + "/runtime");
    set("XDG_CONFIG_HOME", g_root + "/config");
    set("XDG_DATA_HOME", g_root + "/data");
    set("XDG_CACHE_HOME", g_root + "/cache");
    set("XDG_DOCUMENTS_DIR", g_root + "/home/Documents");
    set("QUENFOLD_PREFERENCES_FILE", g_root + "/config/preferences.json");
    if (qEnvironmentVariableIsEmpty("QUENFOLD_KEEP_TEST_DIRS"))
        std::atexit([] { QDir(g_root).removeRecursively(); });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString root() { return g_root; }

} // namespace testenv
