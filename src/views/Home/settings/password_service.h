#pragma once
// The server process that sets the signed-in user's password. The access
// token is sent as it is (no renewal first). Nothing here logs or shows the
// password.
#include "API/write_session.h"

#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

struct PasswordChangeResult
{
    enum class Outcome { Changed, Refused, ServerError, ConnectionError };
    Outcome outcome = Outcome::ConnectionError;
    // The server's "summary" of a refusal, when it gave one.
    std::optional<QString> summary;
    // A failure after the request went out with no readable answer (lost,
    // cut, without a boolean "isError", a gateway's page): the new password
    // may already be in force. Nothing can be read back to tell.
    bool possiblyChanged = false;
};

// POSTs {"AD_User_UU", "Password": the trimmed password}. 200 or 201 whose
// JSON map has "isError" exactly false: changed; exactly true: refused; any
// other body a connection error. Any other status a server error. Not sent
// or no answer a connection error. possiblyChanged unless the request never
// went out or the server's own error answer says nothing was saved. Sent
// under `write`, the sign-in the change began with.
QCoro::Task<PasswordChangeResult> postChangePassword(std::optional<QString> userUu, QString newPassword,
                                                     api::WriteSession write);
