#pragma once
// Sending a write that must not happen twice. Qt sends a request again by
// itself when the connection drops before any answer byte; a request sent
// through sendOnce then fails with HttpConnectionError instead of going out
// a second time (the first may already have been acted on).
#include "platform/http_client.h"

namespace http {

QCoro::Task<HttpResponse> sendOnce(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body);

} // namespace http
