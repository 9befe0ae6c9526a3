#pragma once
#include <QString>
#include <optional>

class Base
{
public:
    Base() = delete;
    static const QString title;
    // Version + "+" + build number; written at each full sign-in.
    static std::optional<QString> appVersion;
};
