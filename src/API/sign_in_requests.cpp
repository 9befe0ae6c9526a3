#include "API/sign_in_requests.h"

#include "API/end_points.h"
#include "API/server_read.h"
#include "API/token.h"
#include "platform/http_client.h"
#include "platform/query.h"

namespace signinhttp {

QCoro::Task<HttpResponse> requestToken(Json body)
{
    const QUrl url = query::strictUrl(EndPoints::postUserAuth());
    const HttpHeaders headers{{"Content-Type", serverread::contentTypeJson}};
    const HttpResponse result = co_await http::postJson(url, headers, body);
    co_return result;
}

QCoro::Task<HttpResponse> preAuthorizedGet(QUrl url, QByteArray contentType)
{
    const HttpHeaders headers = serverread::headers(contentType, Token::preAuthorization);
    const HttpResponse result = co_await http::get(url, headers);
    co_return result;
}

QCoro::Task<HttpResponse> signInGet(QUrl url, QByteArray contentType)
{
    const HttpHeaders headers = serverread::headers(contentType, Token::authorization);
    const HttpResponse result = co_await http::get(url, headers);
    co_return result;
}

} // namespace signinhttp
