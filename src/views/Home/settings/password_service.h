#pragma once
// The server process that sets the signed-in user's password. The access
// token is sent as it is (no renewal first). Nothing here logs or shows the
// password.
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

struct PasswordChangeResult
{
    enum class Outcome { Changed, Refused, ServerError, ConnectionError };
    Outcome outcome = Outcome::ConnectionError;
    // The server's "summary" of a refusal, when it gave one.
    std::optional<QString> summary;
};

// POSTs {"AD_User_UU", "Password": the trimmed password}. 200 or 201 with a
// JSON map: refused when "isError" is true, else changed; any other status a
// server error; no answer, no token or a body that is not a JSON map a
// connection error.
QCoro::Task<PasswordChangeResult> postChangePassword(std::optional<QString> userUu, QString newPassword);
