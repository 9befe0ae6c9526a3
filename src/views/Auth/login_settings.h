#pragma once
// Settings of the build that the login screen shows or opens.
#include <QString>

class LoginBuildSettings
{
public:
    LoginBuildSettings() = delete;
    // The page the registration link opens.
    static QString registrationUrl();
    // The example address shown as the hint of the server field.
    static QString exampleServerAddress();
    // The installed application's version.
    static QString version();
};
