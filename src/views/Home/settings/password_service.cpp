/*
 * Sends one password change to the server and sorts the reply into an outcome, with a flag for a
 * change that may have happened although it was not confirmed. The HTTP status is judged first and
 * the body only after a 200 or 201. Standard exceptions end in the catch, so the caller gets them
 * as a result too.
 */
#include "views/Home/settings/password_service.h"

#include "API/end_points.h"
#include "API/server_read.h"
#include "API/write_answer.h"
#include "platform/http_response.h"
#include "platform/query.h"

QCoro::Task<PasswordChangeResult> postChangePassword(std::optional<QString> userUu, QString newPassword,
                                                     api::WriteSession write)
{
    using Outcome = PasswordChangeResult::Outcome;
    try {
        Json body = Json::object();
        // Without a user id the key still goes out, as JSON null.
        body["AD_User_UU"] = nullptr;
        if (userUu)
            body["AD_User_UU"] = userUu->toStdString();
        body["Password"] = newPassword.trimmed().toStdString();
        const QUrl url = query::strictUrl(Processes::changePassword());
        const QByteArray contentType = serverread::contentTypeJson;
        QCoro::Task<HttpResponse> sending = write.postJson(url, contentType, body);
        const HttpResponse r = co_await std::move(sending);
        if (r.status != 200 && r.status != 201) {
            // A gateway's 502/504 or a page of its own: the server behind it
            // may have gone on and set the password.
            const bool possiblyChanged = api::writeVerdict(r) != api::WriteVerdict::NotSaved;
            const PasswordChangeResult result{Outcome::ServerError, std::nullopt, possiblyChanged};
            co_return result;
        }
        const api::ProcessVerdict verdict = api::processVerdict(r);
        if (verdict == api::ProcessVerdict::Unreadable) {
            // The server did answer 200 or 201, so the change may be in force even though the body
            // cannot tell.
            const PasswordChangeResult result{Outcome::ConnectionError, std::nullopt, true};
            co_return result;
        }
        if (verdict == api::ProcessVerdict::Failed) {
            const Json answer = json::tryParse(r.body).value_or(Json::object());
            // possiblyChanged keeps its default of false: a refusal is the server's own word that
            // nothing was set.
            const PasswordChangeResult result{Outcome::Refused, serverread::optText(answer, "summary")};
            co_return result;
        }
        const PasswordChangeResult result{Outcome::Changed, std::nullopt};
        co_return result;
    } catch (const std::exception &e) {
        // The failure's text may carry request details: it is not shown.
        const PasswordChangeResult result{Outcome::ConnectionError, std::nullopt, http::sentWithoutAnswer(e)};
        co_return result;
    }
}
