/*
 * Answers questions about the build and prepares process-wide state: the compiled-in resources and
 * an extra CA file named by the environment.
 */
#include "shared/app/app_info.h"

#include "API/base.h"
#include "platform/http_settings.h"

#ifndef QUENFOLD_DEFAULT_SERVER
#define QUENFOLD_DEFAULT_SERVER ""
#endif

// Stands outside the namespace because Q_INIT_RESOURCE does not work inside one.
static void initResources() { Q_INIT_RESOURCE(resources); }

namespace appinfo {
QString title() { return Base::title; }
void loadResources()
{
    static const bool loaded = (initResources(), true);
    Q_UNUSED(loaded);
}
} // namespace appinfo

QString BuildSettings::defaultServer()
{
    const QString demo = qEnvironmentVariable("QUENFOLD_DEMO_URL");
    return demo.isEmpty() ? QStringLiteral(QUENFOLD_DEFAULT_SERVER) : demo;
}

namespace {
bool g_installed = false;
}

void MyHttpOverrides::install()
{
    const QString ca = qEnvironmentVariable("QUENFOLD_EXTRA_CA_FILE");
    // A CA file that is already set wins over the environment variable.
    if (!ca.isEmpty() && HttpSettings::extraCaFile().isEmpty())
        HttpSettings::setExtraCaFile(ca);
    g_installed = true;
}

bool MyHttpOverrides::installed() { return g_installed; }
