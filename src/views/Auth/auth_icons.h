#pragma once
// The line icons of the sign-in screens, drawn as vectors so they stay crisp
// and take any colour.
#include <QColor>
#include <QIcon>

enum class AuthIcon { Person, Lock, Globe, Terminal, Save, Settings, Info, Cancel, CheckCircle, Language };

QIcon authIcon(AuthIcon icon, const QColor &color, int size = 24);
