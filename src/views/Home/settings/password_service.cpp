#include "views/Home/settings/password_service.h"

#include "API/authorized_request.h"
#include "API/end_points.h"
#include "API/server_read.h"
#include "platform/query.h"

QCoro::Task<PasswordChangeResult> postChangePassword(std::optional<QString> userUu, QString newPassword)
{
    using Outcome = PasswordChangeResult::Outcome;
    try {
        Json body = Json::object();
        body["AD_User_UU"] = nullptr;
        if (userUu)
            body["AD_User_UU"] = userUu->toStdString();
        body["Password"] = newPassword.trimmed().toStdString();
        const QUrl url = query::strictUrl(Processes::changePassword());
        const QByteArray contentType = serverread::contentTypeJson;
        const HttpResponse r = co_await api::authorizedPostJson(url, contentType, body);
        if (r.status != 200 && r.status != 201) {
            const PasswordChangeResult result{Outcome::ServerError, std::nullopt};
            co_return result;
        }
        const auto answer = json::tryParse(r.body);
        if (!answer || !answer->is_object()) {
            const PasswordChangeResult result{Outcome::ConnectionError, std::nullopt};
            co_return result;
        }
        if (answer->value("isError", Json(false)) == Json(true)) {
            const PasswordChangeResult result{Outcome::Refused, serverread::optText(*answer, "summary")};
            co_return result;
        }
        const PasswordChangeResult result{Outcome::Changed, std::nullopt};
        co_return result;
    } catch (const std::exception &) {
        // The failure's text may carry request details: it is not shown.
        const PasswordChangeResult result{Outcome::ConnectionError, std::nullopt};
        co_return result;
    }
}
