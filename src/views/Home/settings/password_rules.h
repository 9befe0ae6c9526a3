#pragma once
// The rules of a new password. They look at the trimmed text, because the
// trimmed text is what the server is sent: blanks around a password never
// help it pass a rule.
#include <QString>

struct PasswordRules
{
    bool minLength = false; // 5 characters or more
    bool upperCase = false; // one of "A" to "Z"
    bool lowerCase = false; // one of "a" to "z"
    bool differsFromUser = false; // not empty, not the trimmed user name
    bool matches = false; // not empty, equals the trimmed confirmation

    // Met rules among length, upper and lower case (0 to 3).
    int strengthCount() const { return int(minLength) + int(upperCase) + int(lowerCase); }
    // Whether the update button may be pressed; differing from the user
    // name is checked on the press, with its own warning.
    bool canSubmit() const { return minLength && upperCase && lowerCase && matches; }
};

PasswordRules evaluatePassword(const QString &newPassword, const QString &confirmation, const QString &userName);

// Whether the new password is the one used at sign-in (both trimmed; an
// empty sign-in password never matches).
bool isPreviousPassword(const QString &newPassword, const QString &signInPassword);
