#pragma once
// Settings of the build and the application's title.
#include <QString>

namespace appinfo {
// The application title ("Demo Quenfold").
QString title();
// Makes the bundled images available (the core is a static library).
void loadResources();
} // namespace appinfo

class BuildSettings
{
public:
    // The server the login screen offers when none was saved: the demo
    // server's address from QUENFOLD_DEMO_URL, else the build's default.
    static QString defaultServer();
};

// The process-wide HTTP client settings: certificates are verified against
// the system's authorities (plus a shop's own CA file when configured) and
// the host name. Installed by the first start-up step.
class MyHttpOverrides
{
public:
    static void install();
    static bool installed();
};
