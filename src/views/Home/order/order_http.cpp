/*
 * Thin helpers that hand on to the API, logging and decoding code; errorText() alone does its own
 * work, turning a caught exception into a message.
 */
#include "views/Home/order/order_http.h"

#include "API/end_points.h"
#include "API/server_read.h"
#include "shared/current_log_message.h"

#include <stdexcept>

namespace orderhttp {

query::Url model(const QString &table)
{
    if (!EndPoints::baseURL)
        throw std::runtime_error("sin URL del servidor");
    return query::Url(EndPoints::model(table));
}

void printLine(const QString &line) { CurrentLogMessage::console(line); }

QString errorText(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {}
    // Reached for a null pointer or an exception outside std::exception.
    return QStringLiteral("error desconocido");
}

Json decode(const HttpResponse &response) { return serverread::decodeUtf8(response); }

} // namespace orderhttp
