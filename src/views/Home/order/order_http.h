#pragma once
// Small pieces the order module's server calls share: model URLs with encoded
// options, the console line, and the text of a caught failure. The calls go
// through the authorised request.
#include "API/authorized_request.h"
#include "platform/query.h"

#include <QString>
#include <exception>

namespace orderhttp {

inline const QByteArray kJson = QByteArrayLiteral("application/json");
inline const QByteArray kJsonUtf8 = QByteArrayLiteral("application/json; charset=UTF-8");

// EndPoints::baseURL + "/api/v1/models/" + table; throws without a base URL.
query::Url model(const QString &table);
// One line on standard output (not the in-app log).
void printLine(const QString &line);
// The text of the failure being handled.
QString errorText(std::exception_ptr error);
// A model answer as JSON (UTF-8); throws on anything else.
Json decode(const HttpResponse &response);

} // namespace orderhttp
