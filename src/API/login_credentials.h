#pragma once
// The typed user name and password of the login screen, held in memory for
// the whole run so every silent sign-in can use them. Never stored or logged.
#include <QString>

class LoginCredentials
{
public:
    LoginCredentials() = delete;

    static QString usuarioController;
    static QString claveController;
};
