/*
 * Judges a new password on its trimmed text through plain comparisons, keeping no state between
 * calls.
 */
#include "views/Home/settings/password_rules.h"

namespace {

// Compares single UTF-16 units, so an accented capital such as "É" lies outside "A" to "Z".
bool containsRange(const QString &text, QChar from, QChar to)
{
    for (const QChar c : text)
        if (c >= from && c <= to)
            return true;
    return false;
}

} // namespace

PasswordRules evaluatePassword(const QString &newPassword, const QString &confirmation, const QString &userName)
{
    const QString sent = newPassword.trimmed();
    PasswordRules rules;
    // " abcd " trims to 4 characters and fails; "abcde" passes.
    rules.minLength = sent.size() > 4;
    rules.upperCase = containsRange(sent, QLatin1Char('A'), QLatin1Char('Z'));
    rules.lowerCase = containsRange(sent, QLatin1Char('a'), QLatin1Char('z'));
    // Case counts here: "Maria" differs from "maria".
    rules.differsFromUser = !sent.isEmpty() && sent != userName.trimmed();
    rules.matches = !sent.isEmpty() && sent == confirmation.trimmed();
    return rules;
}

bool isPreviousPassword(const QString &newPassword, const QString &signInPassword)
{
    const QString previous = signInPassword.trimmed();
    return !previous.isEmpty() && newPassword.trimmed() == previous;
}
