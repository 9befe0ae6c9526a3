/*
 * Gives the two shared sign-in texts their storage; both start empty.
 */
#include "API/login_credentials.h"

QString LoginCredentials::usuarioController;
QString LoginCredentials::claveController;
