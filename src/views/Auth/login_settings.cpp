#include "views/Auth/login_settings.h"

#ifndef QUENFOLD_REGISTRATION_URL
#define QUENFOLD_REGISTRATION_URL "https://quenfold.example/registro"
#endif
#ifndef QUENFOLD_EXAMPLE_SERVER
#define QUENFOLD_EXAMPLE_SERVER "https://erp.mitienda.example"
#endif

QString LoginBuildSettings::registrationUrl() { return QStringLiteral(QUENFOLD_REGISTRATION_URL); }
QString LoginBuildSettings::exampleServerAddress() { return QStringLiteral(QUENFOLD_EXAMPLE_SERVER); }
QString LoginBuildSettings::version() { return QStringLiteral(QUENFOLD_VERSION); }
