#pragma once
// Small pieces the order module's server calls share: headers with the
// current token, model URLs with encoded options, the console line, and the
// text of a caught failure.
#include "platform/http_client.h"
#include "platform/query.h"

#include <QString>
#include <exception>

namespace orderhttp {

inline const QByteArray kJson = QByteArrayLiteral("application/json");
inline const QByteArray kJsonUtf8 = QByteArrayLiteral("application/json; charset=UTF-8");

// Throws when no access token is set: nothing is sent then.
HttpHeaders headers(const QByteArray &contentType);
// EndPoints::baseURL + "/api/v1/models/" + table; throws without a base URL.
query::Url model(const QString &table);
// One line on standard output (not the in-app log).
void printLine(const QString &line);
// The text of the failure being handled.
QString errorText(std::exception_ptr error);
// A model answer as JSON (UTF-8); throws on anything else.
Json decode(const HttpResponse &response);

} // namespace orderhttp
